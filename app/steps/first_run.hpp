// The first-run screen's frame: the card data asked for once, the fade-out
// after the user finishes, and the screen's actions.
#pragma once

#include "app/onboarding/onboarding_state.hpp"
#include "app/onboarding/starter_symbols.hpp"
#include "core/store_write.hpp"

#include <vector>

namespace orv::app {

class App;

// Closes kept per starter for its card's sparkline.
inline constexpr std::size_t kStarterCloses = 45;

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
void finish_onboarding(core::StoreWrite can_write, App& app, double now);
// Moves the starters' daily history answers into their sparklines (the last
// closes of each), unless the screen is gone or the answer is an error.
void take_starter_histories(App& app);

}  // namespace orv::app
