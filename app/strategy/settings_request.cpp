#include "app/strategy/settings_request.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/modal_state.hpp"
#include "app/chart_slots.hpp"
#include "app/scripting/chart_scripts.hpp"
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
    out.current = engine::strategy_props_from_declaration(engine::effective_strategy_props(script->props, overrides),
                                                          tick, step);
    const auto study = std::ranges::find_if(chart.studies, [&](const StudyEntry& s) { return s.id == run_id; });
    out.title = study != chart.studies.end() && study->instance.entry ? study->instance.entry->short_name
                                                                      : script->path;
    return out;
}

void open_strategy_settings(std::optional<ModalDialog>& modal, StrategySettingsRequest request) {
    StrategyPropsForm form{std::move(request.script_id), std::move(request.title), request.defaults, request.current};
    modal = ModalDialog{DialogKind::StrategyProperties, std::move(form)};
}

void rerun_strategy_scripts(App& app, std::string_view script_id) {
    const std::uint64_t charts = std::max<std::uint64_t>(app.chart_slots.size(), 1);
    for (std::uint64_t i = 0; i < charts; ++i) {
        with_chart_at(app, i, [&](App& a) {
            ChartSlot& slot = a.active_slot;
            bool runs_it = false;
            for (ChartScript& script : slot.scripts) {
                if (script.path != script_id) continue;
                runs_it = true;
                // Python strategies are replayed by the tester with the new
                // properties; the others read them when compiled.
                if (script.language != ScriptLang::Python && a.chart_scripts)
                    load_chart_script(*a.chart_scripts, slot.chart, script);
            }
            // The run key does not see property changes; clearing it makes the
            // next frame recompute the runs, Python replays included.
            if (runs_it) slot.strategy_state.run_key = {};
        });
    }
}

}  // namespace orv::app
