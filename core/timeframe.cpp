// Interval texts: every interval typed, stored or asked for passes through here.
#include "core/timeframe.hpp"

#include <fmt/format.h>

#include <chrono>

#include "base/text.hpp"

namespace orv::core {
namespace {

// Case matters only for M: "m" is minute and "M" is month, while the other letters take either
// case.
std::optional<TimeUnit> unit_of_letter(char c) {
    switch (c) {
        case 's':
        case 'S': return TimeUnit::Second;
        case 'm': return TimeUnit::Minute;
        case 'h':
        case 'H': return TimeUnit::Hour;
        case 'd':
        case 'D': return TimeUnit::Day;
        case 'w':
        case 'W': return TimeUnit::Week;
        case 'M': return TimeUnit::Month;
        default: return std::nullopt;
    }
}

}  // namespace

// A bare number counts minutes and a bare unit counts one: "15" is 15 minutes, "D" one day. A
// sign, an inner space or a longer unit such as "5min" gives nothing.
std::optional<Timeframe> parse_timeframe_text(std::string_view text) {
    const std::string_view t = base::trim(text);
    if (t.empty()) return std::nullopt;

    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;

    std::uint32_t count = 1;
    if (digits > 0) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            value = value * 10 + std::uint64_t(t[i] - '0');
            // Tested after each digit, so the 64-bit value can't wrap however many digits were
            // typed.
            if (value > 0xFFFF'FFFFull) return std::nullopt;
        }
        if (value == 0) return std::nullopt;
        count = static_cast<std::uint32_t>(value);
    }

    Timeframe tf{count, TimeUnit::Minute};
    if (digits < t.size()) {
        const std::string_view unit_part = t.substr(digits);
        if (unit_part.size() != 1) return std::nullopt;
        const auto unit = unit_of_letter(unit_part[0]);
        if (!unit) return std::nullopt;
        tf.unit = *unit;
    }
    if (!timeframe_in_bounds(tf)) return std::nullopt;
    return tf;
}

std::string format_timeframe(Timeframe tf) { return fmt::format("{}{}", tf.count, unit_letter(tf.unit)); }

// Takes each month as 31 days, an upper limit for any run of months, and stops at INT64_MAX
// instead of overflowing.
std::int64_t longest_bar_ms(Timeframe tf) {
    if (tf.unit != TimeUnit::Month) return tf.length_ms();
    constexpr std::int64_t kLongMonth = 31LL * 86'400'000;
    return std::int64_t(tf.count) > INT64_MAX / kLongMonth ? INT64_MAX : std::int64_t(tf.count) * kLongMonth;
}

std::int64_t bar_close_ms(Timeframe tf, std::int64_t open_ms) {
    constexpr std::int64_t kDay = 86'400'000;
    // std::chrono's years end at +-32767; far past them the longest length stands in.
    constexpr std::int64_t kCalendarReach = 30'000LL * 366 * kDay;
    // Only months need the calendar, counted in UTC; other units, and months out of its reach, add
    // a fixed length.
    if (tf.unit != TimeUnit::Month || tf.count > 12 * 30'000 || open_ms > kCalendarReach || open_ms < -kCalendarReach) {
        const std::int64_t length = longest_bar_ms(tf);
        return open_ms > INT64_MAX - length ? INT64_MAX : open_ms + length;
    }
    using namespace std::chrono;
    std::int64_t day = open_ms / kDay;
    // Division truncates toward zero, so times before 1970 step back a day: -1 ms gives day -1 and
    // 86'399'999 ms into it.
    if (open_ms % kDay < 0) --day;
    const std::int64_t in_day = open_ms - day * kDay;
    const year_month_day opened{sys_days{days{day}}};
    const year_month month = year_month{opened.year(), opened.month()} + months{tf.count};
    const unsigned last = unsigned(year_month_day_last{month.year(), month_day_last{month.month()}}.day());
    // A day the closing month lacks becomes its last: one month from 31 January closes on 28 or 29
    // February, at the same time of day. All months are added at once, so two months from 31
    // January is 31 March.
    const year_month_day closes{month.year(), month.month(), std::chrono::day{std::min(unsigned(opened.day()), last)}};
    if (!closes.ok()) return INT64_MAX;
    return std::int64_t(sys_days{closes}.time_since_epoch().count()) * kDay + in_day;
}

}  // namespace orv::core
