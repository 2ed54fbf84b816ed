// Painting of script drawings on the recording painter: order, coordinates,
// styles, labels, tables, boxes and polylines, and the records left out
// because they lie outside the pane or beyond what a script can keep.
#include "app/chart/scripted/script_outputs.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/ui/study_plots.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "base/text.hpp"
#include "series/display_text.hpp"
#include "series/drawing_output.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

// 100 daily bars, high = close + 1, low = close - 1, close 50.
std::vector<Bar> script_paint_bars() {
    // Every bar is the same, so a coordinate taken from a high or low does not depend on which bar
    // is picked. Bars are indexed 0 to 99, the time step is 86,400,000 ms, and bar 99 lands on the
    // right edge of the pane.
    std::vector<Bar> bars;
    for (std::int64_t i = 0; i < 100; ++i) bars.push_back(Bar{i * 86'400'000, 50, 51, 49, 50, 0});
    return bars;
}

// x = 800 - 8 (99 - i); y = 600 - 6 price.
const BarView kScriptView{99.0, 800.0f, 8.0f};
// Price 100 is at y 0 and price 0 at y 600, so one price unit is 6 px and one bar is 8 px. The
// expected pixels below are worked out from these: bar 90 at price 10 is x = 800 - 72 = 728, y =
// 600 - 60 = 540. Changing the view, the scale or the pane means working them out again.
const ScaleWindow kScriptScale{0.0, 100.0, 0.0f, 600.0f, false};
const Rect kScriptPane{{0, 0}, {800, 600}};

// Pairs a recording painter with the scratch that the paint call needs. Each case makes a new one,
// because the checks count everything the painter holds and shapes from an earlier case would be
// counted too.
struct ScriptPainted {
    RecordingPainter painter;
    ScriptPaintScratch scratch;
    void run(const series::DrawingOutput& d, const std::vector<Bar>& bars) {
        paint_script_outputs(painter, d, bars, kScriptView, kScriptScale, kScriptPane, scratch);
    }
};

// Takes bar indices for x and prices for y, not pixels. The colour word is red, green, blue, alpha
// from the high byte down, so this is opaque red. Style, extend and width keep their defaults
// until a test sets them.
series::DrawnLine script_line(std::int64_t x1, double y1, std::int64_t x2, double y2) {
    series::DrawnLine l;
    l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2;
    l.color = 0xFF0000FF;
    return l;
}

TEST(ScriptOutputs, TextSizes) {
    // Names map to fixed sizes, and numbers are held to the range 4 to 64: "1" rises to 4, while
    // "100" and "inf" drop to 64. A word that is neither, such as "big", and "nan" both fall back
    // to 12.
    const std::pair<const char*, float> cases[] = {
        {"", 12},   {"tiny", 8}, {"small", 10}, {"normal", 12}, {"large", 16}, {"huge", 24}, {"auto", 12},
        {"12", 12}, {"100", 64}, {"1", 4},      {"big", 12},    {"nan", 12},   {"inf", 64}};
    for (const auto& [text, px] : cases) EXPECT_EQ(text_size_pixels(text), px) << text;
}

// A sloped segment is carried 10 px past the side of the pane, so its cut end stays out of sight.
// From (100, 300) to (200, 200) the line climbs 1 px for each px right, so at x = 810 it reaches y
// = 200 - 610 = -410, and at x = -10 it is at y = 410. A vertical one can never reach a side, so
// it stops at the pane's top or bottom instead.
TEST(ScriptOutputs, ExtendingSegments) {
    const Rect pane{{0, 0}, {800, 600}};
    struct Case {
        Vec2 p1, p2;
        const char* extend;
        Vec2 a, b;
    };
    // Only the end that is extended changes. "none" returns the points in the order given, even
    // with the first to the right of the second. For a vertical segment, "left" moves the first
    // point to y 0 and "right" moves the second to y 600.
    const Case cases[] = {
        {{100, 300}, {200, 200}, "right", {100, 300}, {810, -410}},
        {{100, 300}, {200, 200}, "left", {-10, 410}, {200, 200}},
        {{200, 200}, {100, 300}, "none", {200, 200}, {100, 300}},
        {{100, 100}, {100, 200}, "right", {100, 100}, {100, 600}},
        {{100, 100}, {100, 200}, "left", {100, 0}, {100, 200}},
        {{100, 100}, {100, 200}, "both", {100, 0}, {100, 600}},
    };
    for (const auto& c : cases) {
        const auto [a, b] = extend_script_segment(c.p1, c.p2, c.extend, pane);
        EXPECT_NEAR(a.x, c.a.x, 1e-3) << c.extend;
        EXPECT_NEAR(a.y, c.a.y, 1e-3) << c.extend;
        EXPECT_NEAR(b.x, c.b.x, 1e-3) << c.extend;
        EXPECT_NEAR(b.y, c.b.y, 1e-3) << c.extend;
    }
}

