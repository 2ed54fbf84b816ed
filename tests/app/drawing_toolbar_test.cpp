// The drawing toolbar: group buttons with their remembered tools, choosing a
// tool, the group pop-ups, the icon grid and the Remove menu.
#include "app/chart/drawing_ui/select_tool.hpp"
#include "app/chart/drawing_ui/toolbar.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/save_now.hpp"
#include "app/shell/chart_grid.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart_slot.hpp"
#include "app/theme.hpp"
#include "data/hub_messages.hpp"
#include "tests/app/chart_pane_fixture.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using Kind = RecordingPainter::Kind;

// Tall enough that the toolbar has no need to scroll. The left edge 0, the top 44 and the width 48
// are also built into the click positions used below.
constexpr Rect kColumn{{0, 44}, {48, 860}};

struct Toolbar : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    // Refers into the app that `h` owns, so it has to be declared after `h`: members are
    // initialised in the order they are declared.
    Arrangement& a = h.app->arrangement;
    Rect column = kColumn;

    // Built anew for each frame from the app's live state. A click handled by the toolbar
    // therefore shows up directly in `a`, which is where the tests look for it.
    DrawingToolbarContext context() {
        return {{a.tool, a.group_tools}, a.magnet,
                a.stay_drawing,          a.lock_drawings,
                a.hide_drawings,         h.app->active_slot.chart,
                h.app->active_slot.ui,   h.app->drawing_styles,
                h.app->workspace};
    }

    void draw() {
        // Without this the recording would pile up over frames, and a search could find a shape
        // painted before the latest change.
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            drawing_toolbar(store_write_for_tests(), context(), env, column);
        });
    }
    // The glyphs painted as the big button faces, top to bottom.
    std::vector<const RecordingPainter::Shape*> faces() {
        // The pointers lead into the painter's recording, which the next draw() clears. Use them
        // before drawing again, or call faces() afresh.
        std::vector<const RecordingPainter::Shape*> out;
        // Font size is what tells a button's face from smaller text painted in the same column.
        // The order is the order of painting.
        for (const auto* s : painter.of_kind(Kind::Text))
            if (s->font.size > 12.0f) out.push_back(s);
        return out;
    }
    // Half the column's width across. Down, it is the column's top 44, a margin of 6, half of a
    // 36-high button, and 38 for each button before it, so index 1 is centred at 44 + 6 + 18 + 38
    // = 106. It holds only while the column is scrolled to its top.
    Vec2 button_centre(int index) { return {24.0f, 44.0f + 6.0f + 18.0f + float(index) * 38.0f}; }
    // Moving, pressing and releasing each get a frame of their own, so the toolbar sees the
    // pointer over the button before it goes down, and the press and the release as separate
    // changes. Button 0 is the left one and 1 the right.
    void click(Vec2 p, int button = 0) {
        h.frames.pointer_at(p);
        draw();
        h.frames.button(button, true);
        draw();
        h.frames.button(button, false);
        draw();
    }
    // The question has to be asked inside a frame, so this runs one that draws no toolbar. The id
    // is made from the same name and group number that the toolbar's pop-up goes by.
    bool popup_open(int group) {
        bool open = false;
        h.frames.frame([&] { open = menu_open(h.frames.ui(), widget_id("dt-group-popup", group)); });
        return open;
    }
    // One group's pop-up rows, drawn on the recording painter.
    template <class Fn>
    void popup(Fn&& body) {
        // The rows are drawn directly, without opening the menu from its button. The MenuBody
        // lives for one frame only, so a test that wants to know whether a row asked to close must
        // read `close` within `body`.
        painter.clear();
        h.frames.frame([&] {
            WidgetEnv env{h.frames.ui(), painter, h.app->theme.theme};
            MenuBody m{env, {{100, 100}, {330, 100}}, 100.0f};
            body(m);
        });
    }
};

