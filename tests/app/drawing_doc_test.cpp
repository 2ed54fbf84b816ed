// Saved drawings: tool names and groups, styles, parts and whole drawing lists.
#include <gtest/gtest.h>

#include <cmath>

#include "app/chart/mod/drawing_doc.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "base/base64.hpp"
#include "base/json_write.hpp"
#include "doc_test_util.hpp"

namespace orv::app {
namespace {

using test::message_of;

// Checks the JSON form of drawings from the smallest piece up: tool names first, then the style,
// then the parts of a drawing, then whole lists. read_as parses a text into a requested type, and
// message_of gives the error wording of a failed result, so refusals are compared by their exact
// text. The default style text serves both as expected output and as input inside larger
// documents, so a change to a default or to key order shows up in several tests. Each test builds
// its own values and none relies on another having run.
template <class T>
base::Result<T> read_as(std::string_view text) {
    return base::json::from_json<T>(text);
}

TEST(DrawToolNames, EveryNameReadsBackToItsTool) {
    auto names = variant_names(DrawTool{});
    ASSERT_EQ(names.size(), 90u);
    EXPECT_EQ(names[0], "Cross");
    EXPECT_EQ(names[89], "SocialPost");
    // The index doubles as the enum value, so the name list must stay in enumerator order: index 0
    // has to be Cross and index 89 SocialPost. Each name goes through the direct lookup, the JSON
    // reader and the JSON writer, which must all agree.
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto tool = static_cast<DrawTool>(i);
        EXPECT_EQ(parse_draw_tool(names[i]), tool);
        auto read = read_as<DrawTool>("\"" + std::string(names[i]) + "\"");
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, tool);
        EXPECT_EQ(base::json::to_json(tool), "\"" + std::string(names[i]) + "\"");
    }
    // Matching is exact: case and underscores count, and digits are not taken as an index.
    for (const char* bad : {"trendline", "Trendline", "trend_line", "4"}) EXPECT_FALSE(parse_draw_tool(bad)) << bad;
    std::string msg = message_of(read_as<DrawTool>(R"("trendline")"));
    // With a start position of 0, rfind can match only at the front, making this a prefix test.
    // The message goes on to list the tools, so just its two ends are compared.
    EXPECT_EQ(msg.rfind("unknown variant `trendline`, expected one of `Cross`, `Eraser`, `Zoom`, ", 0), 0u) << msg;
    // The expected tail is 30 characters long: 7 + 2 + 7 + 2 + 12, counting backticks and
    // separators.
    EXPECT_EQ(msg.substr(msg.size() - 30), "`Table`, `Image`, `SocialPost`") << msg;
}

TEST(DrawToolNames, GroupsHoldEveryToolOnce) {
    // Both tables are indexed by the numeric value of ToolGroup, so a new or reordered group means
    // changing them together with the loop bound of 8.
    const std::size_t sizes[] = {2, 14, 19, 16, 12, 11, 11, 3};
    const DrawTool first[] = {DrawTool::Cross,        DrawTool::TrendLine, DrawTool::FibRetracement, DrawTool::Path,
                              DrawTool::LongPosition, DrawTool::Rectangle, DrawTool::Text,           DrawTool::Icon};
    std::size_t total = 0;
    for (std::size_t g = 0; g < 8; ++g) {
        auto group = static_cast<ToolGroup>(g);
        auto tools = group_tools(group);
        EXPECT_EQ(tools.size(), sizes[g]) << g;
        EXPECT_EQ(tools.front(), first[g]) << g;
        // drawing_tool_group gives one answer per tool, so a tool listed under two groups fails
        // here for one of them.
        for (DrawTool t : tools) EXPECT_EQ(drawing_tool_group(t), group) << draw_tool_name(t);
        total += tools.size();
    }
    // The sizes add up to 88 against 90 names, so at least two tools are in no group's list. A
    // group can still be asked for by tool, as the lines below do for Zoom and Measure.
    EXPECT_EQ(total, 88u);
    EXPECT_EQ(drawing_tool_group(DrawTool::Zoom), ToolGroup::Cursors);
    EXPECT_EQ(drawing_tool_group(DrawTool::Measure), ToolGroup::Cursors);
    EXPECT_EQ(drawing_tool_group(DrawTool::BarsPattern), ToolGroup::Forecast);
    EXPECT_EQ(drawing_tool_group(DrawTool::ArrowUp), ToolGroup::Icons);
    EXPECT_EQ(drawing_tool_group(DrawTool::GannSquareFixed), ToolGroup::Fib);
}

