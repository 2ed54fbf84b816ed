// The object tree and data window: rows for studies and drawings, what their
// buttons do, and the values of the hovered bar.
#include "app/objects/object_tree.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/chart_slots.hpp"
#include "app/theme.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(DataWindow, ChangeText) {
    struct Case {
        double close, previous;
        int decimals;
        std::string text;
    };
    // The third row traces 96.9 - 100 = -3.10, and -3.10 / 100 gives -3.10%. A previous close of
    // zero allows no percentage, so only that part becomes a dash, while a NaN close turns both
    // parts into dashes.
    const Case cases[] = {
        {101, 100, 2, "1.00 (+1.00%)"},
        {100, 100, 2, "0.00 (0.00%)"},
        {96.9, 100, 2, "-3.10 (-3.10%)"},
        {5, 0, 2, "5.00 (\u2014)"},
        {std::nan(""), 100, 2, "\u2014 (\u2014)"},
    };
    for (const Case& c : cases) EXPECT_EQ(data_window_change(c.close, c.previous, c.decimals), c.text);
}

// The tests find rows by their painted text and click where they were painted. chart refers into
// the harness's app, so h must stay declared before it.
struct ObjectTree : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    Chart& chart = h.app->active_slot.chart;

    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            // The panel's result is applied after it has been painted, so what a click asks for
            // through it shows in the next draw at the earliest.
            apply_pane_actions(store_write_for_tests(), *h.app,
                               object_tree_panel(h.app->active_slot, env, {{1000, 50}, {1300, 880}}));
        });
    }
    void click(Vec2 p) {
        testing_util::click_at(h.frames, p, [&] { draw(); });
    }
    // Pushes straight into the chart and leaves the undo list and the revision alone, so a later
    // change in either comes from the click.
    void add(std::uint64_t id) {
        Drawing d;
        d.id = id;
        d.tool = DrawTool::Rectangle;
        chart.drawings.push_back(d);
    }
    std::string row_label() { return icon::text(0xE3F0) + "  Rectangle"; }
};

TEST_F(ObjectTree, AnEmptyChartSaysSoAndAsksForThePointer) {
    chart.studies.clear();
    chart.drawings.clear();
    // With no hovered bar the data window has no values and prints its prompt, which must be the
    // last text painted.
    h.app->active_slot.ui.hovered_bar.reset();
    draw();
    const auto t = testing_util::texts(painter);
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(t[0], "OBJECT TREE");
    EXPECT_NE(t[1].find(" \u00B7 "), std::string::npos);
    EXPECT_NE(std::find(t.begin(), t.end(), "Nothing on the chart yet"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "DATA WINDOW"), t.end());
    EXPECT_EQ(t.back(), "Move the pointer over the chart.");
}

TEST_F(ObjectTree, ClickingARowSelectsItsDrawingAndRemoveIsUndoable) {
    chart.studies.clear();
    add(1);
    add(2);
    add(3);
    draw();
    std::vector<Rect> rows;
    for (const auto& s : painter.shapes())
        if (s.kind == RecordingPainter::Kind::Text && s.text == row_label()) rows.push_back(s.rect);
    ASSERT_EQ(rows.size(), 3u);
    // The middle row of three is id 2 whichever way the list runs; removing the first row below is
    // what settles that rows follow the vector's order.
    click(rows[1].center());
    EXPECT_EQ(h.app->active_slot.ui.selected_drawing, 2u);
    draw();
    for (const auto& s : painter.shapes())
        if (s.kind == RecordingPainter::Kind::Text && s.text == row_label() && s.rect.min.y == rows[1].min.y) {
            EXPECT_EQ(s.colour, h.app->theme.theme[kAccent]);
        }
    // The remove button sits at the row's right edge.
    click({1290.0f - 12.0f + 2.0f, rows[0].center().y});
    ASSERT_EQ(chart.drawings.size(), 2u);
    EXPECT_EQ(chart.drawings[0].id, 2u);
    // Undo must put the drawing back at its old index, so id 1 is first again rather than last.
    undo_drawings(chart);
    ASSERT_EQ(chart.drawings.size(), 3u);
    EXPECT_EQ(chart.drawings[0].id, 1u);
}

TEST_F(ObjectTree, LockingADrawingRaisesTheRevisionWithoutAnUndoStep) {
    chart.studies.clear();
    add(1);
    draw();
    const auto label = testing_util::text_rect(painter, row_label());
    ASSERT_TRUE(label);
    const auto revision = chart.drawings_revision;
    // The panel ends at x = 1300 and this click lands at 1254, 26 points left of where the remove
    // button is clicked.
    click({1290.0f - 12.0f - 26.0f + 2.0f, label->center().y});
    EXPECT_TRUE(chart.drawings[0].locked);
    EXPECT_EQ(chart.drawings_revision, revision + 1);
    EXPECT_TRUE(chart.undo.empty());
}

TEST_F(ObjectTree, ManyRowsScrollWithTheWheelAndRowsOutOfSightTakeNoClicks) {
    chart.studies.clear();
    for (std::uint64_t id = 1; id <= 60; ++id) add(id);
    h.frames.pointer_at({1100, 400});
    draw();
    const float before = testing_util::text_rect(painter, "OBJECT TREE")->min.y;
    h.frames.scroll(0.0f, -300.0f);
    // Two frames pass before the heading is measured, so the move need not be complete in the
    // first.
    draw();
    draw();
    const float after = testing_util::text_rect(painter, "OBJECT TREE")->min.y;
    EXPECT_LT(after, before - 100.0f);
    // A click where the heading's rows went, above the panel, selects nothing.
    click({1100, 45});
    EXPECT_FALSE(h.app->active_slot.ui.selected_drawing);
}

TEST_F(ObjectTree, TheDataWindowShowsTheHoveredBar) {
    chart.bars = {Bar{.time = 0, .open = 1, .high = 2, .low = 0.5, .close = 1.5, .volume = 10},
                  Bar{.time = 60'000, .open = 1.5, .high = 2, .low = 1, .close = 1.8, .volume = 20}};
    // Bar 0 has no bar before it to compare with, so there is no Change row; bar 1 can be compared
    // with the close of 1.5.
    h.app->active_slot.ui.hovered_bar = 0;
    draw();
    auto t = testing_util::texts(painter);
    EXPECT_EQ(std::find(t.begin(), t.end(), "Change"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "Open"), t.end());
    h.app->active_slot.ui.hovered_bar = 1;
    draw();
    t = testing_util::texts(painter);
    EXPECT_NE(std::find(t.begin(), t.end(), "Change"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "Volume"), t.end());
}

}  // namespace
}  // namespace orv::app
