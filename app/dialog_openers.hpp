// Opening each dialog with the state it starts from. Opening one replaces
// the dialog that is open, without reverting it. These work on the whole App
// (its one open dialog), for the shell, the keys and the frame's steps; a
// feature asks for a dialog it does not own by posting an OpenRequest.
#pragma once

#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/dialogs/dialog_bodies.hpp"
#include "app/dialogs/replay_date/go_to_date.hpp"
#include "app/dialogs/symbol/symbol_choice.hpp"
#include "app/modal_state.hpp"
#include "app/open_requests.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

class App;
struct StrategySettingsRequest;

void open_dialog(App& app, ModalDialog dialog);

// A fresh symbol search: the query, the cursor after it, the built-in list.
SymbolDialog new_symbol_search(std::string_view text);
void open_symbol_search_dialog(App& app, std::string_view text, SymbolTarget target);
void open_indicators_dialog(App& app);
// Nothing opens when the active chart has no study with the id.
void open_study_settings(App& app, std::uint64_t study_id);
void open_chart_settings(App& app);
void open_save_template(App& app, bool indicator);
void open_change_interval(App& app, std::string_view text);
// The calendar shows the month of `month_of_ms` in the zone (today's without it).
void open_go_to_date(App& app, std::string_view zone, std::optional<std::int64_t> month_of_ms = std::nullopt);
void open_whats_new(App& app, std::vector<std::string> releases);
void open_alert_dialog(App& app);
void open_paper_account_dialog(App& app, bool is_new);
void open_clear_price_cache(App& app);
void open_python_notice(App& app);
// The data-provider form as a dialog, filled from the two stores.
void open_provider_settings(App& app);
// The strategy properties dialog the tester asked for.
void open_strategy_settings(App& app, StrategySettingsRequest request);

// Opens what the parts of the window posted in `app.shell.open_requests`, in
// order, and empties the list. The frame calls it after the steps that draw them.
void apply_open_requests(App& app);

// A chosen symbol opened on the chart, compared or added to the active watchlist.
void carry_out_symbol_choice(core::StoreWrite can_write, App& app, const SymbolChoice& choice);
// The go-to-date dialog's context over the window's layout.
ReplayDateContext replay_date_context(App& app);

// A still picture's dialog by name ("indicators", "symbol", "search:<query>",
// "study:<id>", "chart-settings", "save-template", "whatsnew", "python-notice",
// "alert", "paper-account", "providers", and the shorter older names). False,
// with nothing opened, for any other name.
bool open_still_dialog(App& app, std::string_view name);

// The alert dialog over the window's states, for the shell and the keys.
void open_alert_dialog(App& app, std::optional<engine::Alert> edit, std::optional<engine::Condition> watch = {});
void open_study_alert_dialog(App& app, std::uint64_t study_id);
void open_drawing_alert_dialog(App& app, std::uint64_t drawing_id);
void open_price_alert_dialog(App& app, double level);
bool save_alert_dialog(core::StoreWrite can_write, App& app, AlertDialog& d);
bool alert_dialog_body(core::StoreWrite can_write, AlertDialogFrame& frame, App& app, DialogEnv& env);

// The dialogs' bodies over the window's states, for the panels' dialog host;
// each builds its dialog's context and carries out what it hands back.
bool symbol_search_body(core::StoreWrite can_write, SymbolDialog& d, App& app, DialogEnv& env);
bool indicators_body(core::StoreWrite can_write, IndicatorPicker& p, App& app, DialogEnv& env);
bool study_settings_body(core::StoreWrite can_write, StudySettingsState& s, App& app, DialogEnv& env);
bool chart_settings_body(core::StoreWrite can_write, ChartSettingsState& s, App& app, DialogEnv& env);
bool save_template_body(core::StoreWrite can_write, SaveTemplateState& s, App& app, DialogEnv& env);
bool change_interval_body(ChangeIntervalState& s, App& app, DialogEnv& env);
bool go_to_date_body(GoToDateState& s, App& app, DialogEnv& env);
bool strategy_props_body(core::StoreWrite can_write, StrategyPropsForm& s, App& app, DialogEnv& env);
bool whats_new_body(WhatsNewState& s, App& app, DialogEnv& env);
bool clear_price_cache_body(App& app, DialogEnv& env);
bool python_notice_body(App& app, DialogEnv& env);
// The floating study and compared-symbol menus of the active chart.
void show_chart_menus(core::StoreWrite can_write, App& app, DialogEnv& env);

}  // namespace orv::app
