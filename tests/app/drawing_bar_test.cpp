// The drawing bar: its controls per kind, one undo step per burst of edits,
// the picture's transparency, the table's shape and the post link check.
#include "app/chart/drawing_ui/bar_controls.hpp"
#include "app/chart/drawing_ui/drawing_bar.hpp"
#include "app/chart/mod/drawing_edit.hpp"
#include "app/chart/drawing_ui/post_link.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/ui/icons.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/chart_slots.hpp"
#include "app/modal_state.hpp"
#include "app/shell_state.hpp"
#include "app/theme.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Builds a drawing in its tool's default style with two anchors ten minutes apart. Tools that use
// fewer points get two as well, which is enough for tests of the bar, where the points hardly
// matter.
Drawing made(std::uint64_t id, DrawTool tool) {
    Drawing d;
    d.id = id;
    d.tool = tool;
    d.style = default_drawing_style(tool);
    d.pts = {{1'700'000'000'000, 100.0}, {1'700'000'600'000, 101.0}};
    return d;
}

TEST(DrawingBarControls, WhichControlsEachKindShows) {
    struct Case {
        // Each flag is one group of controls. They are independent: a highlighter has a width but
        // no stroke style, and an image has none of the four.
        DrawTool tool;
        bool colour, fill, width, stroke;
        std::string_view hint;
    };
    const Case cases[] = {
        {DrawTool::TrendLine, true, false, true, true, ""},
        {DrawTool::Rectangle, true, true, true, true, ""},
        {DrawTool::Highlighter, true, false, true, false, ""},
        {DrawTool::PriceLabel, true, false, false, false, ""},
        {DrawTool::Image, false, false, false, false, ""},
        {DrawTool::Icon, true, false, false, false, ""},
        {DrawTool::Pin, true, true, true, true, "Pin text"},
        {DrawTool::ArrowMarker, true, false, true, false, "Arrow text"},
    };
    for (const Case& c : cases) {
        const std::string_view name = drawing_tool_label(c.tool);
        EXPECT_EQ(bar_shows_colour(c.tool), c.colour) << name;
        EXPECT_EQ(bar_shows_fill(c.tool), c.fill) << name;
        EXPECT_EQ(bar_shows_width(c.tool), c.width) << name;
        EXPECT_EQ(bar_shows_stroke(c.tool), c.stroke) << name;
        EXPECT_EQ(bar_text_hint(c.tool), c.hint) << name;
    }
    const auto hl = bar_width_choices(DrawTool::Highlighter);
    // A highlighter offers its own list of broad widths, starting at 4, which is where a trend
    // line's list ends.
    EXPECT_EQ(std::vector<std::uint8_t>(hl.begin(), hl.end()), (std::vector<std::uint8_t>{4, 8, 12, 16, 20, 24}));
    EXPECT_EQ(bar_width_choices(DrawTool::TrendLine).back(), 4);
    EXPECT_EQ(bar_toggles(DrawTool::FibRetracement).extend_right, "Extend lines right");
    // The two extend toggles are separate, so a tool can offer one side alone.
    EXPECT_FALSE(bar_toggles(DrawTool::FibRetracement).extend_left);
    EXPECT_EQ(bar_toggles(DrawTool::GannFan).labels, "Ratio labels");
    EXPECT_EQ(bar_toggles(DrawTool::Rectangle).labels, "");
}

