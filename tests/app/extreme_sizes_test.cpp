// Whole frames of the application at window sizes from minimised (0 x 0) to
// two 4K screens, in each state a user can reach: charts of no, one and two
// bars, a grid of four, every dialog, every bottom tab, replay, a menu.
// Every frame must end (a hang guard, not a speed bound), survive without a panic and paint only
// finite geometry.
#include "app/app.hpp"
#include "app/arrangement_text.hpp"
#include "app/bottom_state.hpp"
#include "app/chart_slot.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/dialog_openers.hpp"
#include "app/layout_ops.hpp"
#include "app/widgets/menu_popup.hpp"
#include "chart_pane_fixture.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/app/frame_finite.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing::bars_from_closes;
using testing_util::AppHarness;

constexpr std::int64_t kExtremeStart = 1'709'546'400'000;  // 2024-03-04 10:00 UTC
constexpr std::int64_t kExtremeHour = 3'600'000;

const Vec2 kExtremeSizes[] = {{0, 0}, {1, 1}, {40, 30}, {200, 150}, {1024, 640}, {7680, 2160}};

std::vector<Bar> flat_bars(std::size_t n) {
    return bars_from_closes(std::vector<double>(n, 100.0), kExtremeStart, kExtremeHour);
}

// The active chart shows exactly these bars, whatever the data hub sends.
void pin_bars(App& app, std::size_t n) {
    Chart& c = app.active_slot.chart;
    set_chart_bars(c, flat_bars(n), true);
    c.status.kind = ChartStatus::Kind::Live;
}

// A state the user reaches; states of one group follow each other in one
// application, as a user would go from one to the next.
struct State {
    std::string name;
    std::function<void(AppHarness&)> setup;           // once, before its first frame
    std::function<void(AppHarness&)> each = nullptr;  // before every frame
};
using Group = std::vector<State>;

void bottom_tab(App& app, BottomTab tab) {
    app.arrangement.tab = tab;
    app.bottom.shown_tab = tab;
}

std::vector<Group> groups() {
    std::vector<Group> out;
    Group charts{{"default chart", [](AppHarness&) {}}};
    for (std::size_t n : {0u, 1u, 2u})
        charts.push_back(
            {std::to_string(n) + " bars", [](AppHarness&) {}, [n](AppHarness& h) { pin_bars(*h.app, n); }});
    out.push_back(std::move(charts));
    out.push_back(
        {{"four charts", [](AppHarness& h) { set_layout_grid(store_write_for_tests(), *h.app, LayoutGrid::Four); }}});
    Group dialogs;
    for (const char* d : {"symbol", "compare", "indicators", "study", "chart", "interval", "template", "date",
                          "strategy", "python", "cache", "whats-new", "paper", "alert", "providers"})
        dialogs.push_back({std::string("dialog ") + d, [d](AppHarness& h) { open_still_dialog(*h.app, d); }});
    out.push_back(std::move(dialogs));
    Group tabs;
    for (BottomTab tab : {BottomTab::Screener, BottomTab::Seasonality, BottomTab::Indices, BottomTab::Editor,
                          BottomTab::Report, BottomTab::Lab, BottomTab::Paper, BottomTab::AlertLog})
        tabs.push_back({"bottom tab " + std::to_string(int(tab)), [tab](AppHarness& h) { bottom_tab(*h.app, tab); }});
    out.push_back(std::move(tabs));
    out.push_back({{"replay running",
                    [](AppHarness& h) {
                        Chart& c = h.app->active_slot.chart;
                        set_chart_bars(c, flat_bars(300), true);
                        c.status.kind = ChartStatus::Kind::Live;
                        toggle_chart_replay(c);
                        start_chart_replay_at(c, 100);
                        if (c.replay) c.replay->playing = true;
                        if (c.replay) c.replay->speed = 5;
                    }},
                   {"menu open", [](AppHarness& h) {
                        open_menu(h.frames.ui(), 0x6D656E75ULL, Rect{{10, 10}, {60, 30}});
                    }}});
    return out;
}

