// Small widgets and painters of the chart pane and its companions: the pill
// button of the replay bar, the legend's icon button, an arrow and the fill
// that marks a selected button.
#pragma once

#include "app/ui/memory.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

struct ChartColors;
struct ThemePalette;
class UiContext;

// The fill of a selected (active) button: 13% accent on white in light themes,
// the darkened background with 19% accent in dark ones.
Rgba selected_button_fill(const ThemePalette& palette);
// The hover fill: strong text at 7.5% (dark) or 6% (light).
Rgba hover_button_fill(const ThemePalette& palette);

// "icon" alone, or "icon  label".
std::string overlay_button_text(std::string_view icon, std::optional<std::string_view> label);
// The width the button takes, the gap after it included.
float overlay_button_width(const Painter& painter, std::string_view icon, std::optional<std::string_view> label);

// A text already laid out into lines, painted in its own font and colour.
struct TextGalley {
    std::span<const std::string> lines;
    FontSpec font;
    Rgba colour;
};
// Paints the lines one under the other from `top_left`; a galley without a
// single character paints nothing.
void paint_text_galley(Painter& painter, Vec2 top_left, const TextGalley& galley);

// A line with an open head 6 long and 8 wide at the tip; nothing under 8 points.
void paint_arrow(Painter& painter, float width, Rgba colour, Vec2 tail, Vec2 tip);

}  // namespace orv::app