TEST(DrawingBarControls, PictureTransparency) {
    struct Case {
        int transparency;
        std::uint32_t fill;
        int shown;
    };
    // The low byte of the fill is the opacity, rounded to the nearest step: 25 % transparent
    // leaves 0.75 * 255 = 191.25, which is 0xBF. Reading it back gives 25.1 and so 25 again, so a
    // value does not drift when it is shown and stored repeatedly.
    const Case cases[] = {{0, 0xFFFFFFFF, 0}, {25, 0xFFFFFFBF, 25}, {50, 0xFFFFFF80, 50}, {100, 0xFFFFFF00, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(image_fill_for_transparency(c.transparency), c.fill) << c.transparency;
        EXPECT_EQ(image_transparency(c.fill), c.shown) << c.transparency;
    }
    EXPECT_EQ(image_transparency(0x12345680), 50);  // only the alpha counts
}

TEST(DrawingBarControls, TableShape) {
    std::optional<ChartTable> table;
    give_default_table(table);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows, (std::vector<std::vector<std::string>>{{"", ""}, {"", ""}}));
    table->rows[0] = {"a", "b"};
    // Reshaping keeps the cells that still fit and fills the rest with empty ones: "a" stays, "b"
    // goes with its column and two rows are added.
    reshape_chart_table(table, 3, 1);
    EXPECT_EQ(table->rows, (std::vector<std::vector<std::string>>{{"a"}, {""}, {""}}));
    // Ten rows, one of them longer than the others, is a shape the editor's own limits do not
    // allow, as a stored table might have.
    table->rows.assign(10, {"x"});
    table->rows[2] = {"x", "y", "z"};
    // The reported shape is already within the limits, 8 rows for the 10 stored, and the single
    // column is not widened by the one long row. Passing it back makes the table rectangular.
    const auto [rows, columns] = chart_table_shape(table);
    EXPECT_EQ(rows, 8);
    reshape_chart_table(table, rows, columns);
    EXPECT_EQ(table->rows.size(), 8u);
    for (const auto& r : table->rows) EXPECT_EQ(r.size(), 1u);
    // Both numbers are clamped to 1 to 8, so zero rows leaves one and 99 columns gives eight.
    reshape_chart_table(table, 0, 99);
    EXPECT_EQ(table->rows.size(), 1u);
    EXPECT_EQ(table->rows[0].size(), 8u);
}

TEST(DrawingBarEdits, QuickEditsOfOneDrawingMakeOneUndoStep) {
    struct Step {
        std::uint64_t id;
        double at;
        std::size_t undo_after;
    };
    // The pause is counted from the latest edit, not from the first of the burst: 11.5 is 1.5
    // seconds after the first edit but one second after the second, so it merges. The edit at 13.2
    // comes only 0.2 seconds later, yet it belongs to another drawing.
    const Step steps[] = {
        {1, 10.0, 1},  // a first edit pushes
        {1, 10.5, 1},  // within a second: merged
        {1, 11.5, 1},  // exactly one second after the last edit still merges
        {1, 13.0, 2},  // a pause starts a new step
        {2, 13.2, 3},  // another drawing starts a new step
    };
    Chart chart;
    chart.drawings = {made(1, DrawTool::TrendLine), made(2, DrawTool::TrendLine)};
    // Carries the memory of the latest edit from one call to the next; merging depends on the
    // caller passing the same object each time.
    std::optional<LastDrawingEdit> last;
    std::uint8_t width = 2;  // the factory width
    for (const Step& s : steps) {
        const Drawing unchanged = chart.drawings[s.id - 1];
        Drawing working = unchanged;
        // A new width at each step makes every edit a real change, since an edit that changes
        // nothing is refused.
        working.style.width = ++width;
        const auto revision = chart.drawings_revision;
        EXPECT_TRUE(commit_drawing_edit(chart, last, unchanged, working, s.at));
        EXPECT_EQ(chart.undo.size(), s.undo_after) << s.at;
        // The revision moves on for merged edits too, so whoever watches it sees each change and
        // not just each undo step.
        EXPECT_EQ(chart.drawings_revision, revision + 1);
        EXPECT_EQ(chart.drawings[s.id - 1].style.width, width);
    }
    const Drawing same = chart.drawings[0];
    // Equal copies commit nothing, even long after the last edit, when a real change would start a
    // new step.
    EXPECT_FALSE(commit_drawing_edit(chart, last, same, same, 20.0));
    EXPECT_EQ(chart.undo.size(), 3u);
}

