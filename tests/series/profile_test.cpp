/*
 * Feeds small hand-made bar series to the day-flag, volume-profile and seasonality functions and
 * compares the results with values worked out by hand. A bar is written as time, open, high, low,
 * close, volume, so zero-volume bars can set a price range without adding to a row. The day-flag
 * tests cover both the one-shot pass and the incremental refresh, which must agree. The profile
 * tests go through tables of cases, mostly with exact equality, while the seasonality tests allow
 * a small tolerance where percentages round.
 */
#include "series/profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/markets.hpp"
#include "series/civil_date.hpp"
#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;
using orv::test::kDay;
using orv::test::kHour;
using orv::test::utc_ms;

TEST(NewDayFlags, FollowTheZoneMidnight) {
    std::vector<Bar> bars;
    // The eight bars open at 02:00 to 09:00 UTC, so the fourth, index 3, is the one at 05:00. No
    // UTC midnight falls among them.
    for (int h = 0; h < 8; ++h) bars.push_back(Bar{utc_ms(2024, 1, 10, 2 + h), 1, 1, 1, 1, 1});
    // 05:00 UTC is midnight in New York in winter.
    const auto ny = new_day_flags(bars.data(), bars.size(), TimeUnit::Hour, "America/New_York");
    EXPECT_EQ(ny, (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 0, 0, 0}));
    // A zone name that is not known gives the flags of UTC rather than an error: with no midnight
    // in the range, just the first bar is flagged.
    const auto utc_flags = new_day_flags(bars.data(), bars.size(), TimeUnit::Hour, "Not/AZone");
    EXPECT_EQ(utc_flags, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    // With a day unit each bar starts a day of its own, even though these eight share one date.
    const auto daily = new_day_flags(bars.data(), bars.size(), TimeUnit::Day, "America/New_York");
    EXPECT_EQ(daily, std::vector<std::uint8_t>(8, 1));
    EXPECT_TRUE(new_day_flags(bars.data(), 0, TimeUnit::Hour, "UTC").empty());

    // A bar outside the dated range: 1 after a dated bar, and the bar after it gets 1.
    std::vector<Bar> odd = {Bar{0, 1, 1, 1, 1, 1}, Bar{kMaxDatedMs + 1, 1, 1, 1, 1, 1},
                            Bar{kMaxDatedMs + 2, 1, 1, 1, 1, 1}, Bar{1000, 1, 1, 1, 1, 1}};
    // The third bar gets 0 because it follows another undated bar. The last one, at 1000 ms, is on
    // the same day as the first, yet it gets 1: the comparison is with the bar just before it,
    // which has no date.
    EXPECT_EQ(new_day_flags(odd.data(), odd.size(), TimeUnit::Minute, "UTC"), (std::vector<std::uint8_t>{1, 1, 0, 1}));
}

