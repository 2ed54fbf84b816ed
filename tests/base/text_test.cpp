/*
 * Checks the text helpers, a manually driven clock and the diagnostics log against fixed inputs
 * and the exact results expected. Most tests walk a local table and stream the row's input into
 * the assertion, so a failure names the row that broke. Several tests also play helpers against
 * each other: code points are decoded and encoded again, and a printed number must parse back to
 * the same double. The log test is the one that goes through a real file: it notes actions, writes
 * an entry under a temporary directory and reads it back.
 */
#include "base/text.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <fstream>
#include <sstream>

#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::base {
namespace {

// One rule of decimals by size, each place's own row: the inputs on which the
// trade texts and the drawing indicators' texts part.
TEST(SizedPrice, EachPlaceItsRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        const char* trade;
        const char* drawn;
    };
    // Trade texts keep at least two decimals, while drawn texts drop trailing zeros: 1.5 gives
    // "1.50" and "1.5". Grouping has to follow rounding, since 999.99999 gains its comma only by
    // becoming 1,000. A value that rounds to zero, such as -0.0000001, loses its minus sign in the
    // trade text but keeps it in the drawn one.
    const Case cases[] = {
        {187.25, "187.25", "187.25"},
        {1.5, "1.50", "1.5"},
        {5, "5.00", "5"},
        {2, "2.00", "2"},
        {12.5, "12.50", "12.5"},
        {1234.5, "1,234.50", "1,234.5"},
        {12.3456789, "12.3457", "12.3457"},
        {0.000123, "0.000123", "0.000123"},
        {0.00012345, "0.000123", "0.000123"},
        {-0.5, "-0.50", "-0.5"},
        {-1500, "-1,500.00", "-1,500"},
        {1234567.891, "1,234,567.89", "1,234,567.89"},
        {999.99999, "1,000.00", "1,000"},
        {0.0, "0.00", "0"},
        {-0.0, "0.00", "-0"},
        {-0.0000001, "0.00", "-0"},
        {0.0000004, "0.00", "0"},
        {nan, "nan", "\u2014"},
        {inf, "inf", "\u2014"},
        {-inf, "-inf", "\u2014"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sized_price_text(c.x, kTradePrice), c.trade) << c.x;
        EXPECT_EQ(sized_price_text(c.x, kDrawnPrice), c.drawn) << c.x;
    }
}

// These rows fail under a mapping of one character to one: ß becomes the two letters SS, İ becomes
// i plus a combining dot, and a Σ ending a word becomes ς where the others become σ.
TEST(Text, CaseMappingIsFullUnicode) {
    struct Case {
        const char* in;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"AbC", "abc", "ABC"},
        {"Straße", "straße", "STRASSE"},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", "ΣΊΣΥΦΟΣ"},
        {"İstanbul", "i̇stanbul", "İSTANBUL"},
        {"", "", ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(to_lower(c.in), c.lower) << c.in;
        EXPECT_EQ(to_upper(c.in), c.upper) << c.in;
    }
}

