// A single-line text field of the toolkit editing a std::string in place, and
// how a field that appears takes the keyboard.
#pragma once

#include "app/ui/memory.hpp"

#include <cstddef>
#include <string>

namespace orv::app {

class UiContext;

// What a text field takes unless it says otherwise: the panels' names and
// texts, and what the agent's tools store in their place.
inline constexpr std::size_t kTextFieldMaxBytes = 4096;

// True when the text changed this frame. `max_bytes` caps what can be typed;
// a `masked` field draws every character as the mask (secrets).
bool text_field(const char* id, const char* hint, std::string& text, float width,
                std::size_t max_bytes = kTextFieldMaxBytes, bool masked = false);

// `text_field` where Escape leaves the field and keeps what was typed (the
// toolkit's own Escape puts back the text the edit began with).
bool kept_text_field(const char* id, const char* hint, std::string& text, float width, std::size_t max_bytes = 4096);

// A field of several lines, `height` high. With `enter_sends`, Enter (without
// Shift) ends the edit and returns true, and Shift+Enter or Ctrl+Enter starts
// a line; otherwise it returns whether the text changed.
bool multiline_text_field(const char* id, std::string& text, float width, float height, bool enter_sends);

// The field just drawn takes the keyboard. The toolkit hands it over in the
// next frame, so that frame is drawn at once and the window's own keys stand
// aside in it: what the user types goes into the field.
void give_field_the_keyboard(UiContext& ui);

// As above, in the frame the field `field`, just drawn, appears (it was not
// drawn in the frame before) and only when `wanted`: once, never every frame.
void focus_field_when_appearing(UiContext& ui, WidgetId field, bool wanted = true);

}  // namespace orv::app