TEST(VolumeProfileRows, BinsAndValueArea) {
    // Five bars at one price give a range of no height. The profile then uses a height of 0.0001,
    // split here over 4 rows, and all 5 * 10 = 50 units of volume land in the bottom row. A close
    // equal to its open counts as up volume.
    std::vector<Bar> same(5, Bar{0, 100, 100, 100, 100, 10});
    const auto p = volume_profile_rows(same.data(), same.size(), 4, 0.7);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->row_height, 0.0001 / 4);
    EXPECT_EQ(p->up[0], 50.0);

    EXPECT_FALSE(volume_profile_rows(same.data(), 0, 4, 0.7));
    // High and low are both NaN, so there is a bar but no price range, and no profile comes back.
    std::vector<Bar> nan_bars = {Bar{0, 1, NAN, NAN, 1, 1}};
    EXPECT_FALSE(volume_profile_rows(nan_bars.data(), 1, 4, 0.7));

    // Two rows 0..1 and 1..2: a bar spanning both splits half and half.
    std::vector<Bar> bars = {Bar{0, 0, 2, 0, 1, 10}, Bar{0, 1, 2, 1.5, 0.5, 0}, Bar{0, 1, 1, NAN, 0, 5}};
    // The range is 0 to 2, so the first bar's 10 units split into 5 and 5. The third bar has a
    // volume of 5 but a NaN low, and must add nothing to the upper row's down volume. A share of
    // 0.0 keeps the value area at the point of control alone.
    const auto two = volume_profile_rows(bars.data(), bars.size(), 2, 0.0);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->up[0], 5.0);
    EXPECT_EQ(two->up[1], 5.0);
    EXPECT_EQ(two->down[1], 0.0);
    EXPECT_EQ(two->poc, 1u);  // equal totals: the upper row wins
    EXPECT_EQ(two->va_low, 1u);
    EXPECT_EQ(two->va_high, 1u);

    // The row count is capped at 1000, whatever larger number is asked for.
    const auto many = volume_profile_rows(bars.data(), 1, 5000, 1.0);
    EXPECT_EQ(many->up.size(), 1000u);

    // Value area grows towards the larger neighbour, ties upward.
    std::vector<Bar> steps;
    // The volumes total 17, so a share of 0.8 asks for 13.6. The walk starts at row 2 with 9,
    // meets 3 on both sides and takes the upper one for 12, then prefers the 3 below to the 1
    // above and ends at 15. That leaves rows 1 to 3.
    const double volumes[] = {1, 3, 9, 3, 1};
    for (int k = 0; k < 5; ++k) steps.push_back(Bar{0, k + 0.25, k + 0.75, k + 0.25, k + 0.5, volumes[k]});
    // These two flat bars stretch the range to exactly 0 to 5, which makes the five rows one unit
    // tall and puts each volume bar inside a single row.
    steps.push_back(Bar{0, 0, 0, 0, 0, 0});
    steps.push_back(Bar{0, 5, 5, 5, 5, 0});
    const auto va = volume_profile_rows(steps.data(), steps.size(), 5, 0.8);
    ASSERT_TRUE(va);
    EXPECT_EQ(va->poc, 2u);
    EXPECT_EQ(va->va_low, 1u);
    EXPECT_EQ(va->va_high, 3u);
}

