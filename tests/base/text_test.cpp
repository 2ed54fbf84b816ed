#include "base/text.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.hpp"

namespace orv::base {
namespace {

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
    std::size_t pos = 0;
    std::vector<char32_t> cps;
    while (pos < s.size()) cps.push_back(next_code_point(s, pos));
    EXPECT_EQ(cps, (std::vector<char32_t>{U'a', 0xE9, 0x20AC, 0x1F600}));
    std::string bad = "\xC0\xAF\xED\xA0\x80";  // overlong slash, surrogate
    EXPECT_FALSE(is_valid_utf8(bad));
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
        EXPECT_EQ(parse_number(shortest_number(c.v)), c.v);
    }
    EXPECT_EQ(shortest_number(NAN), "nan");
    EXPECT_FALSE(parse_number("1.5x"));
    EXPECT_FALSE(parse_integer(" 1"));
    EXPECT_EQ(parse_integer("-42"), -42);
}

TEST(Text, HexColourDigits) {
    struct Case {
        std::string_view digits;
        std::optional<std::uint32_t> colour;
    };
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
    EXPECT_EQ(c.now_ms(), 31000);
}

TEST(Diag, EntryLayout) {
    EXPECT_EQ(format_log_entry("PANIC", "boom", "2026-01-02 03:04:05", ""),
              "==== PANIC \u00b7 orvantis 0.3.4 \u00b7 2026-01-02 03:04:05 ====\nboom\n\n");
    EXPECT_EQ(
        format_log_entry("UI STALLED", "t", "x", "     1.0s  a\n     2.5s  b"),
        "==== UI STALLED \u00b7 orvantis 0.3.4 \u00b7 x ====\nt\nRecent actions:\n     1.0s  a\n     2.5s  b\n\n");
}

TEST(Diag, TrailKeepsNewestThirtyAndLogAppends) {
    test::TempDir dir;
    set_log_path(dir / "orvantis-diagnostics.log");
    for (int i = 0; i < 35; ++i) note_action("action " + std::to_string(i));
    write_log_line("ALERTS", "couldn't open the workspace: x");
    std::ifstream in(dir / "orvantis-diagnostics.log");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string log = ss.str();
    EXPECT_NE(log.find("==== ALERTS \u00b7 orvantis 0.3.4 \u00b7 "), std::string::npos);
    EXPECT_EQ(log.find("action 4\n"), std::string::npos);
    EXPECT_NE(log.find("s  action 5\n"), std::string::npos);
    EXPECT_NE(log.find("s  action 34\n\n"), std::string::npos);
}

}  // namespace
}  // namespace orv::base
