#include "data/overview/period_returns.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orv::data {

namespace {

using namespace std::chrono;

double change_against(double price, double reference) {
    return reference > 0.0 ? (price / reference - 1.0) * 100.0 : std::numeric_limits<double>::quiet_NaN();
}

// The last finite close among the bars at or before `at`; NaN when none.
double close_at_or_before(std::span<const std::int64_t> times, std::span<const double> closes, std::int64_t at) {
    std::size_t k = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), at) - times.begin());
    while (k > 0) {
        --k;
        if (std::isfinite(closes[k])) return closes[k];
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// `now` moved back by whole months on the UTC calendar, the day clamped to the
// target month's last day; the time of day stays.
std::int64_t months_back(std::int64_t now, int months) {
    const std::int64_t day = floor_div(now, 86'400);
    const std::int64_t second_of_day = now - day * 86'400;
    const year_month_day ymd{sys_days{days{day}}};
    year_month ym = year_month{ymd.year(), ymd.month()} - std::chrono::months{months};
    const auto last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
    const year_month_day target{ym.year(), ym.month(), std::min(ymd.day(), last)};
    return sys_days{target}.time_since_epoch().count() * 86'400 + second_of_day;
}

}  // namespace

PeriodReturns period_returns(std::span<const std::int64_t> times, std::span<const double> closes, double price,
                             std::optional<double> day_change, std::int64_t now) {
    PeriodReturns out = no_period_returns();
    if (!std::isfinite(price) || times.size() != closes.size()) return out;

    if (day_change) {
        out[0] = *day_change;
    } else {
        std::size_t i = closes.size();
        while (i > 0 && !std::isfinite(closes[i - 1])) --i;
        if (i > 0) {
            const std::int64_t last_day = floor_div(times[i - 1], 86'400);
            for (std::size_t j = i - 1; j > 0; --j) {
                const double c = closes[j - 1];
                if (!std::isfinite(c) || floor_div(times[j - 1], 86'400) >= last_day) continue;
                out[0] = change_against(price, c);
                break;
            }
        }
    }

    // Extreme clocks are out of the calendar's range: nothing to tell.
    constexpr std::int64_t kCalendarLimit = std::int64_t(1) << 40;
    if (now < -kCalendarLimit || now > kCalendarLimit) return out;
    const year_month_day today{sys_days{days{floor_div(now, 86'400)}}};
    const std::int64_t year_start = sys_days{year_month_day{today.year(), January, day{1}}}.time_since_epoch().count();
    const std::int64_t refs[6] = {now - 7 * 86'400,    months_back(now, 1),     months_back(now, 3),
                                  months_back(now, 6), year_start * 86'400 - 1, months_back(now, 12)};
    for (int p = 0; p < 6; ++p) {
        if (!times.empty() && refs[p] < times.front()) continue;  // the series doesn't reach back that far
        out[p + 1] = change_against(price, close_at_or_before(times, closes, refs[p]));
    }
    return out;
}

}  // namespace orv::data
