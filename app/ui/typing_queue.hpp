// Typed text in the frame it arrives. The toolkit spreads queued input over
// frames so that no press is lost, and while a text field takes the keys it
// ends a frame's share at every change of a key next to typed text: the key
// presses that come with each character held a burst to about one character
// a frame. The window gathers the typing before each frame instead.
#pragma once

struct ImGuiContext;

namespace orv::app {

// While a text field takes the keys: the typed characters at the head of the
// queue (up to the first key that is not a character's, such as Enter or
// Ctrl) move ahead of the key presses that typed them, and those presses
// collapse to the keys' net changes. The toolkit then takes the characters
// in one frame, in their order, and no press of another key changes place.
void gather_typed_text(ImGuiContext* context);

}  // namespace orv::app
