// Every data-hub event waiting, handed to the charts and panels that own it.
#include "app/app.hpp"
#include "app/active_symbol.hpp"
#include "app/active_symbol_state.hpp"
#include "app/chart_slots.hpp"
#include "app/steps/steps.hpp"
#include "app/watchlists/watchlist_quotes.hpp"

namespace orv::app {

void hub_events_step(App& app, WindowFrame&) {
    // A chart symbol outside the quote watch joins it before the events are read.
    if (app.symbols.rebuild_quote_watch) {
        app.symbols.rebuild_quote_watch = false;
        refresh_watchlist_quotes(app);
    }
    dispatch_hub_events(app);
}

void dispatch_hub_events(App& app) {
    open_chart_sessions(app);
    (void)sync_chart_closes_to_quotes(app);
}

}  // namespace orv::app
