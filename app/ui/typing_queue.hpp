// The queued input as the window hands it to the toolkit's frame. Typed text
// comes in the frame it arrives: the toolkit spreads queued input over frames
// so that no press is lost, and while a text field takes the keys it ends a
// frame's share at every change of a key next to typed text, so the key
// presses that come with each character held a burst to about one character
// a frame; the window gathers the typing before each frame instead. And a
// quick chord keeps its modifier.
#pragma once

#include <vector>

struct ImGuiContext;
struct ImGuiInputEvent;

namespace orv::app {

// While a text field takes the keys: the typed characters at the head of the
// queue (up to the first key that is not a character's, such as Enter or
// Ctrl) move ahead of the key presses that typed them, and those presses
// collapse to the keys' net changes. The toolkit then takes the characters
// in one frame, in their order, and no press of another key changes place.
void gather_typed_text(ImGuiContext* context);

// A chord arrives as the presses of its modifier and its key and their
// releases, often the modifier's first when sent quickly (Ctrl down, A down,
// Ctrl up, A up); the toolkit would take the key's press and the modifier's
// release in one frame and see the key without its modifier. Before the
// toolkit's frame, the queue from the first change of a modifier that follows
// the press of another key moves to `held`; `put_back_held` returns it behind
// what the frame left, ahead of anything newer, so it comes a frame later.
void hold_back_chord_ends(ImGuiContext* context, std::vector<ImGuiInputEvent>& held);
void put_back_held(ImGuiContext* context, std::vector<ImGuiInputEvent>& held);

}  // namespace orv::app
