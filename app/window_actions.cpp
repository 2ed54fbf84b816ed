/*
 * Carries out window-level actions on the state that App holds. Some functions only record a wish
 * or a choice in the shell, arrangement, bottom panel or snapshot state; others pick the needed
 * pieces out of App and hand them to a narrower function, often an overload of the same name. The
 * settings window is open exactly while `shell.settings_page` holds a page, so changes to it go
 * through the toggle and close functions here, which also reset its forms.
 */
#include "app/window_actions.hpp"

#include "app/app.hpp"
#include "app/bottom_state.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/indices/index_editor.hpp"
#include "app/layout_ops.hpp"
#include "app/modal_state.hpp"
#include "app/overview/overview_map_panel.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/shell_state.hpp"
#include "data/hub_messages.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/dialog_openers.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/editor_state.hpp"
#include "app/editor/script_actions.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "core/settings.hpp"
#include "app/transfer/export_page.hpp"

namespace orv::app {
namespace {

// Opening or closing the settings window starts its forms afresh, and typed
// secrets go with the window.
void settings_window_opened(App& app) {
    app.settings.forms = {};
    export_page_opened(app.export_page, app.workspace.dir);
}

void settings_window_closed(App& app) {
    app.settings.forms = {};
    export_page_closed(app.export_page, app.workspace.dir);
}

}  // namespace

void toggle_settings_page(App& app, std::uint8_t page) {
    // An empty page equals no number, so a closed window falls through. With page 2 shown, asking
    // for 2 closes it, while asking for 3 changes only the number and keeps what was typed in the
    // forms.
    if (app.shell.settings_page == page) return close_settings_page(app);
    if (!app.shell.settings_page) settings_window_opened(app);
    app.shell.settings_page = page;
}

void close_settings_page(App& app) {
    // Callers may close without checking first, as open_market_overview does; the forms and the
    // export page are then left alone.
    if (!app.shell.settings_page) return;
    app.shell.settings_page.reset();
    settings_window_closed(app);
}

void open_bottom_tab(App& app, BottomTab tab) {
    // The panel's state and the arrangement each hold the tab, so both are set together.
    app.bottom.shown_tab = tab;
    app.arrangement.tab = tab;
}

// Set, not flipped: two requests before the flag is taken still make one toggle.
void request_fullscreen_toggle(App& app) { app.shell.toggle_fullscreen = true; }

void open_market_overview(App& app, bool open) {
    app.arrangement.overview = open;
    // Hiding the map ends here, with no request for data and no effect on the settings window.
    if (!open) return;
    close_settings_page(app);
    // The market passed is the one the refresh state already holds, so opening the map doesn't
    // switch markets.
    request_market_overview(app.overview_refresh, app.hub_state, app.hub, app.overview_refresh.market,
                            std::chrono::steady_clock::now());
}

bool index_editor_body(core::StoreWrite can_write, IndexForm& form, App& app, DialogEnv& env) {
    return index_editor_body(can_write, form,
                             {indices_context(app), app.watchlists, app.logos, app.dialogs.last_search_serial}, env);
}

OverviewMapContext overview_map_context(App& app) {
    // `dialog_open` is worked out at this moment, so a context kept past the opening of a dialog
    // would be out of date.
    return {.refresh = app.overview_refresh,
            .view = app.overview_view,
            .hub_state = app.hub_state,
            .hub = app.hub,
            .logos = app.logos,
            .workspace = app.workspace,
            .notes = app.notes,
            .map_open = app.arrangement.overview,
            .dialog_open = app.modal.has_value()};
}

void overview_map_panel(core::StoreWrite can_write, App& app, PanelEnv& env, Rect area) {
    const OverviewMapContext cx = overview_map_context(app);
    OverviewMapChoices choices;
    // The panel gets no `can_write`: it reports choices and a clicked symbol, and the steps after
    // it store them.
    const auto symbol = overview_map_panel(cx, env, area, choices);
    apply_overview_map_choices(can_write, cx, choices);
    if (symbol) set_symbol_in_layout(can_write, app, *symbol);
}

void request_window_screenshot(App& app, SnapshotTarget target) { app.snapshot.request = target; }

void open_symbol_search(App& app, std::string_view query, bool compare) {
    open_symbol_search_dialog(app, query, compare ? SymbolTarget::CompareSameScale : SymbolTarget::OpenOnChart);
}

void open_indicator_picker(App& app) { open_indicators_dialog(app); }

void toggle_chart_replay(App& app) { toggle_chart_replay(app.active_slot.chart); }

// The chart scripts' entries over the App, on the active chart.

bool add_chart_script(App& app, std::string_view path) {
    return add_chart_script(app.chart_scripts, app.active_slot.chart, app.active_slot.scripts, path);
}

void trust_chart_python_script(core::StoreWrite can_write, App& app, std::string_view path) {
    trust_chart_python_script(can_write, app.chart_scripts, app.active_slot.chart, app.active_slot.scripts,
                              app.workspace, path);
}

}  // namespace orv::app