// Most cases use the same level segment, from bar 90 to bar 95 at price 10, which is x 728 to 768
// at y 540. The shape kind tells the styles apart: a solid line is one polyline, dashes are single
// lines, dots are filled circles and arrow heads are filled convex shapes.
TEST(ScriptOutputs, LinesStylesAndHeads) {
    const auto bars = script_paint_bars();
    {
        ScriptPainted p;
        p.run(series::DrawingOutput{}, bars);
        EXPECT_TRUE(p.painter.shapes().empty());
    }
    {
        ScriptPainted p;  // na price: nothing, arrow heads included
        series::DrawingOutput d;
        d.lines.push_back(script_line(90, NAN, 95, 10));
        // An arrow style is set so that a head painted from the valid second point alone would
        // fail the check.
        d.lines.back().style = "arrow_both";
        p.run(d, bars);
        EXPECT_TRUE(p.painter.shapes().empty());
    }
    {
        ScriptPainted p;  // transparent: nothing whatever the style
        series::DrawingOutput d;
        d.lines.push_back(script_line(90, 10, 95, 10));
        // The alpha byte is zero while the red is full, so it must be alpha that decides, not the
        // whole word being zero.
        d.lines.back().color = 0xFF000000;
        d.lines.back().style = "dashed";
        p.run(d, bars);
        EXPECT_TRUE(p.painter.of_kind(Kind::Line).empty());
    }
    {
        ScriptPainted p;  // arrow_right with extend both: one head, at the second point
        series::DrawingOutput d;
        d.lines.push_back(script_line(90, 10, 95, 10));
        d.lines.back().style = "arrow_right";
        d.lines.back().extend = "both";
        p.run(d, bars);
        ASSERT_EQ(p.painter.of_kind(Kind::Polyline).size(), 1u);
        // The body runs to the extended end at x = -10, but the head below stays on the script's
        // own second point (768, 540), not on the extended end off the pane.
        EXPECT_EQ(p.painter.of_kind(Kind::Polyline)[0]->points[0].x, -10.0f);
        const auto heads = p.painter.of_kind(Kind::ConvexFilled);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0]->points[0], (Vec2{768.0f, 540.0f}));
    }
    {
        ScriptPainted p;  // an unknown six-letter style draws solid without heads
        series::DrawingOutput d;
        d.lines.push_back(script_line(90, 10, 95, 10));
        // It is as long as "dashed" and "dotted", so a style told apart by its length alone would
        // be caught here.
        d.lines.back().style = "zigzag";
        p.run(d, bars);
        EXPECT_EQ(p.painter.of_kind(Kind::Polyline).size(), 1u);
        EXPECT_TRUE(p.painter.of_kind(Kind::ConvexFilled).empty());
    }
    // Two widths show that the radius grows with the line while the spacing of the dots does not.
    for (const auto& [width, radius] : {std::pair{1.0, 1.0f}, std::pair{5.0, 3.0f}}) {
        ScriptPainted p;  // dotted: a dot every 4 px from the first point
        series::DrawingOutput d;
        d.lines.push_back(script_line(90, 10, 95, 10));  // 40 px long
        d.lines.back().style = "dotted";
        d.lines.back().width = width;
        p.run(d, bars);
        const auto dots = p.painter.of_kind(Kind::CircleFilled);
        // 40 px at 4 px a step gives 10 steps, and the dot on the first point makes 11.
        ASSERT_EQ(dots.size(), 11u);
        EXPECT_EQ(dots[0]->rect.center().x, 728.0f);
        EXPECT_EQ(dots[1]->rect.center().x, 732.0f);
        EXPECT_FLOAT_EQ(dots[0]->rect.width(), 2 * radius);
    }
    {
        ScriptPainted p;  // dashed: 7 px dashes, 5 px gaps
        series::DrawingOutput d;
        d.lines.push_back(script_line(90, 10, 95, 10));
        d.lines.back().style = "dashed";
        p.run(d, bars);
        const auto dashes = p.painter.of_kind(Kind::Line);
        // The pattern repeats every 12 px, so dashes start at 728, 740, 752 and 764. The last
        // would end at 771 but is cut at the line's own end, 768.
        ASSERT_EQ(dashes.size(), 4u);
        EXPECT_EQ(dashes[0]->points[0].x, 728.0f);
        EXPECT_EQ(dashes[0]->points[1].x, 735.0f);
        EXPECT_EQ(dashes[1]->points[0].x, 740.0f);
        EXPECT_EQ(dashes[3]->points[1].x, 768.0f);
    }
}

