// Interval texts: every interval typed, stored or asked for passes through here.
#include "core/timeframe.hpp"

#include <fmt/format.h>

namespace orv::core {
namespace {

// Decodes one UTF-8 code point at `i`; returns the code point and its length,
// or a length of 0 for a malformed sequence.
struct Decoded {
    char32_t cp;
    std::size_t len;
};

Decoded decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
    else return {0, 0};
    if (i + len > s.size()) return {0, 0};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const auto d = decode_at(s, begin);
        if (d.len == 0 || !is_white_space(d.cp)) break;
        begin += d.len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const auto d = decode_at(s, start);
        if (d.len == 0 || start + d.len != end || !is_white_space(d.cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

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
    const std::string_view t = trim_white_space(text);
    if (t.empty()) return Timeframe{1, TimeUnit::Minute};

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
        if (digits == t.size()) return Timeframe{count, TimeUnit::Minute};
    }

    const std::string_view unit_part = t.substr(digits);
    if (unit_part.size() != 1) return std::nullopt;
    const auto unit = unit_of_letter(unit_part[0]);
    if (!unit) return std::nullopt;
    return Timeframe{count, *unit};
}

std::string format_timeframe(Timeframe tf) {
    return fmt::format("{}{}", tf.count, unit_letter(tf.unit));
}

}  // namespace orv::core
