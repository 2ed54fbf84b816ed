// The round badge beside a symbol: its logo once loaded, else a badge drawn
// from the symbol itself (an index code, an icon or its first letter on a
// disc coloured from the ticker), so every symbol always has one.
#pragma once

#include "app/logos/logo_state.hpp"
#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orv::core {
struct Symbol;
}

namespace orv::app {

// The key under which the symbol's logo is stored; none when it has none.
std::optional<std::string> symbol_logo_key(const core::Symbol& symbol);
// The letter disc's colour for a ticker, kept as typed.
Rgba logo_letter_colour(std::string_view ticker, bool dark);
// The letter disc's label: the first letter or digit of the ticker, "?" when none.
std::string logo_letter(std::string_view ticker);

// Paints the badge as a disc of radius `r` centred on (x, y); never waits for a logo.
void paint_symbol_logo(const LogoState& store, Painter& painter, bool dark, const core::Symbol& symbol, float x,
                       float y, float r);

}  // namespace orv::app
