/*
 * Checks the lexer by writing its token lines as one short text and comparing that with a table. A
 * source goes through pine_lex and then show, which calls show_token for each token; pass puts
 * pine_token_pass between the two, to check how lines split into statements. The rest covers line
 * continuation, reading timeframe texts and the form of error messages.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "pine/lexer.hpp"
#include "pine/timeframe_text.hpp"

namespace orv::pine {
namespace {

// Writes each kind of token differently, so a wrong kind shows up as well as a wrong value: 1 is
// i1 but 1. is f1, a name is bare and punctuation is in single quotes. Colors print as eight hex
// digits, so #ff0000 shows the alpha FF it was given.
std::string show_token(const Token& t) {
    char buf[64];
    switch (t.kind) {
        case TokenKind::Name: return t.text;
        case TokenKind::Punct: return "'" + t.text + "'";
        case TokenKind::Int: return "i" + std::to_string(t.int_value);
        case TokenKind::Float: std::snprintf(buf, sizeof buf, "f%g", t.float_value); return buf;
        case TokenKind::Str: return "\"" + t.text + "\"";
        case TokenKind::Color: std::snprintf(buf, sizeof buf, "#%08X", t.color); return buf;
    }
    return "?";
}

// "line@indent: tok tok | line@indent: ..."
std::string show(const std::vector<SourceLine>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += " | ";
        // The number after @ is a level, not a count of columns: two spaces give 0, four spaces or
        // a tab give 1, eight spaces give 2.
        out += std::to_string(l.line) + "@" + std::to_string(l.indent) + ":";
        for (const auto& t : l.tokens) out += " " + show_token(t);
    }
    return out;
}

std::string lex(std::string_view src) {
    auto r = pine_lex(src);
    // Errors become text too, so sources that fail sit in the same table as those that lex.
    if (!r) return "error " + pine_error_fmt(r.error());
    return show(*r);
}

struct LexCase {
    const char* src;
    const char* want;
};

// A line joins the one before when its indent isn't a whole level, as with six columns or a tab
// and two spaces, when the line before ends in an operator, or inside open brackets. The joined
// line keeps the first line's number and indent, and later lines keep their own numbers.
TEST(PineLexer, TokenLines) {
    // 9223372036854775808 is one past the largest signed 64-bit integer, so it is an error and
    // doesn't wrap. A real tab inside a string becomes four spaces, while the escape \t stays a
    // tab. A string may run on to an indented line, whose leading spaces are dropped, but not to
    // one at column 0.
    const LexCase cases[] = {
        {"", ""},
        {"// only a comment\n   // another\n", ""},
        {"a = 1\r\nb = 2", "1@0: a '=' i1 | 2@0: b '=' i2"},
        {"if c\n    x := 1", "1@0: if c | 2@1: x ':=' i1"},
        {"    x = 1\n      + 2", "1@1: x '=' i1 '+' i2"},
        {"x = a +\n\n        b", "1@0: x '=' a '+' b"},
        {"x = f(1,\n2)", "1@0: x '=' f '(' i1 ',' i2 ')'"},
        {"x = 1_000", "1@0: x '=' i1000"},
        {"x = 1e3 + 1. + .5", "1@0: x '=' f1000 '+' f1 '+' f0.5"},
        {"x = 9223372036854775808", "error Line 1: Bad number 9223372036854775808."},
        {"x = 1e", "error Line 1: Bad number 1e."},
        {"x = 1..2", "error Line 1: Bad number 1..2."},
        {"c = #FF000080", "1@0: c '=' #FF000080"},
        {"c = #ff0000", "1@0: c '=' #FF0000FF"},
        {"c = #F00", "error Line 1: \"#F00\" isn't a colour (use #RRGGBB or #RRGGBBAA)."},
        {"c = #", "error Line 1: \"#\" isn't a colour (use #RRGGBB or #RRGGBBAA)."},
        {"s = 'it\\'s'", "1@0: s '=' \"it's\""},
        {"s = \"a\tb\"", "1@0: s '=' \"a    b\""},
        {"s = \"a\\tb\\n\"", "1@0: s '=' \"a\tb\n\""},
        {"s = \"abc\n    def\"\nt = 1", "1@0: s '=' \"abcdef\" | 3@0: t '=' i1"},
        {"s = \"abc\ndef\"", "error Line 1: This string isn't closed."},
        {"s = \"abc", "error Line 1: This string isn't closed."},
        {"x = 5 & 3", "error Line 1: Unexpected character '&'."},
        {"a == b =< c", "1@0: a '==' b '=' '<' c"},
        {"\tx = 1", "1@1: x '=' i1"},
        {"y = 1\n\t  + 2", "1@0: y '=' i1 '+' i2"},
        {"  x = 1", "1@0: x '=' i1"},
        {"x = a and\nb", "1@0: x '=' a and b"},
        {"x = (a\n+ b)\ny = 2", "1@0: x '=' '(' a '+' b ')' | 3@0: y '=' i2"},
        {"café = 1 // note", "1@0: café '=' i1"},
        {"x += 1\ny = 2", "1@0: x '+=' i1 | 2@0: y '=' i2"},
        {"//@version=6\nindicator('A')", "2@0: indicator '(' \"A\" ')'"},
    };
    for (const auto& c : cases) EXPECT_EQ(lex(c.src), c.want) << c.src;
}

TEST(PineLexer, ContinuesLine) {
    // Judges only the first token line. A source that fails to lex or has no tokens gives false.
    auto ends = [](const char* src) {
        auto r = pine_lex(src);
        return r && !r->empty() && continues_line(r->front().tokens);
    };
    EXPECT_TRUE(ends("x = a +"));
    EXPECT_TRUE(ends("x = a ?"));
    EXPECT_TRUE(ends("x = a or"));
    EXPECT_TRUE(ends("x :="));
    // Unlike :=, a += at the end of a line doesn't carry on to the next.
    EXPECT_FALSE(ends("x +="));
    EXPECT_FALSE(ends("f(x) =>"));
    EXPECT_FALSE(ends("x = f(a)"));
    EXPECT_FALSE(continues_line({}));
}

std::string pass(std::string_view src) {
    auto r = pine_lex(src);
    if (!r) return "error";
    // The lines are moved into the pass, so r's value must not be read after this.
    return show(pine_token_pass(std::move(*r)));
}

TEST(PineTokenPass, SplitsStatements) {
    // Only commas outside brackets split a line, and an empty statement before or after a comma is
    // dropped. The commas of map.new<string, float> stay, whereas in c = a < b, d = 1 the < is a
    // comparison and the line splits. An unclosed or stray parenthesis keeps the line whole. Both
    // halves take the line number and indent of the original.
    const LexCase cases[] = {
        {"a = 1, b = 2", "1@0: a '=' i1 | 1@0: b '=' i2"},
        {"plot(a), plot(b)", "1@0: plot '(' a ')' | 1@0: plot '(' b ')'"},
        {"a = 1,", "1@0: a '=' i1"},
        {", a = 1", "1@0: a '=' i1"},
        {"x = f(1, 2)", "1@0: x '=' f '(' i1 ',' i2 ')'"},
        {"[a, b] = f()", "1@0: '[' a ',' b ']' '=' f '(' ')'"},
        {"m = map.new<string, float>()", "1@0: m '=' map '.' new '<' string ',' float '>' '(' ')'"},
        {"array<int> xs = array.new<int>(3, 0)",
         "1@0: array '<' int '>' xs '=' array '.' new '<' int '>' '(' i3 ',' i0 ')'"},
        {"c = a < b, d = 1", "1@0: c '=' a '<' b | 1@0: d '=' i1"},
        {"c = a > b, d = 1", "1@0: c '=' a '>' b | 1@0: d '=' i1"},
        {"x = (a, b = 1", "1@0: x '=' '(' a ',' b '=' i1"},
        {"x = a), b = 1", "1@0: x '=' a ')' ',' b '=' i1"},
        {"    if c\n        a = 1, b = 2", "1@1: if c | 2@2: a '=' i1 | 2@2: b '=' i2"},
    };
    for (const auto& c : cases) EXPECT_EQ(pass(c.src), c.want) << c.src;
}

TEST(PineTimeframeText, Reads) {
    using core::TimeUnit;
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t count;
        TimeUnit unit;
    };
    // A bare number is minutes, turned into whole days or, below a day, whole hours: 2880 is 2
    // days and 1380 is 23 hours. 3600 is 60 hours, neither whole days nor under one, so it stays
    // in minutes, and 10080 stays 7 days, not a week. The largest count is 4294967295, and one
    // more is refused, as is 0. Small d and h are read, but 1m is not. For refused texts the count
    // and unit are only fillers.
    const Case cases[] = {
        {"1", true, 1, TimeUnit::Minute},
        {"60", true, 1, TimeUnit::Hour},
        {"240", true, 4, TimeUnit::Hour},
        {"1440", true, 1, TimeUnit::Day},
        {"2880", true, 2, TimeUnit::Day},
        {"90", true, 90, TimeUnit::Minute},
        {"3600", true, 3600, TimeUnit::Minute},
        {"D", true, 1, TimeUnit::Day},
        {"1D", true, 1, TimeUnit::Day},
        {"1d", true, 1, TimeUnit::Day},
        {"4H", true, 4, TimeUnit::Hour},
        {"4h", true, 4, TimeUnit::Hour},
        {"W", true, 1, TimeUnit::Week},
        {"3M", true, 3, TimeUnit::Month},
        {"15S", true, 15, TimeUnit::Second},
        {" 60 ", true, 1, TimeUnit::Hour},
        {"4294967295", true, 4294967295u, TimeUnit::Minute},
        {"10080", true, 7, TimeUnit::Day},
        {"1380", true, 23, TimeUnit::Hour},
        {"1439", true, 1439, TimeUnit::Minute},
        {"0", false, 0, TimeUnit::Minute},
        {"0D", false, 0, TimeUnit::Minute},
        {"", false, 0, TimeUnit::Minute},
        {"1m", false, 0, TimeUnit::Minute},
        {"1DD", false, 0, TimeUnit::Minute},
        {"X", false, 0, TimeUnit::Minute},
        {"4294967296", false, 0, TimeUnit::Minute},
        {"DD", false, 0, TimeUnit::Minute},
    };
    for (const auto& c : cases) {
        auto tf = parse_timeframe(c.text);
        // Ends the test on a disagreement, so that tf is read below only when it has a value.
        ASSERT_EQ(tf.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(tf->count, c.count) << c.text;
            EXPECT_EQ(tf->unit, c.unit) << c.text;
        }
    }
}

TEST(PineError, DisplayForm) {
    EXPECT_EQ(pine_error_fmt({"This is nested too deeply.", 12}), "Line 12: This is nested too deeply.");
    EXPECT_EQ(pine_error_fmt({"Oops.", 0}), "Oops.");
}

}  // namespace
}  // namespace orv::pine
