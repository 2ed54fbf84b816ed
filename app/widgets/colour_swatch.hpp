// A 26 x 26 colour sample that opens the colour picker in a pop-up below it;
// an accent ring shows under the pointer and while the picker is open.
#pragma once

#include "app/ui/input.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <string>

namespace orv::app {

class FontAtlas;
class UiContext;

// "<n>% opacity" for the colour's alpha (128 gives 50).
std::string opacity_hover_text(std::uint32_t colour);

// Edits `colour` (0xRRGGBBAA) in place; true when it changed in this frame.
bool color_swatch_button(UiContext& ui, FontAtlas& fonts, Painter& painter, const ThemePalette& palette, Rect rect,
                         WidgetId id, std::uint32_t& colour);

}  // namespace orv::app
