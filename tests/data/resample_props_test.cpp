// Folding bars into larger intervals, judged over generated cases by a second,
// slow account of the same rules: the unit table for what divides what, the
// UTC calendar buckets, the local day of a time, and the fold anchored at each
// local day's first bar.
#include "data/resample.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace orv::data::resample_props {
namespace {

using core::Timeframe;
using core::TimeUnit;
using series::Bar;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kWeek = 7 * kDay;

// The largest q with q × b ≤ a (b > 0): C++ rounds toward zero, so a
// negative remainder means one less.
std::int64_t floored(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

std::int64_t unit_length(TimeUnit u) {
    switch (u) {
        case TimeUnit::Second: return 1'000;
        case TimeUnit::Minute: return 60'000;
        case TimeUnit::Hour: return 3'600'000;
        default: return 0;  // calendar units have no length here
    }
}

bool under_a_day(TimeUnit u) { return u == TimeUnit::Second || u == TimeUnit::Minute || u == TimeUnit::Hour; }

// The unit table; a base count of 0 divides only a target of 0, and only where
// the table says so for weeks and months.
bool model_divides(Timeframe target, std::uint32_t b, TimeUnit base) {
    const std::int64_t a = target.count;
    if (under_a_day(target.unit)) {
        if (!under_a_day(base) || b == 0) return false;
        return (a * unit_length(target.unit)) % (std::int64_t(b) * unit_length(base)) == 0;
    }
    if (target.unit == TimeUnit::Day) return base == TimeUnit::Day && b != 0 && a % b == 0;
    if (target.unit == TimeUnit::Week) {
        if (base == TimeUnit::Day) return b != 0 && (7 * a) % b == 0;
        if (base == TimeUnit::Week) return b == 0 ? a == 0 : a % b == 0;
        return false;
    }
    if (base != TimeUnit::Month) return false;
    return b == 0 ? a == 0 : a % b == 0;
}

// Day, week and month buckets in UTC; the calendar from the standard library.
std::int64_t model_bucket(std::int64_t t, std::uint32_t count, TimeUnit unit) {
    const std::int64_t n = count == 0 ? 1 : count;
    const std::int64_t d = floored(t, kDay);
    switch (unit) {
        case TimeUnit::Day: return floored(d, n) * n * kDay;
        case TimeUnit::Week: {
            // Week 0 starts on Monday 1969-12-29, three days before day 0.
            const std::int64_t monday0 = -3;
            return (monday0 + floored(floored(d - monday0, 7), n) * n * 7) * kDay;
        }
        case TimeUnit::Month: {
            const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{d}}};
            const std::int64_t k = std::int64_t(int(ymd.year())) * 12 + (unsigned(ymd.month()) - 1);
            const std::int64_t first = floored(k, n) * n;
            const std::chrono::year_month_day start{std::chrono::year{int(floored(first, 12))},
                                                    std::chrono::month{unsigned(first - floored(first, 12) * 12) + 1},
                                                    std::chrono::day{1}};
            return std::int64_t(std::chrono::sys_days{start}.time_since_epoch().count()) * kDay;
        }
        default: return t;
    }
}

// The local date's day number: the zone's offset at the instant from the zone
// database, none outside the calendar's range.
std::int64_t model_local_day(std::int64_t t, const date::time_zone* zone) {
    if (t < -377'705'023'201'000 || t > 253'402'207'200'000 || zone == nullptr) return floored(t, kDay);
    const date::sys_seconds at{std::chrono::seconds{floored(t, 1000)}};
    const std::int64_t offset = zone->get_info(at).offset.count() * 1000;
    return floored(t + offset, kDay);
}

