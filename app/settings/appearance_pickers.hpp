// The theme and font pickers of the General page: a grid of theme cards, each
// a small picture of the window in that theme, and the font list whose
// entries are drawn in their own typefaces.
#pragma once

#include "app/ui/painter.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace orv::app {

struct ThemePalette;
class WidgetUi;
struct MenuBody;

inline constexpr float kThemeCardHeight = 92.0f;
inline constexpr float kThemeCardGap = 10.0f;
inline constexpr float kFontBoxWidth = 220.0f;
inline constexpr float kFontPreviewSize = 13.5f;

// Cards per row and the card width for a page column `width` wide.
struct ThemeGrid {
    std::size_t columns = 2;
    float card_width = 0.0f;
};
ThemeGrid theme_grid(float width);

// One row of cards; a click writes that card's theme name into `chosen`.
void theme_card_row(WidgetUi& ui, std::span<const ThemePalette> themes, float card_width, std::string_view active_theme,
                    const ThemePalette& palette, std::optional<std::string_view>& chosen);

// The open font list: one row per interface font, in its own face; a click
// writes the font's name into `chosen` and closes the list.
void font_list_rows(MenuBody& menu, std::string_view current_font, std::optional<std::string_view>& chosen);

}  // namespace orv::app
