// The drawing record: equality and copies, the per-kind tables, the factory
// styles and the saved-default rows.
#include "app/chart/mod/drawing_defaults.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/chart/mod/drawing_tools.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

// Builds a two-point trend line in which only the first price varies: the id, the tool, both times
// (a minute apart) and the second price are fixed. Two calls with the same number therefore agree
// in all that is set here, and a field changed on one result afterwards is the only difference
// between them.
Drawing line(double price) {
    Drawing d;
    d.id = 3;
    d.tool = DrawTool::TrendLine;
    d.pts = {{1'700'000'000'000, price}, {1'700'000'060'000, 101.0}};
    return d;
}

TEST(DrawingEquality, FieldByFieldWithPricesAsNumbers) {
    struct Case {
        const char* name;
        Drawing a, b;
        bool equal;
    };
    // The two pictures are separate allocations with the same name and bytes, so a match between
    // them can only come from comparing what the pointers lead to, not the pointers.
    Drawing image_a = line(1), image_b = line(1);
    image_a.image = std::make_shared<const ImageData>(ImageData{"a.png", "AAAA"});
    image_b.image = std::make_shared<const ImageData>(ImageData{"a.png", "AAAA"});
    // The copy keeps the picture's name and changes one character of the encoded bytes, AAAA to
    // AAAB, so the name alone can't settle the comparison.
    Drawing other_image = image_b;
    other_image.image = std::make_shared<const ImageData>(ImageData{"a.png", "AAAB"});
    Drawing text = line(1);
    text.text = "x";
    Drawing table = line(1);
    table.table = ChartTable{{{"a"}}};
    Drawing style = line(1);
    style.style.width = 3;
    // The first two rows rule out a comparison of raw bytes: 0.0 and -0.0 differ in their bits but
    // are equal as numbers, while a NaN price is unequal even to a NaN made the same way.
    const Case cases[] = {
        {"zero and minus zero", line(0.0), line(-0.0), true},
        {"NaN price", line(std::nan("")), line(std::nan("")), false},
        {"same images held apart", image_a, image_b, true},
        {"different encoded bytes", image_a, other_image, false},
        {"text", line(1), text, false},
        {"table present against absent", line(1), table, false},
        {"style", line(1), style, false},
    };
    for (const Case& c : cases) EXPECT_EQ(drawing_eq(c.a, c.b), c.equal) << c.name;
}

TEST(DrawingEquality, ACopySharesThePictureAndTheBars) {
    Drawing d = line(1);
    d.image = std::make_shared<const ImageData>(ImageData{"a.png", "AAAA"});
    d.bars_pattern = std::make_shared<const std::vector<PatternBar>>(std::vector<PatternBar>{{0, 1, -1, 0.5}});
    // The clone holds the same picture and bars objects as its source, as the pointer checks below
    // show. Both are pointers to const data, so neither record can alter the other's through them.
    const Drawing copy = drawing_clone(d);
    EXPECT_EQ(copy.image.get(), d.image.get());
    EXPECT_EQ(copy.bars_pattern.get(), d.bars_pattern.get());
    EXPECT_TRUE(drawing_eq(copy, d));
    // List equality inherits the NaN rule, so a list holding a NaN price differs even from one
    // built identically. Code that skips work when two lists are equal will not skip it for such a
    // list.
    EXPECT_FALSE(drawing_lists_eq({line(std::nan(""))}, {line(std::nan(""))}));
    EXPECT_TRUE(drawing_lists_eq({line(1), line(2)}, {line(1), line(2)}));
    // A matching beginning isn't enough: the lengths have to agree as well.
    EXPECT_FALSE(drawing_lists_eq({line(1)}, {line(1), line(2)}));
}

TEST(DrawingTools, TableRows) {
    struct Case {
        DrawTool tool;
        std::string_view label;
        // Signed because the table holds -1 for Path; code that takes this as a count has to deal
        // with that value before converting it to an unsigned size.
        std::int64_t points;
        char32_t glyph;
    };
    const Case cases[] = {
        {DrawTool::Cross, "Cross", 0, 0xE1D8},
        {DrawTool::Zoom, "Zoom in", 0, 0xE310},
        {DrawTool::TrendLine, "Trend line", 2, 0xE6D2},
        {DrawTool::Path, "Path", -1, 0xE6D4},
        {DrawTool::LongPosition, "Long position", 1, 0xE4AE},
        {DrawTool::ElliottCorrectionWave, "Elliott correction wave", 4, 0xEA9A},
        {DrawTool::HeadAndShoulders, "Head and shoulders", 7, 0xEAA0},
        {DrawTool::Icon, "Icons picker", 1, 0xEC5E},
        {DrawTool::SocialPost, "X Posts and Ideas", 1, 0xE2E6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawing_tool_label(c.tool), c.label);
        EXPECT_EQ(drawing_tool_points(c.tool), c.points) << c.label;
        EXPECT_EQ(drawing_tool_icon(c.tool), c.glyph) << c.label;
    }
    EXPECT_EQ(draw_icon_info(DrawIcon::TrendDown).label, "Trend down");
    // The icon table is separate from the tool table: Cross is 0xE4F6 as an icon here and 0xE1D8
    // as a tool above, so the two enums can't stand in for each other.
    EXPECT_EQ(draw_icon_info(DrawIcon::Cross).glyph, 0xE4F6u);
}

