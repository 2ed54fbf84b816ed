// The "A", "L" and "%" buttons in the corner cell under a price axis.
#pragma once

#include "app/chart/ui/price_scale.hpp"
#include "app/ui/memory.hpp"

#include <array>
#include <optional>

namespace orv::app {

struct ChartColors;
struct ThemePalette;

struct ScaleModes {
    bool automatic = false;
    bool log = false;
    bool percent = false;
};

// The three button rectangles of a corner cell: slots of min((w - 8) / 3, 22)
// centred in the cell, each narrowed by 1.5 a side, 18 high.
std::array<Rect, 3> scale_button_rects(Rect cell);

struct ScaleButtonsInput {
    std::optional<ScaleButton> hovered;
    std::optional<ScaleButton> pressed;
};

// The buttons' interaction this frame (nothing while the chart takes no input).
ScaleButtonsInput scale_mode_buttons_input(Rect cell, WidgetId salt, bool interactive);
// Fills for the selected and the hovered button, the labels and the hover text.
void paint_scale_mode_buttons(Painter& painter, const ThemePalette& palette, const ChartColors& colors, Rect cell,
                              ScaleModes modes, std::optional<ScaleButton> hovered);

}  // namespace orv::app
