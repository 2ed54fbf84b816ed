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
    // Half way through, the step shows the blend of the two palettes, neither of them.
    {
        ThemeState half = theme;
        half.theme_fading = true;
        const bool ended = step_theme_fade(half, kThemeFadeSeconds / 2, {});
        const ThemePalette expected = blend_palettes(half.theme_from, half.theme_to, ease_in_out_cubic(0.5));
        if (!orv::bench::work_happened(
                state, !ended && half.theme == expected && half.theme != half.theme_from && half.theme != half.theme_to,
                "the fade's step does not show the blended palette"))
            return;
    }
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
    // A widget seen for the first time starts at its target; one whose target
    // changes is on its way half the movement's time later.
    {
        UiContext check;
        check.begin_frame(0.0);
        const float first = animate_value(check, 1, 0.0f, 0.12f);
        check.end_frame();
        check.begin_frame(0.0);
        animate_value(check, 1, 1.0f, 0.12f);
        check.end_frame();
        check.begin_frame(0.06);
        const float half = animate_value(check, 1, 1.0f, 0.12f);
        check.end_frame();
        if (!orv::bench::work_happened(state, first == 0.0f && half > 0.0f && half < 1.0f,
                                       "a widget's value does not move towards its new target"))
            return;
    }
    for (auto _ : state) {
        ui.begin_frame(now);
        for (WidgetId id = 1; id <= 60; ++id)
            benchmark::DoNotOptimize(animate_value(ui, id, (id % 2) ? 1.0f : 0.0f, 0.12f));
        ui.end_frame();
        now += 1.0 / 144.0;
    }
}
BENCHMARK(BM_AnimateSixtyWidgets);

}  // namespace
