/*
 * Checks that content staged for a still picture is applied during an application frame, and only
 * once the chart holds enough bars. Each test stages pieces, fills the active chart with
 * one-minute bars, runs one frame and looks at what was taken.
 */
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/still/still_state.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(StillContent, EachStagedPieceWaitsForItsBars) {
    struct Case {
        std::size_t bars;
        bool prompt_taken, replay_taken, measure_taken;
    };
    // A piece counts as taken when its staging field is cleared. The measure needs more than 80
    // bars, the prompt more than 100 and the replay more than 1200, so the cases sit on both sides
    // of each limit.
    const Case cases[] = {{80, false, false, false}, {81, false, false, true},  {100, false, false, true},
                          {101, true, false, true},  {1200, true, false, true}, {1201, true, true, true}};
    for (const Case& c : cases) {
        AppHarness h;
        App& app = *h.app;
        app.still = StillStaging{"hello", true, true};
        for (std::size_t i = 0; i < c.bars; ++i)
            app.active_slot.chart.bars.push_back(Bar{std::int64_t(i) * 60'000, 1, 1, 1, 1, 1});
        h.frames.app_frame(app);
        EXPECT_EQ(!app.still.prompt, c.prompt_taken) << c.bars;
        EXPECT_EQ(!app.still.replay, c.replay_taken) << c.bars;
        EXPECT_EQ(!app.still.measure, c.measure_taken) << c.bars;
        if (c.replay_taken) {
            EXPECT_TRUE(app.active_slot.chart.replay) << c.bars;
        }
    }
}

TEST(StillContent, TheMeasureSpansFromALowToALaterHigh) {
    AppHarness h;
    App& app = *h.app;
    app.still = StillStaging{std::nullopt, false, true};
    // Highs rise and lows fall with the index, so a price identifies its bar: low -37 is bar 41
    // and high 79 is bar 73.
    for (std::int64_t i = 0; i < 81; ++i)
        app.active_slot.chart.bars.push_back(Bar{i * 60'000, 5, 6 + double(i), 4 - double(i), 5, 1});
    h.frames.app_frame(app);
    const Measurement& m = app.active_slot.ui.measure;
    EXPECT_EQ(m.phase, Measurement::Phase::Finished);
    EXPECT_EQ(m.t1, 41 * 60'000);
    EXPECT_DOUBLE_EQ(m.p1, 4.0 - 41.0);
    EXPECT_EQ(m.t2, 73 * 60'000);
    EXPECT_DOUBLE_EQ(m.p2, 6.0 + 73.0);
}

}  // namespace
}  // namespace orv::app