TEST(PostLink, WhatIsAcceptedAndHowItIsCleaned) {
    struct Case {
        // Accepted text is trimmed, its host put in lower case and its query and fragment cut off;
        // one closing slash is kept, two are refused. A scheme other than https, a port, a user
        // part or an inner space is refused outright.
        std::string text;
        // The label comes from the link itself. A post gives its account name, or its number when
        // there is no name. An idea gives the words after its eight-character code, or the symbol
        // when no words follow.
        std::optional<ReferenceLink> link;
    };
    const Case cases[] = {
        {"https://x.com/jack/status/20?s=20#top",
         ReferenceLink{"https://x.com/jack/status/20", "@jack", PostKind::Post}},
        {"  https://Twitter.com/a_b/status/1/  ",
         ReferenceLink{"https://twitter.com/a_b/status/1/", "@a_b", PostKind::Post}},
        {"https://x.com/i/web/status/7", ReferenceLink{"https://x.com/i/web/status/7", "Post 7", PostKind::Post}},
        {"https://www.tradingview.com/chart/BTCUSD/AbCd1234-my-first-idea/",
         ReferenceLink{"https://www.tradingview.com/chart/BTCUSD/AbCd1234-my-first-idea/", "my first idea",
                       PostKind::Idea}},
        {"https://tradingview.com/chart/ETH/AbCd1234",
         ReferenceLink{"https://tradingview.com/chart/ETH/AbCd1234", "ETH idea", PostKind::Idea}},
        {"http://x.com/jack/status/20", std::nullopt},
        {"https://x.com:443/jack/status/20", std::nullopt},
        {"https://u@x.com/jack/status/20", std::nullopt},
        {"https://x.com/ja ck/status/20", std::nullopt},
        {"https://x.com/abcdefghijklmnop/status/20", std::nullopt},
        {"https://x.com/a.b/status/20", std::nullopt},
        {"https://x.com/jack/status/0", std::nullopt},
        {"https://x.com/jack/status/123456789012345678901", std::nullopt},
        {"https://x.com/jack/status/12a", std::nullopt},
        {"https://x.com/jack/status/20//", std::nullopt},
        {"https://example.com/jack/status/20", std::nullopt},
        {"https://tradingview.com/chart/ETH/AbCd123-x", std::nullopt},
        {"https://x.com/jack/status/2" + std::string(2030, '0'), std::nullopt},
    };
    // The refused names include one of 16 characters, and the refused post numbers are zero, 21
    // digits long or not all digits. The last case is a well-formed link that is simply too long.
    for (const Case& c : cases) EXPECT_EQ(parse_social_post_url(c.text), c.link) << c.text;
}

// Draws the row of controls alone, without the app's selection and placing, and reads the result
// back as the texts painted in order. Edits travel through the context's working copy into the
// caller's drawing, so repeated calls on one drawing act like successive frames.
struct DrawingBarRowTest : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;

    // One frame of the bar on `d`; its edits are written back, as the frame step commits them.
    std::vector<std::string> row_texts(Drawing& d) {
        // Drops the previous frame's shapes, so the returned texts belong to this frame alone.
        painter.clear();
        h.frames.frame([&] {
            DrawingBarContext ctx;
            ctx.drawing_kind = d.tool;
            ctx.palette = h.app->theme.theme;
            ctx.working_copy = d;
            // Constant over all frames, so successive calls describe the same bar.
            ctx.bar_key = 77;
            DrawingBarRow row{h.frames.ui(), h.frames.fonts(), painter, {100, 100}, 26.0f};
            drawing_properties_editor(row, ctx);
            // Without this the next frame would start from the old drawing and typed text would be
            // lost.
            d = ctx.working_copy;
        });
        return testing_util::texts(painter);
    }
    // Lets a test pass a temporary. Inside, `d` has a name and is an lvalue, so the call goes to
    // the other overload and does not recurse.
    std::vector<std::string> row_texts(Drawing&& d) { return row_texts(d); }
};

TEST_F(DrawingBarRowTest, EscapeInATextDrawingsFieldKeepsWhatWasTyped) {
    Drawing d = made(5, DrawTool::Text);
    d.text.clear();
    for (int i = 0; i < 3; ++i) row_texts(d);  // a new text drawing's field takes the keyboard
    h.frames.type("Hello");
    // Typed characters are queued as input and reach the field only when a frame runs.
    for (int i = 0; i < 2; ++i) row_texts(d);
    ASSERT_EQ(d.text, "Hello");
    // Dear ImGui's text input by default puts back the text it had on activation when Escape is
    // pressed. Here that would be the empty field, so the bar has to keep the typed text itself.
    h.frames.key_press(ImGuiKey_Escape);
    for (int i = 0; i < 3; ++i) row_texts(d);
    EXPECT_EQ(d.text, "Hello");
    // Zero means that no item is active, so the keyboard is free again.
    EXPECT_EQ(ImGui::GetActiveID(), 0u) << "Escape left the field";
}

