// The chart pane at the edges of what a user can do: no bars or a handful,
// a hundred thousand, zoomed to the limits, scrolled far past both ends,
// prices all equal, tiny or huge, log scale over zero and negative prices,
// percent from a zero base, and panes from nothing to two 4K screens. Every
// frame paints only finite geometry.
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/theme.hpp"
#include "chart_pane_fixture.hpp"
#include "tests/app/frame_finite.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/support/headless_frame.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing::bar_at;
using testing::bars_from_closes;
using testing::chart_with;

constexpr std::int64_t kExtremeMinute = 60'000;

Chart minute_chart(const std::vector<double>& closes) {
    return chart_with(bars_from_closes(closes, 0, kExtremeMinute), core::TimeUnit::Minute);
}

// Bars whose every price is `price`, however small or large.
Chart flat_chart(std::size_t n, double price) {
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < n; ++i)
        bars.push_back(bar_at(std::int64_t(i) * kExtremeMinute, price, price, price, price));
    return chart_with(std::move(bars), core::TimeUnit::Minute);
}

// Prices that rise from `from` by `step` a bar (crossing zero when from < 0).
Chart ramp_chart(std::size_t n, double from, double step) {
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < n; ++i) {
        const double p = from + step * double(i);
        bars.push_back(bar_at(std::int64_t(i) * kExtremeMinute, p, p, p, p));
    }
    return chart_with(std::move(bars), core::TimeUnit::Minute);
}

// The bars with studies in panes of their own and a compared symbol.
Chart with_panes_and_compare(Chart c, bool percent) {
    std::vector<Bar> bars = c.bars;
    for (const char* id : {"rsi", "macd", "volume", "stoch", "atr"})
        add_study_with_defaults(c, *series::find_builtin(id), {});
    ChartCompare cmp;
    cmp.symbol = testing::test_symbol("NASDAQ:MSFT");
    cmp.bars = bars;
    cmp.status.kind = ChartStatus::Kind::Live;
    cmp.pct = percent;
    c.compares.push_back(std::move(cmp));
    c.percent = percent;
    set_chart_bars(c, std::move(bars), true);
    return c;
}

struct PaneRun {
    ::orv::test::HeadlessFrame frames{{800.0f, 600.0f}, ::orv::test::HeadlessFrame::Fonts::Stub};
    ThemePalette palette = theme_by_name("Orvantis Dark");
    ChartUiState state;
    RecordingPainter painter;

    void frame(Chart& chart, Rect rect, const std::function<void(ImGuiIO&)>& input) {
        input(ImGui::GetIO());
        frames.frame([&] {
            painter.clear();
            PaneContext context{palette};
            return chart_pane_view(frames.ui(), painter, rect, chart, state, context);
        });
    }
};

struct ExtremeCase {
    const char* name;
    std::function<Chart()> make;
    // Input for each of the case's frames (the pointer rests over the plot).
    std::function<void(ImGuiIO&)> input = [](ImGuiIO&) {};
    int frames = 3;
};

const Rect kExtremePanes[] = {
    {{0, 0}, {0, 0}},     {{0, 0}, {1, 1}},     {{0, 0}, {40, 30}},
    {{0, 0}, {200, 150}}, {{0, 0}, {800, 600}}, {{0, 0}, {7680, 2160}},
};

