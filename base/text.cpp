/*
 * Converts between text and code points, numbers, colours and lines with results that don't follow
 * the process locale: numbers go through `std::to_chars` and `std::from_chars`, letter case
 * through ICU's root locale. UTF-8 is walked by one decoder, which counting, checking and trimming
 * share and which moves forward on every call, so their loops end. The price and compact texts are
 * built in stages, from fixed decimals through trimming to grouping or a suffix. The parsers take
 * a text whole or return nullopt. Functions that return views point into the caller's text, which
 * has to outlive them.
 */
#include "base/text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orv::base {

// `pos` has to be below the size on entry, since the first byte is read unchecked. For E2 82 AC
// the first byte leaves 2, then (2 << 6) | 2 = 0x82 and (0x82 << 6) | 0x2C = 0x20AC, the euro
// sign, and `pos` moves by 3.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text gives up its first byte only; the bytes after it
    // are decoded by the next calls.
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    // Shifting by the length leaves the payload bits of the first byte: 0x1F for two bytes, 0x0F
    // for three, 0x07 for four.
    char32_t cp = b0 & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            // Only the first byte is passed, not the ones already looked at, because the byte that
            // broke the sequence may start a good character of its own.
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    bool bad =
        (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF);
    if (bad) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return cp;
}

// The reverse of the decoder, six bits to each following byte: 0x20AC gives 0xE0 | 2, 0x80 | 2 and
// 0x80 | 0x2C, which is E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A byte that doesn't decode counts as one code point, in step with the decoder.
std::size_t count_code_points(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) next_code_point(s, pos);
    return n;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        std::size_t before = pos;
        char32_t cp = next_code_point(s, pos);
        // U+FFFD is both the decoder's mark for an error and a character a text may really hold.
        // The real one takes three bytes, EF BF BD, while an error moves `pos` by one.
        if (cp == 0xFFFD && !(pos - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

namespace {

std::string to_utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

std::string to_lower(std::string_view s) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // The root locale keeps "I" becoming "i" even where the system language is Turkish, whose own
    // rule gives a dotless letter.
    return to_utf8(u.toLower(icu::Locale::getRoot()));
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string to_upper(std::string_view s) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    return to_utf8(u.toUpper(icu::Locale::getRoot()));
}

bool is_white_space(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)); }

// Returns a part of `s`, empty when all of it is white space. Bytes that don't decode read as
// U+FFFD, which isn't white space, so trimming stops at them.
std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t pos = start;
        if (!is_white_space(next_code_point(s, pos))) break;
        start = pos;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Step back to the start of the last code point.
        std::size_t b = end - 1;
        while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
        std::size_t pos = b;
        // The character has to end exactly at `end`. In "a \x80" the step back passes the stray
        // byte and lands on the space, which decodes to one byte and stops short of `end`, so
        // nothing is cut.
        if (!is_white_space(next_code_point(s, pos)) || pos != end) break;
        end = b;
    }
    return s.substr(start, end - start);
}

std::string shortest_number(double v) {
    // Handled ahead of `std::to_chars`, which may write a NaN with a sign.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string fixed_number(double v, int decimals) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // The largest double has 309 digits before the point. With a sign and the point that leaves
    // room for 89 decimals, whatever the value.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    return std::string(buf, r.ptr);
}

std::string integer_text(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string signed_percent_text(double percent) {
    if (!std::isfinite(percent)) return "\u2014";
    if (percent == 0.0) percent = 0.0;  // -0.0 is no change, not a fall
    return (percent > 0 ? "+" : "") + fixed_number(percent, 2) + "%";
}

std::string trim_trailing_zeros(std::string text) {
    // Without a point the zeros belong to the integer: "100" would shrink to "1".
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string sized_price_text(double x, const SizedPrice& rule) {
    if (!std::isfinite(x) && !rule.not_finite.empty()) return std::string(rule.not_finite);
    const double mag = std::fabs(x);
    // The size is judged before rounding, so 999.99999 is written with 4 decimals, as "1000.0000".
    // NaN fails both comparisons and takes the last case.
    std::string text = fixed_number(x, mag >= 1000.0 ? 2 : mag >= 1.0 ? 4 : 6);
    if (text.find('.') != std::string::npos) {
        text = trim_trailing_zeros(std::move(text));
        const auto dot = text.find('.');
        const std::size_t kept = dot == std::string::npos ? 0 : text.size() - dot - 1;
        // Trimming may go too far for the rule: with at least 2 decimals 1.5 goes from "1.5000" to
        // "1.5", keeps 1 and is written again as "1.50".
        if (kept < std::size_t(std::max(rule.least_decimals, 0))) text = fixed_number(x, rule.least_decimals);
    }
    // Has to come before the test for zeros: "nan" and "inf" have no digit from 1 to 9 either and
    // would turn into a zero price.
    if (!std::isfinite(x)) return text;
    if (rule.zero_unsigned && text.find_first_of("123456789") == std::string::npos)
        return fixed_number(0.0, rule.least_decimals);
    // The sign is set aside because grouping counts every character it is given: "-123" would come
    // out as "-,123".
    const bool negative = text.front() == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t int_end = std::min(text.find('.'), text.size());
    std::string out = negative ? "-" : "";
    out += group_thousands(std::string_view(text).substr(start, int_end - start));
    // When there is no point `int_end` is the text's size, and this adds nothing.
    out.append(text, int_end, std::string::npos);
    return out;
}

std::string compact_number_text(double x) {
    if (!std::isfinite(x)) return "\u2014";
    const double a = std::fabs(x);
    const struct {
        double size;
        const char* suffix;
    } steps[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
    // The largest unit that fits wins, so the order of the table matters. It is chosen before
    // rounding: 999,999 is 999.999 thousands and reads "1000K".
    for (const auto& s : steps)
        if (a >= s.size) return trim_trailing_zeros(fixed_number(x / s.size, 2)) + s.suffix;
    return trim_trailing_zeros(fixed_number(x, 2));
}

std::string group_thousands(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in "1234567" before the 2
        // (six left) and before the 5 (three left). `i > 0` keeps "123" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::optional<double> parse_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Reading has to reach the end of the text: "12px" stops at the p and is refused, as is a
    // number out of range such as "1e999".
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parse_integer(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parse_i64_text(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this "+-3" would lose its plus and be read as -3. A second plus needs no check,
        // as `std::from_chars` refuses it.
        if (text.starts_with('-')) return std::nullopt;
    }
    return parse_integer(text);
}

std::optional<std::uint64_t> parse_u64_text(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // Also refuses what a lone "+" leaves behind, and a second sign after the first.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::uint32_t> hex_colour_digits(std::string_view digits) {
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : digits) {
        const int d = hex_digit_value(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | std::uint32_t(d);
    }
    // Eight digits fill the 32 bits exactly. Six are moved up to make room for a full alpha:
    // "FF8000" becomes 0xFF8000FF.
    return digits.size() == 6 ? (v << 8) | 0xFFu : v;
}

std::vector<std::string_view> text_lines(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const auto nl = s.find('\n', pos);
        std::string_view line = s.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Going past the line feed is what keeps a final one from adding a line: "a\r\nb\n" gives
        // "a" and "b". An empty line in the middle is kept, and an empty text gives no lines.
        pos = nl == std::string_view::npos ? s.size() : nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}

}  // namespace orv::base
