// Construction steps whose features join the application later: each keeps
// its place in the order of construction and leaves its member at the
// default until its feature provides the step.
#pragma once

namespace orv::app {

class App;
struct LayoutState;

void load_paper_accounts(App& app);
void load_alerts(App& app);
void load_custom_indices(App& app);
void load_market_overview(App& app);
void apply_layout(App& app, const LayoutState& state);
void start_python_notice_watch(App& app);
void refresh_watchlist_quotes(App& app);
void remove_transfer_files(App& app);
// The second half of construction: the still-picture staging among others.
void continue_construction(App& app, const char* still);

}  // namespace orv::app
