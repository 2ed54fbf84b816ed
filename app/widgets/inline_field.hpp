// A text field drawn over a box of a painted panel (a name being renamed, a
// number being typed) that takes the keys in the frame it appears.
#pragma once

#include "app/ui/painter.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::app {

class FontAtlas;
class UiContext;

enum class FieldEnd : std::uint8_t { Editing, Committed, Cancelled };

// The field for `text` over `box`: the window's own keys stand aside while it
// holds the keyboard. It ends on Escape (cancelled) or when it loses the keys
// after holding them (committed: Enter, or a click elsewhere). `key` names it
// among the panel's fields.
FieldEnd inline_text_field(UiContext& ui, FontAtlas& fonts, Rect box, std::string_view key, std::string& text,
                           FontSpec font);

}  // namespace orv::app
