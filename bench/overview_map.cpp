// One frame of the market map's heat map and of the seasonality chart, as
// the interface paints them every frame.
#include "app/overview/heatmap.hpp"
#include "app/seasonality/seasonality_chart.hpp"
#include "app/theme.hpp"
#include "bench/bench_check.hpp"
#include "bench/counting_painter.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace orv::bench {
namespace {

// 500 items in 12 sectors, weights and changes spread like a real index.
data::OverviewData map_data() {
    data::OverviewData d;
    d.source = "Demo";
    d.currency = "USD";
    for (int i = 0; i < 500; ++i) {
        data::OverviewItem item;
        auto s = std::make_shared<core::Symbol>();
        s->id = "NASDAQ:T" + std::to_string(i);
        item.symbol = s;
        item.name = "Company " + std::to_string(i);
        // The remainder spreads neighbouring items over different sectors. As 500 is 41 times 12
        // plus 8, sectors 0 to 7 get 42 items and the other four 41.
        item.sector = "Sector " + std::to_string(i % 12);
        // Weights fall off exponentially onto a floor of 1e8: item 0 has 1.1e9, item 60 about
        // 4.7e8 and item 499 just over 1e8. A few items dominate, yet the smallest still weighs
        // about a eleventh of the largest.
        item.size = 1e9 * std::exp(-double(i) / 60.0) + 1e8;
        item.price = 10.0 + i;
        // Each change lies between -4 and 4. The index k shifts the sine, so an item's periods
        // differ from each other.
        for (std::size_t k = 0; k < item.returns.size(); ++k) item.returns[k] = std::sin(i * 0.37 + double(k)) * 4.0;
        for (int j = 0; j < 66; ++j) item.sparkline.push_back(float(100.0 + std::sin(j * 0.2 + i)));
        d.items.push_back(std::move(item));
    }
    return d;
}

void BM_HeatmapFrame500(benchmark::State& state) {
    const data::OverviewData d = map_data();
    const app::ThemePalette p = app::theme_palettes()[0];
    const app::Rect content{{0, 0}, {1400, 800}};
    const app::Rect screen{{0, 0}, {1440, 900}};
    app::MapParams params;
    app::MapPointer pointer;
    // The centre of the 1400 by 800 content, so every frame is painted with the pointer over the
    // map.
    pointer.at = app::Vec2{700, 400};
    CountingPainter painter;
    // One frame before the timing, into a painter that is still new, so the count checked next is
    // that frame's alone. The timed frames go on using the same painter.
    app::heatmap_tiles(painter, p, d, content, 800.0f, params, pointer, screen, 0);
    if (!work_happened(state, painter.shapes > 500, "a tile per item")) return;
    for (auto _ : state) {
        const auto r = app::heatmap_tiles(painter, p, d, content, 800.0f, params, pointer, screen, 0);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_HeatmapFrame500)->Unit(benchmark::kMicrosecond);

// Thirty years of daily closes as curves.
std::vector<app::SeasonalYear> thirty_years() {
    std::vector<app::SeasonalYear> years;
    for (int y = 0; y < 30; ++y) {
        // Years run from 1996 to 2025, so the last one is the year the benchmark passes to the
        // chart.
        app::SeasonalYear year{std::int16_t(1996 + y), {}};
        // Dividing by 251 puts the first day at 0 and the last of the 252 at exactly 1. The value
        // is a wave of up to 10 either way, shifted by y so that no two curves coincide, plus a
        // drift that reaches 7.53 on the last day.
        for (int d = 0; d < 252; ++d) year.points.push_back({d / 251.0, std::sin(d * 0.05 + y) * 10.0 + d * 0.03});
        years.push_back(std::move(year));
    }
    return years;
}

void BM_SeasonalityChart30Years(benchmark::State& state) {
    const auto years = thirty_years();
    const app::ThemePalette p = app::theme_palettes()[0];
    const app::Rect area{{0, 0}, {1400, 300}};
    CountingPainter painter;
    app::seasonality_chart(painter, p, years, area, app::Vec2{600, 150}, 2025);
    if (!work_happened(state, painter.shapes > 30, "a line per year")) return;
    for (auto _ : state) {
        app::seasonality_chart(painter, p, years, area, app::Vec2{600, 150}, 2025);
        // The call's result isn't kept here, so the barrier makes the compiler treat what was
        // written to memory as read.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SeasonalityChart30Years)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv::bench
