// Which drawing the pointer is on: topmost first, handles before bodies,
// 8 px around a handle and 7 px around a line, and the body of each family.
#include "app/chart/draw/figures.hpp"
#include "app/chart/draw/geometry.hpp"
#include "app/chart/draw/hit.hpp"
#include "draw_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using namespace draw_test;

// The numbers below rest on the fixture's pane: 800 by 400 px, ten pixels to a minute bar, y
// growing downwards and price = 400 - y. So at(100, 100) is minute 10 at price 300. Tests may
// replace bars, mapping and scratch, and later calls in the same test see the change.
struct DrawHitTest : DrawFixture {};
using Kind = RecordingPainter::Kind;

TEST_F(DrawHitTest, TopmostFirstAndHandlesBeforeBodies) {
    std::vector<Drawing> ds = {drawing_of(DrawTool::Rectangle, {at(100, 100), at(300, 300)}, 1),
                               drawing_of(DrawTool::Rectangle, {at(200, 200), at(400, 400)}, 2)};
    // (250, 250) lies inside both rectangles, so the id alone tells that the later one in the list
    // is on top.
    EXPECT_EQ(hit(ds, {250, 250})->id, 2u);
    // A handle of the lower drawing under the body of the upper one: the upper body wins.
    ds[0].pts[1] = at(250, 250);
    // The pointer is 2.8 px from the lower drawing's corner handle, well inside the 8 px reach,
    // but also inside the upper rectangle. Handles go before bodies within one drawing, not across
    // the whole list.
    const auto h = hit(ds, {252, 252});
    EXPECT_EQ(h->id, 2u);
    EXPECT_EQ(h->part, HitPart::Body);
    // Two handles within reach: the earlier one, even when the later is nearer.
    const Drawing close = drawing_of(DrawTool::TrendLine, {at(100, 100), at(110, 100)}, 3);
    // The pointer is 7 px from handle 0 and 3 px from handle 1. Both are in reach, and the first
    // in anchor order is taken without comparing distances.
    const auto first = hit({close}, {107, 100});
    EXPECT_EQ(first->part, HitPart::Handle);
    EXPECT_EQ(first->handle, 0u);
}

TEST_F(DrawHitTest, Tolerances) {
    const Drawing line = drawing_of(DrawTool::TrendLine, {at(100, 100), at(300, 100)});
    // Both limits are inclusive: 107 hits and 107.01 misses, so changing a <= to a < breaks the
    // exact cases. An empty want means no hit at all.
    struct Case {
        Vec2 p;
        std::optional<HitPart> want;
    } cases[] = {
        {{108, 100}, HitPart::Handle},  // exactly 8 px from the handle
        {{200, 107}, HitPart::Body},    // exactly 7 px from the line
        {{200, 107.01f}, std::nullopt},
        {{350, 100}, std::nullopt},  // past the end without extension
    };
    for (const Case& c : cases) {
        const auto h = hit({line}, c.p);
        // A missing hit becomes nullopt, so hits and misses are compared in one expression and an
        // empty result is not dereferenced.
        EXPECT_EQ(h ? std::optional(h->part) : std::nullopt, c.want) << c.p.x << "," << c.p.y;
    }
}

TEST_F(DrawHitTest, HiddenNeverLockedReported) {
    Drawing d = drawing_of(DrawTool::TrendLine, {at(100, 100), at(300, 100)});
    d.hidden = true;
    // The pointer is right on the first handle, so this shows that hidden shuts off handles as
    // well as bodies.
    EXPECT_FALSE(hit({d}, {100, 100}));
    d.hidden = false;
    d.locked = true;
    const auto h = hit({d}, {200, 100});
    ASSERT_TRUE(h);
    // Locking does not take a drawing out of hit testing; the hit carries the flag so that its
    // receiver can tell.
    EXPECT_TRUE(h->locked);
    EXPECT_EQ(h->tool, DrawTool::TrendLine);
}

TEST_F(DrawHitTest, NothingUnderThePointerWhileDrawingsAreHidden) {
    const std::vector<Drawing> ds = {drawing_of(DrawTool::Rectangle, {at(100, 100), at(300, 300)}, 1),
                                     drawing_of(DrawTool::Rectangle, {at(200, 200), at(400, 400)}, 2)};
    // The leading true is the switch that hides all drawings. It wins although neither drawing has
    // its own hidden flag set; the same call with false finds the upper rectangle, so the pointer
    // position is not what makes this one empty.
    EXPECT_FALSE(drawing_at_pointer(true, ds, mapping, {250, 250}, painter, scratch));
    const auto shown = drawing_at_pointer(false, ds, mapping, {250, 250}, painter, scratch);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, 2u);
}

