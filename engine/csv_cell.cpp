// CSV cell guard.
#include "engine/csv_cell.hpp"

#include <cctype>
#include <cstdint>

namespace orv::engine {
namespace {

bool is_unicode_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 character at `i`; returns its length (0 when malformed).
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    c = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return len;
}

// The start of the last UTF-8 character ending at `end`.
std::size_t last_char_start(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

std::string_view trim_unicode_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::uint32_t c = 0;
        const std::size_t len = decode_at(s, begin, c);
        if (len == 0 || !is_unicode_space(c)) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        const std::size_t start = last_char_start(s, end);
        std::uint32_t c = 0;
        const std::size_t len = decode_at(s, start, c);
        if (len != end - start || !is_unicode_space(c)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

}  // namespace

bool reads_as_number(std::string_view text) {
    std::string_view s = trim_unicode_space(text);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity") ||
        equals_ignoring_case(s, "nan"))
        return true;
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    std::size_t i = 0;
    std::size_t mantissa_digits = 0;
    while (i < s.size() && digit(s[i])) ++i, ++mantissa_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && digit(s[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == s.size();
}

std::string csv_cell_guard(std::string_view text) {
    std::string out;
    const bool risky = !text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == '=' ||
                                         text[0] == '@' || text[0] == '\t' || text[0] == '\r');
    if (risky && !reads_as_number(text)) out += '\'';
    out += text;
    if (out.find_first_of("\n\",") == std::string::npos) return out;
    std::string quoted = "\"";
    for (char ch : out) {
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}

}  // namespace orv::engine