// The records are added in a different order from the one expected, labels first and the fill
// last, so the result can only come from the painter's fixed order of kinds.
TEST(ScriptOutputs, OrderOfKinds) {
    const auto bars = script_paint_bars();
    series::DrawingOutput d;
    series::DrawnLabel l;
    l.x = 95, l.y = 50, l.text = "L";
    d.labels.push_back(l);
    d.lines.push_back(script_line(90, 10, 95, 10));
    series::DrawnBox b;
    b.left = 90, b.right = 95, b.top = 60, b.bottom = 40, b.bgcolor = 0x00FF00FF;
    d.boxes.push_back(b);
    // The fill carries its own two lines, so they need not be among the drawn lines: the one at
    // price 20 is in no other list.
    d.linefills.push_back({script_line(90, 10, 95, 10), script_line(90, 20, 95, 20), 0x0000FF80});
    ScriptPainted p;
    p.run(d, bars);
    std::vector<Kind> kinds;
    // Runs of one kind are folded into a single entry, so the check is on the order and not on how
    // many shapes a drawing takes. A box border, also a polyline, would merge with the line that
    // follows it.
    for (const auto& s : p.painter.shapes())
        if (kinds.empty() || kinds.back() != s.kind) kinds.push_back(s.kind);
    // linefill mesh, box fill, line, label bubble, pointer, text
    const std::vector<Kind> want = {Kind::Mesh,       Kind::RectFilled,   Kind::Polyline,
                                    Kind::RectFilled, Kind::ConvexFilled, Kind::Text};
    EXPECT_EQ(kinds, want);
}

TEST(ScriptOutputs, LabelsAtBars) {
    const auto bars = script_paint_bars();  // high 51: y 294; low 49: y 306
    struct Case {
        const char* style;
        const char* yloc;
        std::int64_t x;
        bool painted;
        Kind kind;
        // Worked from the bar's high or low with a 6 px gap. The label_down bubble ends above the
        // gap and a 6 px pointer, at 294 - 12 = 282. The triangle's centre is the gap plus its 5.4
        // px radius above the high, at 282.6. Under the low, gap, pointer and a 12 px bubble add
        // up to 306 + 24 = 330 less the 6 already counted by none, so the bottom is 330.
        float check;  // bubble bottom, figure centre y
    };
    // Indices -1 and 100 lie one past either end of the bars. There is no high to hang the label
    // on, so it is dropped whole; -1 would still map to x 0, on the edge of the pane.
    const Case cases[] = {
        {"label_down", "abovebar", 95, true, Kind::RectFilled, 294.0f - 12.0f},
        {"triangledown", "abovebar", 95, true, Kind::ConvexFilled, 294.0f - 11.4f},
        {"label_down", "abovebar", -1, false, Kind::RectFilled, 0},
        {"label_down", "abovebar", 100, false, Kind::RectFilled, 0},
        {"label_up", "belowbar", 95, true, Kind::RectFilled, 306.0f + 6.0f + 6.0f + 12.0f},
    };
    for (const auto& c : cases) {
        series::DrawingOutput d;
        series::DrawnLabel l;
        l.x = c.x, l.yloc = c.yloc, l.style = c.style, l.color = 0x2196F3FF;
        d.labels.push_back(l);
        ScriptPainted p;
        p.run(d, bars);
        const auto shapes = p.painter.of_kind(c.kind);
        if (!c.painted) {
            // All shapes are checked here, not only the kind of the case, so that a pointer or
            // text left behind without its bubble also fails.
            EXPECT_TRUE(p.painter.shapes().empty()) << c.style << " " << c.x;
            continue;
        }
        ASSERT_FALSE(shapes.empty()) << c.style;
        if (c.kind == Kind::RectFilled) {
            EXPECT_NEAR(shapes[0]->rect.max.y, c.check, 1e-3) << c.style;
            EXPECT_NEAR(shapes[0]->rect.width(), 12.0f, 1e-3) << "an empty bubble is S by S";
        } else {
            // triangledown: its tip is r below the centre
            EXPECT_NEAR(shapes[0]->points[0].y - 5.4f, c.check, 1e-3) << c.style;
        }
    }
    // With a price yloc a label left of the bars is still painted, extrapolated.
    series::DrawingOutput d;
    series::DrawnLabel l;
    l.x = 40, l.y = 50, l.text = "far";
    d.labels.push_back(l);
    ScriptPainted p;
    p.run(d, bars);
    EXPECT_EQ(p.painter.of_kind(Kind::Text).size(), 1u);
}

