// Day numbers of proleptic Gregorian dates across the whole dated range.
#include "series/civil_date.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/markets.hpp"

namespace orv::series {
namespace {

TEST(CivilDate, DayNumbersBothWays) {
    struct Case {
        std::int32_t year;
        std::uint32_t month, day;
        std::int64_t days;
        unsigned weekday;  // Monday = 0
    };
    const Case cases[] = {
        {1970, 1, 1, 0, 3},        {1969, 12, 31, -1, 2},        {2000, 2, 29, 11016, 1},    {2000, 3, 1, 11017, 2},
        {1900, 3, 1, -25508, 3},   {0, 2, 29, -719469, 1},  // year 0 is a leap year
        {0, 3, 1, -719468, 2},     {0, 1, 1, -719528, 5},        {-1, 12, 31, -719529, 4},   {-100, 3, 1, -755993, 3},
        {-400, 2, 29, -865566, 1}, {-4713, 11, 24, -2440588, 0}, {-9999, 1, 1, -4371587, 0}, {9999, 12, 31, 2932896, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(civil_from_days(c.days), (CivilDate{c.year, c.month, c.day})) << c.days;
        EXPECT_EQ(weekday_monday0(c.days), c.weekday) << c.days;
    }
}

TEST(CivilDate, EveryDayOfTheDatedRangeRoundTrips) {
    const std::int64_t first = floor_days(kMinDatedMs);
    const std::int64_t last = floor_days(kMaxDatedMs);
    CivilDate prev = civil_from_days(first - 1);
    for (std::int64_t d = first; d <= last; ++d) {
        const CivilDate c = civil_from_days(d);
        ASSERT_EQ(days_from_civil(c.year, c.month, c.day), d);
        // Each day follows the one before: the next day of the month, or the 1st.
        const bool next_day = c.year == prev.year && c.month == prev.month && c.day == prev.day + 1;
        ASSERT_TRUE(next_day || c.day == 1) << d;
        prev = c;
    }
}

// Every reader of an instant's date (bar and trade times, the lab's and the
// alerts' dates, the data requests, the cache's clean-up) asks this range.
TEST(CivilDate, TheDatedRangeIncludesBothEnds) {
    struct Case {
        std::int64_t ms;
        bool dated;
    };
    const Case cases[] = {
        {0, true},
        {kMinDatedMs, true},
        {kMinDatedMs - 1, false},
        {kMaxDatedMs, true},
        {kMaxDatedMs + 1, false},
        {-62'135'596'800'000, true},   // 0001-01-01
        {253'402'300'800'000, false},  // 10000-01-01
        {std::numeric_limits<std::int64_t>::min(), false},
        {std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(has_civil_date(c.ms), c.dated) << c.ms;
    EXPECT_EQ(civil_from_days(floor_days(kMinDatedMs)).year, -9999);
    EXPECT_EQ(civil_from_days(floor_days(kMaxDatedMs)), (CivilDate{9999, 12, 30}));
}

TEST(CivilDate, LeapYearsAndFloorDays) {
    struct Case {
        std::int64_t year;
        bool leap;
    };
    const Case years[] = {{2000, true}, {1900, false}, {2024, true},  {0, true},
                          {-1, false},  {-4, true},    {-100, false}, {-400, true}};
    for (const Case& c : years) EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
    struct Floor {
        std::int64_t ms, days;
    };
    const Floor floors[] = {{0, 0}, {86'399'999, 0}, {86'400'000, 1}, {-1, -1}, {-86'400'000, -1}, {-86'400'001, -2}};
    for (const Floor& f : floors) EXPECT_EQ(floor_days(f.ms), f.days) << f.ms;
}

// The local day of an instant past 2037, the last change a zone file lists:
// the zone's daylight time goes on by the rule the file closes with.
TEST(ZoneOffsets, DaysPast2037KeepTheZonesDaylightTime) {
    struct Case {
        const char* zone;
        std::int64_t ms;
        CivilDate date;
    } cases[] = {
        // 2038-03-15 04:30 UTC: 00:30 in New York's summer time, not 23:30 the day before.
        {"America/New_York", 2'152'240'200'000, {2038, 3, 15}},
        // 2038-07-01 13:30 UTC: 23:30 in Sydney's winter, not 00:30 the day after.
        {"Australia/Sydney", 2'161'603'800'000, {2038, 7, 1}},
        // 2090-07-01 23:30 UTC: 00:30 in London's summer.
        {"Europe/London", 3'802'635'000'000, {2090, 7, 2}},
    };
    for (const auto& c : cases) {
        ZoneOffsets zone(core::find_zone(c.zone));
        EXPECT_EQ(civil_date_in(zone, c.ms), c.date) << c.zone << " " << c.ms;
    }
}

// Through the changes of the clocks, jumps back and instants no calendar
// holds.
std::vector<std::int64_t> instants_to_look_up() {
    std::vector<std::int64_t> instants;
    for (std::int64_t t = 1'709'942'400; t < 1'712'016'000; t += 3600) instants.push_back(t);  // 9 Mar to 2 Apr 2024
    for (std::int64_t t :
         {std::int64_t(0), std::int64_t(-1), std::int64_t(1'711'846'799), std::int64_t(1'711'846'800),
          std::int64_t(-377'705'116'801), std::int64_t(-377'705'116'800), std::int64_t(253'402'300'799),
          std::int64_t(253'402'300'800), std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max(), std::int64_t(1'710'054'000), std::int64_t(1'710'053'999)})
        instants.push_back(t);
    return instants;
}

const char* const kLookUpZones[] = {"", "Asia/Tokyo", "Europe/London", "America/New_York", "Australia/Lord_Howe"};

// The look-up by reference gives what the optional one gives, each state
// caching its own periods.
TEST(ZoneOffsets, ByReferenceGivesTheOptionalsOffsets) {
    const std::vector<std::int64_t> instants = instants_to_look_up();
    for (const char* name : kLookUpZones) {
        const date::time_zone* zone = *name ? core::find_zone(name) : nullptr;
        ASSERT_TRUE(zone != nullptr || !*name) << name;
        ZoneOffsets by_optional(zone), by_reference(zone);
        for (std::int64_t t : instants) {
            const std::optional<std::int64_t> want = by_optional.offset_at(t);
            std::int64_t got = -12345;
            const bool found = by_reference.offset_into(t, got);
            ASSERT_EQ(found, want.has_value()) << name << " at " << t;
            if (found) {
                EXPECT_EQ(got, *want) << name << " at " << t;
            }
        }
    }
}

// The look-up in milliseconds gives the offset of the second that holds the
// instant: the last millisecond before a change, the change's own, and the
// instants around the dated range's ends.
TEST(ZoneOffsets, InMillisecondsGivesTheOffsetOfTheirSecond) {
    constexpr std::int64_t kMostSeconds = std::numeric_limits<std::int64_t>::max() / 1000 - 1;
    const std::vector<std::int64_t> instants = instants_to_look_up();
    for (const char* name : kLookUpZones) {
        const date::time_zone* zone = *name ? core::find_zone(name) : nullptr;
        ZoneOffsets by_seconds(zone), by_ms(zone);
        for (std::int64_t t : instants) {
            if (t > kMostSeconds || t < -kMostSeconds) continue;
            for (const std::int64_t ms : {t * 1000 - 1, t * 1000, t * 1000 + 999}) {
                const std::int64_t second = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
                const std::optional<std::int64_t> want = by_seconds.offset_at(second);
                std::int64_t got = -12345;
                const bool found = by_ms.offset_ms_into(ms, got);
                ASSERT_EQ(found, want.has_value()) << name << " at " << ms;
                if (found) {
                    EXPECT_EQ(got, *want * 1000) << name << " at " << ms;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orv::series
