// The working state of the chart-settings and study-settings dialogs, and
// applying edited study settings back to the chart.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "series/inputs.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace orv::app {

struct Chart;
struct StudyEntry;

struct ChartSettingsState {
    ChartStyle initial_style;  // kept to revert
    ChartStyle working_style;
    std::uint8_t page = 0;  // 0 Symbol, 1 Status line, 2 Scales and lines, 3 Canvas
};

struct StudySettingsState {
    StudyLook working_look;
    series::Inputs initial_inputs;  // kept to revert
    StudyLook initial_look;
    std::uint64_t study_id = 0;
    series::Inputs working_inputs;
    std::uint8_t tab = 0;  // 0 Inputs, 1 Style, 2 Visibility
};

ChartSettingsState chart_settings_dialog_state(const Chart& chart);
std::optional<StudySettingsState> study_settings_dialog_state(std::span<const StudyEntry> studies, std::uint64_t id);

// Re-creates the study from the inputs (clamped by the catalogue entry) and
// computes it over the chart's bars. False, and nothing changes, when no
// study has the id.
bool rebuild_study_inputs(Chart& chart, std::uint64_t id, const series::Inputs& inputs);
// Rebuilds the matching study with the edited inputs and gives it the edited
// look. Returns false, and changes nothing, when no study has the id.
bool rebuild_chart_studies(Chart& chart, const StudySettingsState& state);
// Gives the matching study the edited look without recomputing it.
void apply_study_look(Chart& chart, const StudySettingsState& state);
// Puts the study back as it was when the dialog opened; only the revision
// counter moves when the study is gone.
void revert_study_settings(Chart& chart, const StudySettingsState& state);

}  // namespace orv::app