// Expected sizes come from the painter's own text measure, so the test holds whatever the glyph
// widths are. At size 12 the bubble adds 6 px on each side and 7.2 px of height in all, and right
// alignment puts the text's end 6 px inside the bubble's right edge.
TEST(ScriptOutputs, BubbleMeasuresItsText) {
    const auto bars = script_paint_bars();
    series::DrawingOutput d;
    series::DrawnLabel l;
    l.x = 95, l.y = 50, l.text = "abcd", l.textalign = "right";
    d.labels.push_back(l);
    ScriptPainted p;
    p.run(d, bars);
    const Vec2 text = p.painter.text_size(FontSpec{FontFamily::Medium, 12}, "abcd");
    const auto bubble = p.painter.of_kind(Kind::RectFilled)[0]->rect;
    EXPECT_NEAR(bubble.width(), text.x + 12.0f, 1e-3);
    EXPECT_NEAR(bubble.height(), text.y + 7.2f, 1e-3);
    const auto t = p.painter.of_kind(Kind::Text)[0];
    EXPECT_NEAR(bubble.max.x - (t->rect.min.x + text.x), 6.0f, 1e-3);
}

// Cells lie in one flat list, row after row: in a table of 2 by 2, cells[1] is column 1 of row 0
// and cells[3] is column 1 of row 1. The list must hold columns times rows entries.
series::DrawnTable script_table(std::uint64_t cols, std::uint64_t rows) {
    series::DrawnTable t;
    t.columns = cols, t.rows = rows;
    t.cells.resize(cols * rows);
    return t;
}

TEST(ScriptOutputs, TablesPlaceAndMerge) {
    const auto bars = script_paint_bars();
    {
        ScriptPainted p;  // empty cells measure 0 x 0: nothing at all
        series::DrawingOutput d;
        d.tables.push_back(script_table(2, 2));
        // An opaque background is set so that a table without any size is shown to paint not even
        // that.
        d.tables.back().bgcolor = 0xFFFFFFFF;
        p.run(d, bars);
        EXPECT_TRUE(p.painter.shapes().empty());
    }
    struct Case {
        const char* position;
        Vec2 top_left;
    };
    // The table keeps 10 px from the edges it is placed against and is centred otherwise:
    // bottom_center is x = (800 - 200) / 2 = 300, y = 600 - 50 - 10 = 540, and middle_right has y
    // = (600 - 50) / 2 = 275. "middle" alone is no known position and falls back to the top right
    // corner.
    const Case places[] = {
        {"bottom_center", {300, 540}}, {"top_left", {10, 10}}, {"middle", {590, 10}}, {"middle_right", {590, 275}}};
    for (const auto& c : places) {
        ScriptPainted p;  // one cell of 25% x 50 px: the table is 200 x 50
        series::DrawingOutput d;
        d.tables.push_back(script_table(1, 1));
        d.tables.back().position = c.position;
        // Cell sizes are percentages of the pane: 25% of 800 is 200 px, and 50 / 6 % of 600 is 50
        // px.
        d.tables.back().cells[0].width = 25;
        d.tables.back().cells[0].height = 50.0 / 6.0;
        p.run(d, bars);
        const auto bg = p.painter.of_kind(Kind::RectFilled)[0]->rect;
        EXPECT_NEAR(bg.min.x, c.top_left.x, 1e-3) << c.position;
        EXPECT_NEAR(bg.min.y, c.top_left.y, 1e-3) << c.position;
        EXPECT_NEAR(bg.width(), 200.0f, 1e-3) << c.position;
    }
    {
        ScriptPainted p;  // a merge across two columns: one wide cell, only column 0 widened
        series::DrawingOutput d;
        series::DrawnTable t = script_table(2, 2);
        t.cells[0].text = "wide text";
        t.cells[1].text = "hidden";
        t.cells[3].text = "x";
        // The four numbers are first column, first row, last column, last row. The last column, 5,
        // is held to the table's own last one, 1.
        t.merges.push_back({0, 0, 5, 0});  // reaches past the last column
        // The same range again must not add a second cell, fill or border.
        t.merges.push_back({0, 0, 5, 0});
        t.border_width = 2;
        t.border_color = 0x000000FF;
        t.frame_width = 1;
        t.frame_color = 0x000000FF;
        d.tables.push_back(t);
        p.run(d, bars);
        std::vector<std::string> texts;
        for (const auto* s : p.painter.of_kind(Kind::Text)) texts.push_back(s->text);
        EXPECT_EQ(texts, (std::vector<std::string>{"wide text", "x"}));
        const auto fills = p.painter.of_kind(Kind::RectFilled);
        ASSERT_EQ(fills.size(), 4u);  // background, merged cell, (0, 1), (1, 1)
        // The merged text widens column 0 alone, and column 1 gets its width from "x". The merged
        // cell then spans both, so its width equals that of the whole table. The 12 px are the
        // padding, 6 on each side.
        const float wide = p.painter.text_size(FontSpec{FontFamily::Proportional, 12}, "wide text").x + 12.0f;
        const float narrow = p.painter.text_size(FontSpec{FontFamily::Proportional, 12}, "x").x + 12.0f;
        EXPECT_FLOAT_EQ(fills[0]->rect.width(), wide + narrow);
        EXPECT_FLOAT_EQ(fills[1]->rect.width(), wide + narrow);
        const auto strokes = p.painter.of_kind(Kind::RectStroke);
        ASSERT_EQ(strokes.size(), 4u);  // three cells, then the frame
        EXPECT_EQ(strokes[0]->width, 2.0f);
        // The frame goes around the background's rectangle and is stroked last, over the cell
        // borders.
        EXPECT_EQ(strokes.back()->rect, fills[0]->rect);
    }
}

