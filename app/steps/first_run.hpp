// The first-run screen's frame: the card data asked for once, the fade-out
// after the user finishes, and the screen's actions.
#pragma once

#include "app/onboarding/onboarding_state.hpp"
#include "app/onboarding/starter_symbols.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

class App;

// The intraday bars asked per starter for its card's sparkline: two days
// of a market that trades around the clock.
inline constexpr std::size_t kStarterSessionBars = 192;
inline constexpr std::string_view kStarterSessionInterval = "15";

// Whether this frame belongs to the first-run screen: it is up, or fading out
// for 0.45 s after the user finished it.
bool first_run_route(const App& app, double now);

// Moves the screen to a step; on the symbol step a picked symbol that is not
// a starter of the picked markets gives way to the first market's first.
void onboarding_move_to(App& app, int step);
// Sends the card data of the symbol step (history of every starter, one quote watch).
void request_starter_cards(App& app);
// Finishing: remembers that the first run is done, then makes one watchlist
// per picked market and opens the picked symbol. When "onboarded" cannot be
// written nothing is changed and the error is kept for the screen to show,
// so a later first run can never replace the user's lists.
void finish_onboarding(App& app, double now);
// Moves the starters' history answers into their sparklines (the closes of
// each one's latest session), unless the screen is gone or the answer is an error.
void take_starter_histories(App& app);
// The closes of the bars that opened at or after `session_open`, oldest first.
std::vector<double> session_closes(std::span<const std::pair<std::int64_t, double>> bars, std::int64_t session_open);

}  // namespace orv::app
