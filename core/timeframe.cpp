// Interval texts: every interval typed, stored or asked for passes through here.
#include "core/timeframe.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace orv::core {
namespace {

std::optional<TimeUnit> unit_of_letter(char c) {
    switch (c) {
        case 's': case 'S': return TimeUnit::Second;
        case 'm': return TimeUnit::Minute;
        case 'h': case 'H': return TimeUnit::Hour;
        case 'd': case 'D': return TimeUnit::Day;
        case 'w': case 'W': return TimeUnit::Week;
        case 'M': return TimeUnit::Month;
        default: return std::nullopt;
    }
}

}  // namespace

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

std::string format_timeframe(Timeframe tf) {
    return fmt::format("{}{}", tf.count, unit_letter(tf.unit));
}

}  // namespace orv::core