TEST_F(Toolbar, AShortColumnScrollsWithTheWheelUpToItsLastButton) {
    struct Case {
        float bottom;
        float wheel;  // notches, down is negative
        bool remove_inside;
        bool scrolled;
    } cases[] = {{860.0f, -10.0f, true, false}, {400.0f, 0.0f, false, false}, {400.0f, -10.0f, true, true}};
    // The cases share one toolbar, so the offset left by one would carry into the next. The upward
    // scroll below undoes it, and the pointer has to be over the column for the wheel to reach it.
    for (const Case& c : cases) {
        column = {{0, 44}, {48, c.bottom}};
        h.frames.pointer_at({24.0f, 200.0f});
        h.frames.scroll(0.0f, 20.0f);  // back to the top
        draw();
        if (c.wheel != 0.0f) h.frames.scroll(0.0f, c.wheel);
        // The first frame takes the wheel in and the second paints the buttons where it left them.
        draw();
        draw();
        // The trash button is recorded even when it lies below the column's end, as the assertion
        // holds for the unscrolled short column too. Finding it therefore proves nothing about its
        // being visible; its rectangle has to be compared with the column's bottom.
        const RecordingPainter::Shape* trash = nullptr;
        for (const auto* s : painter.of_kind(Kind::Text))
            if (s->text == icon::text(icon::kTrash)) trash = s;
        ASSERT_NE(trash, nullptr) << c.bottom;
        EXPECT_EQ(trash->rect.max.y <= c.bottom, c.remove_inside) << c.bottom << " " << c.wheel;
        ASSERT_FALSE(faces().empty());
        // Scrolling shows as the first button having moved above the column's top edge at 44.
        EXPECT_EQ(faces().front()->rect.min.y < 44.0f, c.scrolled) << c.bottom << " " << c.wheel;
        if (c.scrolled) {  // the button scrolled into view takes clicks
            // The centre is worked out before click() runs, because the first draw in there clears
            // the recording that `trash` points into.
            click(trash->rect.center());
            bool open = false;
            h.frames.frame([&] { open = menu_open(h.frames.ui(), widget_id("dt-remove-menu")); });
            EXPECT_TRUE(open) << c.bottom << " " << c.wheel;
        }
    }
}

// A column too short for its buttons says so at rest: its handle stays shown
// and its foot shows a caret towards the rest, whose click takes the column
// there (the trash button comes into reach) and back. A column with room for
// every button shows neither.
TEST_F(Toolbar, AShortColumnShowsThatItScrollsAndItsFootTakesItToTheRest) {
    // The handle has no text to find it by, so it is recognised by shape: a filled rectangle at
    // most 6 wide in the right-hand quarter of the 48-wide column. One painted with zero alpha
    // counts as not shown, since it can't be seen.
    auto handle_shown = [&] {
        for (const auto* s : painter.of_kind(Kind::RectFilled))
            if (s->rect.width() > 0.0f && s->rect.width() <= 6.0f && s->rect.min.x >= 36.0f && s->colour.a > 0)
                return true;
        return false;
    };
    auto painted = [&](char32_t glyph) {
        return std::ranges::any_of(painter.of_kind(Kind::Text),
                                   [&](const auto* s) { return s->text == icon::text(glyph); });
    };
    // The lowest 24 of the column belong to the foot, so a button has to end above that strip to
    // be in reach. In the column ending at 400 the limit is 376.
    auto trash_inside = [&] {
        for (const auto* s : painter.of_kind(Kind::Text))
            if (s->text == icon::text(icon::kTrash)) return s->rect.max.y <= column.max.y - 24.0f;
        return false;
    };
    column = {{0, 44}, {48, 860}};
    h.frames.pointer_at({24.0f, 200.0f});
    draw();
    draw();
    EXPECT_FALSE(handle_shown()) << "a column with room for every button has no handle";
    EXPECT_FALSE(painted(icon::kCaretUp)) << "nor a foot";

    column = {{0, 44}, {48, 400}};
    // With the pointer elsewhere, hovering can't be the reason the handle is visible.
    h.frames.pointer_away();
    draw();
    for (int i = 0; i < 90; ++i) draw();  // 1.5 s at rest, never scrolled
    EXPECT_TRUE(handle_shown()) << "the handle shows while the last buttons are out of view";
    // The middle of the foot's strip, 12 above the column's end.
    const Vec2 foot{24.0f, 400.0f - 12.0f};
    EXPECT_FALSE(trash_inside());
    click(foot);
    draw();
    EXPECT_TRUE(trash_inside()) << "the foot's click did not bring the last buttons into view";
    EXPECT_TRUE(handle_shown());
    // The same glyph was checked to be absent in the tall column, so it can't come from some other
    // button.
    EXPECT_TRUE(painted(icon::kCaretUp)) << "at the end, the foot points back to the first buttons";
    click(foot);
    draw();
    EXPECT_FALSE(trash_inside()) << "the foot's second click did not take the column back";
    ASSERT_FALSE(faces().empty());
    // The caret's going back is judged by both ends: the trash button is out of reach again, and
    // the first button's top is at or below the column's top.
    EXPECT_GE(faces().front()->rect.min.y, 44.0f) << "the first button is back in view";
}