// Every row's volume, the point of control and the value area for bars
// worked out by hand: each row is one unit of price tall.
TEST(VolumeProfileRows, RowsPointOfControlAndValueArea) {
    // One profile worked out by hand: the bars and settings given, then what must come back. Up
    // and down volumes are kept apart because a bar's direction decides which list it adds to,
    // while the point of control and value area go by their sum.
    struct Case {
        const char* name;
        std::vector<Bar> bars;
        std::size_t rows;
        double value_area;
        double row_height;
        // In the first case the rising bar covers 3 units with 30, so its rows get 5, 10, 10, 5,
        // and the falling one puts 4 in rows 1 and 2. The totals are 5, 14, 14, 5: the tie gives
        // point of control 2, and half of 38 is 19, which 14 + 14 reaches by taking row 1.
        std::vector<double> up, down;
        std::size_t poc, va_low, va_high;
    };
    // Bars that only set the range carry no volume.
    const Case cases[] = {
        {"a bar over three rows splits by its overlap, a falling one goes down",
         {Bar{0, 0.5, 3.5, 0.5, 3.5, 30}, Bar{0, 3, 3, 1, 1, 8}, Bar{0, 0, 4, 0, 2, 0}},
         4,
         0.5,
         1.0,
         {5, 10, 10, 5},
         {0, 4, 4, 0},
         2,
         1,
         2},
        {"a bar inside one row takes its whole volume",
         {Bar{0, 0, 2, 0, 1, 0}, Bar{0, 1.1, 1.2, 1.1, 1.15, 3}},
         4,
         0.0,
         0.5,
         {0, 0, 3, 0},
         {0, 0, 0, 0},
         2,
         2,
         2},
        {"a bar at the top of the range goes in the top row",
         {Bar{0, 0, 1, 0, 0.5, 2}, Bar{0, 1, 1, 1, 1, 5}},
         4,
         0.0,
         0.25,
         {0.5, 0.5, 0.5, 5.5},
         {0, 0, 0, 0},
         3,
         3,
         3},
        {"the value area stops where it reaches its share",
         {Bar{0, 0.25, 0.75, 0.25, 0.5, 2}, Bar{0, 1.25, 1.75, 1.25, 1.5, 6}, Bar{0, 2.25, 2.75, 2.25, 2.5, 2},
          Bar{0, 0, 0, 0, 0, 0}, Bar{0, 3, 3, 3, 3, 0}},
         3,
         0.6,
         1.0,
         {2, 6, 2},
         {0, 0, 0},
         1,
         1,
         1},
        {"the value area grows to both ends",
         {Bar{0, 0.25, 0.75, 0.25, 0.5, 1}, Bar{0, 1.25, 1.75, 1.25, 1.5, 2}, Bar{0, 2.25, 2.75, 2.25, 2.5, 9},
          Bar{0, 3.25, 3.75, 3.25, 3.5, 1}, Bar{0, 4.75, 4.75, 4.25, 4.25, 3}, Bar{0, 0, 0, 0, 0, 0},
          Bar{0, 5, 5, 5, 5, 0}},
         5,
         1.0,
         1.0,
         {1, 2, 9, 1, 0},
         {0, 0, 0, 0, 3},
         2,
         0,
         4},
        {"the point of control is by up and down volume together",
         {Bar{0, 0.25, 0.75, 0.25, 0.5, 5}, Bar{0, 1.75, 1.75, 1.25, 1.25, 4}, Bar{0, 1.25, 1.75, 1.25, 1.5, 2},
          Bar{0, 0, 0, 0, 0, 0}, Bar{0, 2, 2, 2, 2, 0}},
         2,
         0.0,
         1.0,
         {5, 2},
         {0, 4},
         1,
         1,
         1},
    };
    // The same checks run on each case, and the trace puts the case's name in a failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = volume_profile_rows(c.bars.data(), c.bars.size(), c.rows, c.value_area);
        ASSERT_TRUE(p);
        // Each case above holds a bar with a low of 0, so the rows start there.
        EXPECT_EQ(p->low, 0);
        EXPECT_EQ(p->row_height, c.row_height);
        // The vectors are compared element by element with no tolerance, so a new case needs
        // volumes and overlaps that divide without rounding.
        EXPECT_EQ(p->up, c.up);
        EXPECT_EQ(p->down, c.down);
        EXPECT_EQ(p->poc, c.poc);
        EXPECT_EQ(p->va_low, c.va_low);
        EXPECT_EQ(p->va_high, c.va_high);
    }
    // Highs without a single low (or lows without a high) give no range.
    const std::vector<Bar> no_lows = {Bar{0, 1, 2, NAN, 1, 1}, Bar{0, 1, 3, NAN, 1, 1}};
    // Both bars have a high but a NaN low, so the range has a top and no bottom.
    EXPECT_FALSE(volume_profile_rows(no_lows.data(), no_lows.size(), 4, 0.7));
    const std::vector<Bar> no_highs = {Bar{0, 1, NAN, 0, 1, 1}};
    EXPECT_FALSE(volume_profile_rows(no_highs.data(), no_highs.size(), 4, 0.7));
}

