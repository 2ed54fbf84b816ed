/*
 * Merges time-ordered bars into longer ones and computes the bucket starts that decide which bars
 * belong together. Intraday buckets count from the first bar of each local day and so depend on
 * the zone, while day, week and month buckets are cut in UTC. Both rely on floor_div to place
 * times before 1970 correctly. Whether a base timeframe fits the target is a separate check that
 * resample_bars does not make itself.
 */
#include "data/resample.hpp"

#include <date/date.h>

#include <cmath>

#include "series/civil_date.hpp"

namespace orv::data {

namespace {

using core::TimeUnit;

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kWeekMs = 604'800'000;

// Rounds toward negative infinity, where plain division rounds toward zero: -1 ms over a day gives
// day -1, not day 0. b must not be zero.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr bool intraday(TimeUnit u) { return u == TimeUnit::Second || u == TimeUnit::Minute || u == TimeUnit::Hour; }

// A NaN gives way to the other value, so the result is NaN only when both are.
double max_skip_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b > a ? b : a;
}

double min_skip_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}

// The local day number of successive times, one zone look-up per period of
// one offset (the series' own reading of a zone).
class DayNumbers {
public:
    explicit DayNumbers(const date::time_zone* zone) : offsets_(zone) {}
    std::int64_t of(std::int64_t t) {
        std::int64_t offset = 0;  // none outside the dated range
        if (series::has_civil_date(t) && offsets_.offset_ms_into(t, offset)) return floor_div(t + offset, kDayMs);
        return floor_div(t, kDayMs);
    }

private:
    series::ZoneOffsets offsets_;
};

}  // namespace

bool timeframe_divides(core::Timeframe target, std::uint32_t base_count, TimeUnit base_unit) {
    const std::int64_t a = target.count, b = base_count;
    switch (target.unit) {
        case TimeUnit::Second:
        case TimeUnit::Minute:
        case TimeUnit::Hour: {
            if (!intraday(base_unit)) return false;
            std::int64_t base_len = b * core::unit_ms(base_unit);
            // A zero base count would make the remainder below divide by zero.
            if (base_len == 0) return false;
            return (a * core::unit_ms(target.unit)) % base_len == 0;
        }
        case TimeUnit::Day: return base_unit == TimeUnit::Day && b != 0 && a % b == 0;
        case TimeUnit::Week:
            // Two-day bars don't fold into one week (7 % 2 = 1) but do fold into two (14 % 2 = 0).
            if (base_unit == TimeUnit::Day) return b != 0 && (7 * a) % b == 0;
            if (base_unit == TimeUnit::Week) return b == 0 ? a == 0 : a % b == 0;
            return false;
        case TimeUnit::Month:
            if (base_unit != TimeUnit::Month) return false;
            return b == 0 ? a == 0 : a % b == 0;
    }
    return false;
}

std::int64_t timeframe_bucket_start(std::int64_t t, std::uint32_t count, TimeUnit unit) {
    const std::int64_t n = count == 0 ? 1 : count;
    const std::int64_t d = floor_div(t, kDayMs);
    switch (unit) {
        case TimeUnit::Day: return floor_div(d, n) * n * kDayMs;
        case TimeUnit::Week: {
            // Day 0 was a Thursday, so adding 3 makes weeks begin on Monday, and the 259,200,000
            // ms taken off below are the same 3 days. Day 4, a Monday, gives w = 1 and with n = 1
            // a start of 345,600,000 ms, which is day 4 again.
            std::int64_t w = floor_div(d + 3, 7);
            return floor_div(w, n) * n * kWeekMs - 259'200'000;
        }
        case TimeUnit::Month: {
            date::year_month_day ymd{date::sys_days{date::days{d}}};
            // Months are numbered through from year 0, so groups can span years. May 2024 is
            // 24292; with n = 3, k2 becomes 24291, which is April 2024.
            std::int64_t k = std::int64_t(int(ymd.year())) * 12 + (unsigned(ymd.month()) - 1);
            std::int64_t k2 = floor_div(k, n) * n;
            date::year_month_day first{date::year{int(floor_div(k2, 12))},
                                       date::month{unsigned(k2 - floor_div(k2, 12) * 12 + 1)}, date::day{1}};
            return std::int64_t(date::sys_days{first}.time_since_epoch().count()) * kDayMs;
        }
        default: return t;
    }
}

std::int64_t local_day_number(std::int64_t t, const date::time_zone* zone) { return DayNumbers(zone).of(t); }

std::vector<series::Bar> resample_bars(std::span<const series::Bar> bars, std::uint32_t count, TimeUnit unit,
                                       const date::time_zone* zone) {
    std::vector<series::Bar> out;
    out.reserve(bars.size());
    const bool by_day = intraday(unit);
    const std::int64_t len = std::int64_t(count) * core::unit_ms(unit);
    DayNumbers days(zone);
    std::int64_t anchor = 0, run_day = 0;
    bool have_run = false;

    for (const series::Bar& bar : bars) {
        std::int64_t bucket;
        if (by_day) {
            std::int64_t day = days.of(bar.time);
            if (!have_run || day != run_day) {
                anchor = bar.time;
                run_day = day;
                have_run = true;
            }
            // With hourly buckets anchored at 09:30, a bar at 10:45 is 75 minutes in, so it goes
            // to 10:30. A count of 0 makes len 0, and the bar then keeps its own time.
            bucket = len > 0 ? anchor + floor_div(bar.time - anchor, len) * len : bar.time;
        } else {
            bucket = timeframe_bucket_start(bar.time, count, unit);
        }
        // Only the newest bucket is compared, which is why the input must be oldest first. The
        // open stays that of the bucket's first bar.
        if (!out.empty() && out.back().time == bucket) {
            series::Bar& last = out.back();
            last.high = max_skip_nan(last.high, bar.high);
            last.low = min_skip_nan(last.low, bar.low);
            last.close = bar.close;
            last.volume += bar.volume;
        } else {
            series::Bar copy = bar;
            copy.time = bucket;
            out.push_back(copy);
        }
    }
    return out;
}

}  // namespace orv::data