TEST_F(Toolbar, FirstStartShowsEachGroupsFirstToolAndLightsCursors) {
    draw();
    const auto f = faces();
    ASSERT_GE(f.size(), 8u);
    // In the order of the buttons down the column, so the index is also the group number that
    // popup_open() takes. More faces may follow these eight, which is why the size check asks for
    // at least that many.
    const DrawTool firsts[] = {DrawTool::Cross,        DrawTool::TrendLine, DrawTool::FibRetracement, DrawTool::Path,
                               DrawTool::LongPosition, DrawTool::Rectangle, DrawTool::Text,           DrawTool::Icon};
    const ThemePalette& p = h.app->theme.theme;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f[std::size_t(i)]->text, icon::text(drawing_tool_icon(firsts[i]))) << i;
        // Compares two truths, so it fails both when the first button lacks the accent colour and
        // when another one has it.
        EXPECT_EQ(f[std::size_t(i)]->colour == p[kAccent], i == 0) << i;
    }
}

TEST_F(Toolbar, AClickSelectsTheRememberedToolAndTheCornerOpensThePopupInstead) {
    draw();
    click(button_centre(1));
    EXPECT_EQ(a.tool, DrawTool::TrendLine);
    // Three in from the lower right corner of button 1. That button spans 6 to 42 across and 88 to
    // 124 down, so the point is (39, 121), well off the centre at (24, 106) clicked above.
    const Vec2 corner{6.0f + 36.0f - 3.0f, 44.0f + 6.0f + 38.0f + 36.0f - 3.0f};
    // Puts the tool back to Cross first. Otherwise TrendLine would still be set from the click
    // before, and the corner choosing it by mistake would go unnoticed.
    select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, DrawTool::Cross);
    click(corner);
    EXPECT_EQ(a.tool, DrawTool::Cross);
    EXPECT_TRUE(popup_open(1));
    click(button_centre(2), 1);  // a right click toggles another group's pop-up
    EXPECT_TRUE(popup_open(2));
    EXPECT_EQ(a.tool, DrawTool::Cross);
}

TEST_F(Toolbar, ChoosingToolsKeepsOnePairPerGroupTheNewestLast) {
    struct Step {
        DrawTool tool;
        std::vector<std::pair<ToolGroup, DrawTool>> pairs;
    };
    // The steps build on each other. Choosing a tool drops its group's old pair and appends the
    // new one, so in the third step TrendLine replaces Ray and Lines moves behind Shapes. Two
    // pairs for one group would leave it unclear which tool its button should show.
    const Step steps[] = {
        {DrawTool::Ray, {{ToolGroup::Lines, DrawTool::Ray}}},
        {DrawTool::Rectangle, {{ToolGroup::Lines, DrawTool::Ray}, {ToolGroup::Shapes, DrawTool::Rectangle}}},
        {DrawTool::TrendLine, {{ToolGroup::Shapes, DrawTool::Rectangle}, {ToolGroup::Lines, DrawTool::TrendLine}}},
        {DrawTool::Measure,
         {{ToolGroup::Shapes, DrawTool::Rectangle},
          {ToolGroup::Lines, DrawTool::TrendLine},
          {ToolGroup::Cursors, DrawTool::Measure}}},
    };
    for (const Step& s : steps) {
        select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, s.tool);
        EXPECT_EQ(a.tool, s.tool);
        EXPECT_EQ(a.group_tools, s.pairs) << drawing_tool_label(s.tool);
    }
    EXPECT_EQ(remembered_tool(a.group_tools, ToolGroup::Cursors), DrawTool::Measure);
    // No Fib tool was chosen, so there is no pair to find and the answer is the group's first
    // tool, the one its button shows at first start.
    EXPECT_EQ(remembered_tool(a.group_tools, ToolGroup::Fib), DrawTool::FibRetracement);
}

