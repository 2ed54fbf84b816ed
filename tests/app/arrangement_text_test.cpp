// The window arrangement's structured text.
#include <gtest/gtest.h>

#include <cmath>

#include "app/arrangement_text.hpp"
#include "app/window/window_store.hpp"
#include "base/diag.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <fstream>

namespace orv::app {
namespace {

// The complete text of a record with the default values and two group tools. The writer must
// produce it to the letter and the reader must accept it, so a new field, another order or another
// default has to be changed here too.
constexpr const char* two_choices =
    "(widget:Some(Watchlist),widget_w:300.0,tab:None,panel_h:280.0,tool:Cross,group_tools:[(Lines,Ray),(Fib,"
    "FibChannel)],magnet:false,stay_drawing:false,lock_drawings:false,hide_drawings:false,panel_max:false,toolbar:"
    "true,overview:false)";

// Builds an expected record from the defaults. The change must take its Arrangement by reference,
// or its edits are lost with the copy.
Arrangement with(auto change) {
    Arrangement a;
    change(a);
    return a;
}

TEST(ArrangementText, WrittenForm) {
    Arrangement a;
    a.group_tools = {{ToolGroup::Lines, DrawTool::Ray}, {ToolGroup::Fib, DrawTool::FibChannel}};
    EXPECT_EQ(arrangement_to_text(a), two_choices);

    // Floats are written with the shortest digits that read back as the same value, without an
    // exponent and with at least one decimal. The float 1e20f really holds 100000002004087734272,
    // yet the text is a 1 with twenty zeros and ".0". The sign is kept for zero and NaN too.
    struct Case {
        float v;
        const char* text;
    } floats[] = {{300.0f, "300.0"},
                  {1.5f, "1.5"},
                  {0.1f, "0.1"},
                  {-INFINITY, "-inf"},
                  {INFINITY, "inf"},
                  {-0.0f, "-0.0"},
                  {1e20f, "100000000000000000000.0"},
                  {std::nanf(""), "NaN"},
                  {-std::nanf(""), "-NaN"}};
    for (const auto& c : floats) {
        Arrangement f;
        f.widget_w = c.v;
        std::string text = arrangement_to_text(f);
        // The field name before and the comma after pin the whole number: "inf" can't match inside
        // "-inf", nor "1.5" inside a longer fraction.
        EXPECT_NE(text.find(std::string("widget_w:") + c.text + ","), std::string::npos) << text;
    }
    Arrangement open;
    open.widget.reset();
    open.tab = BottomTab::AlertLog;
    open.tool = DrawTool::SocialPost;
    EXPECT_EQ(arrangement_to_text(open).substr(0, 80),
              "(widget:None,widget_w:300.0,tab:Some(AlertLog),panel_h:280.0,tool:SocialPost,gro");
}

// The reader takes more than the writer produces: a leading type name, trailing commas, digit
// separators, free spacing and unknown fields. Fields that a text leaves out keep their defaults.
TEST(ArrangementText, EntriesThatRead) {
    struct Case {
        std::string text;
        Arrangement want;
    } cases[] = {
        {two_choices, with([](Arrangement& a) {
             a.group_tools = {{ToolGroup::Lines, DrawTool::Ray}, {ToolGroup::Fib, DrawTool::FibChannel}};
         })},
        {"()", Arrangement{}},
        {"Arrangement ( )", Arrangement{}},
        {"(widget:None)", with([](Arrangement& a) { a.widget.reset(); })},
        {"(toolbar:false,)", with([](Arrangement& a) { a.toolbar = false; })},
        {"(panel_h:2_80)", with([](Arrangement& a) { a.panel_h = 280.0f; })},
        {"(panel_h:1e3f32, widget_w:+12.5E-1)", with([](Arrangement& a) {
             // The suffix f32 is allowed after a number, so 1e3f32 reads as 1000, and +12.5E-1 is
             // 12.5 / 10 = 1.25. The two fields also stand in the reverse of the written order.
             a.panel_h = 1000.0f;
             a.widget_w = 1.25f;
         })},
        {"(widget_w:+inf)", Arrangement{}},
        {"\n ( overview : true ,\r\n\t tab : Some ( Lab ) , magnet:true, tool:Icon )\n", with([](Arrangement& a) {
             a.overview = true;
             a.tab = BottomTab::Lab;
             a.magnet = true;
             a.tool = DrawTool::Icon;
         })},
        {"(extra:[Point(x:1,y:\"a)\"),(1,2.5e-3,),{\"k\":[None,Some('c')]}],stay_drawing:true)",
         with([](Arrangement& a) { a.stay_drawing = true; })},
        // A pair of another group and two pairs of one group stay as stored.
        {"(group_tools:[(Lines,Rectangle),(Lines,Ray,),])", with([](Arrangement& a) {
             a.group_tools = {{ToolGroup::Lines, DrawTool::Rectangle}, {ToolGroup::Lines, DrawTool::Ray}};
         })},
    };
    for (const auto& c : cases) {
        auto got = read_arrangement(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        // Whole records are compared, so a field the text doesn't name must still hold its
        // default.
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

// A size no window can have keeps that field's default; the rest of the record is read.
TEST(ArrangementText, SizesOutOfRangeFallBackToTheFieldDefault) {
    // The range is judged on the finished float, not on the digits. 1e39 is beyond the largest
    // float, about 3.4e38, and falls back, while the forty-digit number with e-5 comes to 1e34 and
    // is kept. Numbers too small for a float become 0, which is allowed and counts as no fallback.
    struct Case {
        const char* text;
        float widget_w;
        float panel_h;
        std::size_t fallbacks;
    } cases[] = {
        {"(widget_w:1e999,magnet:true)", 300.0f, 280.0f, 1},
        {"(widget_w:1e39,magnet:true)", 300.0f, 280.0f, 1},
        {"(widget_w:-5.0,magnet:true)", 300.0f, 280.0f, 1},
        {"(widget_w:inf,panel_h:-inf,magnet:true)", 300.0f, 280.0f, 2},
        {"(panel_h:NaN,magnet:true)", 300.0f, 280.0f, 1},
        {"(panel_h:-NaN,widget_w:12.5,magnet:true)", 12.5f, 280.0f, 1},
        {"(widget_w:1e-999,panel_h:0.0,magnet:true)", 0.0f, 0.0f, 0},
        {"(widget_w:0.00000000000000000000000000000000000000000000000001e-10,magnet:true)", 0.0f, 280.0f, 0},
        {"(widget_w:1000000000000000000000000000000000000000.0e-5,magnet:true)", 1e34f, 280.0f, 0},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, so that the count belongs to this text alone.
        std::vector<std::string> fallbacks;
        auto got = read_arrangement(c.text, &fallbacks);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        EXPECT_EQ(got->widget_w, c.widget_w) << c.text;
        EXPECT_EQ(got->panel_h, c.panel_h) << c.text;
        EXPECT_TRUE(got->magnet) << c.text;
        EXPECT_EQ(fallbacks.size(), c.fallbacks) << c.text;
    }
    std::vector<std::string> fallbacks;
    ASSERT_TRUE(read_arrangement("(widget_w:-5.0)", &fallbacks));
    // The message gives the value as a number, not as it was typed: -5.0 is reported as -5.
    EXPECT_EQ(fallbacks, std::vector<std::string>{"widget_w -5 is out of range; 300 is used"});
}

// An unreadable stored text is kept under "layout.bad" before the exit save
// writes the defaults over it, and every fallback leaves a log line.
TEST(ArrangementText, UnreadableStoredTextIsKeptAsideAndLogged) {
    test::TempDir dir;
    const ::orv::test::LogPathScope log_here(dir / "log");
    { std::ofstream(dir / kWindowStoreName) << R"json({"layout": "(magnet:true", "imgui": "x"})json"; }
    {
        WindowStore store(dir / kWindowStoreName);
        // The missing closing bracket makes the whole text unreadable, so even the magnet:true in
        // it is dropped, unlike a bad size, which costs one field.
        EXPECT_EQ(load_arrangement(store), Arrangement{});
        EXPECT_EQ(store.get("layout.bad"), "(magnet:true");
        // Plays the part of the exit save. The flush puts both entries in the file before a second
        // store opens it.
        store.set("layout", arrangement_to_text(Arrangement{}));
        store.flush();
    }
    {
        WindowStore again(dir / kWindowStoreName);
        EXPECT_EQ(again.get("layout.bad"), "(magnet:true");
        EXPECT_EQ(again.get("imgui"), "x");
        std::ofstream(dir / "other.json") << R"json({"layout": "(widget_w:-1.0,magnet:true)"})json";
        WindowStore sizes(dir / "other.json");
        Arrangement want;
        want.magnet = true;
        EXPECT_EQ(load_arrangement(sizes), want);
        // A record that reads apart from one size is not set aside, since only that size was lost.
        EXPECT_FALSE(sizes.get("layout.bad"));
    }
    const std::string log = test::read_all(dir / "log");
    EXPECT_NE(log.find("==== WINDOW"), std::string::npos) << log;
    EXPECT_NE(log.find("layout couldn't be read ("), std::string::npos) << log;
    EXPECT_NE(log.find("its text is kept as layout.bad"), std::string::npos) << log;
    EXPECT_NE(log.find("layout: widget_w -1 is out of range; 300 is used"), std::string::npos) << log;
}

// One wrong part refuses the whole text: a missing Some, a name of the wrong case or kind, a field
// given twice, text after the end, another type name or a group tool that isn't a pair. The 200
// nested brackets are balanced and stand in an unknown field, so they show that skipped values
// have a depth limit too.
TEST(ArrangementText, EntriesThatGiveTheDefaults) {
    const std::string cases[] = {
        "",
        "(widget:Watchlist)",
        "(tab:Some(Chart))",
        "(tool:trendline)",
        "(magnet:true,magnet:true)",
        "(magnet:true) x",
        "Layout(magnet:true)",
        "(magnet true)",
        "(magnet:1)",
        "(group_tools:[(Lines)])",
        "(group_tools:[(Lines,Ray,Cross)])",
        "(widget_w:_1)",
        "(widget_w:\"300\")",
        "(x:" + std::string(200, '[') + std::string(200, ']') + ",magnet:true)",
        "(magnet:true",
    };
    for (const auto& text : cases) EXPECT_FALSE(read_arrangement(text)) << text;
}

// Each field is set to something other than its value in two_choices, so one that is not written
// or not read shows up as a difference.
TEST(ArrangementText, RoundTrip) {
    Arrangement a;
    a.widget = Widget::Claude;
    a.widget_w = 433.25f;
    a.tab = BottomTab::Paper;
    // 0.35 has no exact float, so this fails if the writer gives too few digits to find the same
    // float again.
    a.panel_h = 0.35f;
    a.tool = DrawTool::FibWedge;
    a.group_tools = {{ToolGroup::Icons, DrawTool::ArrowDown}, {ToolGroup::Fib, DrawTool::FibWedge}};
    a.magnet = a.stay_drawing = a.lock_drawings = a.hide_drawings = a.panel_max = a.overview = true;
    a.toolbar = false;
    std::string text = arrangement_to_text(a);
    auto back = read_arrangement(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, a);
    // Writing the record again must give the same text, which also holds the group tools to their
    // order.
    EXPECT_EQ(arrangement_to_text(*back), text);
}

}  // namespace
}  // namespace orv::app