TEST_F(DrawHitTest, BodiesByKind) {
    // Each row gives a drawing, a pointer, whether the body is hit, and a name. (250, 250) is on
    // the trend line's direction but 70 px past its end, so only the extension reaches it. The
    // channel takes no margin: 3 px below its lower line misses. The retracement allows 4 px above
    // its top level but not 4 px to the left. The position spans y 190 to 205 around its entry at
    // 200. (200, 175) is midway between the second and fourth points of the three drives, away
    // from the legs.
    const BodyCase cases[] = {
        {drawing_of(DrawTool::TrendLine, {at(100, 100), at(200, 200)}), {250, 250}, false, "short line"},
        {changed(drawing_of(DrawTool::TrendLine, {at(100, 100), at(200, 200)}),
                 [](Drawing& d) { d.style.extend_right = true; }),
         {250, 250},
         true,
         "extended right"},
        {changed(drawing_of(DrawTool::TrendLine, {at(100, 100), at(100, 200)}),
                 [](Drawing& d) { d.style.extend_left = true; }),
         {100, 390},
         true,
         "vertical extended"},
        {drawing_of(DrawTool::Ray, {at(300, 100), at(200, 100)}), {100, 100}, true, "ray leftwards, left part"},
        {drawing_of(DrawTool::Ray, {at(300, 100), at(200, 100)}), {400, 100}, false, "ray leftwards, right part"},
        {drawing_of(DrawTool::ExtendedLine, {at(300, 100), at(400, 100)}), {20, 100}, true, "extended line"},
        {drawing_of(DrawTool::HorizontalLine, {at(300, 100)}), {20, 106}, true, "horizontal line"},
        {drawing_of(DrawTool::HorizontalRay, {at(300, 100)}), {280, 100}, false, "horizontal ray behind"},
        {drawing_of(DrawTool::VerticalLine, {at(300, 100)}), {305, 390}, true, "vertical line"},
        {drawing_of(DrawTool::ParallelChannel, {at(100, 100), at(300, 100), at(100, 200)}),
         {200, 150},
         true,
         "inside channel"},
        {drawing_of(DrawTool::ParallelChannel, {at(100, 100), at(300, 100), at(100, 200)}),
         {150, 203},
         false,
         "3 px outside"},
        {drawing_of(DrawTool::FibRetracement, {at(100, 100), at(300, 200)}), {200, 96}, true, "4 px above"},
        {drawing_of(DrawTool::FibRetracement, {at(100, 100), at(300, 200)}), {96, 150}, false, "4 px left"},
        {drawing_of(DrawTool::ArrowUp, {at(300, 100)}), {300, 116}, true, "arrow mark 16 px"},
        {drawing_of(DrawTool::Triangle, {at(100, 100), at(300, 100), at(200, 300)}), {200, 150}, true, "triangle"},
        {drawing_of(DrawTool::PriceRange, {at(100, 100), at(300, 200)}), {200, 150}, true, "price range"},
        {drawing_of(DrawTool::LongPosition, {{10 * kMinute, 200}, {30 * kMinute, 210}, {30 * kMinute, 195}}),
         {200, 198},
         true,
         "position between target and stop"},
        {drawing_of(DrawTool::ThreeDrivesPattern,
                    {at(100, 300), at(150, 200), at(200, 250), at(250, 150), at(300, 200), at(350, 100), at(400, 300)}),
         {200, 175},
         true,
         "three drives connector"},
        // The pointer tools have no body of their own, whatever a stored record holds.
        {drawing_of(DrawTool::Measure, {at(100, 100), at(300, 100)}), {200, 100}, false, "measure"},
        {drawing_of(DrawTool::Cross, {at(100, 100), at(300, 100)}), {200, 100}, false, "cross"},
    };
    expect_bodies(cases);
}