TEST(DrawingTools, PostLinkCaption) {
    EXPECT_EQ(reference_link_label(std::nullopt), "Add a public link");
    // The caption is made of the kind's wording, a middle dot and the label stored with the link.
    // The address doesn't appear in it, which is why the next case can do with "u".
    EXPECT_EQ(reference_link_label(ReferenceLink{"https://x.com/a/status/1", "@a", PostKind::Post}),
              "X post \u00B7 @a");
    EXPECT_EQ(reference_link_label(ReferenceLink{"u", "Idea", PostKind::Idea}), "TradingView idea \u00B7 Idea");
}

TEST(DrawingStyles, FactoryDefaultsByKind) {
    struct Case {
        DrawTool tool;
        std::uint32_t color, fill;
        int width;
        LineStyle line;
        int font;
    };
    // Most rows differ from the TrendLine row in one or two fields, which shows what a kind
    // overrides: HorizontalLine only the width, PositionForecast only the dash, Icon only the font
    // size and Image only the fill.
    const Case cases[] = {
        {DrawTool::TrendLine, 0x2962FFFF, 0x2962FF33, 2, LineStyle::Solid, 14},
        {DrawTool::HorizontalLine, 0x2962FFFF, 0x2962FF33, 1, LineStyle::Solid, 14},
        {DrawTool::FibRetracement, 0x787B86FF, 0x2962FF33, 1, LineStyle::Solid, 14},
        {DrawTool::TimeCycles, 0x787B86FF, 0x2962FF1A, 1, LineStyle::Solid, 14},
        {DrawTool::ArrowDown, 0xF23645FF, 0x2962FF33, 2, LineStyle::Solid, 14},
        {DrawTool::Highlighter, 0xE8AB2457, 0x2962FF33, 12, LineStyle::Solid, 14},
        {DrawTool::Circle, 0x9C27B0FF, 0x9C27B033, 2, LineStyle::Solid, 14},
        {DrawTool::Pin, 0x2962FFFF, 0x26354FFF, 1, LineStyle::Solid, 14},
        {DrawTool::PositionForecast, 0x2962FFFF, 0x2962FF33, 2, LineStyle::Dashed, 14},
        {DrawTool::Icon, 0x2962FFFF, 0x2962FF33, 2, LineStyle::Solid, 24},
        {DrawTool::Image, 0x2962FFFF, 0xFFFFFFFF, 2, LineStyle::Solid, 14},
    };
    for (const Case& c : cases) {
        const DrawStyle s = default_drawing_style(c.tool);
        EXPECT_EQ(s.color, c.color) << drawing_tool_label(c.tool);
        EXPECT_EQ(s.fill, c.fill) << drawing_tool_label(c.tool);
        EXPECT_EQ(s.width, c.width) << drawing_tool_label(c.tool);
        EXPECT_EQ(s.line, c.line) << drawing_tool_label(c.tool);
        EXPECT_EQ(s.font, c.font) << drawing_tool_label(c.tool);
    }
    // A saved style reaches its own kind alone: Brush takes the 7 set here, while Ray, with
    // nothing set, still comes out at 2.
    DrawStyleDefaults saved;
    saved[DrawTool::Brush].width = 7;
    EXPECT_EQ(new_drawing_style(saved, DrawTool::Brush).width, 7);
    EXPECT_EQ(new_drawing_style(saved, DrawTool::Ray).width, 2);
}