TEST_F(DrawingBarRowTest, ATrendLineShowsItsControlsInOrder) {
    const auto texts = row_texts(made(1, DrawTool::TrendLine));
    const std::vector<std::string> expected{"Trend line",
                                            "2px",
                                            icon::text(icon::kCaretDown),
                                            "Solid",
                                            icon::text(icon::kCaretDown),
                                            icon::text(icon::kArrowLineLeft),
                                            icon::text(icon::kArrowLineRight),
                                            icon::text(icon::kLockSimpleOpen),
                                            icon::text(icon::kStar),
                                            icon::text(icon::kBellSimple),
                                            icon::text(icon::kTrash)};
    // Comparing the whole list fixes the order and also rules out any extra control.
    EXPECT_EQ(texts, expected);
}

TEST_F(DrawingBarRowTest, KindsWithoutStrokeOrWidth) {
    const auto highlighter = row_texts(made(1, DrawTool::Highlighter));
    // Index 0 is the tool's name, so index 1 is the first control after it.
    EXPECT_EQ(highlighter[1], "12px");
    EXPECT_EQ(std::find(highlighter.begin(), highlighter.end(), "Solid"), highlighter.end());
    const auto label = row_texts(made(1, DrawTool::PriceLabel));
    // The lock follows the name directly: a price label has no width, stroke or text control in
    // between.
    EXPECT_EQ(label[1], icon::text(icon::kLockSimpleOpen));
    Drawing locked = made(1, DrawTool::Rectangle);
    locked.locked = true;
    const auto rect = row_texts(locked);
    EXPECT_NE(std::find(rect.begin(), rect.end(), icon::text(icon::kLockSimple)), rect.end());
    const auto image = row_texts(made(1, DrawTool::Image));
    EXPECT_EQ(image[1], "Choose image");
}