TEST_F(Toolbar, MeasureLightsCursorsAndDatePriceRangeLightsNoGroup) {
    const ThemePalette& p = h.app->theme.theme;
    select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, DrawTool::Measure);
    for (int i = 0; i < 30; ++i) draw();  // the selection fades in
    // The button takes on the chosen tool's face, so the Cursors group now shows Measure where it
    // showed Cross.
    EXPECT_EQ(faces()[0]->text, icon::text(drawing_tool_icon(DrawTool::Measure)));
    EXPECT_EQ(faces()[0]->colour, p[kAccent]);
    select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, DrawTool::DatePriceRange);
    // The same number of frames lets the accent on the Cursors button fade out again; checked too
    // early, it could still be on its way.
    for (int i = 0; i < 30; ++i) draw();
    for (int i = 0; i < 8; ++i) EXPECT_NE(faces()[std::size_t(i)]->colour, p[kAccent]) << i;
}

TEST_F(Toolbar, SelectingEndsWhatTheChartWasDoing) {
    ChartUiState& ui = h.app->active_slot.ui;
    // All three are set at once so that the order in which they end can be seen. Each choice below
    // ends just one: the measurement first, then the drawing in progress, then the selection. The
    // second and third choose the tool already in hand and still have their effect.
    ui.selected_drawing = 5;
    ui.drawing_in_progress = Drawing{};
    ui.measure.phase = Measurement::Phase::Finished;
    select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, DrawTool::Ray);  // only the measurement goes
    EXPECT_EQ(ui.measure.phase, Measurement::Phase::None);
    EXPECT_TRUE(ui.drawing_in_progress);
    select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, DrawTool::Ray);  // then the half-placed drawing
    EXPECT_FALSE(ui.drawing_in_progress);
    EXPECT_EQ(ui.selected_drawing, 5u);
    select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, DrawTool::Ray);  // then the selection
    EXPECT_FALSE(ui.selected_drawing);
}

TEST_F(Toolbar, TheLinesPopupListsItsToolsAndAClickChoosesOne) {
    // The first pass is only for finding where the rows lie. The clicks come in later passes at
    // the place recorded here.
    popup([&](MenuBody& m) { drawing_tool_group_popup(store_write_for_tests(), context(), m, ToolGroup::Lines); });
    const auto texts = testing_util::texts(painter);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "TREND LINE TOOLS");
    const auto ray = testing_util::text_rect(painter, "Ray");
    ASSERT_TRUE(ray);
    // Looks for the shortcut anywhere in the pop-up, without tying it to a row.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Alt Shift Y"), texts.end());
    h.frames.pointer_at(ray->center());
    bool closed = false;
    // One frame for each stage: -1 only hovers, 1 presses and 0 releases.
    for (int b : {-1, 1, 0}) {
        if (b >= 0) h.frames.button(0, b == 1);
        popup([&](MenuBody& m) {
            drawing_tool_group_popup(store_write_for_tests(), context(), m, ToolGroup::Lines);
            // Gathered over the frames because each one has a fresh MenuBody, so a request to
            // close made in one is gone in the next.
            closed |= m.close;
        });
    }
    EXPECT_EQ(a.tool, DrawTool::Ray);
    EXPECT_TRUE(closed);
    EXPECT_EQ(remembered_tool(a.group_tools, ToolGroup::Lines), DrawTool::Ray);
}

TEST_F(Toolbar, TheIconGridSavesTheChosenIconAsTheIconToolsDefault) {
    popup([&](MenuBody& m) { drawing_tool_group_popup(store_write_for_tests(), context(), m, ToolGroup::Icons); });
    // The grid's cells carry no names to search for, so the cell is found by the glyph painted in
    // it.
    const auto flag = testing_util::text_rect(painter, icon::text(draw_icon_info(DrawIcon::Flag).glyph));
    ASSERT_TRUE(flag);
    h.frames.pointer_at(flag->center());
    for (int b : {-1, 1, 0}) {
        if (b >= 0) h.frames.button(0, b == 1);
        popup([&](MenuBody& m) { drawing_tool_group_popup(store_write_for_tests(), context(), m, ToolGroup::Icons); });
    }
    EXPECT_EQ(a.tool, DrawTool::Icon);
    // The choice goes further than the tool: the icon is put in the saved style, so the next Icon
    // drawing starts with it, and the check below finds the row among the workspace's templates.
    EXPECT_EQ(new_drawing_style(h.app->drawing_styles, DrawTool::Icon).icon, DrawIcon::Flag);
    ASSERT_TRUE(h.app->workspace.templates.contains("drawing"));
}

