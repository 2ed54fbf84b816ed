// Script texts cut to what the chart can show: the limits, the ellipsis, code
// points kept whole, and every text of the drawing records and descriptions.
#include <gtest/gtest.h>

#include "base/text.hpp"
#include "series/display_text.hpp"
#include "series/drawing_output.hpp"
#include "series/study.hpp"

#include <algorithm>

namespace {

using namespace orv::series;

// Checks how display_text and its relatives shorten long script texts before they are drawn. One
// table drives display_text through whole and overlong texts, judging a cut one by its properties
// (a prefix of the source, ended by the ellipsis, stopped exactly at a limit) instead of a stored
// result. The later tests then use display_text, or the limits themselves, as the yardstick for
// the wrappers: shared texts, drawing records, study descriptions and the line of input values.
// The helper repeated builds the multi-megabyte sources.
std::string repeated(std::string_view piece, std::size_t n) {
    std::string s;
    s.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// Counts line feeds plus one, so an empty text is one line and "a\n" is two. That is why L repeats
// of "a\n" are one line over the limit, while L - 1 repeats followed by "a" just fit.
std::size_t line_count(std::string_view s) { return std::size_t(std::count(s.begin(), s.end(), '\n')) + 1; }

TEST(DisplayText, CutsToTheLimits) {
    struct Case {
        const char* name;
        std::string text;
        bool whole;
    };
    const std::size_t N = kDisplayTextChars, L = kDisplayTextLines;
    const Case cases[] = {
        {"empty", "", true},
        {"short", "RSI 14", true},
        {"exactly the characters", std::string(N, 'x'), true},
        {"one character more", std::string(N + 1, 'x'), false},
        {"5.2 MB of words", repeated("word ", 1'040'000), false},
        {"a million line feeds", std::string(1'000'000, '\n'), false},
        {"exactly the lines", repeated("a\n", L - 1) + "a", true},
        {"one line more", repeated("a\n", L), false},
        {"lines of carriage returns", repeated("ab\r\n", 5'000), false},
        {"a word without spaces", std::string(3'000'000, 'W'), false},
        {"two-byte characters", repeated("\xC3\xA9", N + 7), false},
        {"three-byte characters at the byte limit", repeated("\xE2\x82\xAC", N), true},
        {"four-byte characters after an odd start", "a" + repeated("\xF0\x9F\x98\x80", 2 * N), false},
        {"many short lines of wide characters", repeated("\xE6\x97\xA5\n", 3 * L), false},
        {"malformed bytes", repeated("\xFF\xC3", 3 * N), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = display_text(c.text);
        if (c.whole) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        // The ellipsis comes on top of the limits, so it has to be there and is taken off before
        // the characters and lines are counted.
        ASSERT_TRUE(shown.ends_with(kDisplayTextEllipsis));
        const std::string_view kept = std::string_view(shown).substr(0, shown.size() - kDisplayTextEllipsis.size());
        EXPECT_TRUE(std::string_view(c.text).starts_with(kept));
        EXPECT_LE(orv::base::count_code_points(kept), N);
        EXPECT_LE(line_count(kept), L);
        // Only a valid source can promise a valid result. For one, this shows that the cut never
        // splits a multi-byte character, even when the leading "a" shifts the four-byte ones off
        // alignment.
        if (orv::base::is_valid_utf8(c.text)) {
            EXPECT_TRUE(orv::base::is_valid_utf8(shown));
        }
        // Cut at one of the limits, not before it.
        EXPECT_TRUE(orv::base::count_code_points(kept) == N || line_count(kept) == L);
    }
}

TEST(DisplayText, AWholeTextIsSharedNotCopied) {
    const SharedText text(std::string(1000, 'a'));
    // Compares addresses, since equal contents would also pass for a fresh copy.
    EXPECT_EQ(display_shared_text(text).data(), text.data());
}

TEST(DisplayText, EveryDrawnTextIsCutAndCellsShareOneCut) {
    const SharedText huge(std::string(5'200'000, 'x'));
    DrawingOutput d;
    DrawnLabel label;
    label.text = huge;
    label.tooltip = huge;
    d.labels.push_back(label);
    DrawnBox box;
    box.text = huge;
    d.boxes.push_back(box);
    DrawnTable table;
    table.columns = 4;
    table.rows = 5;
    table.cells.resize(20);
    for (DrawnTableCell& cell : table.cells) cell.text = cell.tooltip = huge;
    // Only the text of cell 3 is replaced; its tooltip stays huge and must still be cut.
    table.cells[3].text = "short";
    d.tables.push_back(table);
    cut_display_texts(d);

    // These pointers lead into d, because push_back stored copies and the local label, box and
    // table were never passed to the cut.
    std::vector<const SharedText*> texts = {&d.labels[0].text, &d.labels[0].tooltip, &d.boxes[0].text};
    for (const DrawnTableCell& cell : d.tables[0].cells) texts.insert(texts.end(), {&cell.text, &cell.tooltip});
    for (const SharedText* t : texts) {
        if (*t == "short") continue;
        // The source is all ASCII without a line feed, so the character limit decides and
        // characters equal bytes.
        EXPECT_EQ(t->size(), kDisplayTextChars + kDisplayTextEllipsis.size());
        EXPECT_EQ(t->data(), d.tables[0].cells[0].text.data());  // one copy for all
    }
    EXPECT_EQ(d.tables[0].cells[3].text, "short");
}

TEST(DisplayText, ADescriptionsShownTextsAreCutAndItsKeysKept) {
    const std::string huge = repeated("title\n", 200'000);
    BuiltinEntry e;
    e.name = e.short_name = huge;
    InputSpec in;
    in.key = huge;
    in.title = huge;
    in.group = huge;
    in.options = {huge};
    e.inputs.push_back(in);
    PlotSpec plot;
    plot.title = huge;
    plot.colors.push_back({huge, 0});
    plot.shape = ShapeMark{huge};
    e.plots.push_back(plot);
    e.levels.push_back({huge});
    FillSpec fill;
    fill.title = huge;
    fill.colors.push_back({huge, 0});
    e.fills.push_back(fill);
    cut_display_texts(e);

    const std::string shown = display_text(huge);
    for (const std::string* t : {&e.name, &e.short_name, &e.inputs[0].title, &*e.inputs[0].group, &e.plots[0].title,
                                 &e.plots[0].colors[0].title, &e.plots[0].shape->text, &e.levels[0].title,
                                 &e.fills[0].title, &e.fills[0].colors[0].title})
        EXPECT_EQ(*t, shown);
    // Both fields went through the same call as the titles, so finding all 1.2 million bytes here
    // shows that the cut passes over them.
    EXPECT_EQ(e.inputs[0].key, huge);
    EXPECT_EQ(e.inputs[0].options[0], huge);
}

TEST(DisplayText, TheInputsTextOfAStudyIsCut) {
    std::vector<InputSpec> specs(3);
    Inputs inputs;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        specs[i].kind = InputKind::Text;
        specs[i].key = "k" + std::to_string(i);
        set_study_input(inputs, specs[i].key, std::string(3'000'000, char('a' + i)));
    }
    const std::string text = study_inputs_text(specs, inputs);
    // The first value alone exceeds the limit, so nothing of the second and third, the b's and
    // c's, may appear, and the result equals the cut of the a's alone.
    EXPECT_EQ(text, display_text(std::string(3'000'000, 'a')));
}

}  // namespace