TEST(DrawingStyles, SavedDefaultRowNames) {
    struct Case {
        std::string_view name;
        std::optional<DrawTool> tool;
    };
    // A row name is either a tool's name or its number in plain decimal. "04", "+4" and " 4" are
    // refused although a lenient number parser would read each as 4, so a number has one spelling.
    // Being in range isn't enough either: "2" and "3" lie between accepted numbers and give no
    // tool, as does the name "Measure".
    const Case cases[] = {
        {"25", DrawTool::Brush},    {"4", DrawTool::TrendLine}, {"0", DrawTool::Cross}, {"89", DrawTool::SocialPost},
        {"3", std::nullopt},        {"2", std::nullopt},        {"abc", std::nullopt},  {"04", std::nullopt},
        {"+4", std::nullopt},       {" 4", std::nullopt},       {"90", std::nullopt},   {"", std::nullopt},
        {"Brush", DrawTool::Brush}, {"Measure", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(drawing_default_row_tool(c.name), c.tool) << c.name;
}

TEST(DrawingStoredForm, OptionalStyleKeysAndFlags) {
    Drawing icon;
    icon.id = 1;
    icon.tool = DrawTool::Icon;
    std::string text = drawings_to_json({icon});
    // The quotes and the small letter matter: the tool's own value is written "Icon", which this
    // search doesn't match, so only a style key could be found.
    EXPECT_EQ(text.find("\"icon\""), std::string::npos) << text;
    icon.style.icon = DrawIcon::Flag;
    text = drawings_to_json({icon});
    // The closing brace in the pattern fixes the place as well as the value: the key comes
    // straight after "labels" and ends the style object.
    EXPECT_NE(text.find(R"("labels":true,"icon":"Flag"})"), std::string::npos) << text;
    Drawing spiral;
    spiral.tool = DrawTool::FibSpiral;
    spiral.style.counterclockwise = true;
    EXPECT_NE(drawings_to_json({spiral}).find(R"("counterclockwise":true})"), std::string::npos);
    Drawing poly;
    poly.tool = DrawTool::Polyline;
    EXPECT_EQ(drawings_to_json({poly}).find("closed"), std::string::npos);
    poly.closed = true;
    // Unlike the icon and the spiral's direction, this flag belongs to the record and not to its
    // style, so it follows "hidden" at the very end.
    EXPECT_NE(drawings_to_json({poly}).find(R"("hidden":false,"closed":true})"), std::string::npos);
}

TEST(DrawingStoredForm, TheFactoryTrendLineIsWrittenExactly) {
    Drawing d;
    d.id = 1;
    d.tool = DrawTool::TrendLine;
    d.pts = {{1'700'000'000'000, 100.5}};
    // The whole text is compared, so key order, spacing and number format all count. Colours are
    // stored as decimal numbers: 0x2962FFFF becomes 694353919 and the fill 0x2962FF33 becomes
    // 694353715. One point is written as it stands, though the tool takes two.
    EXPECT_EQ(drawings_to_json({d}),
              R"([{"id":1,"tool":"TrendLine","pts":[{"t":1700000000000,"p":100.5}],"style":{"color":694353919,)"
              R"("width":2,"line":"Solid","fill":694353715,"extend_left":false,"extend_right":false,"font":14,)"
              R"("labels":true},"text":"","locked":false,"hidden":false}])");
}

TEST(DrawingStoredForm, WholeArraysThatReadAndThatDoNot) {
    const std::string good = R"({"id":1,"tool":"Ray","pts":[{"t":5,"p":100}],"style":{}})";
    std::string ten_and_one_bad = "[";
    // Each round leaves a trailing comma, which the record appended after the loop needs to follow
    // on correctly.
    for (int i = 0; i < 10; ++i) ten_and_one_bad += good + ",";
    ten_and_one_bad += R"({"id":2,"tool":"Laser","pts":[],"style":{}}])";
    struct Case {
        std::string text;
        bool reads;
    };
    // This reader gives the full list or nothing, unlike stored_drawings_from_json, which keeps
    // the readable records. A time has to be written as an integer, so 1.0 fails, while a price
    // may be written either way. A repeated key or text after the array also fails, but an unknown
    // key such as "later" is passed over, whatever is nested in it.
    const Case cases[] = {
        {"[" + good + "]", true},
        {ten_and_one_bad, false},
        {R"([{"id":1,"tool":"Ray","pts":[],"style":{"width":256}}])", false},
        {R"([{"id":1,"tool":"Ray","pts":[],"style":{"color":-1}}])", false},
        {R"([{"id":1,"tool":"Ray","pts":[{"t":1.0,"p":1}],"style":{}}])", false},
        {R"([{"id":1,"tool":"Ray","id":2,"pts":[],"style":{}}])", false},
        {R"([{"id":1,"tool":"Ray","pts":[],"style":{"line":"Wavy"}}])", false},
        {"[" + good + "] x", false},
        {R"([{"id":1,"tool":"Ray","pts":[],"style":{},"later":{"a":[1]}}])", true},
    };
    for (const Case& c : cases) EXPECT_EQ(drawings_from_json(c.text).has_value(), c.reads) << c.text;
    const auto read = drawings_from_json("[" + good + "]");
    // Stops the test here if nothing was read, since the lines below look inside the optional.
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[0].pts[0].p, 100.0);
    // An empty style object and a missing text are filled from the record's defaults, not from the
    // factory style of the tool.
    EXPECT_EQ((*read)[0].style, DrawStyle{});
    EXPECT_EQ((*read)[0].text, "");
}

}  // namespace
}  // namespace orv::app
