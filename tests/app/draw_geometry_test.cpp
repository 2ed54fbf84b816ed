// The shared geometry of drawings: anchors on screen with their per-tool
// corrections, handle points, the extension rule and the channel and
// pattern figures.
#include "app/chart/draw/geometry.hpp"
#include "draw_test_util.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using namespace draw_test;

constexpr Rect kPane{{0, 0}, {500, 400}};

void expect_point(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
}

struct PointsCase {
    DrawTool tool;
    std::vector<Anchor> pts;
    std::vector<Vec2> want;
};

void expect_points_per_tool(std::span<const PointsCase> cases,
                            void (*points)(const Drawing&, const PaneMapping&, std::vector<Vec2>&)) {
    const auto bars = minute_bars();
    const PaneMapping m = pane_of(bars);
    std::vector<Vec2> out;
    for (const PointsCase& c : cases) {
        Drawing d = drawing_of(c.tool, {});
        d.pts = c.pts;
        points(d, m, out);
        ASSERT_EQ(out.size(), c.want.size()) << draw_tool_name(c.tool);
        for (std::size_t i = 0; i < out.size(); ++i) expect_point(out[i], c.want[i]);
    }
}

TEST(DrawGeometry, AnchorCorrectionsPerTool) {
    const PointsCase cases[] = {
        {DrawTool::TrendLine, {at(100, 100), at(160, 130)}, {{100, 100}, {160, 130}}},
        {DrawTool::Signpost, {at(100, 100), at(160, 30)}, {{100, 100}, {100, 30}}},
        {DrawTool::GannSquareFixed, {at(100, 100), at(160, 130)}, {{100, 100}, {160, 160}}},
        {DrawTool::GannSquareFixed, {at(100, 100), at(70, 60)}, {{100, 100}, {60, 60}}},
        {DrawTool::GannSquareFixed, {at(100, 100), at(160, 100)}, {{100, 100}, {160, 40}}},
        // The radius point level with the centre and at least one bar to its right.
        {DrawTool::Sector, {at(100, 100), at(50, 130)}, {{100, 100}, {110, 100}}},
        {DrawTool::Sector, {at(100, 100), at(150, 130), at(40, 20)}, {{100, 100}, {150, 100}, {100, 20}}},
    };
    expect_points_per_tool(cases, anchor_screen_points);
}

TEST(DrawGeometry, HandlePointsPerTool) {
    const PointsCase cases[] = {
        {DrawTool::HorizontalLine, {at(100, 100)}, {{400, 100}}},
        {DrawTool::VerticalLine, {at(100, 100)}, {{100, 200}}},
        // The third handle sits on the parallel side above the base's middle; its time plays no part.
        {DrawTool::ParallelChannel, {at(100, 100), at(200, 80), at(700, 150)}, {{100, 100}, {200, 80}, {150, 140}}},
        {DrawTool::ParallelChannel, {at(100, 100), at(200, 80)}, {{100, 100}, {200, 80}}},
        {DrawTool::FlatTopBottom, {at(100, 100), at(200, 80), at(700, 150)}, {{100, 100}, {200, 80}, {150, 150}}},
        {DrawTool::LongPosition,
         {at(100, 200), at(300, 150), at(300, 250)},
         {{100, 200}, {100, 150}, {100, 250}, {300, 200}}},
        {DrawTool::LongPosition, {at(100, 200)}, {{100, 200}}},
        {DrawTool::Brush, {at(100, 100), at(110, 120), at(120, 130)}, {{100, 100}}},
        {DrawTool::RotatedRectangle, {at(100, 100), at(200, 100), at(150, 160)}, {{100, 100}, {200, 100}, {150, 160}}},
        {DrawTool::RotatedRectangle, {at(100, 100), at(100, 100), at(150, 160)}, {{100, 100}, {100, 100}, {150, 160}}},
        {DrawTool::TrendLine, {}, {}},
    };
    expect_points_per_tool(cases, drawing_screen_points);
}

TEST(DrawGeometry, AHorizontalLineFarOffTheScaleKeepsItsHandleAtTheClamp) {
    const auto bars = minute_bars();
    const PaneMapping m = pane_of(bars);
    std::vector<Vec2> out;
    drawing_screen_points(drawing_of(DrawTool::HorizontalLine, {{0, 1e12}}), m, out);
    ASSERT_EQ(out.size(), 1u);
    expect_point(out[0], {400, -1'000'000});
}

TEST(DrawGeometry, TheExtensionRuleStopsTenPixelsPastTheEdge) {
    struct Case {
        Vec2 p, q;
        bool left, right;
        Segment want;
    } cases[] = {
        {{200, 50}, {100, 80}, false, true, {{100, 80}, {510, -43}}},
        {{200, 50}, {100, 80}, true, false, {{-10, 113}, {200, 50}}},
        {{200, 50}, {100, 80}, false, false, {{100, 80}, {200, 50}}},
        // Nearly vertical: the whole pane height with either flag, top to bottom.
        {{100, 300}, {100.0005f, 50}, true, false, {{100.0005f, 0}, {100, 400}}},
        {{100, 300}, {100.0005f, 50}, false, false, {{100.0005f, 50}, {100, 300}}},
    };
    for (const Case& c : cases) {
        const Segment s = extended_segment(c.p, c.q, c.left, c.right, kPane);
        expect_point(s.a, c.want.a);
        expect_point(s.b, c.want.b);
    }
}

