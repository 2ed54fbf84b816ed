// Drawings in the chart pane driven by scripted pointer input: hovering
// shows a drawing's handles, dragging moves a handle or the whole drawing
// instead of panning, a drawing tool places a new drawing.
#include "app/chart/ui/pane_frame.hpp"

#include "app/chart/draw/geometry.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/chart/view/anchors.hpp"
#include "pane_input_fixture.hpp"
#include "tests/app/frame_finite.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

// Runs scripted pointer input through the pane and checks what happens to the chart, the UI state
// and the last painted frame. Screen points become anchors and back through `mapping()`, which is
// computed anew at each call, so a stored screen point holds only while the view stays put. The
// tests share the base fixture's `chart`, `state`, `tool`, `magnet` and `hide`, and set these
// before the input that should see them.
struct DrawPane : testing::PaneInputFixture {
    void button(bool down) { PaneInputFixture::button(0, down); }
    void drag(Vec2 from, Vec2 to) {
        // The pointer reaches the start before the button goes down, so the press meets whatever
        // lies there.
        move(from.x, from.y);
        button(true);
        // A quarter-way stop makes the drag arrive in two moves: from (200, 150) to (400, 250) it
        // passes (250, 175).
        move(from.x + (to.x - from.x) * 0.25f, from.y + (to.y - from.y) * 0.25f);
        move(to.x, to.y);
        button(false);
    }
    // Computes a whole pane frame to learn the current view and scale. It works on a copy of the
    // state and drops the actions, so asking for a position does not disturb the hover, selection
    // or drag under test.
    PaneMapping mapping() {
        std::vector<PaneAction> actions;
        ChartUiState scratch = state;
        const PaneFrame f = compute_pane_frame(chart, scratch, painter, Rect{{0, 0}, {800, 600}}, 1.0f, 0, actions);
        return pane_mapping_for(chart, f.view, f.main().scale, f.main().rect);
    }
    // The inverse of `screen()`: which time and price the pane shows at this point now.
    Anchor anchor_at(Vec2 p) {
        const auto [t, price] = mapping().screen_to_time_price(p);
        return {t, price};
    }
    // Puts the line straight into the chart without any gesture, so a later undo count holds only
    // what the tested input did. The id is fixed at 1, which allows one such line per test.
    // Anchors depend on the view at the time of the call.
    void add_line(Vec2 a, Vec2 b, bool locked = false) {
        Drawing d;
        d.id = 1;
        d.tool = DrawTool::TrendLine;
        d.pts = {anchor_at(a), anchor_at(b)};
        d.locked = locked;
        chart.drawings.push_back(d);
    }
    Vec2 screen(const Anchor& a) { return mapping().time_price_to_screen(a.t, a.p); }
};

TEST_F(DrawPane, HoveringALineShowsItsHandles) {
    add_line({200, 150}, {400, 250});
    move(600, 100);
    EXPECT_FALSE(state.hovered_drawing);
    EXPECT_TRUE(painter.of_kind(Kind::CircleStroke).empty());
    const Vec2 mid = (screen(chart.drawings[0].pts[0]) + screen(chart.drawings[0].pts[1])) * 0.5f;
    // Three pixels below the middle is near enough to count as on the line, and far from both
    // ends, so the body is hit and not a handle.
    move(mid.x, mid.y + 3.0f);
    // The same move again gives one more frame with the hover already known, so the check on
    // painted handles does not hang on the frame that found it.
    move(mid.x, mid.y + 3.0f);
    EXPECT_EQ(state.hovered_drawing, 1u);
    // One circle for each of the line's two anchors.
    EXPECT_EQ(painter.of_kind(Kind::CircleStroke).size(), 2u);
}