TEST(ScriptOutputs, RepeatedMergesPaintAsOne) {
    // A script that merges the same range on every bar stores one merge per bar.
    const auto bars = script_paint_bars();
    series::DrawnTable t = script_table(2, 1);
    t.cells[0].text = "a";
    t.cells[1].text = "b";
    series::DrawingOutput once, repeated;
    t.merges.push_back({0, 0, 1, 0});
    once.tables.push_back(t);
    // The table is otherwise the same as the one already stored in once, so any difference in the
    // shape counts comes from the repeats.
    t.merges.assign(100'000, series::DrawnCellMerge{0, 0, 1, 0});
    repeated.tables.push_back(t);
    ScriptPainted a, b;
    a.run(once, bars);
    b.run(repeated, bars);
    ASSERT_EQ(a.painter.shapes().size(), b.painter.shapes().size());
    // The merge covers both columns, so "b" stays hidden and only "a" is painted.
    EXPECT_EQ(b.painter.of_kind(Kind::Text).size(), 1u);
}

TEST(ScriptOutputs, DashesStayNearThePane) {
    // A steep dashed line extended both ways runs a million pixels off the
    // pane; only the part near the pane gets dashes.
    const auto bars = script_paint_bars();
    series::DrawingOutput d;
    // The line climbs 600,000 px over one bar of 8 px. Carried from x -10 to 810 it would be about
    // 61 million px long, or some five million dashes at 12 px each.
    d.lines.push_back(script_line(90, 0, 91, 100000));
    d.lines.back().extend = "both";
    d.lines.back().style = "dashed";
    ScriptPainted p;
    p.run(d, bars);
    const auto dashes = p.painter.of_kind(Kind::Line);
    EXPECT_GT(dashes.size(), 40u);
    EXPECT_LT(dashes.size(), 60u);  // 600 px of pane height at 12 px a dash and gap
    // Counting alone would pass dashes in the wrong place, so each must also start within 6 px of
    // the pane.
    for (const auto* s : dashes) EXPECT_TRUE(kScriptPane.expanded(6.0f).contains(s->points[0]));
}

TEST(ScriptOutputs, BoxesAndTheirText) {
    const auto bars = script_paint_bars();
    {
        ScriptPainted p;
        series::DrawingOutput d;
        series::DrawnBox b;
        // One na edge is enough to drop the box, its fill and border together.
        b.left = 90, b.right = 95, b.top = NAN, b.bottom = 10;
        d.boxes.push_back(b);
        p.run(d, bars);
        EXPECT_TRUE(p.painter.shapes().empty());
    }
    // The heights are prices, so they come to 20, 40 and 60 px, while the box stays 40 px wide. No
    // text size is set, so the font follows the box: it grows with the height but not in
    // proportion.
    const std::pair<double, float> sizes[] = {{20.0 / 6.0, 8.0f}, {40.0 / 6.0, 12.0f}, {60.0 / 6.0, 14.0f}};
    for (const auto& [height, px] : sizes) {
        ScriptPainted p;
        series::DrawingOutput d;
        series::DrawnBox b;
        b.left = 90, b.right = 95, b.top = 50 + height, b.bottom = 50, b.text = "t";
        d.boxes.push_back(b);
        p.run(d, bars);
        const auto texts = p.painter.of_kind(Kind::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NEAR(texts[0]->font.size, px, 1e-3);
        // The text is painted under one clip.
        EXPECT_EQ(p.painter.of_kind(Kind::Clip).size(), 1u);
    }
    {
        ScriptPainted p;  // extend left with left right of right: the named side moves
        series::DrawingOutput d;
        series::DrawnBox b;
        // The side named left sits at x 768 and the one named right at 728. Extending moves the
        // named left side to -10 and leaves 728, so the box spans -10 to 728. Sorting the sides
        // before extending would end it at 768 instead.
        b.left = 95, b.right = 90, b.top = 20, b.bottom = 10, b.extend = "left", b.border_width = 0;
        d.boxes.push_back(b);
        p.run(d, bars);
        const auto r = p.painter.of_kind(Kind::RectFilled)[0]->rect;
        EXPECT_EQ(r.min.x, -10.0f);
        EXPECT_EQ(r.max.x, 728.0f);
        // A border width of zero leaves out the border path altogether.
        EXPECT_TRUE(p.painter.of_kind(Kind::Polyline).empty());
    }
}

TEST(ScriptOutputs, Polylines) {
    const auto bars = script_paint_bars();
    struct Case {
        bool curved, closed;
        std::size_t points;
        bool filled;
    };
    // A curve takes 12 steps per segment plus its starting point: two segments give 25 points, and
    // closing the path adds a third for 37. Straight paths keep the three points, and closing
    // repeats the first as a fourth. The fill colour is set in every case, yet only closed paths
    // are filled.
    const Case cases[] = {
        {true, false, 25, false}, {true, true, 37, true}, {false, true, 4, true}, {false, false, 3, false}};
    for (const auto& c : cases) {
        series::DrawingOutput d;
        series::DrawnPolyline pl;
        pl.points = {{90, 10}, {92, 30}, {95, 10}};
        pl.curved = c.curved, pl.closed = c.closed, pl.line_color = 0xFF0000FF, pl.fill_color = 0x00FF0080;
        d.polylines.push_back(pl);
        ScriptPainted p;
        p.run(d, bars);
        const auto path = p.painter.of_kind(Kind::Polyline);
        ASSERT_EQ(path.size(), 1u);
        EXPECT_EQ(path[0]->points.size(), c.points);
        EXPECT_EQ(p.painter.of_kind(Kind::ConvexFilled).size(), c.filled ? 1u : 0u);
    }
    series::DrawingOutput d;
    series::DrawnPolyline pl;
    // With both ends na a single usable point is left, which cannot make a path.
    pl.points = {{90, NAN}, {92, 30}, {95, NAN}};
    pl.line_color = 0xFF0000FF;
    d.polylines.push_back(pl);
    ScriptPainted p;
    p.run(d, bars);
    EXPECT_TRUE(p.painter.shapes().empty());
}

// Each record is valid and visible in colour, so only its place can leave it out. Bar -200 maps to
// x = 800 - 8 * 299 = -1592, and price 500 to y = 600 - 3000 = -2400.
TEST(ScriptOutputs, RecordsOutsideThePaneAreLeftOut) {
    const auto bars = script_paint_bars();
    series::DrawingOutput d;
    d.lines.push_back(script_line(-200, 10, -195, 10));  // far left of the view
    d.lines.push_back(script_line(-200, 10, -195, 10));
    d.lines.back().extend = "both";                    // extended across the pane: kept
    d.lines.push_back(script_line(90, 500, 95, 500));  // far above the scale
    series::DrawnBox far;
    far.left = -200, far.right = -198, far.top = 20, far.bottom = 10;
    d.boxes.push_back(far);
    series::DrawnLabel gone;
    gone.x = -1000, gone.y = 50, gone.text = "gone";
    d.labels.push_back(gone);
    ScriptPainted p;
    p.run(d, bars);
    // The one path is the extended line. A border of the far box would also be a polyline and
    // raise this count.
    EXPECT_EQ(p.painter.of_kind(Kind::Polyline).size(), 1u);
    // This covers the box's fill and the label's bubble, as both are filled rectangles.
    EXPECT_TRUE(p.painter.of_kind(Kind::RectFilled).empty());
    EXPECT_TRUE(p.painter.of_kind(Kind::Text).empty());
}

TEST(ScriptOutputs, NoKindPaintsMoreThanAScriptCanKeep) {
    const auto bars = script_paint_bars();
    series::DrawingOutput d;
    // Each label's text is its index, which lets the checks tell which end of the list was
    // dropped. With 700 labels and 500 painted, the first 200 go and the rest keep their order.
    // Style "none" leaves just the text to count.
    for (int i = 0; i < 700; ++i) {
        series::DrawnLabel l;
        l.x = 95, l.y = 50, l.style = "none", l.text = std::to_string(i);
        d.labels.push_back(l);
    }
    ScriptPainted p;
    p.run(d, bars);
    const auto texts = p.painter.of_kind(Kind::Text);
    ASSERT_EQ(texts.size(), 500u);
    EXPECT_EQ(texts.front()->text, "200");  // the newest are kept
    EXPECT_EQ(texts.back()->text, "699");
}

// Runs the whole path from source to shapes: compile, create the study, compute it over the bars,
// then paint. The order matters, because the drawings that the painter reads exist only after the
// compute step.
TEST(ScriptOutputs, APineStudyPaintsItsDrawingsAfterItsPlots) {
    auto compiled = pine::compile_script(
        "//@version=5\nindicator(\"D\", overlay = true)\n"
        "if barstate.islast\n"
        "    label.new(bar_index, high, \"hello\")\n"
        "    box.new(bar_index - 5, 52, bar_index, 48, bgcolor = color.red)\n"
        "    line.new(bar_index - 5, 40, bar_index, 45)\n"
        "    t = table.new(position.top_left, 1, 1)\n"
        "    table.cell(t, 0, 0, \"cell\")\n"
        "plot(close)\n",
        "d", pine::CompileEnv{});
    ASSERT_TRUE(compiled) << pine::pine_error_fmt(compiled.error());
    const auto bars = script_paint_bars();
    StudyEntry study;
    study.instance = series::create_study(*compiled->study, {}, pine::pine_study_factory(compiled->script));
    series::compute_study(study.instance, bars.data(), bars.size(), nullptr, 0, 1, core::TimeUnit::Day);
    ASSERT_TRUE(study.instance.drawings);
    RecordingPainter painter;
    PaintScratch scratch;
    paint_study_plots(painter, scratch, bars, study, kScriptScale, kScriptView, 0, bars.size() - 1, 1.0f, kScriptPane);
    std::vector<std::string> texts;
    for (const auto* t : painter.of_kind(Kind::Text)) texts.push_back(t->text);
    // The table's text follows the label's: tables are painted over the other drawings.
    EXPECT_EQ(texts, (std::vector<std::string>{"hello", "cell"}));
    // The plot's path comes first, then the box's border, then the line.
    const auto paths = painter.of_kind(Kind::Polyline);
    ASSERT_EQ(paths.size(), 3u);
    // The border is a closed rectangle, four corners with the first repeated.
    EXPECT_EQ(paths[1]->points.size(), 5u);
    // The line starts five bars before the last: bar 94 is x = 800 - 40 = 760, and price 40 is y =
    // 600 - 240 = 360.
    EXPECT_EQ(paths[2]->points[0], (Vec2{760.0f, 360.0f}));
    // The box's fill is looked up by colour rather than by index, since bubbles and table cells
    // are filled rectangles too.
    bool red_box = false;
    for (const auto* r : painter.of_kind(Kind::RectFilled))
        red_box = red_box || r->colour == color_from_rgba_word(0xFF5252FF);
    EXPECT_TRUE(red_box);
}

// A script's long texts, through the chart's own path (the study's computed
// drawings, then the painter): what shows is cut to the display limits with
// an ellipsis, whole code points, and the frame paints it without stalling.
TEST(ScriptOutputs, LongTextsOfEveryDrawingShowCutToTheDisplayLimits) {
    // The expression is pasted into the script as the value of s, so it can use w, which the
    // script defines just before as 500,000 characters. Eleven of those make the 5.2 MB case.
    struct Case {
        const char* name;
        const char* text;  // a Pine expression
        bool cut;
        // Where words can wrap, the painted text may hold line feeds added by wrapping, so its
        // line count says nothing about the cut and is not checked.
        bool lines_kept;  // the text has no spaces to wrap at: its lines are its own
    };
    // The multi-byte case mixes characters of two, three and four bytes, so a cut made by bytes
    // could split one. The short text checks the opposite: that nothing is cut and no ellipsis
    // appears.
    const Case cases[] = {
        {"5.2 MB of words", "w + w + w + w + w + w + w + w + w + w + w", true, false},
        {"a million line feeds", "str.repeat(str.repeat(\"\\n\", 10), 100000)", true, true},
        {"one long word", "str.repeat(\"W\", 100000)", true, true},
        {"multi-byte characters", "str.repeat(\"\u00e9\u20ac\U0001F600\", 100000)", true, true},
        {"lines of words", "str.repeat(\"ab cd\\n\", 100000)", true, false},
        {"a short text", "\"RSI above 70\"", false, true},
    };
    const auto bars = script_paint_bars();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One string goes to 20 cells, a label and a box, and to the tooltips of the cells and the
        // label, so a cost paid per use would be multiplied.
        const std::string source = fmt::format(
            "//@version=5\nindicator(\"T\", overlay = true)\n"
            "if barstate.islast\n"
            "    w = str.repeat(\"word \", 100000)\n"
            "    s = {}\n"
            "    t = table.new(position.top_left, 4, 5)\n"
            "    for col = 0 to 3\n"
            "        for row = 0 to 4\n"
            "            table.cell(t, col, row, s, tooltip = s)\n"
            "    label.new(bar_index - 2, 50, s, tooltip = s, style = label.style_none)\n"
            "    box.new(bar_index - 40, 80, bar_index - 20, 60, text = s)\n"
            "plot(close)\n",
            c.text);
        auto compiled = pine::compile_script(source, "t", pine::CompileEnv{});
        ASSERT_TRUE(compiled) << pine::pine_error_fmt(compiled.error());
        StudyEntry study;
        study.instance = series::create_study(*compiled->study, {}, pine::pine_study_factory(compiled->script));
        series::compute_study(study.instance, bars.data(), bars.size(), nullptr, 0, 1, core::TimeUnit::Day);
        ASSERT_TRUE(study.instance.drawings);
        ASSERT_EQ(study.instance.drawings->tables.size(), 1u);
        // Compares addresses, not contents: equal text in separate buffers would fail, since that
        // would mean storing the long string again for each cell.
        for (const auto& cell : study.instance.drawings->tables[0].cells)
            EXPECT_EQ(cell.text.data(), study.instance.drawings->labels[0].text.data());  // one cut for all

        RecordingPainter painter;
        PaintScratch scratch;
        // The painter is cleared for each frame, so the checks see the last one alone, while the
        // scratch is carried over as it would be between frames of a chart.
        for (int frame = 0; frame < 3; ++frame) {
            painter.clear();
            paint_study_plots(painter, scratch, bars, study, kScriptScale, kScriptView, 0, bars.size() - 1, 1.0f,
                              kScriptPane);
        }
        const auto texts = painter.of_kind(Kind::Text);
        ASSERT_GE(texts.size(), 3u);  // the box's, the label's and at least the first cell's
        for (const auto* t : texts) {
            // The extra one is for the ellipsis, which is added after the text has been cut to the
            // limit.
            EXPECT_LE(base::count_code_points(t->text), series::kDisplayTextChars + 1);
            EXPECT_TRUE(base::is_valid_utf8(t->text));
            // Works both ways: a cut text must end in the ellipsis, and the short one must not.
            EXPECT_EQ(t->text.ends_with(series::kDisplayTextEllipsis), c.cut);
            if (c.lines_kept) {
                // A text has one line more than it has line feeds.
                EXPECT_LE(std::size_t(std::ranges::count(t->text, '\n')) + 1, series::kDisplayTextLines);
            }
        }
    }
}

}  // namespace
}  // namespace orv::app
