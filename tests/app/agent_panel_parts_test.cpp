/*
 * Checks how token counts are turned into short text, with a table of counts and expected strings
 * that covers zero and both sides of each change of unit.
 */
#include "app/agent/panel_parts.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::app {
namespace {

TEST(FormatTokenCount, MillionsTakeTwoDecimalsThousandsOne) {
    struct Case {
        std::uint64_t n;
        std::string text;
    };
    // The unit is chosen before rounding: 999,999 is still counted in thousands and gives
    // "1000.0k", while 1,000,000 gives "1.00M".
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1'000, "1.0k"},
        {1'234, "1.2k"},
        {45'300, "45.3k"},
        {999'999, "1000.0k"},
        {1'000'000, "1.00M"},
        {1'234'567, "1.23M"},
        {2'345'678, "2.35M"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_token_count(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace orv::app
