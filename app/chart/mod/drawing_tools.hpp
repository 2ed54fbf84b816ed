// What each drawing kind is to the user: its label, how many anchors it is
// placed with, its toolbar glyph, its factory style; and the icons of the
// icon drawing and the caption of a post link.
#pragma once

#include "app/chart/mod/drawing.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

using DrawStyleDefaults = std::map<DrawTool, DrawStyle>;

// Every kind once, in the order all tools are listed (pointer tools first).
std::span<const DrawTool> draw_tool_order();
// "Trend line", "Fib retracement", ...
std::string_view drawing_tool_label(DrawTool tool);
// The anchors the user places: 0 for the pointer and free-hand kinds, -1 for
// any number (Path, Polyline).
std::int64_t drawing_tool_points(DrawTool tool);
// The glyph of the kind on the toolbar, a character of the icon font.
char32_t drawing_tool_icon(DrawTool tool);

struct DrawIconInfo {
    char32_t glyph = 0;
    std::string_view label;
};
DrawIconInfo draw_icon_info(DrawIcon icon);

// "X post · <title>", or "Add a public link" without a link.
std::string reference_link_label(const std::optional<ReferenceLink>& link);

// The cells a new table drawing starts with: two rows of two empty cells.
ChartTable new_chart_table();

// The style a kind is made with before the user saves one of their own.
DrawStyle default_drawing_style(DrawTool tool);
// The user's saved default of the kind, else its factory default.
DrawStyle new_drawing_style(const DrawStyleDefaults& saved, DrawTool tool);

}  // namespace orv::app
