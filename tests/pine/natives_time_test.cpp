/*
 * Checks time-zone parsing, calendar conversion, timeframe arithmetic, session tests and the
 * writing and reading of date texts against tables of literal results. Instants are milliseconds
 * since 1970 in UTC, and a zone maps them to local civil time and back. The tables lean on the
 * places where that mapping is hard: clock changes, instants before 1970, both ends of the
 * calendar and the 64-bit limits. The tests share constants and the ny() helper but no mutable
 * state, so their order doesn't matter.
 */
#include "pine/natives/time.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/markets.hpp"

namespace orv::pine {
namespace {

using core::TimeUnit;

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDay = 86'400'000;
// Day 19,723 of the epoch and a Monday, so it starts a week as well as a day, a month and a year.
// The odd day number decides the two-day rows in PeriodStarts.
constexpr std::int64_t k2024 = 1'704'067'200'000;  // 2024-01-01T00:00Z

TimeZone ny() { return TimeZone::named(core::find_zone("America/New_York")); }

TEST(PineTimeZone, ParsesZoneArguments) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> offset;  // at 2024-01-01; none when unparsed
    };
    // Whole hours may stand alone, but minutes need a colon, so 0530 isn't read as 5:30. Where two
    // signs follow each other the first one counts: "+-5" is 18,000 seconds and "-+5" is -18,000.
    // The huge hour count guards against overflow: 1,193,047 * 3600 is 4,294,969,200, which would
    // wrap in 32 bits to a believable 1,904 seconds.
    const Case cases[] = {
        {"  Europe/Berlin ", 3600},
        {"UTC", 0},
        {"GMT", 0},
        {"GMT+5:30", 19'800},
        {"UTC-03:30", -12'600},
        {"UTC+25", 90'000},
        {"UTC+26", std::nullopt},
        {"UTC+0530", std::nullopt},
        {"UTC+1193047", std::nullopt},
        {"UTC+", std::nullopt},
        {"Not/AZone", std::nullopt},
        {"X", std::nullopt},
        {"UTC+-5", 18'000},
        {"UTC-+5", -18'000},
    };
    for (const auto& c : cases) {
        auto z = parse_timezone_arg(c.text);
        ASSERT_EQ(z.has_value(), c.offset.has_value()) << c.text;
        if (z) {
            EXPECT_EQ(offset_at(*z, k2024), c.offset) << c.text;
        }
    }
    // A fixed one-hour zone would also pass the January offset check above, so the iana pointer is
    // what shows that the padded name led to a real zone with its summer time.
    auto berlin = parse_timezone_arg(" Europe/Berlin ");
    ASSERT_TRUE(berlin);
    EXPECT_NE(berlin->iana, nullptr);
}

TEST(PineTimeZone, CivilTimesAndWeeks) {
    struct Case {
        std::int64_t t;
        std::int64_t year;
        unsigned month, day, hour, minute, second, week, weekday;
    };
    // An ISO week belongs to the year that holds its Thursday, so the number can disagree with the
    // calendar year: Friday 2021-01-01 is still in week 53 of 2020, and Monday 2024-12-30 is
    // already in week 1 of 2025. The -1 row needs division that rounds down: one millisecond
    // before the epoch is 23:59:59 of the previous day, not second 0 of 1970.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 1, 4},
        {-1, 1969, 12, 31, 23, 59, 59, 1, 3},
        {1500, 1970, 1, 1, 0, 0, 1, 1, 4},
        {1'609'459'200'000, 2021, 1, 1, 0, 0, 0, 53, 5},    // 2021-01-01
        {1'798'675'200'000, 2026, 12, 31, 0, 0, 0, 53, 4},  // 2026-12-31
        {1'735'516'800'000, 2024, 12, 30, 0, 0, 0, 1, 1},   // 2024-12-30
        {series::kMaxDatedMs, 9999, 12, 30, 22, 0, 0, 52, 4},
    };
    for (const auto& c : cases) {
        auto ct = civil_time_at(TimeZone::utc(), c.t);
        ASSERT_TRUE(ct) << c.t;
        EXPECT_EQ(ct->year, c.year) << c.t;
        EXPECT_EQ(ct->month, c.month) << c.t;
        EXPECT_EQ(ct->day, c.day) << c.t;
        EXPECT_EQ(ct->hour, c.hour) << c.t;
        EXPECT_EQ(ct->minute, c.minute) << c.t;
        EXPECT_EQ(ct->second, c.second) << c.t;
        EXPECT_EQ(iso_week_number(ct->days), c.week) << c.t;
        EXPECT_EQ(iso_weekday(ct->days), c.weekday) << c.t;
    }
    // Both bounds are inclusive, and one millisecond past either gives no civil time at all rather
    // than a clamped one.
    EXPECT_FALSE(civil_time_at(TimeZone::utc(), series::kMaxDatedMs + 1));
    EXPECT_FALSE(civil_time_at(TimeZone::utc(), series::kMinDatedMs - 1));
    auto low = civil_time_at(TimeZone::utc(), series::kMinDatedMs);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->year, -9999);
    // The calendar reaches its ends in an IANA zone too.
    EXPECT_TRUE(civil_time_at(ny(), series::kMinDatedMs));
    // New York runs behind UTC, so at the lower bound its clock shows an earlier local time than
    // UTC does there. The limits therefore have to be tested on the instant, not on the local time
    // made from it.
    EXPECT_TRUE(civil_time_at(ny(), series::kMaxDatedMs));
}

TEST(PineTimeZone, DaysInMonth) {
    struct Case {
        std::int64_t year;
        unsigned month, days;
    };
    // Year 0 exists here and is a leap year, being divisible by 400. The Gregorian rule carries on
    // below it: -4 and -400 are leap years, -1 and -100 aren't.
    const Case cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29},   {0, 2, 29},    {-1, 2, 28},
                          {-4, 2, 29},   {-100, 2, 28}, {-400, 2, 29}, {-9999, 12, 31}, {9999, 4, 30}, {2024, 1, 31}};
    for (const Case& c : cases) EXPECT_EQ(days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(PineTimeZone, LocalTimesInGapsAndOverlaps) {
    const TimeZone z = ny();
    // 2024-03-10 02:30 does not exist in New York: read at -05:00, it lands at 03:30 EDT.
    const std::int64_t gap_local = 1'710'037'800'000;  // 2024-03-10T02:30 as local ms
    // The offset in force before the change is used: 02:30 plus five hours is 07:30Z, half an hour
    // after the clocks moved, which reads as 03:30 in summer time.
    EXPECT_EQ(local_to_instant(z, gap_local), gap_local + 5 * kHourMs);
    // 2024-11-03 01:30 occurs twice: the earlier (EDT, -04:00) instant is taken.
    const std::int64_t overlap_local = 1'730'597'400'000;  // 2024-11-03T01:30 as local ms
    // Taking the later reading would add five hours and give 06:30Z instead of 05:30Z.
    EXPECT_EQ(local_to_instant(z, overlap_local), overlap_local + 4 * kHourMs);
    // A local time a day beyond the calendar's end has no instant, so the result is empty and
    // callers have to check it.
    EXPECT_FALSE(local_to_instant(TimeZone::utc(), series::kMaxDatedMs + kDay));
}

// Periods are counted in the zone's local time from a fixed origin, not from the start of the
// current day or year. Hours and days count from local 1970-01-01, weeks from the Monday of the
// week holding that date, and months from January of year 0. A count above 1 can therefore start a
// period in an earlier year.
TEST(PineTimeZone, PeriodStarts) {
    const TimeZone ist = *parse_timezone_arg("UTC+5:30");
    const TimeZone santiago = TimeZone::named(core::find_zone("America/Santiago"));
    struct Case {
        std::uint32_t count;
        TimeUnit unit;
        std::int64_t t;
        TimeZone zone;
        // An instant outside the calendar comes back unchanged, as the rows just past kMaxDatedMs
        // and at INT64_MIN show. A start may still lie before the calendar when the input doesn't:
        // the largest day count takes the day before the epoch back 4,294,967,295 days.
        std::int64_t expected;
    };
    // Worked rows: day 19,723 is odd, so its two-day period starts on day 19,722. At +5:30, 03:00Z
    // is 08:30 local, the four-hour period starts at 08:00 local, and that is 02:30Z. February
    // 2024 is month 2024 * 12 + 1 = 24,289, which rounds down to 24,285 for a count of five, and
    // that is October 2023.
    const Case cases[] = {
        {4, TimeUnit::Hour, k2024 + 3 * kHourMs, ist, k2024 + 2 * kHourMs + kHourMs / 2},
        {2, TimeUnit::Day, k2024 + 12 * kHourMs, TimeZone::utc(), k2024 - kDay},
        {2, TimeUnit::Day, k2024 + kDay + 12 * kHourMs, TimeZone::utc(), k2024 + kDay},
        {1, TimeUnit::Week, k2024 + 6 * kDay + 12 * kHourMs, TimeZone::utc(), k2024},
        {2, TimeUnit::Week, k2024 + 6 * kDay + 12 * kHourMs, TimeZone::utc(), k2024},
        {3, TimeUnit::Month, 1'715'731'200'000, TimeZone::utc(), 1'711'929'600'000},  // 05-15 -> 04-01
        {5, TimeUnit::Month, k2024 + 40 * kDay, TimeZone::utc(), 1'696'118'400'000},  // Feb -> 2023-10
        {5, TimeUnit::Month, 1'709'251'200'000 + 5 * kDay, TimeZone::utc(), 1'709'251'200'000},
        {5, TimeUnit::Month, 1'735'516'800'000, TimeZone::utc(), 1'722'470'400'000},  // Dec -> Aug
        // Local midnight of 2024-09-08 does not exist in Santiago: the day starts at 01:00 -03.
        {1, TimeUnit::Day, 1'725'768'000'000 + 5 * kHourMs, santiago, 1'725'768'000'000},
        {1, TimeUnit::Day, 1'710'527'400'000, ny(), 1'710'475'200'000},
        {1, TimeUnit::Minute, series::kMaxDatedMs + 5, TimeZone::utc(), series::kMaxDatedMs + 5},
        {1, TimeUnit::Hour, INT64_MIN, TimeZone::utc(), INT64_MIN},
        {4'294'967'295u, TimeUnit::Hour, k2024, TimeZone::utc(), 0},
        {4'294'967'295u, TimeUnit::Day, -kDay, TimeZone::utc(), -4'294'967'295 * kDay},
        {4'294'967'295u, TimeUnit::Month, k2024, TimeZone::utc(), -62'167'219'200'000},  // 0000-01-01
    };
    for (const auto& c : cases)
        EXPECT_EQ(period_start(c.count, c.unit, c.t, c.zone), c.expected)
            << c.count << " " << int(c.unit) << " " << c.t;
}

TEST(PineTimeZone, AddingTimeframes) {
    // The last morning before New York's clocks go forward. Adding one day gives exactly 24 hours,
    // which reads as 11:00 on the next day and not 10:00: days and weeks are fixed lengths, and
    // just the month steps follow the local calendar.
    const std::int64_t before_dst = 1'709'996'400'000;  // 2024-03-09 10:00 New York
    struct Case {
        std::uint32_t count;
        TimeUnit unit;
        std::int64_t t;
        TimeZone zone;
        std::int64_t expected;
    };
    // A month step keeps the local time of day and cuts the day to the length of the target month,
    // so 31 January becomes 29 February. The largest week count from 0 still fits in 64 bits,
    // while the same count from 7 * 10^18 passes the maximum and stops there.
    const Case cases[] = {
        // 2024-01-31 10:00 New York plus one month is 2024-02-29 10:00 there.
        {1, TimeUnit::Month, 1'706'713'200'000, ny(), 1'709'218'800'000},
        {1, TimeUnit::Day, before_dst, ny(), before_dst + kDay},
        {1, TimeUnit::Week, k2024 + 2 * kDay, TimeZone::utc(), k2024 + 9 * kDay},
        {12, TimeUnit::Month, 0, TimeZone::utc(), 31'536'000'000},
        // Beyond the calendar's span a month step keeps the instant.
        {239'977, TimeUnit::Month, 0, TimeZone::utc(), 0},
        {4'294'967'295u, TimeUnit::Month, 0, TimeZone::utc(), 0},
        {1, TimeUnit::Month, series::kMaxDatedMs + 1, TimeZone::utc(), series::kMaxDatedMs + 1},
        // Fixed lengths saturate instead of wrapping round to a time long past.
        {1, TimeUnit::Hour, INT64_MAX - 5, TimeZone::utc(), INT64_MAX},
        {4'294'967'295u, TimeUnit::Week, 7'000'000'000'000'000'000, TimeZone::utc(), INT64_MAX},
        {4'294'967'295u, TimeUnit::Week, 0, TimeZone::utc(), 2'597'596'220'016'000'000},
        {1, TimeUnit::Second, INT64_MIN, TimeZone::utc(), INT64_MIN + 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(add_timeframe(c.count, c.unit, c.t, c.zone), c.expected)
            << c.count << " " << int(c.unit) << " " << c.t;
}

TEST(PineTimeZone, TimeframeTexts) {
    struct Case {
        std::uint32_t count;
        TimeUnit unit;
        std::uint8_t version;
        const char* text;
    };
    // The language version decides how a count of one is written: version 5 drops it for days and
    // weeks ("D"), version 6 keeps it ("1D"). Hours have no letter of their own and are turned
    // into minutes, so four hours become "240".
    const Case cases[] = {
        {1, TimeUnit::Day, 5, "D"},       {1, TimeUnit::Day, 6, "1D"},     {4, TimeUnit::Hour, 6, "240"},
        {30, TimeUnit::Second, 6, "30S"}, {15, TimeUnit::Minute, 6, "15"}, {1, TimeUnit::Week, 5, "W"},
        {2, TimeUnit::Week, 5, "2W"},     {1, TimeUnit::Month, 6, "1M"},   {3, TimeUnit::Month, 5, "3M"},
    };
    for (const auto& c : cases) EXPECT_EQ(timeframe_text(c.count, c.unit, c.version), c.text);
}

TEST(PineTimeZone, BarTimesWithSessionsAndTimeframes) {
    const TimeZone z = ny();
    const std::int64_t monday_0930 = 1'705'329'000'000;  // 2024-01-15 09:30 New York
    const std::int64_t sunday_0930 = monday_0930 - kDay;
    // The chart's own timeframe. It stands in when the timeframe argument is na, so the close of
    // such a bar is one hour after its start.
    const core::Timeframe hourly{1, TimeUnit::Hour};
    auto s = [](const char* t) { return Value::string(t); };
    struct Case {
        std::int64_t t;
        std::vector<Value> args;
        bool is_close;
        // An empty value means a successful call that returns na, not an error. Errors are tested
        // apart, below the loop.
        std::optional<std::int64_t> expected;  // none: na
    };
    // The arguments are timeframe, session and zone, in that order. A session includes its start
    // and excludes its end, so 16:00 is outside "0930-1600", and one whose end is before its start
    // runs over midnight. Day digits count from Sunday as 1. "60" equals the chart's hourly
    // timeframe and gives back the bar's own 09:30, not 09:00. With "UTC" as zone the day starts
    // 14.5 hours before the bar, at midnight UTC, instead of 9.5 hours before.
    const Case cases[] = {
        {monday_0930, {Value::na(), s("0930-1600")}, false, monday_0930},
        {monday_0930 + 6 * kHourMs + kHourMs / 2, {Value::na(), s("0930-1600")}, false, std::nullopt},
        {monday_0930 + 13 * kHourMs + kHourMs / 2,
         {Value::na(), s("2200-0200")},
         false,
         monday_0930 + 13 * kHourMs + kHourMs / 2},
        {monday_0930 + 15 * kHourMs + kHourMs / 2,
         {Value::na(), s("2200-0200")},
         false,
         monday_0930 + 15 * kHourMs + kHourMs / 2},
        {monday_0930, {Value::na(), s("2200-0200")}, false, std::nullopt},
        {sunday_0930, {Value::na(), s("0930-1600:23456")}, false, std::nullopt},
        {monday_0930, {Value::na(), s("0930-1600:23456")}, false, monday_0930},
        {monday_0930, {Value::na(), s("0000-0000")}, false, std::nullopt},
        {monday_0930, {Value::na(), s("24x7")}, false, monday_0930},
        {sunday_0930, {Value::na(), s(":1")}, false, sunday_0930},
        {monday_0930, {s("D")}, false, monday_0930 - 9 * kHourMs - kHourMs / 2},
        {monday_0930, {s("D")}, true, monday_0930 - 9 * kHourMs - kHourMs / 2 + kDay},
        {monday_0930, {s("60")}, false, monday_0930},
        {monday_0930, {Value::na()}, true, monday_0930 + kHourMs},
        {monday_0930, {s("D"), Value::na(), s("UTC")}, false, monday_0930 - 14 * kHourMs - kHourMs / 2},
    };
    for (const auto& c : cases) {
        auto r = bar_time_at(c.t, c.args, hourly, z, c.is_close);
        ASSERT_TRUE(r) << r.error().message;
        if (c.expected) {
            ASSERT_EQ(r->tag, ValueTag::Int);
            EXPECT_EQ(r->i, *c.expected);
        } else {
            EXPECT_EQ(r->tag, ValueTag::Na);
        }
    }
    auto bad = bar_time_at(monday_0930, {s("2X")}, hourly, z, false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "\"2X\" isn't a timeframe.");
    // A bar outside the session gives na before the timeframe text is read.
    auto quiet = bar_time_at(monday_0930, {s("2X"), s("0000-0000")}, hourly, z, false);
    // The unreadable "2X" would have failed here as it did above if the timeframe had been parsed
    // first.
    ASSERT_TRUE(quiet);
    // Offsets into the past are cut towards zero, held at 0 from below and at the 64-bit maximum
    // from above, so a script's number can't turn into a negative or wrapped offset.
    EXPECT_EQ(bars_back_arg(Value::floating(-3)), 0);
    EXPECT_EQ(bars_back_arg(Value::floating(2.9)), 2);
    EXPECT_EQ(bars_back_arg(Value::floating(1e300)), INT64_MAX);
    EXPECT_EQ(bars_back_arg(Value::boolean(true)), 1);
}

}  // namespace
}  // namespace orv::pine

#include "pine/natives/time_text.hpp"

namespace orv::pine {
namespace {

TEST(PineTimeText, FormatsPatterns) {
    const std::int64_t t = 1'709'622'489'123;  // 2024-03-05T07:08:09.123Z, a Tuesday
    const TimeZone utc = TimeZone::utc();
    const TimeZone ny = TimeZone::named(core::find_zone("America/New_York"));
    struct Case {
        std::int64_t t;
        const char* pattern;
        TimeZone zone;
        const char* text;
    };
    // S letters cut the milliseconds to their first digits without rounding, and a fourth adds
    // nothing: 123 gives "1", "12", "123", "123". A doubled quote closes and reopens quoted text
    // rather than printing a quote, hence "oclock", and an unclosed quote runs to the end. Letters
    // without a meaning, such as G, D and k, pass through as they are. An instant outside the
    // calendar prints "NaN".
    const Case cases[] = {
        {t, "yyyy-MM-dd HH:mm", utc, "2024-03-05 07:08"},
        {t, "yy/M/d h:mm:ss.SSS a", utc, "24/3/5 7:08:09.123 AM"},
        {t, "S", utc, "1"},
        {t, "SS", utc, "12"},
        {t, "SSSS", utc, "123"},
        {t, "EEE, d MMM yyyy", utc, "Tue, 5 Mar 2024"},
        {t, "EEEE MMMM", utc, "Tuesday March"},
        {1'705'330'800'000, "yyyy-MM-dd'T'HH:mm:ssZ", ny, "2024-01-15T10:00:00-0500"},
        {1'705'330'800'000, "yyyy-MM-dd'T'HH:mm:ss'Z'", utc, "2024-01-15T15:00:00Z"},
        {1'705'330'800'000, "z", ny, "EST"},
        {1'705'330'800'000, "XX", *parse_timezone_arg("UTC+5:30"), "+0530"},
        {t, "''yyyy''", utc, "2024"},
        {t, "'at' HH 'o''clock", utc, "at 07 oclock"},
        {t, "'unclosed HH", utc, "unclosed HH"},
        {t, "yyyyy G Dk", utc, "02024 G Dk"},
        {t, "h a", TimeZone::fixed(5 * 3600), "12 PM"},
        {series::kMaxDatedMs + 1, "yyyy", utc, "NaN"},
        {-30'000'000'000'000, "yyyy", utc, "1019"},
        {-62'198'755'200'000, "yyyy yy", utc, "-0001 -01"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_time_text(c.t, c.pattern, c.zone), c.text) << c.pattern;
}

TEST(PineTimeText, ParsesDateTexts) {
    const TimeZone ny = TimeZone::named(core::find_zone("America/New_York"));
    struct Case {
        const char* text;
        std::optional<std::int64_t> t;
    };
    // An offset in the text wins over everything else: +0200 stands even beside [Europe/Berlin],
    // which is at +01:00 in January. Without an offset the passed zone applies, to bare dates too,
    // so "2024-01-15" is midnight in New York, 05:00Z. A day that doesn't exist, like 30 February,
    // is refused rather than carried into March.
    const Case cases[] = {
        {"2024-01-15T10:30:00Z", 1'705'314'600'000},
        {" 2024-01-15T10:30:00.250z ", 1'705'314'600'250},
        {"2024-01-15 10:30+02:00", 1'705'307'400'000},
        {"2024-01-15T10:30:00+0200[Europe/Berlin]", 1'705'307'400'000},
        {"2024-01-15 10:30", 1'705'332'600'000},
        {"2024-01-15T10:30", 1'705'332'600'000},
        {"2024-01-15", 1'705'294'800'000},
        {"15 Jan 2024 10:30 +0000", 1'705'314'600'000},
        {"20 Feb 2020 15:30 +0200", 1'582'205'400'000},
        {"20 Feb 2020 15:30:10 +0200", 1'582'205'410'000},
        {"2020-02-20 15:30 +0200", 1'582'205'400'000},
        {"20 Feb 2020 15:30", 1'582'230'600'000},
        {"20 Feb 2020", 1'582'174'800'000},
        {"15/01/2024", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_date_text(c.text, ny), c.t) << c.text;
}

}  // namespace
}  // namespace orv::pine
