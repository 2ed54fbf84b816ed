/*
 * Finds the script behind a strategy run and turns its declaration into two property sets, one
 * plain and one with the saved overrides, plus a title for the dialog.
 */
#include "app/strategy/settings_request.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "data/symbol_dir.hpp"
#include "engine/props.hpp"

#include <algorithm>

namespace orv::app {

std::optional<StrategySettingsRequest> strategy_settings_request(const Chart& chart,
                                                                 std::span<const ChartScript> scripts,
                                                                 std::uint64_t run_id,
                                                                 const base::json::Value& overrides) {
    const auto script = std::ranges::find_if(scripts, [&](const ChartScript& s) { return s.study_id == run_id; });
    if (script == scripts.end()) return std::nullopt;
    const double tick = chart.symbol.tick_size;
    const double step = engine::strategy_qty_step(chart.symbol.min_qty, data::asset_class_text(chart.symbol.kind));
    StrategySettingsRequest out;
    out.script_id = script->path;
    out.defaults = engine::strategy_props_from_declaration(script->props, tick, step);
    // The overrides are merged into the declaration before the conversion, so both sets pass
    // through the same conversion with the same tick and quantity step.
    out.current =
        engine::strategy_props_from_declaration(engine::effective_strategy_props(script->props, overrides), tick, step);
    const auto study = std::ranges::find_if(chart.studies, [&](const StudyEntry& s) { return s.id == run_id; });
    // The title does not decide whether a request is made: when the chart has no such study, or
    // the study has no entry, the script's path stands in.
    out.title =
        study != chart.studies.end() && study->instance.entry ? study->instance.entry->short_name : script->path;
    return out;
}

}  // namespace orv::app
