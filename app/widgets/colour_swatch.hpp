// A 26 x 26 colour sample that opens the colour picker in a pop-up below it;
// an accent ring shows under the pointer and while the picker is open.
#pragma once

#include "app/ui/input.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

class FontAtlas;
class UiContext;
class WidgetUi;

// "<n>% opacity" for the colour's alpha (128 gives 50).
std::string opacity_hover_text(std::uint32_t colour);

// Edits `colour` (0xRRGGBBAA) in place; true when it changed in this frame.
bool color_swatch_button(UiContext& ui, FontAtlas& fonts, Painter& painter, const ThemePalette& palette, Rect rect,
                         WidgetId id, std::uint32_t& colour);

inline constexpr std::string_view kFollowThemeLabel = "Theme";
inline constexpr std::string_view kFollowThemeTooltip = "Follow the app theme";

// A premultiplied palette colour as a plain 0xRRGGBBAA value.
std::uint32_t unpremultiplied_value(Rgba colour);

// The swatch on the override (0xRRGGBBAA), or on the theme colour `fallback`
// while there is none; a "Theme" button after it clears the override. True
// when the override was set, changed or cleared.
bool override_color_swatch(WidgetUi& ui, FontAtlas& fonts, const ThemePalette& palette, std::string_view id,
                           std::optional<std::uint32_t>& value, Rgba fallback);

}  // namespace orv::app
