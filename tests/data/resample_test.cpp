/*
 * These tests fix how bars are folded into longer timeframes and how a timestamp is assigned to a
 * calendar bucket or a local day. The divisibility, bucket start and day number functions are
 * checked on their own first, then resample_bars is run on whole series. Week, month and day
 * buckets are cut in UTC, while intraday buckets are counted from the first bar of each local day,
 * so only the latter depend on the zone passed in. Inputs and expected values are built with the
 * same helpers, in milliseconds since the Unix epoch. The zone tests need a time zone database
 * that the date library can load.
 */
#include "data/resample.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using orv::core::Timeframe;
using orv::core::TimeUnit;
using orv::data::local_day_number;
using orv::data::resample_bars;
using orv::data::timeframe_bucket_start;
using orv::data::timeframe_divides;
using orv::series::Bar;

// Reads the date and time as UTC and gives milliseconds since the epoch, which are negative before
// 1970: 1969-12-31 23:00 is (-86400 + 82800) * 1000 = -3600000. The LL factors keep the products
// in 64 bits.
std::int64_t utc_ms(int y, unsigned mo, unsigned d, int h = 0, int mi = 0) {
    auto day = date::sys_days{date::year{y} / mo / d};
    return (day.time_since_epoch().count() * 86'400LL + h * 3600LL + mi * 60LL) * 1000;
}

// Reads the arguments as New York wall clock time, so the offset follows the date: 09:30 on
// 2024-05-15 is 13:30 UTC. to_sys yields seconds, hence the factor of 1000. It throws for a local
// time that a clock change skips or repeats, so cases must stay clear of those hours.
std::int64_t ny_ms(int y, unsigned mo, unsigned d, int h, int mi) {
    auto local = date::local_days{date::year{y} / mo / d} + std::chrono::hours(h) + std::chrono::minutes(mi);
    auto sys = date::locate_zone("America/New_York")->to_sys(local);
    return sys.time_since_epoch().count() * 1000;
}

TEST(TimeframeDivides, FollowsTheUnitTable) {
    // A target is accepted when a whole number of base bars fills it: two weeks from 2-day bars is
    // 14 / 2 = 7, but one week is 7 / 2 and fails, as 90 minutes from hours does. Some pairs are
    // refused whatever the arithmetic: a day is not built from hours, nor a month from days. A
    // base count of 0 gives false.
    struct Case {
        Timeframe target;
        std::uint32_t base_count;
        TimeUnit base_unit;
        bool expected;
    } cases[] = {
        {{1, TimeUnit::Week}, 1, TimeUnit::Day, true},       {{1, TimeUnit::Week}, 2, TimeUnit::Day, false},
        {{2, TimeUnit::Week}, 2, TimeUnit::Day, true},       {{1, TimeUnit::Month}, 1, TimeUnit::Day, false},
        {{3, TimeUnit::Month}, 1, TimeUnit::Month, true},    {{1, TimeUnit::Day}, 1, TimeUnit::Hour, false},
        {{4, TimeUnit::Hour}, 1, TimeUnit::Hour, true},      {{90, TimeUnit::Minute}, 1, TimeUnit::Hour, false},
        {{1, TimeUnit::Minute}, 30, TimeUnit::Second, true}, {{2, TimeUnit::Week}, 1, TimeUnit::Week, true},
        {{1, TimeUnit::Hour}, 1, TimeUnit::Day, false},      {{3, TimeUnit::Day}, 2, TimeUnit::Day, false},
        {{1, TimeUnit::Week}, 1, TimeUnit::Month, false},    {{2, TimeUnit::Day}, 1, TimeUnit::Day, true},
        {{1, TimeUnit::Hour}, 0, TimeUnit::Minute, false},   {{1, TimeUnit::Month}, 0, TimeUnit::Month, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeframe_divides(c.target, c.base_count, c.base_unit), c.expected)
            << c.target.count << "/" << int(c.target.unit) << " from " << c.base_count << "/" << int(c.base_unit);
}

TEST(TimeframeBucketStart, CalendarBucketsAreUtc) {
    // Months are grouped from January: May has index 4, so a count of 3 gives 4 - 4 % 3 = 3, which
    // is April. A count of 0 acts as 1. Times before 1970 must round down, since plain integer
    // division would move 1969-12-31 23:00 into 1970-01-01. Minute, hour and second units return
    // the time unchanged, odd milliseconds included, because their anchor is known only to
    // resample_bars.
    struct Case {
        std::int64_t t;
        std::uint32_t count;
        TimeUnit unit;
        std::int64_t expected;
    } cases[] = {
        // Sunday evening belongs to the week that began on Monday.
        {utc_ms(2024, 1, 7, 23), 1, TimeUnit::Week, utc_ms(2024, 1, 1)},
        {utc_ms(2024, 1, 8), 1, TimeUnit::Week, utc_ms(2024, 1, 8)},
        {utc_ms(2024, 3, 10, 23, 30), 1, TimeUnit::Day, utc_ms(2024, 3, 10)},
        {utc_ms(2024, 5, 17, 12), 3, TimeUnit::Month, utc_ms(2024, 4, 1)},
        {utc_ms(2024, 5, 17, 12), 12, TimeUnit::Month, utc_ms(2024, 1, 1)},
        {utc_ms(2024, 8, 2), 6, TimeUnit::Month, utc_ms(2024, 7, 1)},
        {utc_ms(2024, 5, 17, 12), 0, TimeUnit::Month, utc_ms(2024, 5, 1)},
        {utc_ms(2024, 5, 17, 12), 0, TimeUnit::Day, utc_ms(2024, 5, 17)},
        {utc_ms(1970, 1, 1, 5), 1, TimeUnit::Week, utc_ms(1969, 12, 29)},
        {utc_ms(1969, 12, 31, 23), 1, TimeUnit::Day, utc_ms(1969, 12, 31)},
        {utc_ms(1969, 11, 15), 1, TimeUnit::Month, utc_ms(1969, 11, 1)},
        {utc_ms(2024, 5, 17, 12, 7) + 1234, 5, TimeUnit::Minute, utc_ms(2024, 5, 17, 12, 7) + 1234},
        {utc_ms(2024, 5, 17, 12, 7), 1, TimeUnit::Hour, utc_ms(2024, 5, 17, 12, 7)},
        {utc_ms(2024, 5, 17, 12, 7), 2, TimeUnit::Second, utc_ms(2024, 5, 17, 12, 7)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeframe_bucket_start(c.t, c.count, c.unit), c.expected) << c.t << " " << c.count;
}

TEST(LocalDayNumber, UsesTheZoneAndFallsBackOutsideTheCalendar) {
    const auto* ny = date::locate_zone("America/New_York");
    const auto* kolkata = date::locate_zone("Asia/Kolkata");
    // Whole days since the epoch, 19793 for this date; the rows below are stated relative to it.
    const std::int64_t day_2024_03_11 = utc_ms(2024, 3, 11) / 86'400'000;
    // The same instant can fall on different days: 23:30 UTC on March 10 is already 05:00 on March
    // 11 in Kolkata, and 02:00 UTC on March 11 is still 22:00 on March 10 in New York. A null zone
    // means UTC. At the int64 limits the zone is ignored and the UTC day is expected; the extra -1
    // for the minimum turns division toward zero into rounding down.
    struct Case {
        std::int64_t t;
        const date::time_zone* zone;
        std::int64_t expected;
    } cases[] = {
        {utc_ms(2024, 3, 10, 23, 30), kolkata, day_2024_03_11},
        {utc_ms(2024, 3, 11, 2), ny, day_2024_03_11 - 1},
        {utc_ms(2024, 3, 11, 2), nullptr, day_2024_03_11},
        {-1, nullptr, -1},
        {std::numeric_limits<std::int64_t>::max(), ny, std::numeric_limits<std::int64_t>::max() / 86'400'000},
        {std::numeric_limits<std::int64_t>::min(), ny, std::numeric_limits<std::int64_t>::min() / 86'400'000 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(local_day_number(c.t, c.zone), c.expected) << c.t;
}

Bar bar(std::int64_t t, double o, double h, double l, double c, double v) { return Bar{t, o, h, l, c, v}; }

// Past 2037, the last change the zone file lists, New York's summer day still
// begins at 04:00 UTC: its first bar starts a bucket of its own day.
TEST(ResampleBars, DaysPast2037KeepTheZonesDaylightTime) {
    const auto* ny = date::locate_zone("America/New_York");
    // At 04:30 UTC the daylight offset of -4 hours gives 00:30 on the 15th, whereas the winter
    // offset of -5 would give 23:30 on the 14th, so the day number shows which offset was applied.
    EXPECT_EQ(local_day_number(utc_ms(2038, 3, 15, 4, 30), ny), utc_ms(2038, 3, 15) / 86'400'000);
    std::vector<Bar> hours;
    // Eight hourly bars from 23:00 UTC on June 30 to 06:00 UTC on July 1, spanning local midnight
    // at 04:00 UTC.
    for (int h = -1; h <= 6; ++h) hours.push_back(bar(utc_ms(2038, 7, 1, 0) + h * 3'600'000LL, 1, 1, 1, 1, 1));
    std::vector<std::int64_t> starts;
    for (const Bar& b : resample_bars(hours, 2, TimeUnit::Hour, ny)) starts.push_back(b.time);
    // Counting from 23:00, the 2-hour buckets start at 23, 1 and 3; the new local day then cuts
    // the third one short after a single bar and counts afresh from 4. With the winter offset the
    // starts would be 23, 1, 3 and 5.
    const std::vector<std::int64_t> want = {utc_ms(2038, 6, 30, 23), utc_ms(2038, 7, 1, 1), utc_ms(2038, 7, 1, 3),
                                            utc_ms(2038, 7, 1, 4), utc_ms(2038, 7, 1, 6)};
    EXPECT_EQ(starts, want);
}

void expect_bars(const std::vector<Bar>& got, const std::vector<Bar>& want) {
    // A size mismatch returns from this helper only, which keeps the indexing below in range; the
    // calling test carries on with its next row.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, want[i].time) << i;
        // NaN never equals itself, so a pair of NaNs is accepted explicitly. Everything else is
        // compared exactly, which suits the small values used in the tables.
        for (auto [a, b] : {std::pair{got[i].open, want[i].open},
                            {got[i].high, want[i].high},
                            {got[i].low, want[i].low},
                            {got[i].close, want[i].close},
                            {got[i].volume, want[i].volume}})
            EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || a == b) << i << ": " << a << " vs " << b;
    }
}

TEST(ResampleBars, FoldsIntoBuckets) {
    const auto* ny = date::locate_zone("America/New_York");
    const double nan = std::nan("");
    // A folded bar takes the first open, highest high, lowest low, last close and summed volume.
    // High and low skip a NaN when the other side has a number, but a NaN close or volume carries
    // through. In the re-anchoring row, 10:45 lands in the 10:30 bucket on the 15th, while the
    // 16th counts from 09:35, so 10:34 still folds and 10:35 opens a new bar.
    struct Case {
        const char* name;
        std::vector<Bar> in;
        std::uint32_t count;
        TimeUnit unit;
        // Output follows input order and only neighbouring bars are merged: January 3, 2, 3 gives
        // three bars, with January 3 appearing twice.
        std::vector<Bar> out;
    } cases[] = {
        {"empty", {}, 1, TimeUnit::Hour, {}},
        {"single bar moves to its bucket",
         {bar(utc_ms(2024, 5, 15, 13), 1, 2, 0.5, 1.5, 10)},
         1,
         TimeUnit::Week,
         {bar(utc_ms(2024, 5, 13), 1, 2, 0.5, 1.5, 10)}},
        {"two hourly bars into 2h anchored at the session open",
         {bar(ny_ms(2024, 5, 15, 9, 30), 10, 12, 9, 11, 100), bar(ny_ms(2024, 5, 15, 10, 30), 11, 13, 8, 12, 50)},
         2,
         TimeUnit::Hour,
         {bar(ny_ms(2024, 5, 15, 9, 30), 10, 13, 8, 12, 150)}},
        {"each local day re-anchors",
         {bar(ny_ms(2024, 5, 15, 9, 30), 1, 1, 1, 1, 1), bar(ny_ms(2024, 5, 15, 10, 45), 2, 2, 2, 2, 1),
          bar(ny_ms(2024, 5, 16, 9, 35), 3, 3, 3, 3, 1), bar(ny_ms(2024, 5, 16, 10, 34), 4, 4, 4, 4, 1),
          bar(ny_ms(2024, 5, 16, 10, 35), 5, 5, 5, 5, 1)},
         1,
         TimeUnit::Hour,
         {bar(ny_ms(2024, 5, 15, 9, 30), 1, 1, 1, 1, 1), bar(ny_ms(2024, 5, 15, 10, 30), 2, 2, 2, 2, 1),
          bar(ny_ms(2024, 5, 16, 9, 35), 3, 4, 3, 4, 2), bar(ny_ms(2024, 5, 16, 10, 35), 5, 5, 5, 5, 1)}},
        {"NaN high keeps the other high, NaN volume spreads",
         {bar(utc_ms(2024, 1, 2, 0), 1, 5, 1, 2, 3), bar(utc_ms(2024, 1, 2, 1), 2, nan, nan, 3, nan)},
         1,
         TimeUnit::Day,
         {bar(utc_ms(2024, 1, 2), 1, 5, 1, 3, nan)}},
        {"both sides NaN stay NaN",
         {bar(utc_ms(2024, 1, 2, 0), 1, nan, nan, 2, 3), bar(utc_ms(2024, 1, 2, 1), 2, nan, 0.5, nan, 1)},
         1,
         TimeUnit::Day,
         {bar(utc_ms(2024, 1, 2), 1, nan, 0.5, nan, 4)}},
        {"out of order input repeats buckets",
         {bar(utc_ms(2024, 1, 3), 1, 1, 1, 1, 1), bar(utc_ms(2024, 1, 2), 2, 2, 2, 2, 1),
          bar(utc_ms(2024, 1, 3, 5), 3, 3, 3, 3, 1)},
         1,
         TimeUnit::Day,
         {bar(utc_ms(2024, 1, 3), 1, 1, 1, 1, 1), bar(utc_ms(2024, 1, 2), 2, 2, 2, 2, 1),
          bar(utc_ms(2024, 1, 3), 3, 3, 3, 3, 1)}},
        {"quarterly from monthly",
         {bar(utc_ms(2024, 4, 1), 1, 2, 1, 2, 1), bar(utc_ms(2024, 5, 1), 2, 4, 1, 3, 1),
          bar(utc_ms(2024, 6, 1), 3, 3, 0.5, 2.5, 1), bar(utc_ms(2024, 7, 1), 9, 9, 9, 9, 9)},
         3,
         TimeUnit::Month,
         {bar(utc_ms(2024, 4, 1), 1, 4, 0.5, 2.5, 3), bar(utc_ms(2024, 7, 1), 9, 9, 9, 9, 9)}},
        {"a count of 0 leaves each intraday bar at its own time",
         {bar(utc_ms(2024, 1, 2, 9), 1, 2, 0.5, 1.5, 1), bar(utc_ms(2024, 1, 2, 9, 1), 2, 3, 1, 2, 1)},
         0,
         TimeUnit::Minute,
         {bar(utc_ms(2024, 1, 2, 9), 1, 2, 0.5, 1.5, 1), bar(utc_ms(2024, 1, 2, 9, 1), 2, 3, 1, 2, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New York is passed for every row, yet the daily rows expect UTC dates: midnight UTC on
        // January 2 is still January 1 in New York.
        expect_bars(resample_bars(c.in, c.count, c.unit, ny), c.out);
    }
}

TEST(ResampleBars, LunchBreakDoesNotReanchor) {
    const auto* kolkata = date::locate_zone("Asia/Kolkata");
    auto ist = [&](int h, int m) {
        auto local = date::local_days{date::year{2024} / 5 / 15} + std::chrono::hours(h) + std::chrono::minutes(m);
        return kolkata->to_sys(local).time_since_epoch().count() * 1000;
    };
    // The 09:15 bar anchors the whole day, so 11:00 belongs to 10:15 and 13:20 to 13:15. The hours
    // at 11:15 and 12:15 have no bars and produce no output; anchoring again after the gap would
    // give 13:20 instead.
    std::vector<Bar> in = {bar(ist(9, 15), 1, 1, 1, 1, 1), bar(ist(11, 0), 2, 2, 2, 2, 1),
                           bar(ist(13, 20), 3, 3, 3, 3, 1)};
    auto out = resample_bars(in, 1, TimeUnit::Hour, kolkata);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].time, ist(10, 15));
    EXPECT_EQ(out[2].time, ist(13, 15));
}

}  // namespace