// Comparisons use the whole string, so key order and spacing count. The icon and counterclockwise
// keys are missing because a default style does not write them.
constexpr const char* default_draw_style_text =
    R"({"color":694353919,"width":2,"line":"Solid","fill":694353715,"extend_left":false,"extend_right":false,"font":14,"labels":true})";

TEST(DrawStyleDoc, WrittenForms) {
    EXPECT_EQ(draw_style_to_json(DrawStyle{}), default_draw_style_text);
    DrawStyle heart;
    // Setting these two fields away from their defaults makes their keys appear, after labels.
    heart.icon = DrawIcon::Heart;
    heart.counterclockwise = true;
    heart.line = LineStyle::Dotted;
    EXPECT_EQ(
        draw_style_to_json(heart),
        R"({"color":694353919,"width":2,"line":"Dotted","fill":694353715,"extend_left":false,"extend_right":false,)"
        R"("font":14,"labels":true,"icon":"Heart","counterclockwise":true})");
    // For the plain style this also proves that keys left out on writing come back as the
    // defaults.
    for (const DrawStyle& s : {DrawStyle{}, heart}) {
        auto back = read_draw_style(draw_style_to_json(s));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, s);
    }
    EXPECT_EQ(draw_icon_info(DrawIcon::TrendDown).label, "Trend down");
}

// A style may leave out anything, so both {} and [] give the defaults, but what is present must be
// right. A width of 300 exceeds the u8 limit of 255, names are case-sensitive, and a repeated key
// is refused even when both values agree.
TEST(DrawStyleDoc, DocumentsThatReadAndFail) {
    // Starts from a default style, so each expected value spells out just the fields its text
    // changes.
    auto with = [](auto change) {
        DrawStyle s;
        change(s);
        return s;
    };
    // An empty want marks a text that must be refused, and only then is message compared.
    struct Case {
        const char* text;
        std::optional<DrawStyle> want;
        const char* message;
    } cases[] = {
        {"{}", DrawStyle{}, ""},
        {"[]", DrawStyle{}, ""},
        {default_draw_style_text, DrawStyle{}, ""},
        {R"({"icon":{"Bell":null}})", with([](DrawStyle& s) { s.icon = DrawIcon::Bell; }), ""},
        {R"({"counterclockwise":false,"width":5})", with([](DrawStyle& s) { s.width = 5; }), ""},
        {R"([1,3,"Dashed"])", with([](DrawStyle& s) {
             // The array form fills fields by position. Three elements set color, width and line,
             // and the remaining fields keep their defaults.
             s.color = 1;
             s.width = 3;
             s.line = LineStyle::Dashed;
         }),
         ""},
        {R"({"icon":"Smily"})", std::nullopt,
         "unknown variant `Smily`, expected one of `Star`, `Flag`, `Target`, `Check`, `Warning`, `Lightning`, `Fire`, "
         "`Heart`, `Bell`, `Bookmark`, `Diamond`, `Smiley`, `TrendUp`, `TrendDown`, `Info`, `Cross`"},
        {R"({"width":300})", std::nullopt, "invalid value: integer `300`, expected u8"},
        {R"({"line":"dotted"})", std::nullopt, "unknown variant `dotted`, expected one of `Solid`, `Dashed`, `Dotted`"},
        {R"({"fill":1,"fill":1})", std::nullopt, "duplicate field `fill`"},
        {R"("Solid")", std::nullopt, "invalid type: string \"Solid\", expected struct DrawStyle"},
        {"{} x", std::nullopt, "trailing characters"},
    };
    for (const auto& c : cases) {
        auto got = read_draw_style(c.text);
        if (c.want) {
            // ASSERT_TRUE leaves the test on failure, so the dereference below never touches a
            // result without a value.
            ASSERT_TRUE(got) << c.text << ": " << got.error().message;
            EXPECT_EQ(*got, *c.want) << c.text;
        } else {
            EXPECT_EQ(message_of(got), c.message) << c.text;
        }
    }
}

