// Square buttons showing one icon: a glyph of the icon font, the circular
// arrows that spin while a job runs, and the tiled-map icon drawn as lines.
#pragma once

#include "app/ui/input.hpp"
#include "app/widgets/widget_ui.hpp"

#include <string_view>

namespace orv::app {

inline constexpr std::string_view kRefreshGlyph = "\xEE\x82\x94";  // U+E094 circular arrows
inline constexpr float kRefreshSide = 28.0f;

Response icon_button(WidgetUi& ui, const ThemePalette& palette, std::string_view glyph, std::string_view tooltip,
                     bool selected, float size);
Response refresh_button(WidgetUi& ui, const ThemePalette& palette, std::string_view tooltip, bool busy);
Response header_icon_button(WidgetUi& ui, const ThemePalette& palette, bool active, float size,
                            std::string_view tooltip);

// h: hover amount; s: selection amount.
void paint_icon_button(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view glyph, float h,
                       float s);
// The spin angle of the refresh glyph in radians: 5 per second while busy, else 0.
float refresh_spin_angle(double input_seconds, bool busy);
void paint_refresh_button(Painter& painter, const ThemePalette& palette, Rect rect, bool busy, float h, float angle);
void paint_header_icon_button(Painter& painter, const ThemePalette& palette, Rect rect, bool active, float h);

}  // namespace orv::app
