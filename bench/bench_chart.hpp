// The chart the chart-pane benchmarks paint: 100,000 one-minute bars, ten
// studies computed over them and two compares; and the check that a chart's
// studies hold the catalogue's own values.
#pragma once

#include "app/chart/mod/chart.hpp"
#include "bench/bench_check.hpp"
#include "app/chart/mod/data_events.hpp"
#include "bench_bars.hpp"
#include "series/builtins/catalog.hpp"
#include "series/profile.hpp"
#include "series/study.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace orv::bench {

inline constexpr std::size_t kPaneStudies = 10;
inline constexpr std::size_t kPaneCompares = 2;

inline app::Chart pane_bench_chart(bool with_studies = true, bool with_compares = true) {
    orv::core::Symbol symbol;
    symbol.id = "NASDAQ:BENCH";
    app::Chart chart = app::new_chart(1, symbol, 1, orv::core::TimeUnit::Minute);
    chart.status.kind = app::ChartStatus::Kind::Live;
    const char* ids[kPaneStudies] = {"volume", "sma", "ema", "bb", "rsi", "macd", "sma", "ema", "bb", "rsi"};
    for (const char* id : ids) {
        if (!with_studies) break;
        const auto* entry = series::find_builtin(id);
        if (!entry) continue;
        app::add_study(chart, series::create_study(*entry, series::default_inputs(entry->inputs)), app::StudyLook{},
                       std::nullopt, true);
    }
    // The history arrives after the studies, as on a chart: every study is computed over it.
    app::set_chart_bars(chart, random_walk(100'000), false);
    for (std::size_t i = 0; with_compares && i < kPaneCompares; ++i) {
        app::ChartCompare c;
        c.bars = random_walk(100'000);
        c.color = i == 0 ? 0xFF9800FF : 0x9C27B0FF;
        c.mode = i == 0 ? app::CompareMode::Percent : app::CompareMode::Scale;
        c.status.kind = app::ChartStatus::Kind::Live;
        chart.compares.push_back(std::move(c));
    }
    return chart;
}

// Each study's outputs are the catalogue's own computation over the chart's
// bars (the path the catalogue's tests hold to their values), bit for bit.
inline bool studies_are_the_catalogues(benchmark::State& state, const app::Chart& chart) {
    const auto flags = series::new_day_flags(chart.bars.data(), chart.bars.size(), core::TimeUnit::Minute,
                                             chart.symbol.timezone.empty() ? "UTC" : chart.symbol.timezone.c_str());
    for (const auto& s : chart.studies) {
        series::StudyInstance alone = series::create_study(*s.instance.entry, s.instance.inputs);
        series::compute_study(alone, chart.bars.data(), chart.bars.size(), flags.data(), flags.size(), 1,
                              core::TimeUnit::Minute);
        bool same = alone.outputs.values.size() == s.instance.outputs.values.size();
        for (std::size_t k = 0; same && k < alone.outputs.values.size(); ++k)
            same = same_values(s.instance.outputs.values[k], alone.outputs.values[k]);
        if (!work_happened(state, same,
                           s.instance.entry->id + " on the chart is not the catalogue's " + s.instance.entry->id +
                               " over its bars"))
            return false;
    }
    return true;
}

}  // namespace orv::bench