TEST_F(Toolbar, TheRemoveMenuCountsAndClearsDrawingsWithUndo) {
    Chart& chart = h.app->active_slot.chart;
    chart.drawings.push_back(Drawing{});
    // Selected by its id, so that the clearing below has a selection to drop along with the
    // drawing.
    h.app->active_slot.ui.selected_drawing = chart.drawings.back().id;
    popup([&](MenuBody& m) { remove_objects_menu(chart, h.app->active_slot.ui, m); });
    const auto texts = testing_util::texts(painter);
    // Worked out from the chart's own studies, because their number is the new app's business and
    // not set here. The plural is left off only for exactly one.
    const std::string studies =
        "Remove " + std::to_string(chart.studies.size()) + " indicator" + (chart.studies.size() == 1 ? "" : "s");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Remove 1 drawing"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), studies), texts.end());
    const auto row = testing_util::text_rect(painter, "Remove 1 drawing");
    ASSERT_TRUE(row);
    h.frames.pointer_at(row->center());
    const auto revision = chart.drawings_revision;
    for (int b : {-1, 1, 0}) {
        if (b >= 0) h.frames.button(0, b == 1);
        popup([&](MenuBody& m) { remove_objects_menu(chart, h.app->active_slot.ui, m); });
    }
    EXPECT_TRUE(chart.drawings.empty());
    EXPECT_FALSE(h.app->active_slot.ui.selected_drawing) << "no selection of a removed drawing";
    // Clearing counts as one change of the list however many drawings go. The drawings store
    // decides by this revision whether there is something to write.
    EXPECT_EQ(chart.drawings_revision, revision + 1);
    undo_drawings(chart);
    EXPECT_EQ(chart.drawings.size(), 1u);
    popup([&](MenuBody& m) { remove_objects_menu(chart, h.app->active_slot.ui, m); });
}

// The pointer is handed back where the click on the chart is handled, so these frames draw the
// chart grid and not the toolbar. The tool is set through select_drawing_tool instead of a button.
struct ToolHandBack : Toolbar {
    void grid_frame() {
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            chart_grid_panel(store_write_for_tests(), *h.app, env, {{60, 50}, {1000, 700}}, false);
        });
    }
    void click_chart(Vec2 p) {
        testing_util::click_at(h.frames, p, [&] { grid_frame(); });
    }
};

TEST_F(ToolHandBack, AFinishedDrawingHandsThePointerBackUnlessTheUserStaysInDrawingMode) {
    Chart& chart = h.app->active_slot.chart;
    // Hourly bars all closing at 100, enough of them to fill the chart, so the clicks land on a
    // chart with times and prices to place a drawing by.
    chart.bars = testing::bars_from_closes(std::vector<double>(200, 100.0), 0, 3'600'000);
    chart.right_bar = 190.0;
    h.app->hub.reset();  // nothing replaces the bars
    select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, DrawTool::HorizontalLine);
    click_chart({400, 300});
    ASSERT_EQ(chart.drawings.size(), 1u);
    EXPECT_EQ(a.tool, DrawTool::Cross);
    // Going back to Cross doesn't touch what the Lines group remembers, so its button still offers
    // the tool just used.
    EXPECT_EQ(remembered_tool(a.group_tools, ToolGroup::Lines), DrawTool::HorizontalLine);
    a.stay_drawing = true;
    select_drawing_tool({a.tool, a.group_tools}, h.app->active_slot.ui, DrawTool::HorizontalLine);
    // Placed 100 below the first line, clear of it, so the click makes a new drawing and doesn't
    // land on the old one.
    click_chart({400, 400});
    EXPECT_EQ(chart.drawings.size(), 2u);
    EXPECT_EQ(a.tool, DrawTool::HorizontalLine);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The whole window, frame by frame: a tool chosen on the toolbar places a