TEST_F(DrawPane, DraggingAHandleMovesThatAnchorOnly) {
    add_line({200, 150}, {400, 250});
    // Panning changes `right_bar`, so an equal value after the drag shows that the gesture went to
    // the drawing and not to the plot.
    const double right_bar = chart.right_bar;
    const Anchor second = chart.drawings[0].pts[1];
    const Vec2 from = screen(chart.drawings[0].pts[0]);
    drag(from, {from.x + 50.0f, from.y + 40.0f});
    EXPECT_EQ(chart.right_bar, right_bar);  // no panning
    EXPECT_EQ(chart.drawings[0].pts[1], second);
    const Vec2 now_at = screen(chart.drawings[0].pts[0]);
    EXPECT_NEAR(now_at.x, from.x + 50.0f, 8.0f);  // the nearest bar slot
    // Prices are not rounded to slots as times are, hence half a pixel here against eight for x.
    EXPECT_NEAR(now_at.y, from.y + 40.0f, 0.5f);
    EXPECT_EQ(state.selected_drawing, 1u);
    EXPECT_FALSE(state.drawing_drag);
    // The gesture moved the pointer twice with the button down, yet it counts as a single undo
    // step.
    EXPECT_EQ(chart.undo.size(), 1u);
}

TEST_F(DrawPane, DraggingTheBodyMovesTheWholeLine) {
    add_line({200, 150}, {400, 250});
    const Vec2 a0 = screen(chart.drawings[0].pts[0]), b0 = screen(chart.drawings[0].pts[1]);
    // The middle of the line is clear of both handles, so the press takes hold of the body.
    const Vec2 mid = (a0 + b0) * 0.5f;
    drag(mid, {mid.x - 80.0f, mid.y + 30.0f});
    const Vec2 a1 = screen(chart.drawings[0].pts[0]), b1 = screen(chart.drawings[0].pts[1]);
    EXPECT_NEAR(a1.x - a0.x, -80.0f, 8.0f);
    // Rounding to a bar slot may put the shift a few pixels off -80, but both ends must get the
    // same shift. The tolerance is therefore far tighter here, or the line could change its length
    // unnoticed.
    EXPECT_NEAR(b1.x - b0.x, a1.x - a0.x, 1e-3f);
    EXPECT_NEAR(a1.y - a0.y, 30.0f, 0.5f);
    EXPECT_NEAR(b1.y - b0.y, 30.0f, 0.5f);
}

TEST_F(DrawPane, ALockedDrawingIsNotMovedAndThePlotPans) {
    add_line({200, 150}, {400, 250}, true);
    const auto before = chart.drawings[0].pts;
    const Vec2 mid = (screen(before[0]) + screen(before[1])) * 0.5f;
    const double right_bar = chart.right_bar;
    // The drag is purely horizontal, the direction that `right_bar` records. With the line locked,
    // the press falls through to the plot.
    drag(mid, {mid.x - 80.0f, mid.y});
    EXPECT_EQ(chart.drawings[0].pts, before);
    EXPECT_NE(chart.right_bar, right_bar);
}

TEST_F(DrawPane, ClickingSelectsAndClickingElsewhereClears) {
    add_line({200, 150}, {400, 250});
    const Vec2 mid = (screen(chart.drawings[0].pts[0]) + screen(chart.drawings[0].pts[1])) * 0.5f;
    move(mid.x, mid.y);
    button(true);
    button(false);
    EXPECT_EQ(state.selected_drawing, 1u);
    // A press and release well away from the line, without movement between them, counts as a
    // click on nothing and drops the selection.
    move(650, 80);
    button(true);
    button(false);
    EXPECT_FALSE(state.selected_drawing);
}

TEST_F(DrawPane, TheTrendLineToolPlacesByPressDragAndRelease) {
    tool = DrawTool::TrendLine;
    const double right_bar = chart.right_bar;
    // One gesture sets both points: the press gives the first and the release the second.
    drag({200, 150}, {400, 250});
    ASSERT_EQ(chart.drawings.size(), 1u);
    const Drawing& d = chart.drawings[0];
    EXPECT_EQ(d.tool, DrawTool::TrendLine);
    ASSERT_EQ(d.pts.size(), 2u);
    // Only the heights are compared, since the times are bound to bar slots and need not sit at
    // the pointer's exact x.
    EXPECT_NEAR(screen(d.pts[0]).y, 150.0f, 0.5f);
    EXPECT_NEAR(screen(d.pts[1]).y, 250.0f, 0.5f);
    // Reports that the tool has done its work. The new drawing is also left selected and nothing
    // stays in progress.
    EXPECT_TRUE(state.tool_finished);
    EXPECT_EQ(state.selected_drawing, d.id);
    EXPECT_EQ(chart.right_bar, right_bar);
    EXPECT_FALSE(state.drawing_in_progress);
}

