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
    ChartStyle edited;
    ChartStyle unedited;  // kept to revert
    std::uint8_t page = 0;
};

struct StudySettingsState {
    series::Inputs inputs;
    StudyLook look;
    series::Inputs unedited_inputs;
    StudyLook unedited_look;
    std::uint64_t study_id = 0;
    bool no_inputs = false;  // the study's catalogue entry declares no inputs
};

ChartSettingsState chart_settings_dialog_state(const Chart& chart);
std::optional<StudySettingsState> study_settings_dialog_state(std::span<const StudyEntry> studies, std::uint64_t id);

// Rebuilds the matching study with the edited inputs and gives it the edited
// look. Returns false, and changes nothing, when no study has the id.
bool rebuild_chart_studies(Chart& chart, const StudySettingsState& state);

}  // namespace orv::app
