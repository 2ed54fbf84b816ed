// The one-line search box: an edit with the hint " <hint>" and a magnifier
// drawn over its left margin.
#pragma once

#include "app/widgets/widget_ui.hpp"

#include <string>
#include <string_view>

namespace orv::app {

struct SearchFieldOut {
    Rect rect{};
    bool changed = false;  // the text changed this frame
    bool focused = false;  // the edit holds the keys
    bool entered = false;  // Enter ended the typing this frame
};

// The box's height with the toolkit's current font.
float search_field_height();

// `width` wide. With `claim_focus`, the edit takes the keys in the frame it
// appears, so the user can type at once.
SearchFieldOut search_field(WidgetUi& ui, Rgba focused_colour, Rgba rest_colour, std::string& text,
                            std::string_view hint, float width, bool claim_focus = false);

}  // namespace orv::app
