#include "app/chart/draw/fan_lines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace orv::app {
namespace {

// Bars 0..100 across x 0..1000 (10 points a bar); prices 0..100 from y 100 up to y 0.
FanWindow window_of(double x0, double p0, double slope, double direction = 1.0) {
    return {.x0 = x0,
            .p0 = p0,
            .slope = slope,
            .xl = 0,
            .xr = 100,
            .pb = 0,
            .pt = 100,
            .direction = direction,
            .bars = BarView{100.0, 1000.0f, 10.0f}};
}
const ScaleWindow kFanScale{0.0, 100.0, 0.0f, 100.0f, false};

struct Ends {
    Vec2 from, to;
};

TEST(FanLines, EachLevelIsCutAtTheWindowsEdges) {
    struct Case {
        const char* what;
        FanWindow window;
        double ratio;
        std::optional<Ends> line;
    } cases[] = {
        // Price 40 at the left edge, leaves through the top at bar 60.
        {"rising, cut at left and top", window_of(10, 50, 1), 1.0, Ends{{0, 60}, {600, 0}}},
        {"half the slope", window_of(10, 50, 1), 0.5, Ends{{0, 55}, {1000, 5}}},
        // Enters through the top at bar 30, leaves through the bottom at bar 80.
        {"falling, cut at top and bottom", window_of(10, 140, -2), 1.0, Ends{{300, 0}, {800, 100}}},
        {"never enters the price window", window_of(10, 500, -1), 0.125, std::nullopt},
        {"flat base, ratio 1, anchor in view", window_of(10, 50, 0), 1.0, Ends{{0, 50}, {1000, 50}}},
        {"flat base, another ratio", window_of(10, 50, 0), 2.0, std::nullopt},
        {"flat base, anchor out of view", window_of(10, 150, 0), 1.0, std::nullopt},
        {"slope not finite", window_of(10, 50, INFINITY), 1.0, std::nullopt},
        {"reversed: the same cut, ends swapped", window_of(10, 50, 1, -1.0), 1.0, Ends{{600, 0}, {0, 60}}},
    };
    for (const Case& c : cases) {
        const FanLevel level{"1x1", c.ratio};
        const auto lines = fan_line_segments(c.window, kFanScale, {&level, 1});
        if (!c.line) {
            EXPECT_TRUE(lines.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].label, "1x1");
        ASSERT_EQ(lines[0].points.size(), 2u) << c.what;
        EXPECT_NEAR(lines[0].points.front().x, c.line->from.x, 1e-3) << c.what;
        EXPECT_NEAR(lines[0].points.front().y, c.line->from.y, 1e-3) << c.what;
        EXPECT_NEAR(lines[0].points.back().x, c.line->to.x, 1e-3) << c.what;
        EXPECT_NEAR(lines[0].points.back().y, c.line->to.y, 1e-3) << c.what;
    }
}

TEST(FanLines, LevelsKeepTheirOrderAndLabelsAndSkipTheHiddenOnes) {
    const FanLevel levels[] = {{"1x8", 0.125}, {"1x1", 1.0}, {"8x1", 8.0}};
    // From price 0 at the left edge: 8x1 climbs out of view by bar 12.5; 1x8 stays low.
    const auto lines = fan_line_segments(window_of(0, 0, 1), kFanScale, levels);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].label, "1x8");
    EXPECT_EQ(lines[2].label, "8x1");
    EXPECT_NEAR(lines[2].points.back().x, 125.0f, 1e-3);
    // Anchored far above the window and rising, nothing shows.
    EXPECT_TRUE(fan_line_segments(window_of(0, 200, 1), kFanScale, levels).empty());
}

}  // namespace
}  // namespace orv::app
