// The content of the dialogs this folder owns, drawn by the dialog host below
// the header and the rule. Each returns true when it closed itself (its own
// buttons or a completed action).
//
// Each body takes its own state and a narrow context (declared in its own
// header, included here) and hands back what belongs elsewhere. The entries
// below over the whole App are the dialog host's: the app layer builds the
// contexts and carries out what the bodies hand back (dialog_openers.cpp).
#pragma once

#include "app/chart/mod/dialog_states.hpp"
#include "app/dialogs/chart_settings.hpp"
#include "app/dialogs/indicator_picker.hpp"
#include "app/dialogs/indicator_picker_state.hpp"
#include "app/dialogs/replay_date/go_to_date.hpp"
#include "app/dialogs/small_dialogs.hpp"
#include "app/dialogs/small_dialogs_state.hpp"
#include "app/dialogs/strategy_props/strategy_props.hpp"
#include "app/dialogs/strategy_props/strategy_props_state.hpp"
#include "app/dialogs/study/chart_menus.hpp"
#include "app/dialogs/study/study_settings.hpp"
#include "app/dialogs/symbol/symbol_dialog.hpp"
#include "app/dialogs/symbol/symbol_state.hpp"

#include <string>
#include <string_view>

namespace orv::app {

class App;
struct DialogEnv;

bool symbol_search_body(SymbolDialog& d, App& app, DialogEnv& env);
bool indicators_body(IndicatorPicker& p, App& app, DialogEnv& env);
bool study_settings_body(StudySettingsState& s, App& app, DialogEnv& env);
bool chart_settings_body(ChartSettingsState& s, App& app, DialogEnv& env);
bool save_template_body(SaveTemplateState& s, App& app, DialogEnv& env);
bool change_interval_body(ChangeIntervalState& s, App& app, DialogEnv& env);
bool go_to_date_body(GoToDateState& s, App& app, DialogEnv& env);
bool strategy_props_body(StrategyPropsForm& s, App& app, DialogEnv& env);
bool whats_new_body(WhatsNewState& s, App& app, DialogEnv& env);
bool clear_price_cache_body(App& app, DialogEnv& env);
bool python_notice_body(App& app, DialogEnv& env);

// The floating study and compared-symbol menus of the active chart.
void show_chart_menus(App& app, DialogEnv& env);

}  // namespace orv::app
