// A 26 x 26 colour sample that opens the colour picker in a pop-up below it.
#pragma once

#include "app/ui/input.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>

namespace orv::app {

class FontAtlas;
class UiContext;

// Edits `colour` (0xRRGGBBAA) in place; true when it changed in this frame.
bool color_swatch_button(UiContext& ui, FontAtlas& fonts, Painter& painter, const ThemePalette& palette, Rect rect,
                         WidgetId id, std::uint32_t& colour);

}  // namespace orv::app