// drawing on the chart, the Delete key removes it and undo brings it back.
struct DrawingInTheWindow : ::testing::Test {
    // Here the app draws its own whole frame, so the toolbar, the chart, the keys and the saving
    // work together, where the tests above drive one panel at a time.
    testing_util::AppHarness h;

    void frame() { h.frames.app_frame(*h.app); }
    void click(Vec2 p) {
        testing_util::click_at(h.frames, p, [&] { frame(); });
    }
};

TEST_F(DrawingInTheWindow, ChooseDrawSelectDeleteUndo) {
    Chart& chart = h.app->active_slot.chart;
    h.app->hub.reset();  // nothing replaces the bars
    chart.bars = testing::bars_from_closes(std::vector<double>(200, 100.0), 0, 3'600'000);
    // Gives the closes a repeating run from 100 to 106 in place of the flat price.
    for (std::size_t i = 0; i < chart.bars.size(); ++i) chart.bars[i].close = 100.0 + double(i % 7);
    chart.right_bar = 190.0;
    h.app->arrangement.widget.reset();
    frame();
    click({24.0f, 44.0f + 6.0f + 38.0f + 18.0f});  // the Lines group's button
    ASSERT_EQ(h.app->arrangement.tool, DrawTool::TrendLine);
    click({500, 300});
    // The pointer travels to the second point and a frame passes before the click there, as with a
    // real hand.
    h.frames.pointer_at({700, 400});
    frame();
    click({700, 400});
    ASSERT_EQ(chart.drawings.size(), 1u);
    EXPECT_EQ(chart.drawings[0].tool, DrawTool::TrendLine);
    EXPECT_EQ(h.app->arrangement.tool, DrawTool::Cross);
    // The new drawing is selected without a further click. The Delete key below relies on that, as
    // it acts on the selection.
    EXPECT_EQ(h.app->active_slot.ui.selected_drawing, chart.drawings[0].id);
    frame();  // the drawing bar shows for the selection
    h.frames.key_press(ImGuiKey_Delete);
    // The key is taken in during one of these frames, and the second leaves room for its effect
    // before the checks.
    frame();
    frame();
    EXPECT_TRUE(chart.drawings.empty());
    EXPECT_FALSE(h.app->active_slot.ui.selected_drawing);
    h.frames.key_press(ImGuiKey_Z, ImGuiMod_Ctrl);
    frame();
    frame();
    EXPECT_EQ(chart.drawings.size(), 1u);
    // The end of the frame handed the list for the symbol to the writer.
    frame();
    // Saving happens apart from the frame, and the workspace's own table gets the row only once
    // the writer's outcome has been taken in. Checking without this wait could come too early.
    ASSERT_TRUE(finish_workspace_writes(*h.app));
    EXPECT_TRUE(h.app->workspace.drawings.contains(chart.symbol.id));
}

// The list of every tool (the shortcuts page, the agent's drawings tool) is
// the groups' lists in turn: each kind comes once, in its group's order.
TEST(DrawToolOrder, EveryKindOnceInItsGroupsOrder) {
    const auto order = draw_tool_order();
    ASSERT_EQ(order.size(), draw_tool_count);
    // Together with the size check, a count of exactly one for each kind means none is missing and
    // none is doubled. The counts are indexed by the enum's value, which needs the kinds to be
    // numbered from 0 without gaps.
    std::vector<int> seen(draw_tool_count, 0);
    for (DrawTool t : order) ++seen[static_cast<std::size_t>(t)];
    for (std::size_t k = 0; k < draw_tool_count; ++k) EXPECT_EQ(seen[k], 1) << drawing_tool_label(DrawTool(k));
    const auto lines = group_tools(ToolGroup::Lines);
    // Finds where the Lines group starts in the full list; the comparison below then needs its
    // tools to follow one another from there without others in between.
    const auto at = std::find(order.begin(), order.end(), lines.front());
    ASSERT_NE(at, order.end());
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), at));
    EXPECT_EQ(order.back(), DrawTool::Zoom);
}

}  // namespace
}  // namespace orv::app
