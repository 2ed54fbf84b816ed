// The watchlist widget of the right sidebar: the list's header, the switcher
// between lists, the column titles and the rows with live prices. Rows and
// menus record what the user asked for; the panel applies it after drawing.
#pragma once

#include "app/ui/painter.hpp"

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace orv::core {
struct Symbol;
}

namespace orv::app {

class App;
struct PanelEnv;

void watchlist_panel(App& app, PanelEnv& env, Rect area);

// A row's price stops counting as current five minutes after its last
// quote (or the last bars of a chart showing it) while its market is open.
struct StaleInputs {
    bool demo = false;
    bool quoted = false;  // the symbol has a live quote
    std::optional<std::chrono::steady_clock::duration> quote_age;
    std::span<const std::optional<std::chrono::steady_clock::duration>> chart_ages;
    bool market_open_now = false;
    bool market_open_five_minutes_ago = false;
};
// The age the row's tooltip reports when it is stale; none when it is fresh.
std::optional<std::chrono::steady_clock::duration> stale_price_age(const StaleInputs& in);

}  // namespace orv::app