// Rows away from zero, a bar inside one row, and value areas that meet
// ties, reach both ends or stop on a sum a hair under their share.
TEST(VolumeProfileRows, RowsAtTheirPlacesAndValueAreasAtTheirEdges) {
    // Builds bars that give row k exactly volumes[k]: each sits from k + 0.25 to k + 0.75, inside
    // its row, and rises, so its volume is up volume. The two flat bars without volume pin the
    // range to 0 and the number of volumes. A case must therefore ask for as many rows as it lists
    // volumes, or the rows are no longer one unit tall.
    auto in_rows = [](std::vector<double> volumes) {
        std::vector<Bar> bars;
        for (std::size_t k = 0; k < volumes.size(); ++k)
            bars.push_back(Bar{0, k + 0.25, k + 0.75, k + 0.25, k + 0.5, volumes[k]});
        const double top = double(volumes.size());
        bars.push_back(Bar{0, 0, 0, 0, 0, 0});
        bars.push_back(Bar{0, top, top, top, top, 0});
        return bars;
    };
    // Like the table of the test before, but with the bottom of the range as an expected value,
    // since one case starts at 10. There is no list of down volumes: the bars here all rise.
    struct Case {
        const char* name;
        std::vector<Bar> bars;
        std::size_t rows;
        double value_area;
        double low, row_height;
        std::vector<double> up;
        // For volumes 4, 0, 4, 0, 3 the upper 4 is the point of control and the share is 0.7 * 11
        // = 7.7. The tie of zeros goes up, then the 3 brings the sum to 7. With the top reached
        // the walk turns down through 0 to the other 4, so the area is rows 0 to 4.
        std::size_t poc, va_low, va_high;
    };
    const Case cases[] = {
        {"rows from 10 up",
         {Bar{0, 10.5, 13.5, 10.5, 13.5, 30}, Bar{0, 10, 14, 10, 12, 0}},
         4,
         0.5,
         10,
         1.0,
         {5, 10, 10, 5},
         2,
         1,
         2},
        {"a bar inside one row keeps its volume to the last bit",
         {Bar{0, 0, 2, 0, 1, 0}, Bar{0, 1.1, 1.2, 1.1, 1.15, 0.7}},
         4,
         0.0,
         0,
         0.5,
         {0, 0, 0.7, 0},
         2,
         2,
         2},
        {"a tie goes up, then down to the end", in_rows({4, 0, 4, 0, 3}), 5, 0.7, 0, 1.0, {4, 0, 4, 0, 3}, 2, 0, 4},
        {"the value area reaches the top row", in_rows({4, 4, 1, 0, 2}), 5, 0.9, 0, 1.0, {4, 4, 1, 0, 2}, 1, 0, 4},
        // 0.3 + 0.2 + 0.1 is a hair under 0.1 + 0.2 + 0.3: every row is in and the walk ends.
        {"every row in, a hair under the share", in_rows({0.1, 0.2, 0.3}), 3, 1.0, 0, 1.0, {0.1, 0.2, 0.3}, 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = volume_profile_rows(c.bars.data(), c.bars.size(), c.rows, c.value_area);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->low, c.low);
        EXPECT_EQ(p->row_height, c.row_height);
        EXPECT_EQ(p->up, c.up);
        EXPECT_EQ(p->poc, c.poc);
        EXPECT_EQ(p->va_low, c.va_low);
        EXPECT_EQ(p->va_high, c.va_high);
    }
}

