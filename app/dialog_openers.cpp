/*
 * Builds the starting state of each dialog, stores it in the App's single `app.modal` slot, and
 * adapts the dialogs' bodies to the whole App. Control comes in through a direct opener, through
 * the posted requests that `apply_open_requests` drains, or through a still picture's name. While
 * a dialog is open, its body wrapper lends references to parts of the App to a narrower overload
 * of the same name. What that overload hands back is carried out after it returns, and the bool
 * passed on says whether the dialog closed.
 */
#include "app/dialog_openers.hpp"

#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/modal_state.hpp"
#include "app/notes/notes_state.hpp"
#include "core/settings.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/shell_state.hpp"
#include "app/window/desktop.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/settings/provider_form.hpp"
#include "platform/credentials.hpp"
#include "app/startup.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart_slots.hpp"
#include "app/dialogs/dialog_bodies.hpp"
#include "app/dialogs/replay_date/go_to_date.hpp"
#include "app/active_symbol.hpp"
#include "app/editor/script_actions.hpp"
#include "app/layout_ops.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/notes/notes.hpp"
#include "app/strategy/settings_request.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "base/clock.hpp"
#include "series/builtins/catalog.hpp"
#include "base/text.hpp"
#include "core/catalogues.hpp"

#include <algorithm>
#include <utility>

