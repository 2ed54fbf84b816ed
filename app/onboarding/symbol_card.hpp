// One symbol card: logo and ticker, name, a sparkline of recent closes, the
// last price and the day's change. Paints only; the caller lays cards out.
#pragma once

#include "app/logos/logo_state.hpp"
#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>

namespace orv::core {
struct Symbol;
}

namespace orv::app {

struct SymbolCardFrame {
    Rect rect{};
    float logo_x = 0, logo_y = 0;
    float corner_radius = 12;
    float hover = 0;
    float halo = 0;       // no halo at 0.01 or less
    float fade = 1;       // opacity of the whole card
    float text_fade = 1;  // of the name, sparkline and prices, relative to `fade`
    float logo_size = 10;
    float logo_alpha = 1;
    float ticker_alpha = 1;
    bool offline = false;  // the data connection is down: a card without a price says so in its place
};

// "+1.25%", "-0.40%", "0.00%"; "—" when not finite.
std::string change_percent_text(double change);

// Halo, body, then the content.
void paint_symbol_card(const SymbolCardFrame& frame, Painter& painter, const ThemePalette& palette,
                       const LogoState& logos, const core::Symbol& symbol,
                       std::optional<std::span<const double>> closes,
                       std::optional<std::pair<double, double>> last_and_previous);
// Everything above the body: logo row, name, sparkline and price row.
void paint_symbol_card_content(const SymbolCardFrame& frame, Painter& painter, const ThemePalette& palette,
                               const LogoState& logos, const core::Symbol& symbol,
                               std::optional<std::span<const double>> closes,
                               std::optional<std::pair<double, double>> last_and_previous);

}  // namespace orv::app
