// Bar intervals: a count of time units ("4h", "1D"), and their text form.
#pragma once

#include <cstdint>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {

enum class TimeUnit : std::uint8_t { Second = 0, Minute = 1, Hour = 2, Day = 3, Week = 4, Month = 5 };

// Seconds, minutes and hours: the units with bars inside a trading day.
constexpr bool is_intraday(TimeUnit u) { return u <= TimeUnit::Hour; }

// Length of one unit in milliseconds; a month counts as 30 days.
constexpr std::int64_t unit_ms(TimeUnit u) {
    switch (u) {
        case TimeUnit::Second: return 1'000;
        case TimeUnit::Minute: return 60'000;
        case TimeUnit::Hour: return 3'600'000;
        case TimeUnit::Day: return 86'400'000;
        case TimeUnit::Week: return 604'800'000;
        case TimeUnit::Month: return 2'592'000'000;
    }
    return 0;
}

// The letter an interval text ends with: lower-case "m" is the minute, upper-case "M" the month.
constexpr char unit_letter(TimeUnit u) {
    switch (u) {
        case TimeUnit::Second: return 's';
        case TimeUnit::Minute: return 'm';
        case TimeUnit::Hour: return 'h';
        case TimeUnit::Day: return 'D';
        case TimeUnit::Week: return 'W';
        case TimeUnit::Month: return 'M';
    }
    return '?';
}

// The longest interval that is read from a text or a stored document: ten
// years of 365 days ("120M", "520W", "3650D"). Longer counts give bars dated
// outside any calendar and lengths past 64 bits.
inline constexpr std::int64_t kMaxTimeframeMs = 3650LL * 86'400'000;

struct Timeframe {
    std::uint32_t count = 1;
    TimeUnit unit = TimeUnit::Minute;

    // Saturates instead of wrapping for counts that no reader lets in.
    constexpr std::int64_t length_ms() const {
        const std::int64_t unit_length = unit_ms(unit);
        if (unit_length > 0 && std::int64_t(count) > INT64_MAX / unit_length) return INT64_MAX;
        return std::int64_t(count) * unit_length;
    }
    friend constexpr bool operator==(const Timeframe&, const Timeframe&) = default;
};

// A count of at least 1 and a length of at most `kMaxTimeframeMs`.
constexpr bool timeframe_in_bounds(Timeframe tf) { return tf.count >= 1 && tf.length_ms() <= kMaxTimeframeMs; }

// When the bar that opened at `open_ms` (UTC) closes. Months go by the
// calendar: a 1M bar of 31 January closes on the last day of February, a 3M
// bar of 15 November on 15 February. Saturates at the ends of the range.
std::int64_t bar_close_ms(Timeframe tf, std::int64_t open_ms);

// The most one bar of the interval can span: a month as 31 days. For windows
// that must hold a number of bars whatever the calendar does.
std::int64_t longest_bar_ms(Timeframe tf);

// Reads an interval text such as "15", "4h", "1D" or "3M". Absent when the
// text is not an interval: an empty text, or a count past the bound.
std::optional<Timeframe> parse_timeframe_text(std::string_view text);

// The count followed by the unit's letter ("1m", "4h", "1D", "1W", "1M").
std::string format_timeframe(Timeframe tf);

}  // namespace orv::core
