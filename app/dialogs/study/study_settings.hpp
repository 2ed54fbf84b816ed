// The study settings dialog's body over what it works on: the active chart's
// study, and the indicator defaults kept in the workspace.
#pragma once

#include "app/chart/mod/dialog_states.hpp"
#include "core/store_write.hpp"

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct DialogEnv;
struct NotesState;

struct StudySettingsContext {
    Chart& chart;
    core::Workspace& workspace;
    NotesState& notes;
};

// True when it closed itself, or when the chart no longer has the study.
bool study_settings_body(core::StoreWrite can_write, StudySettingsState& s, const StudySettingsContext& cx,
                         DialogEnv& env);

}  // namespace orv::app
