// A number in a framed box that changes when dragged sideways and is typed
// after one click: each number typed is taken at once, Enter (or a click
// elsewhere) ends the typing, Escape puts back the value it began from, and
// text that is no number stays in the field, which says so under itself
// until it is one (the value meanwhile is the one the typing began from).
#pragma once

#include "app/ui/painter.hpp"

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

class FontAtlas;
class UiContext;

struct DragRule {
    double per_px = 1.0;  // change per point dragged
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    bool whole = false;  // integer fields round to whole numbers
};

// The value a finished typing gives: the number held within the bounds; none
// for text that is no finite number of the field's kind (whole fields take
// whole numbers only).
std::optional<double> drag_typed_value(std::string_view text, const DragRule& rule);
// The text the caret starts in: the value with at most six decimals.
std::string drag_edit_text(double value);

struct DragFieldLook {
    std::string_view text;  // what the box shows
    FontSpec font;
    std::string_view tooltip;
    // False: the caller says why the text is refused, where the line moves nothing.
    bool refusal_line = true;
};

// The room under a field that the line saying why it refuses its text takes.
inline constexpr float kDragRefusedRoom = 16.0f;
// Whether the field `key`, drawn this frame, refuses what is typed in it
// (and writes so under its box): a layout of fixed places makes room for it.
bool drag_field_refusing(UiContext& ui, std::string_view key);

// The field `key` over `box`; true in the frame the value changed.
bool drag_number_field(UiContext& ui, FontAtlas& fonts, Painter& painter, const ThemePalette& palette, Rect box,
                       std::string_view key, double& value, const DragRule& rule, const DragFieldLook& look);

}  // namespace orv::app