// Only the ends are trimmed, so the space inside "x y" stays. A trim limited to ASCII would leave
// the no-break, em and ideographic spaces of the second row.
TEST(Text, TrimUsesWhiteSpaceProperty) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  4h\t\n", "4h"},
        {"\u00a0\u2003x y\u3000", "x y"},
        {"\u200bx", "\u200bx"},  // zero width space is not White_Space
        {"   ", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

// A final line feed closes the last line and opens no empty one after it, so "a\n" is one line. A
// carriage return goes only at a line's end: "a\rb\n\r" keeps the inner one, and its lone last one
// leaves an empty line.
TEST(Text, LinesSplitAtLineFeedsWithoutTheirCarriageReturns) {
    using V = std::vector<std::string_view>;
    const std::pair<std::string_view, V> cases[] = {
        {"", V{}},
        {"a", V{"a"}},
        {"a\n", V{"a"}},
        {"a\r\nb\r\n", V{"a", "b"}},
        {"\n\nx", V{"", "", "x"}},
        {"a\rb\n\r", V{"a\rb", ""}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(text_lines(text), lines) << text;
}

TEST(Text, Utf8Iteration) {
    std::string s = "a\u00e9\u20ac\U0001F600";
    // next_code_point moves pos past what it read, here by 1, 2, 3 and then 4 bytes; the loop ends
    // only because of that.
    std::size_t pos = 0;
    std::vector<char32_t> cps;
    while (pos < s.size()) cps.push_back(next_code_point(s, pos));
    EXPECT_EQ(cps, (std::vector<char32_t>{U'a', 0xE9, 0x20AC, 0x1F600}));
    std::string bad = "\xC0\xAF\xED\xA0\x80";  // overlong slash, surrogate
    EXPECT_FALSE(is_valid_utf8(bad));
    // C0 AF counts as two and ED A0 80 as three, so a bad sequence is not merged into one
    // replacement.
    EXPECT_EQ(count_code_points(bad), 5u);  // one replacement per bad byte
    std::string round;
    for (char32_t c : cps) append_utf8(round, c);
    EXPECT_EQ(round, s);
}

TEST(Text, NumbersRoundTripAndRoundCorrectly) {
    struct Case {
        double v;
        const char* shortest;
        int dec;
        const char* fixed;
    } cases[] = {
        {0.1, "0.1", 2, "0.10"},     {1e16, "1e+16", 0, "10000000000000000"},
        {2.675, "2.675", 2, "2.67"},  // 2.675 is really 2.67499999...
        {0.125, "0.125", 2, "0.12"},  // exact tie rounds to even
        {-0.0, "-0", 1, "-0.0"},     {123456.789, "123456.789", 1, "123456.8"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(shortest_number(c.v), c.shortest);
        EXPECT_EQ(fixed_number(c.v, c.dec), c.fixed);
        // Equality takes -0.0 and 0.0 as the same, so for that row only the text check above
        // covers the sign.
        EXPECT_EQ(parse_number(shortest_number(c.v)), c.v);
    }
    // NaN stays out of the table because it never equals itself, which would fail the round trip.
    EXPECT_EQ(shortest_number(NAN), "nan");
    // The whole text has to be a number: neither trailing letters nor leading space may be
    // skipped.
    EXPECT_FALSE(parse_number("1.5x"));
    EXPECT_FALSE(parse_integer(" 1"));
    EXPECT_EQ(parse_integer("-42"), -42);
}

TEST(Text, SignedPercentText) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double percent;
        std::string_view text;
    };
    // 5e-324 is the smallest positive double, and it still earns a plus sign. 1e20 is written out
    // in full, without an exponent.
    const Case cases[] = {
        {1.25, "+1.25%"},
        {-0.4, "-0.40%"},
        {0.0, "0.00%"},
        {-0.0, "0.00%"},    // zero is no change, whatever its sign bit
        {0.004, "+0.00%"},  // the sign is the value's, not the rounded text's
        {-0.004, "-0.00%"},
        {5e-324, "+0.00%"},
        {0.005, "+0.01%"},  // 0.005 is just above in binary
        {0.125, "+0.12%"},  // an exact tie goes to the even digit
        {99.995, "+100.00%"},
        {-1234.5678, "-1234.57%"},  // no grouping
        {1e20, "+100000000000000000000.00%"},
        {std::numeric_limits<double>::quiet_NaN(), "\u2014"},
        {kInf, "\u2014"},
        {-kInf, "\u2014"},
    };
    for (const auto& c : cases) EXPECT_EQ(signed_percent_text(c.percent), c.text) << c.percent;
}

TEST(Text, GroupThousands) {
    struct Case {
        std::string_view digits, grouped;
    };
    // Groups are counted from the right and leading zeros are kept as digits. The longest row is
    // the largest double written out, far beyond any built-in integer, so the work must be done on
    // the text.
    const Case cases[] = {
        {"", ""},
        {"0", "0"},
        {"12", "12"},
        {"999", "999"},
        {"1000", "1,000"},
        {"12345", "12,345"},
        {"123456", "123,456"},
        {"1234567", "1,234,567"},
        {"0001000", "0,001,000"},
        {"1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781715404589"
         "5351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586850845513394230458"
         "3236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368",
         "179,769,313,486,231,570,814,527,423,731,704,356,798,070,567,525,844,996,598,917,476,803,157,260,780,028,538,"
         "760,589,558,632,766,878,171,540,458,953,514,382,464,234,321,326,889,464,182,768,467,546,703,537,516,986,049,"
         "910,576,551,282,076,245,490,090,389,328,944,075,868,508,455,133,942,304,583,236,903,222,948,165,808,559,332,"
         "123,348,274,797,826,204,144,723,168,738,177,180,919,299,881,250,404,026,184,124,858,368"},
    };
    for (const auto& c : cases) EXPECT_EQ(group_thousands(c.digits), c.grouped) << c.digits;
}

TEST(Text, HexColourDigits) {
    struct Case {
        std::string_view digits;
        std::optional<std::uint32_t> colour;
    };
    // Six digits get FF as their last byte, while eight bring their own. "+1234567", "-12345" and
    // "0x1234" have an accepted length, so they are refused for their characters, which a general
    // number parser might let through.
    const Case cases[] = {
        {"2962FF", 0x2962FFFFu},   {"2962ff80", 0x2962FF80u},  {"000000", 0x000000FFu},    {"FFFFFFFF", 0xFFFFFFFFu},
        {"", std::nullopt},        {"F00", std::nullopt},      {"2962F", std::nullopt},    {"2962FFF", std::nullopt},
        {"#2962FF", std::nullopt}, {"GG0000", std::nullopt},   {"+1234567", std::nullopt}, {"-12345", std::nullopt},
        {" 2962FF", std::nullopt}, {"2962FF 0", std::nullopt}, {"0x1234", std::nullopt},   {"2962FF800", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(hex_colour_digits(c.digits), c.colour) << c.digits;
}

TEST(Clock, ManualClockSleepsInstantly) {
    ManualClock c(1000);
    c.sleep_for(std::chrono::seconds(30));
    // Sleeping advances the clock's own time: 1000 + 30 * 1000 = 31000 ms.
    EXPECT_EQ(c.now_ms(), 31000);
}

TEST(Diag, EntryLayout) {
    // An empty trail leaves out the "Recent actions:" heading as well. The version is part of the
    // expected header, so these texts change with it.
    EXPECT_EQ(format_log_entry("PANIC", "boom", "2026-01-02 03:04:05", ""),
              "==== PANIC \u00b7 orvantis 0.3.4 \u00b7 2026-01-02 03:04:05 ====\nboom\n\n");
    EXPECT_EQ(
        format_log_entry("UI STALLED", "t", "x", "     1.0s  a\n     2.5s  b"),
        "==== UI STALLED \u00b7 orvantis 0.3.4 \u00b7 x ====\nt\nRecent actions:\n     1.0s  a\n     2.5s  b\n\n");
}

TEST(Diag, TrailKeepsNewestThirtyAndLogAppends) {
    test::TempDir dir;
    // Declared after dir and therefore destroyed before it, so the path scope ends while the
    // directory still exists.
    const test::LogPathScope log_here(dir / "orvantis-diagnostics.log");
    // Of actions 0 to 34 the newest thirty are 5 to 34. Noting more than thirty also pushes out
    // whatever was noted earlier in the process.
    for (int i = 0; i < 35; ++i) note_action("action " + std::to_string(i));
    write_log_line("ALERTS", "couldn't open the workspace: x");
    std::ifstream in(dir / "orvantis-diagnostics.log");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string log = ss.str();
    EXPECT_NE(log.find("==== ALERTS \u00b7 orvantis 0.3.4 \u00b7 "), std::string::npos);
    EXPECT_EQ(log.find("action 4\n"), std::string::npos);
    EXPECT_NE(log.find("s  action 5\n"), std::string::npos);
    // The blank line straight after action 34 shows that the newest action comes last and ends the
    // entry.
    EXPECT_NE(log.find("s  action 34\n\n"), std::string::npos);
}

// The published FNV-1a vectors: the demo's seeds and the kept renderer
// program's check rest on these values staying the same.
TEST(Text, Fnv1aGivesThePublishedValues) {
    // The hash is also the whole running state, which is why hashing "bar" from the hash of "foo"
    // must equal hashing "foobar".
    const std::pair<std::string_view, std::uint64_t> cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(fnv1a(text), want) << text;
    // From a given start, as a second name seeds a second stream.
    EXPECT_EQ(fnv1a("bar", fnv1a("foo")), fnv1a("foobar"));
}

}  // namespace
}  // namespace orv::base