TEST_F(DrawPane, AHorizontalLineIsPlacedByOneClick) {
    tool = DrawTool::HorizontalLine;
    move(300, 200);
    button(true);
    button(false);
    ASSERT_EQ(chart.drawings.size(), 1u);
    // The tool needs a single anchor, so the first click completes the drawing.
    EXPECT_EQ(chart.drawings[0].pts.size(), 1u);
    EXPECT_NEAR(screen(chart.drawings[0].pts[0]).y, 200.0f, 0.5f);
}

// Drawings placed in the pane beside one at or below the largest id each take
// an id no other drawing has.
TEST_F(DrawPane, PlacedDrawingsBesideTheLargestIdTakeFreeIds) {
    // Ids count up from the largest one stored and start again at 1 after the top, stepping over
    // those in use. With top, 1 and 3 stored, the two new drawings get 2 and then 4; zero is not
    // handed out.
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* what;
        std::vector<std::uint64_t> stored;
        std::vector<std::uint64_t> placed;
    } cases[] = {
        {"one below the largest", {top - 1}, {top, 1}},
        {"the largest", {top}, {1, 2}},
        {"the largest and the lowest", {top, 1, 3}, {2, 4}},
    };
    tool = DrawTool::HorizontalLine;
    for (const auto& c : cases) {
        // Clears the counter that the previous case left behind, so each case depends on its own
        // stored ids alone.
        chart.last_drawing_id = 0;
        std::vector<Drawing> list;
        for (const std::uint64_t id : c.stored) {
            Drawing d;
            d.id = id;
            d.tool = DrawTool::HorizontalLine;
            d.pts = {{chart.bars[10].time, 1e6}};  // far above the view
            list.push_back(d);
        }
        set_chart_drawings(chart, std::move(list));
        std::vector<std::uint64_t> placed;
        // The two clicks lie 100 pixels apart, which keeps the second one off the line just
        // placed.
        for (const float y : {200.0f, 300.0f}) {
            move(300, y);
            button(true);
            button(false);
            ASSERT_EQ(chart.drawings.size(), c.stored.size() + placed.size() + 1) << c.what;
            // New drawings go to the end of the list, so the last entry is the one this click
            // made.
            placed.push_back(chart.drawings.back().id);
        }
        EXPECT_EQ(placed, c.placed) << c.what;
    }
}

TEST_F(DrawPane, WithTheMagnetAClickWithinThirtyPixelsOfABarPriceTakesIt) {
    tool = DrawTool::HorizontalLine;
    magnet = true;
    const PaneMapping m = mapping();
    // The x of bar 200 puts the pointer over a real bar; the magnet has nothing to take a price
    // from elsewhere.
    const float x = m.view.index_to_x(200.0);
    const float high = m.scale.price_to_y(101.0);  // every bar: high 101, open and close 100, low 99
    // Open and close must lie far below the high. At row + 5 they are then still over 70 pixels
    // away, so the high is the only price the magnet can reach in these cases.
    ASSERT_GT(m.scale.price_to_y(100.0) - high, 80.0f);
    // The pointer moves in whole pixels.
    const float row = std::floor(high);
    // Rounding down moves the row up by less than a pixel. So row - 29 is 29 to just under 30
    // pixels above the high and snaps, while row - 31 is at least 31 away and does not.
    struct Case {
        float y;
        bool snaps;
    } cases[] = {{row + 5.0f, true}, {row - 29.0f, true}, {row - 31.0f, false}};
    for (const Case& c : cases) {
        move(x, c.y);
        button(true);
        button(false);
        ASSERT_FALSE(chart.drawings.empty());
        // The comparison is exact because a snapped anchor takes the bar's own price, not one
        // worked back from a pixel.
        EXPECT_EQ(chart.drawings.back().pts[0].p == 101.0, c.snaps) << c.y - high;
    }
}

