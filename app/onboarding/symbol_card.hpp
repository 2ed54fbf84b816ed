// One symbol card: logo and ticker, name, a sparkline of the latest session, the
// last price and the day's change. Paints only; the caller lays cards out.
#pragma once

#include "app/logos/logo_state.hpp"
#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// The values a card's sparkline runs through: the previous close, the
// closes of the latest session's bars, then the last price, so the line
// covers the period of the change printed under it and ends on its side of
// where it began. Without a price (or with a previous close of 0, which
// shows no change) the session's closes alone.
std::vector<double> card_sparkline(std::span<const double> session,
                                   std::optional<std::pair<double, double>> last_and_previous);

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
