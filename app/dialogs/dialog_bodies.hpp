// The content of the dialogs this folder owns, drawn by the dialog host below
// the header and the rule. Each returns true when it closed itself (its own
// buttons or a completed action).
//
// Each body takes its own state and a narrow context (declared in its own
// header, included here) and hands back what belongs elsewhere. The bodies
// over the whole App are the dialog host's, declared with the openers
// (app/dialog_openers.hpp): the app layer builds the contexts and carries
// out what the bodies hand back.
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

namespace orv::app {}  // namespace orv::app
