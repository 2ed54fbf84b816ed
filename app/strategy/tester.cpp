// The strategy tester's per-chart runner.
#include "app/strategy/tester.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "data/symbol_dir.hpp"
#include "engine/strategy_study.hpp"
#include "series/study.hpp"

#include <algorithm>

namespace orv::app {

bool chart_last_bar_forming(const Chart& chart, std::int64_t now_ms) {
    engine::FormingClock clock;
    clock.has_bars = !chart.bars.empty();
    clock.replay_active = chart.replay.has_value();
    if (!clock.has_bars || clock.replay_active) return false;
    const core::Market market = core::market_of_symbol(chart.symbol);
    clock.session_open = core::market_session_state(market, now_ms).kind == core::SessionState::Kind::Open;
    clock.now_ms = now_ms;
    clock.last_bar_time = chart.bars.back().time;
    clock.interval = chart.tf;
    if (clock.session_open && (chart.tf.unit == core::TimeUnit::Day || chart.tf.unit == core::TimeUnit::Week))
        clock.session_close = core::last_session_close_between(market, clock.last_bar_time,
                                                               engine::nominal_bar_end(clock.last_bar_time, chart.tf));
    return engine::last_bar_forming(clock);
}

std::optional<std::string> failed_strategy_text(std::span<const ChartScript> scripts, std::string_view path) {
    for (const ChartScript& s : scripts) {
        if (!path.empty() && s.path != path) continue;
        if (s.kind_text != "strategy") continue;
        if (const std::string* stopped = script_stopped_error(s)) return s.path + ": " + *stopped;
    }
    return std::nullopt;
}

void run_script_strategy(Chart& chart, StrategyTesterState& tester, std::span<const ChartScript> scripts,
                         const TesterContext& context) {
    std::uint64_t python_outputs = 0;
    for (const auto& script : scripts) python_outputs += script.output_count;
    const bool forming = chart_last_bar_forming(chart, context.now_ms);
    // Both counters only grow, so their sum changes whenever either does.
    const engine::RunKey key{chart.revision, chart.data_version + chart.study_jobs_taken, python_outputs, forming};
    if (!engine::update_run_key(tester.run_key, key)) return;
    // A strategy being stepped again from its first bar off the frame (older
    // bars came in, an input changed) holds no state until its job's result is
    // taken, which changes the key: the report keeps its last run rather than
    // going blank meanwhile, but its marks go, as they name bars by position.
    const bool restarting = std::ranges::any_of(chart.studies, [&](const StudyEntry& study) {
        const series::StudyInstance& inst = study.instance;
        return inst.job && !inst.state && !inst.forming_state &&
               std::ranges::any_of(tester.runs, [&](const engine::StrategyRun& r) { return r.id == study.id; });
    });
    if (restarting) {
        chart.strategy_marks.reset();
        return;
    }

    // The Python strategies' records live as long as this call; the sources
    // point into them.
    std::vector<engine::PythonStrategy> python;
    python.reserve(chart.studies.size());
    std::vector<engine::StrategySource> sources;
    sources.reserve(chart.studies.size());
    for (const auto& study : chart.studies) {
        // The broker of a run its script's error stopped holds the bars before the error only: no run.
        if (series::study_run_error(study.instance)) continue;
        engine::StrategySource source;
        source.id = study.id;
        if (study.instance.entry) source.name = study.instance.entry->short_name;
        source.visible = study.visible;
        source.committed = engine::study_broker(study.instance.state.get());
        source.forming = engine::study_broker(study.instance.forming_state.get());
        if (!source.committed && !source.forming) {
            auto slot = std::ranges::find_if(
                scripts, [&](const ChartScript& s) { return s.study_id == study.id && s.kind_text == "strategy"; });
            if (slot == scripts.end() || !slot->last_output || script_stopped_error(*slot)) continue;
            engine::PythonStrategy& p = python.emplace_back();
            p.declared = slot->props;
            p.overrides = context.load_props ? context.load_props(slot->path) : base::json::Value::object();
            p.intents = &slot->last_output->intents;
            source.python = &p;
        }
        sources.push_back(std::move(source));
    }

    engine::SymbolSizing sizing;
    sizing.tick_size = chart.symbol.tick_size;
    sizing.min_qty = chart.symbol.min_qty;
    sizing.kind = std::string(data::asset_class_text(chart.symbol.kind));
    engine::StrategyRuns out = engine::compute_strategy_runs(sources, chart.bars, forming, sizing, tester.selected_run);
    tester.runs = std::move(out.runs);
    chart.strategy_marks = std::move(out.marks);
}

}  // namespace orv::app
