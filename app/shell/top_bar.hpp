// The top bar of the main window.
#pragma once

#include "app/ui/painter.hpp"

namespace orv::app {

inline constexpr float kTopBarHeight = 44.0f;

// The bar's surface, its lower border, the program's name and, in demo mode, the badge.
void paint_top_bar(Painter& painter, const ThemePalette& palette, Rect bar, bool demo);

}  // namespace orv::app