TEST_F(DrawingBarRowTest, EditCellsGivesATableItsGrid) {
    Drawing table = made(1, DrawTool::Table);
    // A first frame is needed to learn where the button is painted.
    row_texts(table);
    const auto button = testing_util::text_rect(painter, "Edit cells");
    ASSERT_TRUE(button);
    // Pointing, pressing and releasing each get their own frame, because an immediate-mode button
    // compares the pointer's state between frames and acts on the release.
    h.frames.pointer_at(button->center());
    row_texts(table);
    h.frames.button(0, true);
    row_texts(table);
    h.frames.button(0, false);
    row_texts(table);
    row_texts(table);
    // The drawing began without a table, so the grid comes from the click.
    ASSERT_TRUE(table.table);
    EXPECT_EQ(table.table->rows, (std::vector<std::vector<std::string>>{{"", ""}, {"", ""}}));
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

struct ShowDrawingBar : ::testing::Test {
    testing_util::AppHarness h;
    // These references are bound once to the active slot's own members, so the tests change the
    // same chart and state that the bar reads.
    Chart& chart = h.app->active_slot.chart;
    ChartUiState& ui = h.app->active_slot.ui;
    bool shown = false;

    void frame() {
        h.frames.frame([&] {
            WindowFrame wf{h.frames.ui(), h.frames.fonts(), 1440.0f, 900.0f};
            show_drawing_bar(store_write_for_tests(), *h.app, wf);
            // ImGui keeps a window's record after it stops being drawn, so finding it by name is
            // not enough; `Active` tells whether this frame drew it.
            shown =
                ImGui::FindWindowByName(kDrawingBarId.data()) && ImGui::FindWindowByName(kDrawingBarId.data())->Active;
        });
    }
};

// The bar's place: 44 points under the chart's top, else under the legend,
// else near the bottom, never on the legend and off the drawing when it can.
TEST(DrawingBarPlace, KeepsOffTheLegendAndTheDrawing) {
    const Rect chart{{0, 0}, {1000, 700}};
    const Vec2 size{400, 34};
    const Rect legend{{4, 5}, {620, 90}};
    struct Case {
        const char* name;
        std::optional<Rect> legend, drawing;
        float top;
    } cases[] = {
        {"nothing in the way", std::nullopt, std::nullopt, 44},
        {"a narrow legend", Rect{{4, 5}, {250, 60}}, std::nullopt, 44},
        {"a wide legend", legend, std::nullopt, 98},
        {"the drawing under the legend", legend, Rect{{300, 95}, {700, 400}}, 622},
        {"the drawing everywhere", legend, Rect{{0, 0}, {1000, 700}}, 98},
    };
    // The bar is centred: (1000 - 400) / 2 = 300, so a legend ending at x 250 does not reach it.
    // Under the wide legend it starts 8 points below 90, at 98. At the foot it keeps 44 points
    // free: 700 - 34 - 44 = 622. If the drawing covers that too, the place under the legend wins.
    for (const Case& c : cases) {
        const Vec2 at = drawing_bar_place(chart, size, c.legend, c.drawing);
        EXPECT_FLOAT_EQ(at.x, 300.0f) << c.name;
        EXPECT_FLOAT_EQ(at.y, c.top) << c.name;
    }
}

// A place the bar held in the frames before stays while it still fits and
// keeps off the legend, whatever the drawing does under it.
TEST(DrawingBarPlace, AKeptPlaceStaysUnlessItLeavesTheAreaOrMeetsTheLegend) {
    const Rect chart{{0, 0}, {1000, 700}};
    const Vec2 size{400, 34};
    const Rect legend{{4, 5}, {620, 90}};
    // Covers the bar's band at the foot, 622 to 656, so a bar placed afresh would not choose to go
    // there.
    const Rect moved_under_the_foot{{300, 580}, {700, 690}};
    struct Case {
        const char* name;
        std::optional<float> kept;
        std::optional<Rect> drawing;
        float top;
    } cases[] = {
        {"kept at the foot, the drawing moved under it", 622.0f, moved_under_the_foot, 622},
        {"kept at the top", 98.0f, std::nullopt, 98},
        {"kept on the legend", 44.0f, std::nullopt, 98},
        {"kept past the area's foot", 680.0f, std::nullopt, 98},
        {"nothing kept", std::nullopt, moved_under_the_foot, 98},
    };
    // A kept top of 44 would span 44 to 78 and lie on the legend, and 680 + 34 = 714 runs past the
    // area's 700. Both are given up and the place is chosen anew, which gives 98.
    for (const Case& c : cases) {
        const Vec2 at = drawing_bar_place(chart, size, legend, c.drawing, c.kept);
        EXPECT_FLOAT_EQ(at.y, c.top) << c.name;
    }
}

// A bar field that refuses its text writes why under itself: the bar grows
// a line for it, so the words show inside the bar.
TEST_F(ShowDrawingBar, ARefusedIconSizeShowsItsLineInsideTheBar) {
    ui.chart_rect = {0.0f, 0.0f, 1000.0f, 700.0f};
    chart.drawings = {made(4, DrawTool::Icon)};
    ui.selected_drawing = 4;
    test::UiDriver driver(h.frames, [&] { frame(); });
    driver.step(3);
    const ImGuiWindow* bar = ImGui::FindWindowByName(kDrawingBarId.data());
    ASSERT_TRUE(bar);
    // Taken after the bar has settled for a few frames, as the size it must grow from and come
    // back to.
    const float height_before = bar->Size.y;
    ASSERT_TRUE(driver.click("icon-size"));
    // Selects the old number, so the typed text replaces it instead of being added to it.
    driver.press(ImGuiKey_A, ImGuiMod_Ctrl);
    driver.type("x1", 4);
    const auto why = driver.find("Enter a whole number.");
    ASSERT_TRUE(why);
    EXPECT_GT(bar->Size.y, height_before);
    EXPECT_LE(why->rect.max.y, bar->Pos.y + bar->Size.y) << "the line runs out of the bar";
    // Lying within the bar's bounds is not enough, as the line could still be clipped.
    EXPECT_TRUE(test::UiDriver::reachable_point(*why)) << "the line is cut away";
    driver.press(ImGuiKey_Escape, 0, 4);
    EXPECT_FLOAT_EQ(bar->Size.y, height_before) << "the bar shrinks back";
}

// A Fibonacci retracement's wide bar, on the demo chart with its legend,
// lies clear of the legend's rows.
TEST(DrawingBarPlace, AFibonacciBarLiesClearOfTheChartsLegend) {
    AppHarness h;
    App& app = *h.app;
    // The demo bars arrive while frames run, so frames are drawn until enough are there. The fib
    // below counts back 110 bars from the end and would index out of range on a shorter chart.
    ASSERT_TRUE(test::wait_until([&] {
        h.frames.app_frame(app);
        return app.active_slot.chart.bars.size() >= 120;
    }));
    Chart& chart = app.active_slot.chart;
    const std::vector<Bar>& bars = chart.bars;
    const std::size_t n = bars.size();
    Drawing fib = made(900, DrawTool::FibRetracement);
    fib.pts = {{bars[n - 110].time, bars[n - 110].low}, {bars[n - 80].time, bars[n - 80].high}};
    chart.drawings.push_back(fib);
    app.active_slot.ui.selected_drawing = 900;
    // Several frames let the legend record its rectangle and the bar reach its final size and
    // place.
    for (int i = 0; i < 6; ++i) h.frames.app_frame(app);
    const auto& l = app.active_slot.ui.legend_rect;
    // The rectangle is left, top, right, bottom. Were it still empty, the overlap test below would
    // pass without proving anything.
    ASSERT_GT(l[2], l[0]) << "the legend's rows were recorded";
    const ImGuiWindow* bar = ImGui::FindWindowByName(kDrawingBarId.data());
    ASSERT_TRUE(bar && bar->Active);
    ASSERT_GT(bar->Size.x, 300.0f) << "a Fibonacci bar is wide";
    // Two boxes overlap when, on both axes, each begins before the other ends.
    const bool meets =
        bar->Pos.x < l[2] && l[0] < bar->Pos.x + bar->Size.x && bar->Pos.y < l[3] && l[1] < bar->Pos.y + bar->Size.y;
    EXPECT_FALSE(meets) << "the bar at " << bar->Pos.y << " covers the legend down to " << l[3];
}

// A drawing moved after it was selected leaves its bar where it was: the bar
// does not jump from the pane's foot to its top.
TEST_F(ShowDrawingBar, TheBarStaysPutWhenItsDrawingMoves) {
    ui.chart_rect = {0.0f, 0.0f, 1000.0f, 700.0f};
    ui.legend_rect = {4.0f, 5.0f, 620.0f, 90.0f};
    ui.selected_drawing_rect = {300.0f, 95.0f, 700.0f, 400.0f};  // under the legend: the bar goes to the foot
    chart.drawings = {made(4, DrawTool::TrendLine)};
    ui.selected_drawing = 4;
    // Looks the window up at each call, so it reads the position of the latest frame.
    auto bar_top = [] { return ImGui::FindWindowByName(kDrawingBarId.data())->Pos.y; };
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_TRUE(shown);
    const float top = bar_top();
    EXPECT_GT(top, 500.0f) << "placed at the foot, off the drawing";
    ui.selected_drawing_rect = {300.0f, 560.0f, 700.0f, 690.0f};  // dragged down under the bar
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_FLOAT_EQ(bar_top(), top);
    // Another drawing selected is placed afresh.
    chart.drawings.push_back(made(5, DrawTool::TrendLine));
    // The drawing's rectangle still lies at the foot. A changed selection drops the kept place, so
    // the bar now goes to the top, where nothing is in its way.
    ui.selected_drawing = 5;
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_LT(bar_top(), 200.0f) << "off the new drawing's place at the foot";
}

// Walks one selection through the things that hide the bar and back again. Each change is followed
// by a frame, since the bar decides anew in each frame whether to show.
TEST_F(ShowDrawingBar, ShownForASelectedDrawingOnlyAndNeverUnderAModalDialog) {
    ui.chart_rect = {0.0f, 0.0f, 1000.0f, 700.0f};  // where the chart was drawn
    chart.drawings = {made(4, DrawTool::TrendLine)};
    frame();
    EXPECT_FALSE(shown);
    ui.selected_drawing = 4;
    frame();
    EXPECT_TRUE(shown);
    h.app->modal = ModalDialog{};
    frame();
    EXPECT_FALSE(shown);
    EXPECT_EQ(ui.selected_drawing, 4u);  // the selection stays under the dialog
    h.app->modal.reset();
    h.app->shell.settings_page = 0;  // the settings take the chart's place
    frame();
    EXPECT_FALSE(shown);
    h.app->shell.settings_page.reset();
    frame();
    EXPECT_TRUE(shown);
    chart.drawings.clear();  // undone away
    frame();
    EXPECT_FALSE(shown);
    // A selection whose drawing is gone is cleared by the bar's own frame, so no dead id is left
    // behind.
    EXPECT_FALSE(ui.selected_drawing);
    // Showing and hiding the bar must not count as an edit, or a mere selection would fill the
    // undo list.
    EXPECT_EQ(chart.drawings_revision, 0u);  // nothing was committed on the way
    EXPECT_TRUE(chart.undo.empty());
}

}  // namespace
}  // namespace orv::app