double greater(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

double lesser(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

std::vector<Bar> model_resample(const std::vector<Bar>& bars, std::uint32_t n, TimeUnit unit,
                                const date::time_zone* zone) {
    std::vector<Bar> out;
    std::int64_t anchor = 0, previous_day = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar& bar = bars[i];
        std::int64_t start = model_bucket(bar.time, n, unit);
        if (under_a_day(unit)) {
            const std::int64_t day = model_local_day(bar.time, zone);
            if (i == 0 || day != previous_day) anchor = bar.time;
            previous_day = day;
            const std::int64_t length = std::int64_t(n) * unit_length(unit);
            // A count of 0 keeps each bar at its own time.
            start = length == 0 ? bar.time : anchor + floored(bar.time - anchor, length) * length;
        }
        if (!out.empty() && out.back().time == start) {
            Bar& last = out.back();
            last.high = greater(last.high, bar.high);
            last.low = lesser(last.low, bar.low);
            last.close = bar.close;
            last.volume = last.volume + bar.volume;
        } else {
            out.push_back(bar);
            out.back().time = start;
        }
    }
    return out;
}

bool same_number(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

bool same_bars(const std::vector<Bar>& a, const std::vector<Bar>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || !same_number(a[i].open, b[i].open) || !same_number(a[i].high, b[i].high) ||
            !same_number(a[i].low, b[i].low) || !same_number(a[i].close, b[i].close) ||
            !same_number(a[i].volume, b[i].volume))
            return false;
    return true;
}

rc::Gen<TimeUnit> gen_unit() {
    return rc::gen::map(rc::gen::inRange(int(TimeUnit::Second), int(TimeUnit::Month) + 1),
                        [](int u) { return TimeUnit(u); });
}

// Zones with summer time, half-hour and quarter-hour offsets, and none.
const date::time_zone* gen_zone() {
    static const char* const names[] = {"America/New_York", "Asia/Kolkata",  "Australia/Lord_Howe",
                                        "Asia/Kathmandu",   "Europe/London", "UTC"};
    const int i = *rc::gen::inRange(0, 7);
    return i == 6 ? nullptr : date::locate_zone(names[i]);
}

// 1950 to 2035, where the zone database and the series agree on every offset.
constexpr std::int64_t kEarliest = -631'152'000'000, kLatest = 2'082'758'400'000;

double gen_price() {
    switch (*rc::gen::inRange(0, 10)) {
        case 0: return std::nan("");
        case 1: return -0.0;
        default: return *rc::gen::inRange(-50, 200) / 4.0;
    }
}

// Bars mostly oldest first with gaps of a unit or less, a day, a weekend or
// more, now and then the same time again or an older one.
std::vector<Bar> gen_bars() {
    const std::int64_t step = *rc::gen::elementOf(std::vector<std::int64_t>{1'000, 60'000, 300'000, 3'600'000, kDay});
    std::int64_t t = *rc::gen::inRange(kEarliest, kLatest);
    const int count = *rc::gen::inRange(0, 40);
    std::vector<Bar> bars;
    for (int i = 0; i < count; ++i) {
        bars.push_back(Bar{t, gen_price(), gen_price(), gen_price(), gen_price(), gen_price()});
        switch (*rc::gen::inRange(0, 12)) {
            case 0: break;
            case 1: t -= step * *rc::gen::inRange(1, 4); break;
            case 2: t += kDay * *rc::gen::inRange(1, 4) + *rc::gen::inRange(-7'200'000, 7'200'000); break;
            case 3: t += *rc::gen::inRange<std::int64_t>(1, step + 1); break;
            // A millisecond either side of whole steps, so bucket edges are met.
            default: t += step * *rc::gen::inRange(1, 4) + *rc::gen::elementOf(std::vector<std::int64_t>{-1, 0, 0, 1});
        }
    }
    return bars;
}

RC_GTEST_PROP(ResampleRules, WhatDividesWhatFollowsTheUnitTable, ()) {
    // Counts of 0 often, where only weeks and months from themselves have an answer.
    auto count = [] { return *rc::gen::inRange(0, 4) == 0 ? 0u : *rc::gen::inRange<std::uint32_t>(1, 60); };
    const Timeframe target{count(), *gen_unit()};
    const std::uint32_t base_count = count();
    // Half the cases share the unit, so that whole multiples come often.
    const TimeUnit base = *rc::gen::arbitrary<bool>() ? target.unit : *gen_unit();
    RC_ASSERT(timeframe_divides(target, base_count, base) == model_divides(target, base_count, base));
}

RC_GTEST_PROP(ResampleRules, CalendarBucketsAreTheUtcDayWeekAndMonth, ()) {
    const TimeUnit unit = *gen_unit();
    const std::uint32_t count = *rc::gen::elementOf(std::vector<std::uint32_t>{0, 1, 1, 2, 3, 4, 5, 6, 7, 12, 13, 24});
    // Years 0 to 9999 for months; around 1970 and exactly on midnights often.
    std::int64_t t = 0;
    switch (*rc::gen::inRange(0, 4)) {
        case 0: t = *rc::gen::inRange<std::int64_t>(-62'167'219'200'000, 253'402'300'800'000); break;
        case 1: t = *rc::gen::inRange<std::int64_t>(-40 * kDay, 40 * kDay); break;
        case 2:
            t = *rc::gen::inRange<std::int64_t>(-20'000, 20'000) * kDay + *rc::gen::inRange<std::int64_t>(-1, 2);
            break;
        default: t = *rc::gen::inRange(kEarliest, kLatest);
    }
    RC_ASSERT(timeframe_bucket_start(t, count, unit) == model_bucket(t, count, unit));
}

RC_GTEST_PROP(ResampleRules, TheLocalDayIsTheZonesDateOfTheInstant, ()) {
    const date::time_zone* zone = gen_zone();
    std::int64_t t = *rc::gen::inRange(kEarliest, kLatest);
    if (*rc::gen::inRange(0, 5) == 0) {
        // Past either end of the calendar's range, and right at them.
        constexpr std::int64_t kLow = -377'705'023'201'000, kHigh = 253'402'207'200'000;
        constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        t = *rc::gen::elementOf(std::vector<std::int64_t>{kLow - 1, kHigh + 1, kMin, kMax, kMin + 1, kMax - 1});
    }
    RC_ASSERT(local_day_number(t, zone) == model_local_day(t, zone));
}

RC_GTEST_PROP(ResampleRules, BarsFoldAsTheModelFoldsThem, ()) {
    const TimeUnit unit = *gen_unit();
    const std::uint32_t count = *rc::gen::elementOf(std::vector<std::uint32_t>{0, 1, 1, 2, 3, 4, 5, 15, 30, 90});
    const date::time_zone* zone = gen_zone();
    const std::vector<Bar> bars = gen_bars();
    const std::vector<Bar> got = resample_bars(bars, count, unit, zone);
    const std::vector<Bar> want = model_resample(bars, count, unit, zone);
    RC_ASSERT(same_bars(got, want));
}

}  // namespace
}  // namespace orv::data::resample_props
