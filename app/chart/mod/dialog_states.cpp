// Dialog states of the chart and its studies.
#include "app/chart/mod/dialog_states.hpp"

#include "app/chart/mod/chart.hpp"

namespace orv::app {

ChartSettingsState chart_settings_dialog_state(const Chart& chart) {
    return ChartSettingsState{chart.style, chart.style, 0};
}

std::optional<StudySettingsState> study_settings_dialog_state(std::span<const StudyEntry> studies, std::uint64_t id) {
    for (const StudyEntry& s : studies) {
        if (s.id != id) continue;
        StudySettingsState state;
        state.working_inputs = s.instance.inputs;
        state.initial_inputs = s.instance.inputs;
        state.working_look = s.look;
        state.initial_look = s.look;
        state.study_id = id;
        state.tab = !s.instance.entry || s.instance.entry->inputs.empty() ? 1 : 0;
        return state;
    }
    return std::nullopt;
}

bool rebuild_study_inputs(Chart& chart, std::uint64_t id, const series::Inputs& inputs) {
    StudyEntry* study = find_study(chart, id);
    // Nothing changed when the study has gone: the layout is not marked as edited.
    if (!study || !study->instance.entry) return false;
    study->instance = series::duplicate_study(study->instance, inputs);
    series::compute_study(study->instance, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                          chart.day_flags.size(), chart.tf.count, chart.tf.unit);
    ++chart.revision;
    return true;
}

bool rebuild_chart_studies(Chart& chart, const StudySettingsState& state) {
    if (!rebuild_study_inputs(chart, state.study_id, state.working_inputs)) return false;
    find_study(chart, state.study_id)->look = state.working_look;
    return true;
}

void apply_study_look(Chart& chart, const StudySettingsState& state) {
    StudyEntry* study = find_study(chart, state.study_id);
    if (!study) return;
    study->look = state.working_look;
    ++chart.revision;
}

void revert_study_settings(Chart& chart, const StudySettingsState& state) {
    if (!rebuild_study_inputs(chart, state.study_id, state.initial_inputs)) {
        ++chart.revision;
        return;
    }
    find_study(chart, state.study_id)->look = state.initial_look;
}

}  // namespace orv::app
