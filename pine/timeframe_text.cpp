/*
 * Reads a timeframe text into a count and a unit: white space is trimmed, leading digits become
 * the count, and at most one unit letter may follow.
 */
#include "pine/timeframe_text.hpp"

#include <cstdint>

#include "pine/unicode.hpp"

namespace orv::pine {

std::optional<core::Timeframe> parse_timeframe(std::string_view text) {
    using core::TimeUnit;
    std::string_view t = detail::trim_white(text);
    if (t.empty()) return std::nullopt;
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    std::uint64_t count = 1;
    if (digits > 0) {
        count = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            count = count * 10 + std::uint64_t(t[i] - '0');
            // Checked after each digit, so the 64-bit product can't overflow and the later
            // narrowing to 32 bits loses nothing.
            if (count > 0xFFFFFFFFull) return std::nullopt;
        }
        if (count == 0) return std::nullopt;
    } else if (t.size() != 1) {
        // Without digits only a lone character goes on, with count 1: "W" is one week.
        return std::nullopt;
    }
    std::string_view rest = t.substr(digits);
    core::Timeframe tf;
    tf.count = std::uint32_t(count);
    if (rest.empty()) {
        // Bare numbers are minutes, folded when they divide evenly: "60" gives 1 hour, "2880" 2
        // days, while "90" stays 90 minutes.
        if (count <= 1439 && count % 60 == 0) tf = {std::uint32_t(count / 60), TimeUnit::Hour};
        else if (count % 1440 == 0) tf = {std::uint32_t(count / 1440), TimeUnit::Day};
        else tf.unit = TimeUnit::Minute;
        return tf;
    }
    if (rest.size() != 1) return std::nullopt;
    switch (rest[0]) {
        case 'D':
        case 'd': tf.unit = TimeUnit::Day; break;
        case 'H':
        case 'h': tf.unit = TimeUnit::Hour; break;
        // Only the capital is accepted here: "3m" is refused.
        case 'M': tf.unit = TimeUnit::Month; break;
        case 'S':
        case 's': tf.unit = TimeUnit::Second; break;
        case 'W':
        case 'w': tf.unit = TimeUnit::Week; break;
        default: return std::nullopt;
    }
    return tf;
}

}  // namespace orv::pine
