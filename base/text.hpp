// Text helpers that never depend on the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::base {

// Decodes the UTF-8 code point at `pos` and moves `pos` past it. Malformed
// bytes decode as U+FFFD one byte at a time, so iteration always advances.
char32_t next_code_point(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);
std::size_t count_code_points(std::string_view s);
bool is_valid_utf8(std::string_view s);

// Full Unicode case mapping (one character may become several: "ß" -> "SS").
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// a-z only: symbol and exchange codes, which must not change length or meaning by locale.
std::string ascii_upper(std::string_view s);

// Strips characters with the Unicode White_Space property from both ends.
std::string_view trim(std::string_view s);
bool is_white_space(char32_t cp);

// The lines of a text, split at line feeds, each without a carriage return at
// its end; a final line feed starts no further line.
std::vector<std::string_view> text_lines(std::string_view s);

// Shortest text that reads back to exactly `v` ("0.1", "1e+16", "nan", "inf").
std::string shortest_number(double v);
// Correctly rounded text with exactly `decimals` digits after the point.
std::string fixed_number(double v, int decimals);
// Decimal text of an integer.
std::string integer_text(std::int64_t v);
// A change in percent as every view shows it: "+" when above zero, two
// decimals and "%" ("+1.25%", "-0.40%", "0.00%"); "—" when not finite. A
// change that rounds to zero keeps its own sign ("+0.00%" for 0.004), while
// zero itself, of either sign, is "0.00%".
std::string signed_percent_text(double percent);

// The text without the zeros that end its decimals, and without the point
// when none are left ("1.50" -> "1.5", "2.00" -> "2"; "100" stays).
std::string trim_trailing_zeros(std::string text);
// A number shortened by its size: 1,234,567 is "1.23M", -2,500 "-2.5K",
// 1.5e12 "1.5T", 999.999 "1000" (two decimals, trimmed; T, B, M and K);
// "—" when not finite. Volumes and market values below the app are written so.
std::string compact_number_text(double x);

// A price whose decimals follow its size: 2 when |x| >= 1000, 4 when it is at
// least 1, else 6 (NaN too); the zeros ending the decimals and then a bare
// point trimmed, the integer digits grouped. Each place that writes prices so
// keeps what else it does as a row of its own:
struct SizedPrice {
    int least_decimals;           // written again with this many when trimming left fewer
    bool zero_unsigned;           // a text that shows only zeros is the unsigned zero
    std::string_view not_finite;  // what NaN and infinities read; empty for the number's own text
};
// Paper trading's, the tester's and the lab's prices: 1.5 is "1.50", -0.0000001 "0.00".
inline constexpr SizedPrice kTradePrice{2, true, {}};
// The drawing indicators' prices: 1.5 is "1.5", -0.0000001 "-0", NaN "—".
inline constexpr SizedPrice kDrawnPrice{0, false, "\u2014"};
std::string sized_price_text(double x, const SizedPrice& rule);

// The minus that grouped prices, amounts, time-zone offsets and report figures
// are written with (U+2212); percent and compact texts keep the number's own
// ASCII "-", as their formats were fixed before, except the heat map's tile
// changes and its colour legend, which write this one.
inline constexpr std::string_view kMinusSign = "\u2212";
// A run of digits with a comma before every group of three from the right
// ("1234567" -> "1,234,567"); a sign, a point and what follows it stay with
// the caller. Every grouped number text the program writes comes through here.
std::string group_thousands(std::string_view digits);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hex_digit_value(char c);

// A colour from exactly six hexadecimal digits (RRGGBB, alpha FF) or eight
// (RRGGBBAA), either case; nothing else is one. Every colour text the program
// reads (scripts, inputs, fields, stored documents) comes down to these digits.
std::optional<std::uint32_t> hex_colour_digits(std::string_view digits);

// Parses a whole decimal number ("12", "-3.5e2"); nullopt on anything else.
std::optional<double> parse_number(std::string_view s);
std::optional<std::int64_t> parse_integer(std::string_view s);
// "+12", "-3", "7": an optional sign and digits only, within the signed 64-bit
// range; the "+" a hand-edited setting may carry is taken.
std::optional<std::int64_t> parse_i64_text(std::string_view text);
// "+12", "7": an optional plus and digits only, within the unsigned 64-bit range.
std::optional<std::uint64_t> parse_u64_text(std::string_view text);

// The 64-bit FNV-1a hash of `text`, from `h` (FNV's own start unless given):
// a fixed seed from a name, or a check against a kept file cut short or damaged.
inline std::uint64_t fnv1a(std::string_view text, std::uint64_t h = 0xcbf29ce484222325ULL) {
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

}  // namespace orv::base
