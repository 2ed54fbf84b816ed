// Where a Text drawing's text lies: laid out once the same way for painting
// and for the hit test, so that what can be hit is what is painted.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/ui/painter.hpp"

#include <string_view>

namespace orv::app {

inline constexpr std::string_view kDefaultDrawingText = "Text";

// The text shown: the drawing's, or "Text" when it has none.
std::string_view text_tool_text(const Drawing& d);
FontSpec text_tool_font(const Drawing& d);
// The laid-out text's box, its bottom-left corner at the anchor point.
Rect text_tool_box(const Painter& painter, const Drawing& d, Vec2 anchor);

}  // namespace orv::app
