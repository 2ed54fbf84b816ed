// Per-frame costs of the look: number texts for every visible number, the
// theme fade step, and painting through the recorder.
#include "app/format.hpp"
#include "app/motion.hpp"
#include "app/onboarding/widgets.hpp"
#include "app/theme.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

namespace {

using namespace orv::app;

void BM_FormatGrouped(benchmark::State& state) {
    double x = 1234567.891;
    if (!orv::bench::work_happened(state, !format_grouped(x, 2).empty(), "no text")) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_grouped(x, 2));
        x += 0.37;
    }
}
BENCHMARK(BM_FormatGrouped);

void BM_FormatLargeIndian(benchmark::State& state) {
    set_number_style(MarketGroup::Ordinary, true);
    double x = 3.3e11;
    if (!orv::bench::work_happened(state, !format_large_number(x, MarketGroup::Ordinary).empty(), "no text")) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_large_number(x, MarketGroup::Ordinary));
        x += 1e7;
    }
}
BENCHMARK(BM_FormatLargeIndian);

void BM_ThemeFadeStep(benchmark::State& state) {
    auto theme = ThemeState::starting_with("Orvantis Dark");
    ThemeSwitchHooks hooks;
    apply_theme(theme, 0.0, "Orvantis Light", hooks);
    double t = 0.0;
    for (auto _ : state) {
        theme.theme_fading = true;
        step_theme_fade(theme, t, {});
        t = t > 0.3 ? 0.0 : t + 0.001;
        benchmark::DoNotOptimize(theme.theme);
    }
}
BENCHMARK(BM_ThemeFadeStep);

void BM_AnimateSixtyWidgets(benchmark::State& state) {
    UiContext ui;
    double now = 0.0;
    for (auto _ : state) {
        ui.begin_frame(now);
        for (WidgetId id = 1; id <= 60; ++id) benchmark::DoNotOptimize(animate_value(ui, id, (id % 2) ? 1.0f : 0.0f, 0.12f));
        ui.end_frame();
        now += 1.0 / 144.0;
    }
}
BENCHMARK(BM_AnimateSixtyWidgets);

}  // namespace