TEST(ChartExtremes, EveryPaneSizeAndStatePaintsFiniteGeometry) {
    const ExtremeCase cases[] = {
        {"no bars", [] { return chart_with({}, core::TimeUnit::Minute); }},
        {"one bar", [] { return minute_chart({100.0}); }},
        {"two bars",
         [] {
             return minute_chart({100.0, 101.0});
         }},
        {"all prices equal", [] { return flat_chart(300, 100.0); }},
        {"prices of 1e-8", [] { return flat_chart(300, 1e-8); }},
        {"prices of 1e9", [] { return flat_chart(300, 1e9); }},
        {"prices from 1e-8 to 1e9", [] { return ramp_chart(300, 1e-8, 1e9 / 300.0); }},
        {"all prices zero", [] { return flat_chart(300, 0.0); }},
        {"log scale over zero prices",
         [] {
             Chart c = flat_chart(300, 0.0);
             c.log = true;
             return c;
         }},
        {"log scale over negative prices",
         [] {
             Chart c = ramp_chart(300, -150.0, 1.0);
             c.log = true;
             return c;
         }},
        {"percent from a zero base",
         [] {
             // Zero until bar 200, then rising: the first bar in view closes at 0.
             std::vector<double> closes(300, 0.0);
             for (std::size_t i = 200; i < closes.size(); ++i) closes[i] = double(i - 199);
             Chart c = minute_chart(closes);
             c.right_bar = 250.0;
             c.percent = true;
             return c;
         }},
        {"percent over all-zero prices",
         [] {
             Chart c = flat_chart(300, 0.0);
             c.percent = true;
             return c;
         }},
        {"study panes and a compare over zero prices",
         [] { return with_panes_and_compare(flat_chart(300, 0.0), true); }},
        {"study panes and a compare of one bar", [] { return with_panes_and_compare(minute_chart({5.0}), false); }},
        {"study panes and a compare of no bars",
         [] { return with_panes_and_compare(chart_with({}, core::TimeUnit::Minute), true); }},
        {"study panes and a compare from 1e-8 to 1e9",
         [] {
             Chart c = with_panes_and_compare(ramp_chart(300, 1e-8, 1e9 / 300.0), false);
             c.log = true;
             return c;
         }},
        {"a tick size of zero",
         [] {
             Chart c = ramp_chart(300, 1e-8, 1e-9);
             c.symbol.tick_size = 0.0;
             return c;
         }},
        {"a hundred thousand bars zoomed out to the limit", [] { return ramp_chart(100'000, 100.0, 0.01); },
         [](ImGuiIO& io) { io.AddMouseWheelEvent(0.0f, -400.0f); }, 8},
        {"zoomed in to the limit", [] { return minute_chart(std::vector<double>(300, 100.0)); },
         [](ImGuiIO& io) { io.AddMouseWheelEvent(0.0f, 400.0f); }, 8},
        {"scrolled far past the newest bar",
         [] {
             Chart c = minute_chart(std::vector<double>(300, 100.0));
             c.right_bar = 1e12;
             return c;
         }},
        {"scrolled far past the oldest bar",
         [] {
             Chart c = minute_chart(std::vector<double>(300, 100.0));
             c.right_bar = -1e12;
             return c;
         }},
        {"panned past both ends with the wheel", [] { return minute_chart(std::vector<double>(300, 100.0)); },
         [](ImGuiIO& io) { io.AddMouseWheelEvent(1e6f, 0.0f); }, 4},
    };
    for (const ExtremeCase& c : cases) {
        for (const Rect& pane : kExtremePanes) {
            PaneRun run;
            Chart chart = c.make();
            const std::string where =
                std::string(c.name) + " in " + std::to_string(int(pane.max.x)) + "x" + std::to_string(int(pane.max.y));
            run.frame(chart, pane, [&](ImGuiIO& io) { io.AddMousePosEvent(pane.max.x * 0.5f, pane.max.y * 0.5f); });
            for (int i = 0; i < c.frames; ++i) {
                run.frame(chart, pane, c.input);
                ASSERT_EQ(testing_util::first_non_finite(run.painter), "") << where << " frame " << i;
                ASSERT_EQ(testing_util::first_non_finite_draw_data(), "") << where << " frame " << i;
            }
            EXPECT_TRUE(std::isfinite(chart.right_bar) && std::isfinite(chart.bar_spacing)) << where;
        }
    }
}

// A dashed or dotted line whose start lies far off screen (a horizontal ray
// placed years back, seen on a one-minute chart zoomed in) costs the shapes of
// its visible part only, keeps its pattern in step with its start, and ends.
TEST(ChartExtremes, StyledLinesFromFarOffScreenPaintOnlyNearTheWindow) {
    struct Case {
        float from;
        LineStyle style;
        double period;
    };
    const Case cases[] = {
        {-1e7f, LineStyle::Dashed, 10.0},
        {-1e9f, LineStyle::Dotted, 4.0},
        {-4e7f, LineStyle::Dotted, 4.0},
        {20.0f, LineStyle::Dotted, 4.0},
    };
    for (const Case& c : cases) {
        RecordingPainter p;
        paint_dashed_segment(p, c.from, 800.0f, 100.0f, 1.0f, Rgba{255, 255, 255, 255}, c.style);
        ASSERT_FALSE(p.shapes().empty()) << c.from;
        EXPECT_LT(p.shapes().size(), 20'000u) << c.from;
        EXPECT_EQ(testing_util::first_non_finite(p), "") << c.from;
        // The last mark reaches the window's right part and sits on the pattern.
        const RecordingPainter::Shape& last = p.shapes().back();
        const float x = last.kind == RecordingPainter::Kind::Line ? last.points[0].x : last.rect.min.x + 0.6f;
        EXPECT_GT(x, 700.0f) << c.from;
        EXPECT_NEAR(std::fmod(double(x) - double(c.from), c.period), 0.0, 1e-3) << c.from;
    }
}

}  // namespace
}  // namespace orv::app