TEST(DrawingPartsDoc, PartsThatReadAndFail) {
    auto anchor = read_as<Anchor>(R"({"t":1700000000000,"p":101.5})");
    auto anchor_array = read_as<Anchor>("[1700000000000,101.5]");
    ASSERT_TRUE(anchor && anchor_array);
    EXPECT_EQ(*anchor, (Anchor{1700000000000, 101.5}));
    EXPECT_EQ(*anchor_array, *anchor);
    // A whole number is accepted for the floating-point price. The reverse does not hold: the time
    // refuses 1.7e12 further down, although its value is whole.
    auto five = read_as<Anchor>(R"({"t":5,"p":5})");
    ASSERT_TRUE(five);
    EXPECT_EQ(five->p, 5.0);

    // Rows may differ in length, and a table with no rows is valid too.
    auto table = read_as<ChartTable>(R"({"rows":[["a","b"],["c"]]})");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}}));
    EXPECT_TRUE(read_as<ChartTable>(R"({"rows":[]})"));
    // Reading an image keeps the encoded text as it is, so bad base64 surfaces only when
    // decode_base64 is called.
    auto image = read_as<ImageData>(R"({"name":"x.png","encoded":"not base64!"})");
    ASSERT_TRUE(image);
    EXPECT_FALSE(base::decode_base64(image->encoded));
    auto link = read_as<ReferenceLink>(R"({"url":"https://www.tradingview.com/chart/x/","title":"","kind":"Idea"})");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, PostKind::Idea);
    EXPECT_EQ(post_kind_caption(link->kind), "TradingView idea");
    // An enum value may also be written as an object holding its name with null, here inside the
    // positional form.
    auto unit_link = read_as<ReferenceLink>(R"(["u","t",{"Post":null}])");
    ASSERT_TRUE(unit_link);
    EXPECT_EQ(unit_link->kind, PostKind::Post);

    // Unlike a style, these parts need all their fields. A short array reports its length, while
    // an object names the missing key. The wording also varies with the count: "1 element" but "2
    // elements", and "or" between two variants instead of "one of".
    struct Failure {
        std::string message;
        const char* want;
    } failures[] = {
        {message_of(read_as<Anchor>(R"({"t":1700000000000})")), "missing field `p`"},
        {message_of(read_as<Anchor>(R"({"t":1.7e12,"p":1})")),
         "invalid type: floating point `1700000000000.0`, expected i64"},
        {message_of(read_as<Anchor>("[1]")), "invalid length 1, expected struct Anchor with 2 elements"},
        {message_of(read_as<ChartTable>(R"({"rows":[[1]]})")), "invalid type: integer `1`, expected a string"},
        {message_of(read_as<ChartTable>("{}")), "missing field `rows`"},
        {message_of(read_as<ChartTable>("[]")), "invalid length 0, expected struct ChartTable with 1 element"},
        {message_of(read_as<ImageData>(R"(["x"])")), "invalid length 1, expected struct ImageData with 2 elements"},
        {message_of(read_as<ReferenceLink>(R"({"url":"u","title":""})")), "missing field `kind`"},
        {message_of(read_as<ReferenceLink>(R"({"url":"u","title":"","kind":"Tweet"})")),
         "unknown variant `Tweet`, expected `Post` or `Idea`"},
        {message_of(read_as<ReferenceLink>(R"(["u",""])")),
         "invalid length 2, expected struct ReferenceLink with 3 elements"},
        {message_of(read_as<PatternBar>("[0,1,2]")), "invalid length 3, expected struct PatternBar with 4 elements"},
        {message_of(read_as<PatternBar>(R"({"open":0,"high":1,"low":2})")), "missing field `close`"},
    };
    for (const auto& f : failures) EXPECT_EQ(f.message, f.want);
}