namespace orv::app {

// Assigning overwrites the state of the dialog that was open, so a reference into the old state
// must not be used after this call.
void open_dialog(App& app, ModalDialog dialog) { app.modal = std::move(dialog); }

// The cursor counts code points, not bytes: for "é", two bytes in UTF-8, it is 1. The results
// start as the popular symbols even when `text` is not empty.
SymbolDialog new_symbol_search(std::string_view text) {
    SymbolDialog d;
    d.query = std::string(text);
    d.cursor = base::count_code_points(d.query);
    d.results = core::popular_symbols();
    return d;
}

void open_symbol_search_dialog(App& app, std::string_view text, SymbolTarget target) {
    SymbolDialog d = new_symbol_search(text);
    d.target = target;
    // All three serials start level with the last search's number instead of at their defaults: if
    // that was 7, the new dialog begins at 7, 7 and 7.
    d.serial = d.final_serial = d.partial_serial = app.dialogs.last_search_serial;
    // Search quotes and results live in the hub's state, not in the dialog, so a new SymbolDialog
    // does not clear them. Without these two lines an earlier search's answers would still be
    // there when this dialog is drawn.
    app.hub_state.search_quotes.clear();
    app.hub_state.search_results.reset();
    open_dialog(app, {DialogKind::SymbolSearch, std::move(d)});
}

void open_indicators_dialog(App& app) {
    IndicatorPicker p;
    // Looked up with `find`, so that opening the picker does not insert an empty favourites list
    // into the workspace. A missing list and an empty one both lead to the built-ins page.
    const auto it = app.workspace.favorites.find("indicator");
    p.category = it != app.workspace.favorites.end() && !it->second.empty() ? PickerCategory::Favorites
                                                                            : PickerCategory::BuiltIns;
    open_dialog(app, {DialogKind::Indicators, std::move(p)});
}

void open_study_settings(App& app, std::uint64_t study_id) {
    // An unknown id returns before `open_dialog`, so a dialog that is already open stays as it
    // was.
    auto state = study_settings_dialog_state(app.active_slot.chart.studies, study_id);
    if (!state) return;
    open_dialog(app, {DialogKind::StudySettings, std::move(*state)});
}

void open_chart_settings(App& app) {
    open_dialog(app, {DialogKind::ChartSettings, chart_settings_dialog_state(app.active_slot.chart)});
}

void open_save_template(App& app, bool indicator) {
    open_dialog(app, {DialogKind::SaveTemplate, SaveTemplateState{"", indicator}});
}

void open_change_interval(App& app, std::string_view text) {
    // The text is copied because the dialog's state outlives the caller's view.
    open_dialog(app, {DialogKind::ChangeInterval, ChangeIntervalState{std::string(text)}});
}

void open_go_to_date(App& app, std::string_view zone, std::optional<std::int64_t> month_of_ms) {
    GoToDateState s;
    s.zone = std::string(zone);
    // The zone decides the month near its edges: 31 January 20:00 UTC is already 1 February in
    // Tokyo. `value_or` evaluates its argument first, so the clock is read even when a month was
    // given, and that reading is then dropped.
    s.shown_month = month_of(zone, month_of_ms.value_or(base::system_clock().now_ms()));
    open_dialog(app, {DialogKind::GoToDate, std::move(s)});
}

void open_whats_new(App& app, std::vector<std::string> releases) {
    open_dialog(app, {DialogKind::WhatsNew, WhatsNewState{std::move(releases)}});
}

// The explicit `nullopt` picks the overload that takes an alert to edit; calling with `app` alone
// would come straight back here and recurse.
void open_alert_dialog(App& app) { open_alert_dialog(app, std::nullopt); }

// This opener and the three below differ in the frame they start from. Each builds the alert
// context afresh for the call, and `modal_dialog` turns the frame into what `app.modal` holds.
void open_alert_dialog(App& app, std::optional<engine::Alert> edit, std::optional<engine::Condition> watch) {
    open_dialog(app, modal_dialog(alert_dialog_frame(alert_dialog_context(app), std::move(edit), std::move(watch))));
}
void open_study_alert_dialog(App& app, std::uint64_t study_id) {
    open_dialog(app, modal_dialog(study_alert_dialog_frame(alert_dialog_context(app), study_id)));
}
void open_drawing_alert_dialog(App& app, std::uint64_t drawing_id) {
    open_dialog(app, modal_dialog(drawing_alert_dialog_frame(alert_dialog_context(app), drawing_id)));
}
void open_price_alert_dialog(App& app, double level) {
    open_dialog(app, modal_dialog(price_alert_dialog_frame(alert_dialog_context(app), level)));
}
// The context argument selects the alert feature's own overload, whose result is returned as it
// is.
bool save_alert_dialog(core::StoreWrite can_write, App& app, AlertDialog& d) {
    return save_alert_dialog(can_write, alert_dialog_context(app), d);
}
bool alert_dialog_body(core::StoreWrite can_write, AlertDialogFrame& frame, App& app, DialogEnv& env) {
    // Opened without a form: it closes, and a fresh one opens next frame.
    if (!frame.form) {
        // `frame` may live in the modal that this call overwrites, so nothing reads it between
        // here and the return.
        open_alert_dialog(app, std::nullopt);
        return true;
    }
    return alert_dialog_body(can_write, frame, alert_dialog_context(app), env);
}

void open_paper_account_dialog(App& app, bool is_new) {
    open_dialog(app, {DialogKind::PaperAccount, paper_account_form(app.paper, is_new)});
}

// This dialog and the Python notice start with no state of their own, hence the empty braces.
void open_clear_price_cache(App& app) { open_dialog(app, {DialogKind::ClearPriceCache, {}}); }
void open_python_notice(App& app) { open_dialog(app, {DialogKind::PythonNotice, {}}); }

void open_provider_settings(App& app) {
    // Demo mode or a headless run is enough to make this false. The credential store is passed to
    // the form either way, so it is the flag that tells the form which kind of session it is in.
    const bool regular = !app.demo_mode && !headless();
    open_dialog(app, {DialogKind::DataProviders, ProviderDialogFrame{provider_settings_form(
                                                     app.workspace, platform::system_credential_store(), regular)}});
}

void open_strategy_settings(App& app, StrategySettingsRequest request) {
    // The request is owned here, so its two strings are moved into the form. `strategy_props_body`
    // later reads the script id back to know which script to rerun.
    open_dialog(app, modal_dialog(StrategyPropsForm{std::move(request.script_id), std::move(request.title),
                                                    request.defaults, request.current}));
}

void apply_open_requests(App& app) {
    if (app.shell.open_requests.empty()) return;
    // The list is taken out and emptied before anything opens. A request posted while this loop
    // runs lands in the live list and waits for the next call, instead of invalidating the
    // iteration.
    const OpenRequests requests = std::exchange(app.shell.open_requests, {});
    // Requests share one dialog slot, so the last one that opens wins: chart settings followed by
    // go-to-date leaves go-to-date showing. A study request with an unknown id opens nothing and
    // leaves the earlier dialog in place.
    for (const OpenRequest& r : requests) {
        switch (r.kind) {
            case OpenKind::StudySettings: open_study_settings(app, r.id); break;
            case OpenKind::ChartSettings: open_chart_settings(app); break;
            case OpenKind::SaveTemplate: open_save_template(app, r.flag); break;
            case OpenKind::GoToDate: open_go_to_date(app, r.text, r.month_of_ms); break;
            case OpenKind::WhatsNew: open_whats_new(app, {r.text}); break;
            case OpenKind::ClearPriceCache: open_clear_price_cache(app); break;
            case OpenKind::PaperAccount: open_paper_account_dialog(app, r.flag); break;
            case OpenKind::AddToWatchlistSearch:
                open_symbol_search_dialog(app, "", SymbolTarget::AddToWatchlist);
                break;
        }
    }
}

bool open_still_dialog(App& app, std::string_view name) {
    // Both prefixes with a query are seven characters long, hence `substr(7)`. "search:aapl" is
    // upper-cased to "AAPL", while "symbol=aapl" keeps "aapl" as typed.
    if (name == "symbol") open_symbol_search_dialog(app, "", SymbolTarget::OpenOnChart);
    else if (name.starts_with("search:"))
        open_symbol_search_dialog(app, base::to_upper(name.substr(7)), SymbolTarget::OpenOnChart);
    else if (name.starts_with("symbol=")) open_symbol_search_dialog(app, name.substr(7), SymbolTarget::OpenOnChart);
    else if (name == "compare") open_symbol_search_dialog(app, "", SymbolTarget::CompareSameScale);
    else if (name == "indicators") open_indicators_dialog(app);
    else if (name.starts_with("study:")) {
        // This is the built-in's id, not the number of a study on the chart: "study:rsi" looks for
        // a study whose entry has the id "rsi".
        const std::string_view id = name.substr(6);
        const auto& studies = app.active_slot.chart.studies;
        // A study without an entry is passed over before its id is read. If the same built-in is
        // on the chart twice, the first one is taken.
        const auto it = std::ranges::find_if(
            studies, [&](const StudyEntry& s) { return s.instance.entry && s.instance.entry->id == id; });
        // Cleared before the lookup's result is used, so an id that matches no study leaves no
        // dialog showing instead of an earlier one.
        app.modal.reset();
        if (it != studies.end()) open_study_settings(app, it->id);
    } else if (name == "study" || name == "study-style") {
        // These two names change the chart: they add a study with its defaults, "rsi" for "study"
        // and "bb" for "study-style", and open the settings of the one just added.
        if (const series::BuiltinEntry* bb = series::find_builtin(name == "study" ? "rsi" : "bb"))
            open_study_settings(app, add_study_with_defaults(app, *bb));
        // The modal is read back because `open_study_settings` may have opened nothing. The tab is
        // set only when the open dialog really holds study settings.
        if (auto* s = app.modal ? dialog_state<StudySettingsState>(*app.modal) : nullptr; s && name == "study-style")
            s->tab = 1;
    } else if (name == "chart" || name == "chart-settings") open_chart_settings(app);
    else if (name == "interval") open_change_interval(app, "4");
    else if (name == "template" || name == "save-template") open_save_template(app, true);
    else if (name == "date") open_go_to_date(app, "UTC");
    else if (name == "strategy")
        open_dialog(app,
                    {DialogKind::StrategyProperties, StrategyPropsForm{"example.pine", "Example strategy", {}, {}}});
    else if (name == "python" || name == "python-notice") open_python_notice(app);
    else if (name == "cache") open_clear_price_cache(app);
    else if (name == "whats-new" || name == "whatsnew") open_whats_new(app, {std::string(kRunningVersion)});
    else if (name == "paper" || name == "paper-account") open_paper_account_dialog(app, true);
    else if (name == "alert") open_alert_dialog(app);
    else if (name == "providers") open_provider_settings(app);
    else return false;
    // True means that the name was recognised. "study:" with an id that is not on the chart also
    // ends here, with no dialog open.
    return true;
}

// The dialogs' bodies for the dialog host: each context built from the
// App for the call, and what the body hands back carried out after it.

void carry_out_symbol_choice(core::StoreWrite can_write, App& app, const SymbolChoice& choice) {
    // The three compare targets differ in the mode they pass; comparing on the same scale uses
    // percent mode. Opening and adding to the watchlist also take the write token.
    switch (choice.target) {
        case SymbolTarget::CompareSameScale: chart_add_compare(app, choice.symbol, CompareMode::Percent); break;
        case SymbolTarget::CompareNewScale: chart_add_compare(app, choice.symbol, CompareMode::Scale); break;
        case SymbolTarget::CompareNewPane: chart_add_compare(app, choice.symbol, CompareMode::Pane); break;
        case SymbolTarget::OpenOnChart: set_symbol_in_layout(can_write, app, choice.symbol); break;
        case SymbolTarget::AddToWatchlist: watchlist_add_symbol(can_write, app, choice.symbol); break;
    }
}

bool symbol_search_body(core::StoreWrite can_write, SymbolDialog& d, App& app, DialogEnv& env) {
    SymbolSearchOut out;
    const bool closed = symbol_search_body(
        can_write, d,
        SymbolSearchContext{app.dialogs, app.workspace, app.hub, app.hub_state, app.watchlists, app.logos}, env, out);
    // The star and the choice are separate outputs, so both are tested, the star first. Neither
    // alters `closed`, which stays as the dialog decided it.
    if (out.toggle_star) toggle_watchlist_symbol(can_write, app, *out.toggle_star);
    if (out.chosen) carry_out_symbol_choice(can_write, app, *out.chosen);
    return closed;
}

bool indicators_body(core::StoreWrite can_write, IndicatorPicker& p, App& app, DialogEnv& env) {
    // Stays null unless the user picks a built-in during this call.
    const series::BuiltinEntry* add = nullptr;
    IndicatorPickerContext cx{app.workspace, app.notes};
    // The list is rebuilt on each call from the active chart. Studies without an entry are left
    // out, and a built-in that is on the chart twice is listed twice.
    for (const StudyEntry& s : app.active_slot.chart.studies)
        if (s.instance.entry) cx.on_chart.push_back(s.instance.entry->id);
    const bool closed = indicators_body(can_write, p, cx, env, add);
    // Adding waits until the picker has been drawn, so the new study first appears in `on_chart`
    // on the next call.
    if (add) add_study_with_defaults(app, *add);
    return closed;
}

bool study_settings_body(core::StoreWrite can_write, StudySettingsState& s, App& app, DialogEnv& env) {
    // The edits reach the chart and the workspace through the context's references, so there is
    // nothing to carry out afterwards.
    return study_settings_body(can_write, s, StudySettingsContext{app.active_slot.chart, app.workspace, app.notes},
                               env);
}

bool chart_settings_body(core::StoreWrite can_write, ChartSettingsState& s, App& app, DialogEnv& env) {
    // The open-requests list is lent because the settings dialog cannot open the save-template
    // dialog itself: it posts a request, which `apply_open_requests` opens once the drawing steps
    // are over.
    return chart_settings_body(
        can_write, s, ChartSettingsContext{app.active_slot.chart, app.workspace, app.shell.open_requests}, env);
}

bool save_template_body(core::StoreWrite can_write, SaveTemplateState& s, App& app, DialogEnv& env) {
    return save_template_body(can_write, s, SaveTemplateContext{app.active_slot.chart, app.workspace, app.notes}, env);
}

bool change_interval_body(ChangeIntervalState& s, App& app, DialogEnv& env) {
    // Closing the dialog without a choice leaves this empty, and the layout's interval is then not
    // touched.
    std::optional<core::Timeframe> chosen;
    const bool closed = change_interval_body(s, env, chosen);
    if (chosen) set_interval_in_layout(app, chosen->count, chosen->unit);
    return closed;
}

ReplayDateContext replay_date_context(App& app) {
    // The initialisers follow the context's field order. The replay flag is a snapshot taken now,
    // while the readiness test runs each time it is called. That lambda holds `app` by reference,
    // so the context must not outlive the App.
    return ReplayDateContext{app.dialogs,
                             app.notes,
                             app.layout_replay.replay.mode != LayoutReplayMode::Off,
                             app.active_slot,
                             app.chart_slots,
                             app.active_chart_index,
                             [&app] { return layout_ready_for_replay(app); }};
}

bool go_to_date_body(GoToDateState& s, App& app, DialogEnv& env) {
    // The context is rebuilt for each call, which keeps its replay flag current while the dialog
    // stays open.
    return go_to_date_body(s, replay_date_context(app), env);
}

bool strategy_props_body(core::StoreWrite can_write, StrategyPropsForm& s, App& app, DialogEnv& env) {
    bool rerun = false;
    const bool closed =
        strategy_props_body(can_write, s, StrategyPropsStore{app.workspace, app.notes, app.strategy_props}, env, rerun);
    // `s` is still read after the body has returned, so the form must not be replaced before this
    // line.
    if (rerun) rerun_strategy_scripts(app, s.script_id);
    return closed;
}

bool whats_new_body(WhatsNewState& s, App&, DialogEnv& env) { return whats_new_body(s, env); }

bool clear_price_cache_body(App& app, DialogEnv& env) {
    // The slot for a running clearing is kept in `app.dialogs`, not in this dialog, so the
    // clearing can outlast the confirmation that started it.
    return clear_price_cache_body(app.dialogs.cache_clearing, app.workspace.dir, env);
}

bool python_notice_body(App&, DialogEnv& env) { return python_notice_body(env); }

void show_chart_menus(core::StoreWrite can_write, App& app, DialogEnv& env) {
    // The menus hand back at most one action per call. It is carried out once they are drawn,
    // because both kinds need the whole App, which the menus' context does not give them.
    const std::optional<ChartMenuAction> action =
        show_chart_menus(can_write,
                         ChartMenusContext{app.dialogs, app.active_slot.chart, app.workspace, app.notes, app.hub,
                                           app.shell.open_requests},
                         env);
    if (!action) return;
    switch (action->kind) {
        case ChartMenuActionKind::StudyAlert: open_study_alert_dialog(app, action->study_id); break;
        case ChartMenuActionKind::StudySource: open_study_script_in_editor(app, action->study_id); break;
    }
}

}  // namespace orv::app