TEST_F(DrawHitTest, ClosedPolylineFillIsHitOnlyWhenVisible) {
    Drawing d = drawing_of(DrawTool::Polyline, {at(100, 100), at(300, 100), at(300, 300), at(100, 300)});
    // The pointer is in the middle of a 200 px square, 100 px from each edge, so only a filled
    // interior could be hit there.
    EXPECT_FALSE(body(d, {200, 200}));  // open: never inside
    d.closed = true;
    EXPECT_FALSE(body(d, {200, 200}));  // transparent fill
    // This edge runs from the last point (100, 300) back to the first (100, 100) and exists only
    // once closed is set.
    EXPECT_TRUE(body(d, {100, 200}));   // the closing edge
    // The colour is written as RRGGBBAA, so the last byte, 0x33, is the opacity. Being above zero,
    // it makes the inside count.
    d.style.fill = 0x2962FF33;
    EXPECT_TRUE(body(d, {200, 200}));
}

TEST_F(DrawHitTest, TheTextIsHitWhereItIsLaidOut) {
    Drawing d = drawing_of(DrawTool::Text, {at(100, 200)});
    d.text = std::string(30, 'w');  // far wider than a character-count estimate of short texts
    // The expected width comes from the painter with the font the text is drawn in, Medium at 14.
    // If the default text font changes, this line must follow.
    const Vec2 size = painter.text_size({FontFamily::Medium, 14.0f}, d.text);
    // The box takes no line tolerance: 1 px inside the right end hits and 2 px beyond it misses.
    // The text stands on its anchor at y = 200, so 195 is inside and 203 is below.
    EXPECT_TRUE(body(d, {100 + size.x - 1.0f, 195}));
    EXPECT_FALSE(body(d, {100 + size.x + 2.0f, 195}));
    EXPECT_FALSE(body(d, {150, 203}));  // below the text's baseline box
}

TEST_F(DrawHitTest, HoveringAClosedPolylineTriangulatesItOnce) {
    Drawing d = drawing_of(DrawTool::Polyline, {at(100, 100), at(300, 100), at(300, 300), at(100, 300)});
    d.closed = true;
    d.style.fill = 0x2962FF33;
    // Only the pointer moves, from x = 200 to 249, while the outline stays the same. Each call
    // puts a copy of the drawing into a new list, so the stored triangles have to be found again
    // by something other than the drawing's address.
    for (int frame = 0; frame < 50; ++frame) hit({d}, {200.0f + float(frame), 200});
    EXPECT_EQ(scratch.polygons.computed(), 1u);
    d.pts[2] = at(320, 320);  // a changed outline is triangulated again
    hit({d}, {200, 200});
    EXPECT_EQ(scratch.polygons.computed(), 2u);
}

TEST_F(DrawHitTest, AClosedPolylineIsTriangulatedAgainOnOtherBars) {
    // Simple on evenly spaced minute bars; with twenty minutes missing after
    // minute 9 the stretch from minute 9 to 30 shrinks to one bar and the
    // third edge crosses the first: no fill then.
    Drawing d =
        drawing_of(DrawTool::Polyline, {{0, 400}, {31 * kMinute, 300}, {31 * kMinute, 200}, {20 * kMinute, 325}});
    d.closed = true;
    d.style.fill = 0x2962FF33;
    // At minute 20 the first edge, falling from 400 to 300 over 31 bars, is at about 335.5. The
    // fourth corner at 325 lies below it, so no edges cross and one fill mesh is painted.
    paint(d);
    EXPECT_EQ(count(Kind::Mesh), 1u);
    std::vector<Bar> gapped;
    for (const Bar& b : bars)
        if (b.time < 10 * kMinute || b.time >= 30 * kMinute) gapped.push_back(b);
    // Minutes 30 and 31 become bars 10 and 11, and minute 20 falls between bars 9 and 10. There
    // the first edge is between 318.2 and 309.1, now below the fourth corner at 325, so the
    // outline crosses itself though no anchor changed.
    bars = gapped;
    // The mapping was made from the old bars, so it has to be made again before painting.
    // Triangles kept from the first paint must not be reused, because the screen outline differs.
    mapping = pane_of(bars);
    paint(d);
    EXPECT_EQ(count(Kind::Mesh), 0u);
    EXPECT_EQ(count(Kind::Polyline), 1u);  // the outline stays
}