TEST(DrawingDoc, WrittenFormLeavesOutAbsentParts) {
    Drawing d;
    d.id = 7;
    d.tool = DrawTool::TrendLine;
    // A whole price keeps its decimal point when written (2.0), while times are written as plain
    // integers.
    d.pts = {{1000, 1.5}, {2000, 2.0}};
    // Text, locked and hidden are written even at their defaults; closed and the optional parts
    // are left out.
    EXPECT_EQ(drawings_to_json({d}),
              std::string(R"([{"id":7,"tool":"TrendLine","pts":[{"t":1000,"p":1.5},{"t":2000,"p":2.0}],"style":)") +
                  default_draw_style_text + R"(,"text":"","locked":false,"hidden":false}])");
    Drawing full = d;
    full.tool = DrawTool::BarsPattern;
    full.text = "note \"x\"";
    full.locked = true;
    full.closed = true;
    full.table = ChartTable{{{"a"}}};
    // Four bytes encode to eight characters: the first three give iVBO and the last gives Rw==,
    // with padding.
    full.image =
        std::make_shared<const ImageData>(ImageData{"pic.png", base::encode_base64(std::string("\x89PNG", 4))});
    full.reference = ReferenceLink{"https://x.com/a/status/1", "t", PostKind::Post};
    full.bars_pattern = std::make_shared<const std::vector<PatternBar>>(
        std::vector<PatternBar>{{0, 1, -1, 0.5}, {0.5, 2, 0, 1}, {1, 1.5, 0.25, 1.25}});
    std::string text = drawings_to_json({d, full});
    // The plain drawing ends right after its hidden key, so this fragment can only come from the
    // full one.
    EXPECT_NE(
        text.find(
            R"("hidden":false,"closed":true,"table":{"rows":[["a"]]},"image":{"name":"pic.png","encoded":"iVBORw=="},)"
            R"("reference":{"url":"https://x.com/a/status/1","title":"t","kind":"Post"},"bars_pattern":[)"
            R"({"open":0.0,"high":1.0,"low":-1.0,"close":0.5},)"),
        std::string::npos)
        << text;
    auto back = drawings_from_json(text);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0], d);
    // The image and bars were allocated anew by the reader, so equality has to look at their
    // contents, not at the pointers.
    EXPECT_EQ((*back)[1], full);
    EXPECT_EQ(drawings_to_json(*back), text);
    EXPECT_EQ(base::decode_base64((*back)[1].image->encoded), std::string("\x89PNG", 4));
}

TEST(DrawingDoc, ListsThatReadAndFail) {
    std::string style = default_draw_style_text;
    // All twelve positions are filled here, with null standing for an absent table, image and
    // reference.
    auto ok = drawings_from_json(R"([[1,"Rectangle",[[0,1],[5,2]],)" + style +
                                 R"(,"txt",true,false,false,null,null,null,[]]])");
    ASSERT_TRUE(ok) << ok.error().message;
    ASSERT_EQ(ok->size(), 1u);
    EXPECT_EQ((*ok)[0].tool, DrawTool::Rectangle);
    EXPECT_TRUE((*ok)[0].locked);
    EXPECT_FALSE((*ok)[0].table);
    // Four elements are enough: id, tool, points and style are required and the rest fall back to
    // defaults. Three elements are refused below.
    auto minimal = drawings_from_json(R"([[1,"Cross",[],{}]])");
    ASSERT_TRUE(minimal);
    EXPECT_EQ((*minimal)[0].style, DrawStyle{});
    auto nulls = drawings_from_json(R"([{"id":1,"tool":"Text","pts":[],"style":{},"table":null,"image":null}])");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE((*nulls)[0].table);

    // An empty message marks the unknown-tool case, whose full wording lists the tools; the loop
    // checks its beginning instead.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"[[1]]", "invalid length 1, expected struct Drawing with 12 elements"},
        {R"([[1,"Cross",[]]])", "invalid length 3, expected struct Drawing with 12 elements"},
        {R"([{"id":1,"tool":"Cross","pts":[]}])", "missing field `style`"},
        {R"([{"id":1,"tool":"Crosshair","pts":[],"style":{}}])", ""},
        {R"([{"id":-1,"tool":"Cross","pts":[],"style":{}}])", "invalid value: integer `-1`, expected u64"},
        {R"([{"id":1,"tool":"Cross","pts":[{"t":0}],"style":{}}])", "missing field `p`"},
        {R"({"id":1})", "invalid type: map, expected a sequence"},
        {"", "EOF while parsing a value"},
    };
    for (const auto& c : cases) {
        std::string msg = message_of(drawings_from_json(c.text));
        if (*c.message) EXPECT_EQ(msg, c.message) << c.text;
        else EXPECT_EQ(msg.rfind("unknown variant `Crosshair`", 0), 0u) << msg;
    }
}

// JSON has no number for NaN or infinity, so both are written as null, and null reads back as NaN.
// An infinite price therefore loses its sign and kind, but the list stays readable.
TEST(DrawingDoc, NonFinitePricesStillReadBack) {
    Drawing d;
    d.pts = {{0, std::nan("")}, {1, INFINITY}};
    std::string text = drawings_to_json({d});
    EXPECT_NE(text.find(R"("pts":[{"t":0,"p":null},{"t":1,"p":null}])"), std::string::npos);
    auto back = drawings_from_json(text);
    ASSERT_TRUE(back) << back.error().message;
    // NaN is unequal even to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan((*back)[0].pts[0].p));
    EXPECT_TRUE(std::isnan((*back)[0].pts[1].p));
}

}  // namespace
}  // namespace orv::app
