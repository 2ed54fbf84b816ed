#include "app/window/opening_size.hpp"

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

// What a restart hands on: two whole numbers joined by "x", nothing else.
TEST(OpeningSize, ARestartHandsOnTheWindowsSize) {
    EXPECT_EQ(restart_size_text({1600, 1000}), "1600x1000");
    struct Case {
        const char* text;
        std::optional<WindowSize> size;
    } cases[] = {
        {"1600x1000", WindowSize{1600, 1000}},
        {"1x1", WindowSize{1, 1}},
        {"100000x100000", WindowSize{100'000, 100'000}},
        {"", std::nullopt},
        {"1600", std::nullopt},
        {"1600x", std::nullopt},
        {"x1000", std::nullopt},
        {"0x1000", std::nullopt},
        {"-1600x1000", std::nullopt},
        {"1600x1000x2", std::nullopt},
        {"1600 x 1000", std::nullopt},
        {"100001x900", std::nullopt},
        {"99999999999999999999x900", std::nullopt},
        {"1600.5x1000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_restart_size(c.text), c.size) << c.text;
}

}  // namespace
}  // namespace orv::app