TEST(ExtremeSizes, EveryStateAtEverySizeFramesFiniteWithoutHanging) {
    for (const Group& group : groups()) {
        AppHarness h;
        App& app = *h.app;
        for (const State& state : group) {
            state.setup(h);
            for (Vec2 size : kExtremeSizes) {
                h.frames.resize(size);
                for (int i = 0; i < 2; ++i) {
                    if (state.each) state.each(h);
                    const auto started = std::chrono::steady_clock::now();
                    h.frames.app_frame(app);
                    const auto took = std::chrono::steady_clock::now() - started;
                    const std::string where = state.name + " at " + std::to_string(int(size.x)) + "x" +
                                              std::to_string(int(size.y)) + " frame " + std::to_string(i);
                    EXPECT_LT(took, orv::test::kHangDeadline) << where;  // a frame that loops on a size
                    EXPECT_EQ(app.frames().panic_count(), 0u) << where;
                    EXPECT_EQ(testing_util::first_non_finite_draw_data(), "") << where;
                    if (app.frames().panic_count() != 0) return;  // one report, not one per frame
                }
            }
        }
    }
}

// Minimising or shrinking the window and bringing it back leaves the layout
// and the chart's view as they were.
TEST(ExtremeSizes, ShrinkingAndRestoringTheWindowKeepsLayoutAndView) {
    AppHarness h;
    App& app = *h.app;
    app.arrangement.tab = BottomTab::Editor;
    auto frames_at = [&](Vec2 size, int n) {
        h.frames.resize(size);
        for (int i = 0; i < n; ++i) h.frames.app_frame(app);
    };
    set_layout_grid(store_write_for_tests(), app, LayoutGrid::Four);
    // The demo's bars reach the four charts off the frame, later on a busy
    // machine: the views are taken once every chart has had its answer,
    // since a chart whose bars come in later moves its view to them.
    const auto shows_bars = [](const Chart& c) { return c.status.kind != ChartStatus::Kind::Loading; };
    ASSERT_TRUE(orv::test::wait_until([&] {
        frames_at({1440, 900}, 1);
        return shows_bars(app.active_slot.chart) &&
               std::ranges::all_of(app.chart_slots, [&](const auto& slot) { return !slot || shows_bars(slot->chart); });
    })) << "the four charts got their bars";
    frames_at({1440, 900}, 40);
    auto views = [&] {
        std::vector<std::pair<double, float>> out;
        for (const auto& slot : app.chart_slots)
            if (slot) out.emplace_back(slot->chart.right_bar, slot->chart.bar_spacing);
        return out;
    };
    const auto other_views = views();
    const Arrangement before = app.arrangement;
    const Chart& chart = app.active_slot.chart;
    const double right_bar = chart.right_bar;
    const float spacing = chart.bar_spacing;
    std::vector<float> weights;
    for (const auto& pane : chart.panes) weights.push_back(pane.weight);
    for (Vec2 size : {Vec2{0, 0}, Vec2{1, 1}, Vec2{40, 30}, Vec2{200, 150}}) {
        frames_at(size, 5);
        frames_at({1440, 900}, 40);
        const std::string where = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
        EXPECT_EQ(app.arrangement.widget_w, before.widget_w) << where;
        EXPECT_EQ(app.arrangement.panel_h, before.panel_h) << where;
        EXPECT_EQ(app.arrangement.tab, before.tab) << where;
        EXPECT_EQ(app.arrangement.widget, before.widget) << where;
        EXPECT_DOUBLE_EQ(chart.right_bar, right_bar) << where;
        EXPECT_EQ(views(), other_views) << where;
        EXPECT_FLOAT_EQ(chart.bar_spacing, spacing) << where;
        for (std::size_t i = 0; i < weights.size() && i < chart.panes.size(); ++i)
            EXPECT_FLOAT_EQ(chart.panes[i].weight, weights[i]) << where;
    }
}

}  // namespace
}  // namespace orv::app
