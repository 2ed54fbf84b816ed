#include "app/main/opening_size.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

TEST(OpeningSize, ShrinksToTheScreenButNotBelowTheSmallestSize) {
    const WindowSize wanted{1440, 900}, smallest{1000, 640};
    struct Case {
        WindowSize work_area, expected;
    } cases[] = {
        {{1920, 1080}, {1440, 900}},  // room to spare
        {{1024, 640}, {1024, 640}},   // a small screen
        {{1366, 738}, {1366, 738}},   // a laptop with a panel
        {{800, 600}, {1000, 640}},    // smaller than the window can be
        {{0, 0}, {1440, 900}},        // no monitor known
    };
    for (const auto& c : cases)
        EXPECT_EQ(opening_size(wanted, smallest, c.work_area), c.expected)
            << c.work_area.width << "x" << c.work_area.height;
}

}  // namespace
}  // namespace orv::app