// Refreshed from any bar on, the flags are those of a fresh pass.
TEST(NewDayFlags, ARefreshFromAnyBarGivesTheFreshFlags) {
    std::vector<Bar> bars;
    // Hours past 23 roll into the next day, so the bars run from 20:00 on 10 January in steps of
    // three hours. The third, at 02:00 on the 11th, is the first one after midnight.
    for (int h = 0; h < 30; h += 3) bars.push_back(Bar{utc_ms(2024, 1, 10, 20 + h), 1, 1, 1, 1, 1});
    const auto* zone = orv::core::find_zone("UTC");
    std::vector<std::uint8_t> fresh;
    refresh_day_flags(fresh, bars, 0, TimeUnit::Hour, zone);
    ASSERT_EQ(fresh, (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // Both ends are included: from 0 the refresh does the whole pass, and from bars.size() it has
    // no bar left to do.
    for (std::size_t from = 0; from <= bars.size(); ++from) {
        std::vector<std::uint8_t> flags;
        // The first call flags just the leading bars, as if the rest had not arrived, and the
        // second goes on from there. For from = 3 the second call must compare bar 3 with bar 2,
        // which is before its start, or it would flag bar 3 as a new day.
        refresh_day_flags(flags, std::span<const Bar>(bars.data(), from), 0, TimeUnit::Hour, zone);
        refresh_day_flags(flags, bars, from, TimeUnit::Hour, zone);
        EXPECT_EQ(flags, fresh) << "from " << from;
    }
}

TEST(Seasonality, CurvesKeepTheNewestYears) {
    std::vector<Bar> bars;
    // Each year closes at 100 and then 110 on 1 January, and at 120 on 31 December, so a year
    // after the first is measured from 120.
    for (int y = 2020; y <= 2023; ++y) {
        bars.push_back(Bar{utc_ms(y, 1, 1, 10), 100, 100, 100, 100, 1});
        bars.push_back(Bar{utc_ms(y, 1, 1, 20), 100, 110, 100, 110, 1});
        bars.push_back(Bar{utc_ms(y, 12, 31, 10), 100, 120, 100, 120, 1});
    }
    // Asking for 0 years still gives one curve, that of the newest year.
    const auto one = seasonality_curves(bars.data(), bars.size(), "UTC", 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].year, 2023);
    ASSERT_EQ(one[0].points.size(), 2u);  // the second bar of 1 January replaced the first
    EXPECT_DOUBLE_EQ(one[0].points[0].second, (110.0 / 120.0 - 1.0) * 100.0);  // base: the close before the year
    EXPECT_DOUBLE_EQ(one[0].points[1].first, 1.0);
    // A limit above the four years present returns them all, oldest first.
    const auto all = seasonality_curves(bars.data(), bars.size(), "UTC", 10);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].year, 2020);
    EXPECT_NEAR(all[0].points[0].second, 10.0, 1e-9);  // first bar of the series: base is its open
    EXPECT_DOUBLE_EQ(all[0].points[1].first, 1.0);     // leap year: 365/365
}

TEST(Seasonality, AMonthOfSeveralBarsIsItsLastCloseOverTheMonthBefore) {
    std::vector<Bar> bars;
    bars.push_back(Bar{utc_ms(2023, 2, 27), 100, 100, 100, 100, 1});
    bars.push_back(Bar{utc_ms(2023, 3, 1), 100, 100, 100, 102, 1});
    bars.push_back(Bar{utc_ms(2023, 3, 15), 102, 105, 102, 105, 1});
    bars.push_back(Bar{utc_ms(2023, 3, 31), 105, 110, 105, 110, 1});
    // March's earlier closes, 102 and 105, must not show in the result, and the February bar alone
    // makes no extra row since rows are by year.
    const auto rows = seasonality_rows(bars.data(), bars.size());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].months[2], 10.0, 1e-9);  // 110 over February's 100
}

TEST(Seasonality, MonthlyRows) {
    std::vector<Bar> bars;
    bars.push_back(Bar{utc_ms(2023, 3, 1), 100, 100, 100, 100, 1});
    bars.push_back(Bar{utc_ms(2023, 3, 31), 100, 110, 100, 110, 1});
    bars.push_back(Bar{utc_ms(2023, 4, 3), 110, 121, 110, 121, 1});
    // Nine months lie between this bar and the one before it. January is still measured from the
    // last close known, 121, which gives 133.1 / 121 = 1.1, or 10 percent.
    bars.push_back(Bar{utc_ms(2024, 1, 3), 121, 121, 121, 133.1, 1});
    const auto rows = seasonality_rows(bars.data(), bars.size());
    ASSERT_EQ(rows.size(), 2u);
    // Rows come newest year first, the reverse of the order of the curves.
    EXPECT_EQ(rows[0].year, 2024);
    EXPECT_NEAR(rows[0].months[0], 10.0, 1e-9);
    EXPECT_NEAR(rows[0].total, 10.0, 1e-9);
    EXPECT_TRUE(std::isnan(rows[1].months[0]));
    EXPECT_TRUE(std::isnan(rows[1].months[1]));
    EXPECT_NEAR(rows[1].months[2], 10.0, 1e-9);  // against March's own first open
    EXPECT_NEAR(rows[1].months[3], 10.0, 1e-9);
    // The year's total compounds its months, 1.1 * 1.1 = 1.21, so it is 21 and not 10 + 10.
    EXPECT_NEAR(rows[1].total, 21.0, 1e-9);
}

}  // namespace
