/*
 * Checks how the newest price is merged into a list of bars, and that the return value tells
 * whether the list changed. A price at the last bar's time updates that bar, a later one appends a
 * bar, and an earlier or missing time leaves the list alone.
 */
#include "app/indices/last_point.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using series::Bar;

TEST(MergeLastPoint, UpdatesAppendsOrIgnores) {
    // Values run time, open, high, low, close, volume. A price of 13 at time 1000 therefore lifts
    // high from 12 to 13 and sets close to 13, keeping volume at 500.
    const Bar last{1000, 10, 12, 9, 11, 500};
    struct Case {
        const char* what;
        std::optional<std::int64_t> time;
        double price;
        bool changed;
        std::vector<Bar> after;
    };
    const Case cases[] = {
        {"no time", std::nullopt, 20, false, {last}},
        {"same price", 1000, 11, false, {last}},
        {"new high", 1000, 13, true, {{1000, 10, 13, 9, 13, 500}}},
        {"new low", 1000, 8, true, {{1000, 10, 12, 8, 8, 500}}},
        {"later", 2000, 14, true, {last, {2000, 14, 14, 14, 14, 0}}},
        {"earlier", 500, 14, false, {last}},
    };
    for (const auto& c : cases) {
        std::vector<Bar> s{last};
        EXPECT_EQ(merge_last_point(s, c.time, c.price), c.changed) << c.what;
        // Stops here on a size mismatch, since the loop indexes both lists.
        ASSERT_EQ(s.size(), c.after.size()) << c.what;
        for (std::size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].time, c.after[i].time) << c.what;
            EXPECT_EQ(s[i].high, c.after[i].high) << c.what;
            EXPECT_EQ(s[i].low, c.after[i].low) << c.what;
            EXPECT_EQ(s[i].close, c.after[i].close) << c.what;
            EXPECT_EQ(s[i].volume, c.after[i].volume) << c.what;
        }
    }
    std::vector<Bar> empty;
    EXPECT_FALSE(merge_last_point(empty, 1000, 5));
    EXPECT_TRUE(empty.empty());
    // NaN bounds are replaced by the price rather than kept, which a plain comparison with NaN
    // would do.
    std::vector<Bar> nan_bounds{{1000, 10, std::nan(""), std::nan(""), 11, 0}};
    EXPECT_TRUE(merge_last_point(nan_bounds, 1000, 12));
    EXPECT_EQ(nan_bounds[0].high, 12);
    EXPECT_EQ(nan_bounds[0].low, 12);
}

}  // namespace
}  // namespace orv::app