TEST(DrawGeometry, RayEnds) {
    const Rect pane{{0, 0}, {800, 600}};
    expect_point(ray_end({100, 200}, {150, 150}, pane), {810, -510});
    expect_point(ray_end({100, 200}, {50, 150}, pane), {-10, 90});
    // Both anchors on one bar: straight down whichever is higher.
    EXPECT_EQ(ray_end({100, 200}, {100, 150}, pane).y, 600.0f);
    EXPECT_EQ(ray_end({100, 150}, {100, 200}, pane).y, 600.0f);
}

TEST(DrawGeometry, ChannelAndPatternFigures) {
    const std::vector<Vec2> flat{{100, 100}, {200, 50}, {150, 40}};
    const auto f = flat_top_bottom_geometry(flat, false, true, kPane);
    ASSERT_TRUE(f);
    expect_point(f->second.a, {100, 40});
    expect_point(f->second.b, {510, 40});
    EXPECT_FALSE(flat_top_bottom_geometry(std::span(flat).first(2), false, false, kPane));

    const std::vector<Vec2> disjoint{{0, 0}, {100, 50}, {0, 100}};
    const auto dj = disjoint_channel_geometry(disjoint, false, false, kPane);
    ASSERT_TRUE(dj);
    expect_point(dj->second.a, {0, 100});
    expect_point(dj->second.b, {100, 150});

    const std::vector<Vec2> converging{{0, 0}, {0, 10}, {10, 1}, {5, 8}};
    const auto tri = triangle_pattern_geometry(converging);
    ASSERT_TRUE(tri);
    expect_point(tri->first.b, {20, 2});
    expect_point(tri->second.b, {20, 2});
    const std::vector<Vec2> diverging{{0, 0}, {0, 10}, {10, 1}, {5, 12}};
    expect_point(triangle_pattern_geometry(diverging)->second.b, {5, 12});

    const std::vector<Vec2> degenerate{{10, 10}, {10, 10}, {50, 50}};
    EXPECT_FALSE(rotated_rectangle_geometry(degenerate));
    const std::vector<Vec2> rotated{{0, 0}, {100, 0}, {40, 30}};
    const auto rr = rotated_rectangle_geometry(rotated);
    ASSERT_TRUE(rr);
    expect_point((*rr)[2], {100, 30});
    expect_point((*rr)[3], {0, 30});

    const std::vector<Vec2> two{{0, 0}, {100, 50}};
    EXPECT_EQ(fib_channel_geometry(two)->offset, 0.0f);
    const std::vector<Vec2> three{{0, 0}, {100, 50}, {50, 75}};
    EXPECT_NEAR(fib_channel_geometry(three)->offset, 50.0f, 1e-4f);

    const std::vector<Vec2> hs{{0, 100}, {20, 50}, {40, 80}, {60, 20}, {80, 80}, {100, 50}, {120, 100}};
    const auto neck = head_and_shoulders_geometry(hs, false, false, kPane);
    ASSERT_TRUE(neck);
    expect_point(neck->a, {0, 80});
    expect_point(neck->b, {120, 80});
}

TEST(DrawGeometry, SegmentDistanceIsInclusiveAtSevenPixels) {
    EXPECT_TRUE(near_segment({50, 7.0f}, {0, 0}, {100, 0}));
    EXPECT_FALSE(near_segment({50, 7.01f}, {0, 0}, {100, 0}));
    EXPECT_TRUE(near_segment({3, 4}, {0, 0}, {0, 0}));  // a point segment measures from the point
    EXPECT_FALSE(near_segment({NAN, 0}, {0, 0}, {100, 0}));
    const std::vector<Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(point_in_polygon({5, 5}, square));
    EXPECT_FALSE(point_in_polygon({15, 5}, square));
    EXPECT_FALSE(point_in_polygon({5, 5}, std::span(square).first(2)));
    EXPECT_FALSE(in_box({5, 5}, {NAN, 0}, {10, 10}));
}

// A position's zones: entry, target and stop from the first three anchors;
// at least 4 px wide, also when the end is placed left of the entry.
TEST(DrawGeometry, PositionZonesFromTheirAnchors) {
    const std::vector<Anchor> anchors{{0, 100.0}, {0, 110.0}, {0, 95.0}};
    const std::vector<Vec2> right_of{{20, 0}, {80, 0}, {20, 0}};
    const auto g = position_tool_geometry(anchors, right_of);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->entry, 100.0);
    EXPECT_EQ(g->target, 110.0);
    EXPECT_EQ(g->stop, 95.0);
    EXPECT_EQ(g->left, 20.0f);
    EXPECT_EQ(g->right, 80.0f);
    const std::vector<Vec2> left_of{{20, 0}, {5, 0}, {20, 0}};
    EXPECT_EQ(position_tool_geometry(anchors, left_of)->right, 24.0f);
    EXPECT_FALSE(position_tool_geometry(std::span(anchors).first(2), right_of));
}

}  // namespace
}  // namespace orv::app