TEST_F(DrawHitTest, AVeryLongClosedPolylineKeepsItsOutlineButIsNotFilled) {
    std::vector<Vec2> ring;
    // The points lie on a circle of radius 150, an outline that does not cross itself. The refusal
    // below therefore comes from the number of points and not from the shape.
    for (std::size_t k = 0; k < kMaxFillVertices + 10; ++k) {
        const double a = 6.283185307179586 * double(k) / double(kMaxFillVertices + 10);
        ring.push_back({float(400 + 150 * std::cos(a)), float(200 + 150 * std::sin(a))});
    }
    EXPECT_FALSE(polyline_geometry(ring));
    // The first hundred points form an arc that a chord closes, still a simple outline, and it
    // does get a fill.
    EXPECT_TRUE(polyline_geometry(std::span(ring).first(100)));
}

// The spiral and the wedge are hit-tested on the turns and arcs near the
// pointer only: over a grid of pointers that finds exactly what their whole
// painted paths find.
TEST_F(DrawHitTest, SpiralsAndWedgesAreHitWhereTheirWholePathsAre) {
    // The cases stretch the search for nearby turns and arcs: a spiral whose anchors are only 2.2
    // px apart, one turning the other way, one with a 320 px base, a wedge opened to about 177
    // degrees and a small one near the pane's corner.
    const Drawing cases[] = {
        drawing_of(DrawTool::FibSpiral, {at(400, 200), at(430, 180)}),
        changed(drawing_of(DrawTool::FibSpiral, {at(400, 200), at(402, 201)}),
                [](Drawing& d) { d.style.counterclockwise = true; }),
        drawing_of(DrawTool::FibSpiral, {at(100, 350), at(300, 100)}),
        drawing_of(DrawTool::FibWedge, {at(400, 200), at(700, 150), at(450, 380)}),
        drawing_of(DrawTool::FibWedge, {at(300, 200), at(500, 200), at(100, 210)}),
        drawing_of(DrawTool::FibWedge, {at(50, 50), at(80, 60), at(60, 90)}),
    };
    for (const Drawing& d : cases) {
        anchor_screen_points(d, mapping, scratch.points);
        // A copy is needed because scratch.points is filled again for every pointer below.
        const std::vector<Vec2> pts = scratch.points;
        std::vector<Vec2> path;
        std::vector<std::vector<Vec2>> arcs;
        const auto wedge = d.tool == DrawTool::FibWedge ? fib_wedge_geometry(pts) : std::nullopt;
        if (d.tool == DrawTool::FibSpiral)
            fib_spiral_geometry(pts[0], pts[1], mapping.rect, d.style.counterclockwise, path);
        // The whole arcs are built for the levels above 0 and up to 1, each at its share of the
        // wedge's radius. emplace_back hands over the new empty list to be filled.
        if (wedge)
            for (const double r : kFibLevels)
                if (r > 0.0 && r <= 1.0) wedge_arc_points(*wedge, float(r) * wedge->radius, arcs.emplace_back());
        // Stops here if a wedge has no geometry, since the loops below dereference it.
        ASSERT_TRUE(d.tool != DrawTool::FibWedge || wedge);
        int hits = 0;
        // Steps of 1.5 px give 533 by 267 pointers, about 142,000 for each drawing. That is finer
        // than the 7 px line tolerance, so a skipped turn or arc would show.
        for (float y = 0.5f; y < 400.0f; y += 1.5f)
            for (float x = 0.5f; x < 800.0f; x += 1.5f) {
                const Vec2 p{x, y};
                bool want = false;
                if (d.tool == DrawTool::FibSpiral) {
                    want = near_segment(p, pts[0], pts[1]) || near_path(p, path);
                } else {
                    // A wedge is its two legs from the centre plus the arcs; being between the
                    // arcs is not a hit.
                    want = near_segment(p, wedge->centre, wedge->first) || near_segment(p, wedge->centre, wedge->far);
                    for (const auto& arc : arcs) want = want || near_path(p, arc);
                }
                // The anchors' screen points are put into scratch before each body test, as that
                // is the buffer handed to it.
                anchor_screen_points(d, mapping, scratch.points);
                // An ASSERT ends the test at the first difference instead of printing one for each
                // pointer.
                ASSERT_EQ(drawing_body_hit(d, mapping, p, painter, scratch), want)
                    << int(d.tool) << " at " << x << "," << y;
                hits += want;
            }
        // Without this the test would also pass if both sides found nothing anywhere.
        EXPECT_GT(hits, 100) << int(d.tool);
    }
}

}  // namespace
}  // namespace orv::app
