// The editor's text readers and commands on small fixtures: highlighting per
// language, the four editing commands, the outline and error lines.
#include "app/editor/builtin_sources.hpp"
#include "app/editor/code_palette.hpp"
#include "app/editor/code_text.hpp"
#include "pine/compile.hpp"
#include "app/editor/edit_commands.hpp"
#include "app/editor/highlight.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/outline.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

// "text|colour" for every run, so a case reads as the user sees it.
std::vector<std::string> runs_of(std::string_view text, std::uint8_t lang) {
    // Runs are collected in the order highlight_code returns them, so a case pins their order and
    // their boundaries as well as their colours.
    std::vector<std::string> out;
    for (const CodeRun& r : highlight_code(text, lang)) {
        // The position in this table is the colour index, so a reordering of the colour indices
        // has to be repeated here. Every index must stay below 16.
        static constexpr std::string_view kNames[16] = {"s0", "s1",   "b",  "tf",  "t",     "plain", "weak", "faint",
                                                        "kw", "call", "ns", "str", "const", "cmt",   "op",   "punct"};
        out.push_back(std::string(text.substr(r.start, r.end - r.start)) + "|" + std::string(kNames[r.colour]));
    }
    return out;
}

// Plain neighbours share a run: "x = 1" starts with "x |plain", while the space between "=" and
// "1" is a run of its own because the runs beside it have other colours.
TEST(EditorHighlight, RunsPerLanguage) {
    struct Case {
        std::uint8_t lang;
        std::string_view text;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {kLangPython, "x = 1 # note", {"x |plain", "=|op", " |plain", "1|const", " |plain", "# note|cmt"}},
        {kLangPine, "x = 1 # note", {"x |plain", "=|op", " |plain", "1|const", " # note|plain"}},
        {kLangPine,
         "ta.sma(close, 14)",
         {"ta|ns", ".|punct", "sma|call", "(|punct", "close|plain", ",|punct", " |plain", "14|const", ")|punct"}},
        {kLangPine, "color.new(", {"color|kw", ".|punct", "new|call", "(|punct"}},
        {kLangPython, "print ('a')", {"print|call", " |plain", "(|punct", "'a'|str", ")|punct"}},
        {kLangPython, "'abc\ndef", {"'abc\n|str", "def|kw"}},
        {kLangPine, "\"a\\\nb\" x", {"\"a\\\nb\"|str", " x|plain"}},
        {kLangJs, "`a\nb`", {"`a\nb`|str"}},
        {kLangLuau, "`a`", {"`a`|plain"}},
        {kLangLuau, "a--b", {"a|plain", "--b|cmt"}},
        {kLangJs, "a--b", {"a|plain", "--|op", "b|plain"}},
        {kLangPine, "x1 1x", {"x1 |plain", "1x|const"}},
        {kLangPine, "1e-5", {"1e|const", "-|op", "5|const"}},
        {kLangJs, "NaN null", {"NaN|const", " |plain", "null|kw"}},
        {kLangPython, "None", {"None|kw"}},
        {kLangLuau, "nil", {"nil|kw"}},
        {kLangPine, "x := 1 // c", {"x |plain", ":=|op", " |plain", "1|const", " |plain", "// c|cmt"}},
        {kLangPine, "λx é", {"λx é|plain"}},
        {kLangTs, "a*// c", {"a|plain", "*|op", "// c|cmt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(runs_of(c.text, c.lang), c.runs) << c.text;
    EXPECT_TRUE(highlight_code("", kLangPine).empty());
}

TEST(EditorHighlight, CommentsAreItalicAndRunsCoverTheText) {
    const std::string text = "//@version=6\nindicator(\"x\")\nplot(close)\n";
    const auto runs = highlight_code(text, kLangPine);
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs.front().italic);
    // Holds the end of the previous run. Each run must start exactly there, which rules out both
    // gaps and overlaps.
    std::uint32_t at = 0;
    for (const CodeRun& r : runs) {
        EXPECT_EQ(r.start, at);
        at = r.end;
    }
    // The loop alone would accept runs that stop early; this check ties the last end to the end of
    // the text.
    EXPECT_EQ(at, text.size());
}

TEST(EditorPalette, FixedColoursFollowTheDarkFlag) {
    // Both palettes start from the same defaults and differ in the dark flag alone, so the flag is
    // what decides the colours expected below.
    ThemePalette dark{}, light{};
    dark.dark = true;
    light.dark = false;
    EXPECT_EQ(code_palette(dark)[kCodePlain], rgb(0xCDD6F4));
    EXPECT_EQ(code_palette(light)[kCodePlain], rgb(0x4C4F69));
    EXPECT_EQ(code_palette(dark)[kCodePunctuation], rgb(0x9399B2));
    EXPECT_EQ(code_palette(light)[kCodeKeyword], rgb(0x8839EF));
}

// Text with "|" at the cursor and "^" at the anchor (both where only "|" stands).
struct Marked {
    std::string text;
    // Byte offsets into the text with the marks already taken out.
    TextSelection sel;
};
// Turns "a^bc|d" into the text "abcd" with anchor 1 and cursor 3. The two mark characters are
// always consumed, so a fixture can't hold them as code.
Marked parse(std::string_view marked) {
    Marked m;
    // Optional, so that a mark at offset 0 is told apart from a mark that isn't there.
    std::optional<std::size_t> cursor, anchor;
    for (char c : marked) {
        if (c == '|') cursor = m.text.size();
        else if (c == '^') anchor = m.text.size();
        else m.text += c;
    }
    // Without "|" the cursor falls at the end of the text. It has to be settled before the next
    // line, which uses it as the anchor when no "^" was given.
    m.sel.cursor = cursor.value_or(m.text.size());
    m.sel.anchor = anchor.value_or(m.sel.cursor);
    return m;
}
// The reverse of parse, so results compare as marked text. A collapsed selection shows "|" alone.
std::string show(const std::string& text, TextSelection sel) {
    std::string out;
    // Runs one step past the last character, since a cursor at the end of the text still needs its
    // mark.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == sel.anchor && sel.anchor != sel.cursor) out += '^';
        if (i == sel.cursor) out += '|';
        if (i < text.size()) out += text[i];
    }
    return out;
}

TEST(EditorCommands, KeysOnFixtures) {
    struct Case {
        std::uint8_t lang;
        CodeKeys keys;
        std::string_view before, after;
    };
    // The flags are positional: indent, unindent, new line, comment toggle.
    const CodeKeys tab{true, false, false, false}, untab{false, true, false, false}, enter{false, false, true, false},
        comment{false, false, false, true};
    // Line commands leave out a last line that the selection only touches at column 0: with "|l4"
    // just l2 and l3 are indented, and the cursor ends after l3. Commenting puts the marker at the
    // smallest indent (2 for "  a" and "    b"), skips blank lines, and removes markers only if
    // every line has one. Enter keeps the indent and adds a level after an opener: two spaces
    // before "if close > open" become six.
    const Case cases[] = {
        {kLangLuau, tab, "a|b", "a  |b"},
        {kLangPython, tab, "a|b", "a    |b"},
        {kLangPine, tab, "a^bc|d", "a    |d"},
        {kLangPine, tab, "l1\n^l2\nl3\n|l4", "l1\n^    l2\n    l3|\nl4"},
        {kLangPine, untab, "l1\n^    l2\n    l3\n|l4", "l1\n^l2\nl3|\nl4"},
        {kLangPython, untab, "   |x", "^x|"},
        {kLangPython, untab, "\t  |x", "^  x|"},
        {kLangPython, untab, "|x", "^x|"},
        {kLangPine, comment, "^  a\n\n    b|", "^  // a\n\n  //   b|"},
        {kLangPine, comment, "^  // a\n\n  //   b|", "^  a\n\n    b|"},
        {kLangPine, comment, "^// a\nb|", "^// // a\n// b|"},
        {kLangLuau, comment, "x|", "^-- x|"},
        {kLangPython, comment, "a\nb|\nc", "a\n^# b|\nc"},
        {kLangPine, enter, "  if close > open|", "  if close > open\n      |"},
        {kLangPine, enter, "x = |", "x = \n    |"},
        {kLangPine, enter, "x ==|", "x ==\n|"},
        {kLangPine, enter, "if(x)|", "if(x)\n|"},
        {kLangLuau, enter, "for i = 1, 10 do|", "for i = 1, 10 do\n  |"},
        {kLangLuau, enter, "local f = function(a, b)|", "local f = function(a, b)\n  |"},
        {kLangLuau, enter, "print(x)|", "print(x)\n|"},
        {kLangJs, enter, "foo(|bar)", "foo(\n  |bar)"},
        {kLangPython, enter, "def f():|", "def f():\n    |"},
        {kLangPython, enter, "a^bc|d", "a\n|d"},
        {kLangPython, enter, "  |  x", "  \n  |  x"},
    };
    for (const Case& c : cases) {
        Marked m = parse(c.before);
        // The command edits m.text in place and returns the new selection, so both are needed to
        // show the result.
        auto sel = code_key_commands(m.text, m.sel, c.lang, c.keys);
        ASSERT_TRUE(sel) << c.before;
        EXPECT_EQ(show(m.text, *sel), c.after) << c.before;
    }
    std::string t = "x";
    // With no key set there is nothing to do, and the empty result says so.
    EXPECT_FALSE(code_key_commands(t, {}, kLangPine, {}));
}

TEST(EditorCommands, BackspaceInLeadingSpacesGoesToThePreviousIndentStop) {
    struct Case {
        std::uint8_t lang;
        std::string_view before;  // "|" marks the cursor
        std::optional<std::string_view> after;
    };
    // A stop exists only when nothing but spaces lies between the line start and the cursor. Text
    // before the cursor, a tab, or a cursor at column 0 gives none. Luau steps by two, so four
    // spaces go back to two.
    const Case cases[] = {
        {kLangPine, "if x\n    |", "if x\n|"},
        {kLangPine, "if x\n        |", "if x\n    |"},
        {kLangPine, "if x\n      |", "if x\n    |"},  // off a stop: back to the stop below
        {kLangPine, "   |", "|"},
        {kLangLuau, "    |", "  |"},
        {kLangPython, "    |x", "|x"},  // leading spaces before text still step back a level
        {kLangPine, "    x|", std::nullopt},
        {kLangPine, "  x  |", std::nullopt},
        {kLangPine, "\t  |", std::nullopt},
        {kLangPine, "|", std::nullopt},
        {kLangPine, "a\n|", std::nullopt},
    };
    for (const Case& c : cases) {
        Marked m = parse(c.before);
        // This only finds the offset to go back to; the erase below does the edit. For "if x" and
        // six spaces the cursor is at 11 and the stop at 9, so two spaces go.
        const auto stop = indent_stop_before(m.text, m.sel.cursor, c.lang);
        if (!c.after) {
            EXPECT_FALSE(stop) << c.before;
            continue;
        }
        ASSERT_TRUE(stop) << c.before;
        std::string text = m.text;
        text.erase(*stop, m.sel.cursor - *stop);
        EXPECT_EQ(show(text, {*stop, *stop}), *c.after) << c.before;
    }
}

TEST(EditorOutline, ItemsPerLanguage) {
    using K = OutlineKind;
    struct Case {
        std::uint8_t lang;
        std::string_view text;
        std::vector<OutlineItem> items;
    };
    const Case cases[] = {
        {kLangPython,
         "class A:\n    def smooth(self):\n    length = input.int(5)\nlength = input.int(20, 'Length')\nx=input.int(3)",
         {{"A", 0, K::Type}, {"smooth", 1, K::Function}, {"length", 3, K::Input}}},
        {kLangPine,
         "length = input.int(14)\nlength := 5\nx == input\nf(x) => x * 2\nexport g(x) =>\nvar float acc = 0\nvar src = "
         "input(close)\n    h(x) => 1\ntype P\nmethod m(P p) => 1",
         {{"length", 0, K::Input},
          {"f", 3, K::Function},
          {"g", 4, K::Function},
          {"src", 6, K::Input},
          {"P", 8, K::Type},
          {"m", 9, K::Function}}},
        {kLangLuau,
         "function M.smooth()\nlocal length = input.int('Length', 20)\nlocal k = 2",
         {{"M", 0, K::Function}, {"length", 1, K::Input}}},
        {kLangJs,
         "const length = input.int('Length', 20);\nconst k = 2;\n  const inner = 1;\n  function smooth() {",
         {{"length", 0, K::Input}, {"k", 1, K::Constant}, {"smooth", 3, K::Function}}},
        {kLangPython, "def 9lives():\ndef (x):", {{"9lives", 0, K::Function}}},
        {kLangPython, "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(script_outline(c.text, c.lang), c.items) << c.text;
}

TEST(EditorOutline, ErrorLines) {
    struct Case {
        std::string_view text, needle;
        std::optional<std::uint64_t> line;
    };
    const Case cases[] = {
        {"Traceback\n  File x\\a.py, line 12, in compute\nline 3", "a.py", 12},
        {"oops at line 7\nmore", "nowhere", 7},
        {"LINE 7", "", 7},
        {"line x then line 9", "", std::nullopt},
        {"Line12", "", std::nullopt},
        {"line 99999999999999999999999", "", std::nullopt},
        {"", "a", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(error_line_in_output(c.text, c.needle), c.line) << c.text;
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(EditorBuiltins, EverySourceCompilesAndIsInTheCatalogue) {
    // Starts empty, so the first id must be non-empty. The strict comparison below also rejects a
    // duplicate id.
    std::string previous;
    for (const BuiltinSource& s : builtin_pine_sources()) {
        EXPECT_LT(previous, std::string(s.id)) << "the table keeps the ids in order";
        previous = s.id;
        pine::CompileEnv env;
        env.symbol.ticker_id = "NASDAQ:AAPL";
        env.symbol.type = "stock";
        auto r = pine::compile_script(s.source, s.id, env);
        // The error is read only when compilation failed, as a successful result holds none.
        EXPECT_TRUE(r.has_value()) << s.id << ": " << (r ? std::string() : pine::pine_error_fmt(r.error()));
        EXPECT_TRUE(builtin_display_name(s.id)) << s.id;
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(EditorCodeText, PositionsWordsAndColumns) {
    const std::string t = "ab cd\n\tx = 1\n\nlast";
    std::vector<std::uint32_t> starts;
    compute_line_starts(t, starts);
    EXPECT_EQ(starts, (std::vector<std::uint32_t>{0, 6, 13, 14}));
    EXPECT_EQ(line_of_offset(starts, 7), 1u);
    // A line's end is the offset of its newline, not the one after it.
    EXPECT_EQ(line_end(t, starts, 1), 12u);
    EXPECT_EQ(next_word(t, 0), 2u);
    // From the space at 2 the move skips it and stops after "cd"; going back from 5 stops at that
    // word's start, 3.
    EXPECT_EQ(next_word(t, 2), 5u);
    EXPECT_EQ(prev_word(t, 5), 3u);
    EXPECT_EQ(word_at(t, 4), (std::pair<std::size_t, std::size_t>{3, 5}));
    // A tab is four columns wide: column 4 is the "x" after it.
    EXPECT_EQ(visual_columns(t, 6, 8), 5u);
    EXPECT_EQ(offset_at_column(t, 6, 12, 4.0), 7u);
    // Column 1 falls inside the tab, nearer its left edge, so the tab's own offset is returned.
    EXPECT_EQ(offset_at_column(t, 6, 12, 1.0), 6u);
    // A column past the text stops at the line's end and doesn't run into the next line.
    EXPECT_EQ(offset_at_column(t, 6, 12, 99.0), 12u);
    EXPECT_EQ(offset_of_line(t, 0), 0u);
    EXPECT_EQ(offset_of_line(t, 3), 14u);
    // A line number past the last one gives the end of the text.
    EXPECT_EQ(offset_of_line(t, 9), t.size());
    // "é" takes two bytes in UTF-8, and a step in either direction must cross both so that the
    // cursor never lands inside a character.
    EXPECT_EQ(next_char("é", 0), 2u);
    EXPECT_EQ(prev_char("é", 2), 0u);
}

}  // namespace
}  // namespace orv::app