TEST_F(DrawPane, ClickingAPinOpensItsNoteAndASecondClickClosesIt) {
    Drawing pin;
    pin.id = 4;
    pin.tool = DrawTool::Pin;
    pin.pts = {anchor_at({300, 200})};
    pin.text = "earnings";
    chart.drawings.push_back(pin);
    // Looks for the note among the texts of the latest frame.
    const auto shown = [&] {
        const auto t = painter.of_kind(Kind::Text);
        return std::any_of(t.begin(), t.end(), [](auto* s) { return s->text == "earnings"; });
    };
    const Vec2 at = screen(chart.drawings[0].pts[0]);
    // Ten pixels above the anchor still hits the pin, so its hit area reaches up from the point it
    // marks.
    move(at.x, at.y - 10.0f);
    move(at.x, at.y - 10.0f);
    EXPECT_EQ(state.hovered_drawing, 4u);
    EXPECT_FALSE(shown());  // hovering alone opens nothing
    button(true);
    button(false);
    // Another frame after the click, so the painter holds what the new selection shows.
    move(at.x, at.y - 10.0f);
    EXPECT_EQ(state.selected_drawing, 4u);
    EXPECT_TRUE(shown());
    button(true);
    button(false);
    move(at.x, at.y - 10.0f);
    EXPECT_FALSE(shown());
}

TEST_F(DrawPane, ASecondGannFanClickOnTheFirstBarIsIgnored) {
    tool = DrawTool::GannFan;
    move(300, 200);
    button(true);
    button(false);
    // Same x, so the same bar, though 60 pixels lower. A fan's lines are slopes from the first
    // anchor through the second, and two anchors at one time would give no slope.
    move(300, 260);
    button(true);
    button(false);
    EXPECT_TRUE(chart.drawings.empty());
    // The refused click neither finishes nor cancels the placement: the first point is kept and
    // the next click on another bar completes the fan.
    ASSERT_TRUE(state.drawing_in_progress);
    move(420, 260);
    button(true);
    button(false);
    ASSERT_EQ(chart.drawings.size(), 1u);
    EXPECT_NE(chart.drawings[0].pts[0].t, chart.drawings[0].pts[1].t);
}

// The first click starts a measurement, the second fixes its end and the third clears it. The
// result lives in the UI state and adds nothing to the chart's drawings.
TEST_F(DrawPane, MeasureByThreeClicksEndsTheTool) {
    tool = DrawTool::Measure;
    const Measurement::Phase expected[] = {Measurement::Phase::Measuring, Measurement::Phase::Finished,
                                           Measurement::Phase::None};
    const Vec2 clicks[] = {{200, 200}, {400, 300}, {500, 100}};
    for (int i = 0; i < 3; ++i) {
        move(clicks[i].x, clicks[i].y);
        button(true);
        button(false);
        // Moves away after each click to show that the pointer no longer drives a finished
        // measurement.
        move(clicks[i].x, clicks[i].y + 30.0f);
        EXPECT_EQ(state.measure.phase, expected[i]) << i;
        if (i == 2) break;
    }
    // The end is still at y 300, where the second click put it, although the pointer has since
    // been at 330 and 100. Clearing the phase leaves the end point's values in place.
    EXPECT_NEAR(mapping().time_price_to_screen(state.measure.t2, state.measure.p2).y, 300.0f, 0.5f);
    EXPECT_TRUE(chart.drawings.empty());
}

TEST_F(DrawPane, TheEraserRemovesAClickedDrawingAndDoesNotPan) {
    add_line({200, 150}, {400, 250});
    tool = DrawTool::Eraser;
    const double right_bar = chart.right_bar;
    // A drag over empty plot, which with this tool neither pans nor erases.
    drag({600, 300}, {500, 320});
    EXPECT_EQ(chart.right_bar, right_bar);
    const Vec2 mid = (screen(chart.drawings[0].pts[0]) + screen(chart.drawings[0].pts[1])) * 0.5f;
    move(mid.x, mid.y);
    button(true);
    button(false);
    EXPECT_TRUE(chart.drawings.empty());
    // One undo step in all: the removal made it, and the drag over nothing added none.
    EXPECT_EQ(chart.undo.size(), 1u);
}

TEST_F(DrawPane, HiddenDrawingsAreNeitherHoveredNorSelected) {
    add_line({200, 150}, {400, 250});
    hide = true;
    // The line is still in the list, so its position can be computed although it is not shown.
    const Vec2 mid = (screen(chart.drawings[0].pts[0]) + screen(chart.drawings[0].pts[1])) * 0.5f;
    move(mid.x, mid.y);
    move(mid.x, mid.y);
    EXPECT_FALSE(state.hovered_drawing);
    button(true);
    button(false);
    EXPECT_FALSE(state.selected_drawing);
}

