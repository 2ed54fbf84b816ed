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
Rgba scale_button_selected_fill(const ThemePalette& palette);

// Paints the buttons and returns the one pressed this frame, if any.
std::optional<ScaleButton> scale_mode_buttons(Painter& painter, const ThemePalette& palette, const ChartColors& colors,
                                              Rect cell, WidgetId salt, ScaleModes modes, bool interactive);

}  // namespace orv::app
