/*
 * Checks intervals from text to calendar: parsing and printing, the length in milliseconds, the
 * ten-year bound and the time a bar closes. A month has two measures here. Length and bound take
 * it as 30 days, while closing times step through real months. Arithmetic that would pass the
 * 64-bit range stops at its maximum.
 */
#include "core/timeframe.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv::core {
namespace {

using U = TimeUnit;

struct ParseCase {
    std::string text;
    // No value means the text must be refused.
    std::optional<Timeframe> want;
};

// A bare number means minutes and a bare letter means one unit. Case matters only between M for
// months and m for minutes. Outer white space is dropped, Unicode spaces included, but none may
// stand between count and letter. The bound is inclusive and uses 30-day months: 121M is 3630 days
// and passes, 122M is 3660 and exceeds 3650.
TEST(TimeframeText, ParsesIntervalTexts) {
    const ParseCase cases[] = {
        // An empty text is no interval (a stored favourite "" is not one minute).
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t\n", std::nullopt},
        {"15", Timeframe{15, U::Minute}},
        {"  15  ", Timeframe{15, U::Minute}},
        {"\xC2\xA0"
         "15\xE3\x80\x80",
         Timeframe{15, U::Minute}},  // no-break and ideographic space
        {"D", Timeframe{1, U::Day}},
        {"W", Timeframe{1, U::Week}},
        {"M", Timeframe{1, U::Month}},
        {"m", Timeframe{1, U::Minute}},
        {"S", Timeframe{1, U::Second}},
        {"s", Timeframe{1, U::Second}},
        {"h", Timeframe{1, U::Hour}},
        {"H", Timeframe{1, U::Hour}},
        {"4h", Timeframe{4, U::Hour}},
        {"4H", Timeframe{4, U::Hour}},
        {"1d", Timeframe{1, U::Day}},
        {"1D", Timeframe{1, U::Day}},
        {"2w", Timeframe{2, U::Week}},
        {"3M", Timeframe{3, U::Month}},
        {"3m", Timeframe{3, U::Minute}},
        {"05m", Timeframe{5, U::Minute}},
        // Counts are bounded by the longest interval, ten years of 365 days.
        {"4294967295", std::nullopt},
        {"4294967295M", std::nullopt},
        {"120M", Timeframe{120, U::Month}},
        {"121M", Timeframe{121, U::Month}},
        {"122M", std::nullopt},
        {"520W", Timeframe{520, U::Week}},
        {"522W", std::nullopt},
        {"3650D", Timeframe{3650, U::Day}},
        {"3651D", std::nullopt},
        {"5256000", Timeframe{5256000, U::Minute}},
        {"5256001", std::nullopt},
        {"315360000s", Timeframe{315360000, U::Second}},
        {"315360001s", std::nullopt},
        {"0000000000000001s", Timeframe{1, U::Second}},
        {"0m", std::nullopt},
        {"0", std::nullopt},
        {"1Y", std::nullopt},
        {"1y", std::nullopt},
        {"5min", std::nullopt},
        {"5 m", std::nullopt},
        {"5mm", std::nullopt},
        {"+5m", std::nullopt},
        {"-5m", std::nullopt},
        {"m5", std::nullopt},
        {"\xEF\xBC\x95m", std::nullopt},  // full-width digit five
        {"4294967296", std::nullopt},
        {"4294967296m", std::nullopt},
        {"99999999999999999999D", std::nullopt},
        {"x", std::nullopt},
        {"1.5h", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_timeframe_text(c.text), c.want) << "text: \"" << c.text << "\"";
    }
}

TEST(TimeframeText, PrintsCountAndLetterAndReadsBack) {
    struct Case {
        Timeframe tf;
        std::string want;
    };
    const Case cases[] = {
        {{1, U::Day}, "1D"},  {{15, U::Minute}, "15m"}, {{2, U::Month}, "2M"},     {{30, U::Second}, "30s"},
        {{4, U::Hour}, "4h"}, {{1, U::Week}, "1W"},     {{120, U::Month}, "120M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_timeframe(c.tf), c.want);
        EXPECT_EQ(parse_timeframe_text(format_timeframe(c.tf)), c.tf) << c.want;
    }
    // Printing does not check the bound, so this text is one the parser refuses.
    EXPECT_EQ(format_timeframe({4294967295u, U::Month}), "4294967295M");
}

TEST(TimeframeText, LengthCountsAMonthAsThirtyDays) {
    EXPECT_EQ((Timeframe{2, U::Month}.length_ms()), 2LL * 30 * 86'400'000);
    // Still fits: about 2.6e18 against a 64-bit maximum of about 9.2e18. The same count of months
    // would be about 1.1e19.
    EXPECT_EQ((Timeframe{4294967295u, U::Week}.length_ms()), 4294967295LL * 604'800'000);
    // A count no reader lets in saturates instead of wrapping round.
    EXPECT_EQ((Timeframe{4294967295u, U::Month}.length_ms()), INT64_MAX);
    EXPECT_FALSE(timeframe_in_bounds({4294967295u, U::Month}));
    EXPECT_TRUE(timeframe_in_bounds({120, U::Month}));
}

// A month bar closes on the same day and time of a later month, or on that month's last day if it
// is shorter: 31 January 2024 plus one month is day 19,782, 29 February. Other units add a fixed
// length, so a week opened on day -1 closes on day 6, with no alignment to a weekday.
TEST(TimeframeText, ABarClosesByTheCalendar) {
    constexpr std::int64_t kDay = 86'400'000;
    // Days since 1970 of a few civil dates, written out so the table reads as dates.
    constexpr std::int64_t jan31_2024 = 19'753, feb29_2024 = 19'782, nov15_2023 = 19'676, feb15_2024 = 19'768,
                           jan31_2023 = 19'388, feb28_2023 = 19'416, jan1_1960 = -3'653, feb1_1960 = -3'622;
    struct Case {
        Timeframe tf;
        std::int64_t open, close;
    };
    const Case cases[] = {
        {{1, U::Month}, jan31_2024 * kDay, feb29_2024 * kDay},                          // leap February
        {{1, U::Month}, jan31_2023 * kDay, feb28_2023 * kDay},                          // common February
        {{3, U::Month}, nov15_2023 * kDay + 3'600'000, feb15_2024 * kDay + 3'600'000},  // over a year's end, time kept
        {{12, U::Month}, feb29_2024 * kDay, (feb29_2024 + 365) * kDay},                 // 28 February 2025
        {{1, U::Month}, jan1_1960 * kDay, feb1_1960 * kDay},                            // before 1970
        {{4, U::Hour}, 1'000, 1'000 + 4 * 3'600'000},
        {{1, U::Week}, -kDay, 6 * kDay},
        {{1, U::Day}, INT64_MAX - 5, INT64_MAX},  // saturates
        {{1, U::Month}, INT64_MAX - 5, INT64_MAX},
        {{4294967295u, U::Month}, 0, INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar_close_ms(c.tf, c.open), c.close) << format_timeframe(c.tf) << " " << c.open;
    // Every month is taken at 31 days here, 3 x 31 = 93, so no real run of three months is longer;
    // length_ms would give 90.
    EXPECT_EQ(longest_bar_ms({3, U::Month}), 93 * kDay);
    // Units other than months have one fixed length, so the longest bar is simply count times
    // unit.
    EXPECT_EQ(longest_bar_ms({2, U::Hour}), 2 * 3'600'000);
}

}  // namespace
}  // namespace orv::core
