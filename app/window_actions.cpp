#include "app/window_actions.hpp"

#include "app/app.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/shell/openers.hpp"
#include "app/shell/settings_window.hpp"

namespace orv::app {

void toggle_settings_page(App& app, std::uint8_t page) {
    if (app.shell.settings_page == page) return close_settings_page(app);
    if (!app.shell.settings_page) settings_window_opened(app);
    app.shell.settings_page = page;
}

void close_settings_page(App& app) {
    if (!app.shell.settings_page) return;
    app.shell.settings_page.reset();
    settings_window_closed(app);
}

void request_fullscreen_toggle(App& app) { app.shell.toggle_fullscreen = true; }

void note_explorer_keys(App& app, bool has_keys, std::uint64_t frame) {
    app.shell.explorer_has_keys = has_keys;
    app.shell.explorer_drawn_frame = frame;
}

void open_market_overview(App& app, bool open) {
    app.arrangement.overview = open;
    if (!open) return;
    close_settings_page(app);
    request_market_overview(app.overview_refresh, app.hub_state, app.hub, app.overview_refresh.market,
                            std::chrono::steady_clock::now());
}

void request_window_screenshot(App& app, SnapshotTarget target) { app.snapshot.request = target; }

void open_symbol_search(App& app, std::string_view query, bool compare) {
    open_symbol_search_dialog(app, query, compare ? SymbolTarget::CompareSameScale : SymbolTarget::OpenOnChart);
}

void open_indicator_picker(App& app) { open_indicators_dialog(app); }

void toggle_chart_replay(App& app) { toggle_chart_replay(app.active_slot.chart); }

}  // namespace orv::app
