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

// Typing sent with Tab, as a quick typist rolls from one field into the next:
// the toolkit moves the keyboard in the Tab's frame, activates the field it
// reached in the next and lets that field read characters only in the one
// after, so the characters of those frames went nowhere. From a Tab press
// on, the queue from the first typed character waits out of each toolkit
// frame (taken before it, put back behind what it left) until the move has
// landed, then goes on in its order. Only typing waits: Tab presses alone,
// as a walk through a form sends them, pass as they come.
struct TabTyping {
    std::vector<ImGuiInputEvent> held;
    bool moving = false;  // a Tab press went to the toolkit and its move has not landed
    int frames = 0;       // frames the move has taken so far
};
void hold_typing_behind_tab(ImGuiContext* context, TabTyping& typing);
void put_back_typing(ImGuiContext* context, TabTyping& typing);

// The queue as the window hands it to each toolkit frame, in the one order
// every caller keeps: before the toolkit starts its frame and right after.
struct InputShaping {
    std::vector<ImGuiInputEvent> chord_ends;
    TabTyping tab_typing;
};
void shape_input_before_frame(ImGuiContext* context, InputShaping& shaping);
void put_back_after_frame_start(ImGuiContext* context, InputShaping& shaping);

}  // namespace orv::app
