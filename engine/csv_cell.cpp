// CSV cell guard.
#include "engine/csv_cell.hpp"

#include "base/text.hpp"

#include <cctype>

namespace orv::engine {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

}  // namespace

bool reads_as_number(std::string_view text) {
    std::string_view s = base::trim(text);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity") || equals_ignoring_case(s, "nan"))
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
    // Spreadsheets skip leading blanks before they look for a formula sign.
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    const bool blank_start = !text.empty() && (text[0] == '\t' || text[0] == '\r');
    const bool sign_start = first != std::string_view::npos &&
                            (text[first] == '+' || text[first] == '-' || text[first] == '=' || text[first] == '@');
    // A tab or carriage return first is guarded even before a number: the
    // spreadsheet drops it and could read what follows as a formula.
    if (blank_start || (sign_start && !reads_as_number(text))) out += '\'';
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
