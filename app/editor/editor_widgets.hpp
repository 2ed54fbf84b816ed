// Small drawing helpers the editor's panel and explorer share: a glyph as
// text, text centred or left-aligned on a y, and a menu entry with an optional
// label colour.
#pragma once

#include "app/widgets/menu_popup.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

std::string glyph_text(char32_t glyph);
// Text with its left edge at x, vertically centred on y; returns its width.
float text_left_at(Painter& painter, FontSpec font, Rgba colour, float x, float y, std::string_view text);
// Text centred at (x, y).
void text_centred_at(Painter& painter, FontSpec font, Rgba colour, Vec2 centre, std::string_view text);
// Text with its right edge at x, vertically centred on y.
void text_right_at(Painter& painter, FontSpec font, Rgba colour, float x, float y, std::string_view text);

// One row of an editor menu; true when clicked (the caller closes the menu).
bool editor_menu_entry(MenuBody& m, std::string_view key, char32_t glyph, std::string_view label,
                       std::string_view secondary = {}, std::optional<Rgba> colour = {}, std::string_view tooltip = {});
void editor_menu_separator(MenuBody& m);

}  // namespace orv::app