TEST_F(DrawPane, TheBrushFollowsTheDragAndFinishesOnRelease) {
    tool = DrawTool::Brush;
    move(200, 200);
    button(true);
    // Six moves carry the pointer from (200, 200) to (320, 260) in even steps.
    for (int i = 1; i <= 6; ++i) move(200.0f + 20.0f * float(i), 200.0f + 10.0f * float(i));
    button(false);
    ASSERT_EQ(chart.drawings.size(), 1u);
    EXPECT_EQ(chart.drawings[0].tool, DrawTool::Brush);
    // A lower bound, so the test does not insist on one point for each pointer event.
    EXPECT_GE(chart.drawings[0].pts.size(), 5u);
    EXPECT_TRUE(state.tool_finished);
}

TEST_F(DrawPane, AClickNearItsFirstPointClosesAPolyline) {
    tool = DrawTool::Polyline;
    // The fourth corner is about three pixels from the first. It closes the shape without becoming
    // a point itself, which leaves three points from four clicks.
    const Vec2 corners[] = {{200, 150}, {400, 150}, {400, 300}, {202, 152}};
    for (const Vec2 c : corners) {
        move(c.x, c.y);
        button(true);
        button(false);
        move(c.x, c.y + 40.0f);  // between clicks, so no double click
    }
    ASSERT_EQ(chart.drawings.size(), 1u);
    EXPECT_TRUE(chart.drawings[0].closed);
    EXPECT_EQ(chart.drawings[0].pts.size(), 3u);
}

// Drawings stored with a price that was not a number (written as null) read
// back and paint what their other anchors place: a date-and-price range whose
// third anchor it never reads paints whole, a price note whose priced anchor
// is missing shows "—" where its price would read, and a click still selects
// the range. Nothing is painted at NaN.
TEST_F(DrawPane, AStoredDrawingWithAPriceThatIsNotANumberPaintsWhatItsOtherAnchorsPlace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Drawing range;
    range.id = 1;
    range.tool = DrawTool::DatePriceRange;
    // The third anchor keeps a valid time and lacks only its price; the first two span the box
    // from (250, 200) to (450, 320).
    range.pts = {anchor_at({250, 200}), anchor_at({450, 320}), Anchor{anchor_at({500, 300}).t, nan}};
    Drawing note;
    note.id = 2;
    note.tool = DrawTool::PriceNote;
    note.pts = {Anchor{anchor_at({150, 400}).t, nan}, anchor_at({180, 450})};
    const std::string stored = drawings_to_json({range, note});
    // JSON has no way to write NaN, so the missing price has to appear as null in the text.
    ASSERT_NE(stored.find("null"), std::string::npos) << stored;
    auto read = drawings_from_json(stored);
    ASSERT_TRUE(read) << read.error().message;
    chart.drawings = std::move(*read);
    // Null must come back as NaN, not as zero, which would be a real price and put the anchor
    // somewhere.
    ASSERT_TRUE(std::isnan(chart.drawings[0].pts[2].p));

    // The middle of the box, found from the two anchors that have a price.
    const Vec2 inside = (screen(chart.drawings[0].pts[0]) + screen(chart.drawings[0].pts[1])) * 0.5f;
    move(inside.x, inside.y);
    button(true);
    button(false);
    // One more frame, so that the shapes checked below include those of the selected state.
    move(inside.x, inside.y);
    EXPECT_EQ(state.selected_drawing, 1u);
    EXPECT_EQ(testing_util::first_non_finite(painter), "");
    auto painted = [&](auto pred) {
        return std::ranges::any_of(painter.of_kind(Kind::Text), [&](const auto* s) { return pred(s->text); });
    };
    EXPECT_TRUE(painted([](const std::string& t) { return t.find(" bars, ") != std::string::npos; }))
        << "the range's measure";
    EXPECT_TRUE(painted([](const std::string& t) { return t == "\u2014"; })) << "the note's missing price";
    EXPECT_FALSE(painted([](const std::string& t) { return t.empty(); }));
    // The range's box and its two arrows, and the selected range's handles at its two placed anchors.
    EXPECT_GE(painter.of_kind(Kind::Line).size(), 6u);
    EXPECT_GE(painter.of_kind(Kind::CircleStroke).size(), 2u);
}

}  // namespace
}  // namespace orv::app
