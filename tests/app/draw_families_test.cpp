// The computed families on the recording painter: pitchforks, fans, Gann
// boxes and squares, circles, time lines, patterns and Elliott waves,
// curves, arcs, sectors, markers, the information and forecast labels.
#include "app/chart/draw/figures.hpp"
#include "app/chart/draw/hit.hpp"
#include "app/chart/draw/labels.hpp"
#include "app/chart/draw/measure_text.hpp"
#include "app/chart/draw/paint.hpp"
#include "draw_test_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::app {
namespace {

using namespace draw_test;
using Kind = RecordingPainter::Kind;

struct DrawFamilies : DrawFixture {};

Drawing priced(DrawTool tool, std::initializer_list<double> prices, std::int64_t bar_step = 5) {
    Drawing d = drawing_of(tool, {});
    std::int64_t bar = 10;
    for (const double p : prices) {
        d.pts.push_back({bar * kMinute, p});
        bar += bar_step;
    }
    return d;
}

TEST_F(DrawFamilies, PitchforksPaintTheirLinesAndGuides) {
    struct Case {
        DrawTool tool;
        std::size_t lines;
    } cases[] = {{DrawTool::Pitchfork, 4},
                 {DrawTool::SchiffPitchfork, 4},
                 {DrawTool::ModifiedSchiffPitchfork, 4},
                 {DrawTool::InsidePitchfork, 6}};
    for (const Case& c : cases) {
        paint(drawing_of(c.tool, {at(100, 200), at(200, 100), at(200, 300)}));
        EXPECT_EQ(count(Kind::Line), c.lines) << draw_tool_name(c.tool);
    }
    const auto g =
        pitchfork_geometry(DrawTool::Pitchfork, std::vector<Vec2>{{100, 200}, {200, 100}, {200, 300}}, 0, 800);
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->median.b.x, 810.0f);
    EXPECT_FLOAT_EQ(g->median.b.y, 200.0f);
}

TEST_F(DrawFamilies, FansCountTheirRays) {
    Drawing fan = drawing_of(DrawTool::FibSpeedResistanceFan, {at(100, 300), at(200, 200)});
    fan.style.labels = false;
    paint(fan);
    EXPECT_EQ(count(Kind::Line), 11u);
    Drawing pitchfan = drawing_of(DrawTool::Pitchfan, {at(100, 300), at(200, 200)});
    pitchfan.style.labels = false;
    paint(pitchfan);
    EXPECT_EQ(count(Kind::Line), 1u);
    pitchfan.pts.push_back(at(200, 300));
    paint(pitchfan);
    EXPECT_EQ(count(Kind::Line), 6u);  // the guide and five rays
}

TEST_F(DrawFamilies, GannBoxesLabelTheirLevels) {
    paint(drawing_of(DrawTool::GannBox, {at(100, 300), at(400, 100)}));
    for (const char* t : {"0", "0.25", "0.382", "0.5", "0.618", "0.75", "1"}) EXPECT_TRUE(shows(t)) << t;
    paint(drawing_of(DrawTool::GannSquareFixed, {at(100, 300), at(400, 100)}));
    for (const char* t : {"0", "1", "2", "3", "4", "5"}) EXPECT_TRUE(shows(t)) << t;
    const auto shown = texts();
    EXPECT_FALSE(
        std::any_of(shown.begin(), shown.end(), [](const std::string& t) { return t.find("bars") != t.npos; }));
    paint(drawing_of(DrawTool::GannSquare, {{10 * kMinute, 100}, {30 * kMinute, 110}}));
    EXPECT_TRUE(shows("20 bars \u00b7 0.500000 / bar"));
    Drawing flat = drawing_of(DrawTool::GannSquare, {{10 * kMinute, 100}, {10 * kMinute, 110}});
    paint(flat);
    EXPECT_FALSE(shows("0 bars \u00b7 inf / bar"));
}

TEST_F(DrawFamilies, FibExtensionLevelsFromTheThirdAnchor) {
    paint(priced(DrawTool::FibExtension, {100, 200, 150}));
    EXPECT_TRUE(shows("0.618 (211.80)"));
    EXPECT_TRUE(shows("4.236 (573.60)"));
}

TEST_F(DrawFamilies, PatternLegsLettersAndRatios) {
    struct Case {
        DrawTool tool;
        std::vector<double> prices;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {DrawTool::ElliottImpulseWave, {100, 120, 110, 130}, {"1", "2", "3"}, {"4", "5"}},
        {DrawTool::ElliottWxy, {100, 120, 110, 130}, {"W", "X", "Y"}, {}},
        {DrawTool::AbcdPattern,
         {100, 120, 110, 130},
         {"A", "B", "C", "D", "BC/AB 0.500", "CD/BC 2.000", "CD/AB 1.000"},
         {}},
        {DrawTool::XabcdPattern,
         {100, 120, 110, 118, 105},
         {"X", "AB/XA 0.500", "BC/AB 0.800", "CD/BC 1.625", "AD/XA 0.750"},
         {}},
        {DrawTool::CypherPattern, {100, 120, 110, 130}, {"X"}, {"AB/XA 0.500"}},
        {DrawTool::ThreeDrivesPattern, {100, 120, 110, 130, 115}, {"Drive 2 2.000"}, {"Drive 3"}},
        {DrawTool::HeadAndShoulders, {100, 120, 110, 130, 110, 120, 100}, {"LS", "Head", "RS"}, {}},
        {DrawTool::TrianglePattern, {100, 130, 105, 125}, {"A", "B", "C", "D"}, {}},
    };
    for (const Case& c : cases) {
        Drawing d = drawing_of(c.tool, {});
        std::int64_t bar = 10;
        for (const double p : c.prices) d.pts.push_back({(bar += 5) * kMinute, p});
        paint(d);
        for (const auto& t : c.shown) EXPECT_TRUE(shows(t)) << draw_tool_name(c.tool) << " " << t;
        for (const auto& t : c.hidden) EXPECT_FALSE(shows(t)) << draw_tool_name(c.tool) << " " << t;
        d.style.labels = false;
        paint(d);
        EXPECT_TRUE(texts().empty()) << draw_tool_name(c.tool);
        EXPECT_GE(count(Kind::Line), c.prices.size() - 1) << draw_tool_name(c.tool);
    }
}

TEST_F(DrawFamilies, AnInverseHeadAndShouldersLabelsBelow) {
    Drawing d = drawing_of(DrawTool::HeadAndShoulders, {});
    const double prices[] = {130, 110, 120, 100, 120, 110, 130};
    for (int i = 0; i < 7; ++i) d.pts.push_back({(10 + 5 * i) * kMinute, prices[i]});
    paint(d);
    const auto t = painter.of_kind(Kind::Text);
    const auto head = std::find_if(t.begin(), t.end(), [](auto* s) { return s->text == "Head"; });
    ASSERT_NE(head, t.end());
    EXPECT_FLOAT_EQ((*head)->rect.min.y, 400.0f - 100.0f + 7.0f);
}

TEST_F(DrawFamilies, CurvesArcsSectorsCirclesAndMarkers) {
    std::vector<Vec2> out;
    curve_geometry(DrawTool::Curve, std::vector<Vec2>{{100, 200}, {300, 200}}, out);
    ASSERT_EQ(out.size(), 65u);
    EXPECT_LT(out[32].y, 200.0f);  // a chord drawn left to right bends upwards

    arc_geometry(std::vector<Vec2>{{0, 0}, {100, 0}, {50, 0}}, out);
    EXPECT_EQ(out, (std::vector<Vec2>{{0, 0}, {50, 0}, {100, 0}}));
    arc_geometry(std::vector<Vec2>{{0, 0}, {100, 0}, {50, 50}}, out);
    ASSERT_EQ(out.size(), 65u);
    EXPECT_EQ(out[32], (Vec2{50, 50}));
    EXPECT_EQ(out[64], (Vec2{100, 0}));

    EXPECT_FALSE(circle_geometry(std::vector<Vec2>{{10, 10}, {10, 10}}, out));
    EXPECT_FALSE(sector_geometry(std::vector<Vec2>{{100, 100}, {200, 100}, {300, 100}}, out));
    ASSERT_TRUE(sector_geometry(std::vector<Vec2>{{100, 100}, {200, 100}, {100, 0}}, out));
    EXPECT_NEAR(out.back().x, 100.0f, 1e-3f);
    EXPECT_NEAR(out.back().y, 0.0f, 1e-3f);

    Drawing marker = drawing_of(DrawTool::ArrowMarker, {at(100, 100), at(100, 100)});
    paint(marker);
    const auto dots = painter.of_kind(Kind::CircleFilled);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_FLOAT_EQ(dots[0]->rect.width(), 4.0f);  // a dot as wide as its stroke
    marker.pts[1] = at(200, 100);
    paint(marker);
    EXPECT_EQ(count(Kind::ConvexFilled), 2u);
}

TEST_F(DrawFamilies, MeasurementLabels) {
    paint(drawing_of(DrawTool::InfoLine, {{10 * kMinute, 100}, {25 * kMinute, 105}}));
    EXPECT_TRUE(shows("+5.00 (+5.00%) \u00b7 15 bars"));
    paint(drawing_of(DrawTool::PositionForecast, {{10 * kMinute, 100}, {25 * kMinute, 105}}));
    EXPECT_TRUE(shows("Entry 100.00 \u2192 Target 105.00"));
    EXPECT_TRUE(shows("+5.00 (+5.00%) \u00b7 15 bars \u00b7 15m"));
    EXPECT_EQ(span_duration_text(0, 90 * kMinute), "1h 30m");
    EXPECT_EQ(span_duration_text(25 * 60 * kMinute, 0), "1d 1h");
    EXPECT_EQ(span_duration_text(0, 59'000), "0m");
}

TEST_F(DrawFamilies, TimeLinesAndCycles) {
    std::vector<TimeLine> lines;
    time_lines_geometry(drawing_of(DrawTool::FibTimeZones, {at(100, 100), at(110, 100)}), mapping, lines);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_FLOAT_EQ(lines[5].x, 180.0f);  // 5 units of one bar
    time_lines_geometry(drawing_of(DrawTool::CyclicLines, {at(100, 100), at(150, 100)}), mapping, lines);
    ASSERT_EQ(lines.size(), 15u);  // 100, 150 … 800
    EXPECT_FLOAT_EQ(lines[1].x - lines[0].x, 50.0f);
    Drawing zones = drawing_of(DrawTool::FibTimeZones, {at(100, 100), at(110, 100)});
    paint(zones);
    EXPECT_TRUE(shows("0"));
    EXPECT_TRUE(shows("2"));
    EXPECT_FALSE(shows("1"));  // 10 px from the 0 label
}

TEST_F(DrawFamilies, HitAreasOfComputedFigures) {
    const BodyCase cases[] = {
        {drawing_of(DrawTool::FibCircles, {at(400, 200), at(500, 200)}),
         {400, 200 + 461.8f + 4.0f},
         true,
         "4 px outside 4.618"},
        {drawing_of(DrawTool::FibCircles, {at(400, 200), at(500, 200)}), {400, 330}, false, "between circles"},
        {drawing_of(DrawTool::FibSpeedResistanceFan, {at(100, 200), at(200, 200)}),
         {500, 200},
         true,
         "flat fan's trend ray"},
        {drawing_of(DrawTool::FibSpeedResistanceFan, {at(100, 200), at(200, 200)}), {500, 150}, false, "flat fan only"},
        {drawing_of(DrawTool::Pitchfork, {at(100, 200), at(200, 100), at(200, 300)}),
         {130, 200},
         true,
         "inside the handle"},
        {drawing_of(DrawTool::CyclicLines, {at(100, 100), at(150, 100)}), {253, 20}, true, "a cycle line"},
        {drawing_of(DrawTool::Circle, {at(400, 200), at(450, 200)}), {400, 252}, true, "circle ring"},
        {drawing_of(DrawTool::Circle, {at(400, 200), at(450, 200)}), {400, 210}, false, "transparent circle inside"},
        {changed(drawing_of(DrawTool::Circle, {at(400, 200), at(450, 200)}),
                 [](Drawing& d) { d.style.fill = 0x2962FF33; }),
         {400, 210},
         true,
         "filled circle inside"},
        {drawing_of(DrawTool::Sector, {at(100, 200), at(300, 200), at(100, 50)}), {100, 100}, true, "sector radius"},
        {drawing_of(DrawTool::ArrowMarker, {at(100, 200), at(300, 200)}), {290, 204}, true, "arrow head"},
        {drawing_of(DrawTool::SineLine, {at(100, 100), at(150, 200)}), {400, 102}, true, "sine crest three periods on"},
        {drawing_of(DrawTool::SineLine, {at(100, 100), at(150, 200)}), {400, 150}, false, "sine between crests"},
        {drawing_of(DrawTool::InfoLine, {{10 * kMinute, 100}, {25 * kMinute, 105}}),
         {175, 310},
         true,
         "info label box"},
    };
    expect_bodies(cases);
}

TEST_F(DrawFamilies, DashedCurvedShapesKeepTheirPatternAlongTheOutline) {
    struct Case {
        DrawTool tool;
        std::vector<Anchor> pts;
    } cases[] = {
        {DrawTool::Circle, {at(400, 200), at(450, 200)}},
        {DrawTool::Arc, {at(100, 200), at(300, 200), at(200, 100)}},
        {DrawTool::Sector, {at(100, 300), at(300, 300), at(100, 100)}},
    };
    auto total = [](const std::vector<Vec2>& path) {
        float sum = 0.0f;
        for (std::size_t i = 1; i < path.size(); ++i) sum += length(path[i] - path[i - 1]);
        return sum;
    };
    for (const Case& c : cases) {
        Drawing d = drawing_of(c.tool, {});
        d.pts = c.pts;
        paint(d);
        const auto outline = painter.of_kind(Kind::Polyline);
        ASSERT_EQ(outline.size(), 1u) << draw_tool_name(c.tool);
        const float solid = total(outline[0]->points);
        d.style.line = series::LineStyle::Dashed;
        paint(d);
        float dashes = 0.0f;
        for (const auto* l : painter.of_kind(Kind::Line)) dashes += length(l->points[1] - l->points[0]);
        // 7 on and 5 off along the whole outline, not a fresh dash at every vertex.
        EXPECT_NEAR(dashes / solid, 7.0f / 12.0f, 0.04f) << draw_tool_name(c.tool);
    }
}

// A rectangle, an ellipse and a triangle outline themselves in their line
// style as a trend line does: dashes of 7 in 12 or dots every 4 all round the
// closed outline, and one joined ring only when solid.
TEST_F(DrawFamilies, ClosedShapesOutlineThemselvesInTheirLineStyle) {
    struct Case {
        DrawTool tool;
        std::vector<Anchor> pts;
    } cases[] = {
        {DrawTool::Rectangle, {at(100, 100), at(300, 250)}},
        {DrawTool::Ellipse, {at(100, 100), at(300, 250)}},
        {DrawTool::Triangle, {at(100, 300), at(300, 300), at(200, 100)}},
    };
    for (const Case& c : cases) {
        Drawing d = drawing_of(c.tool, {});
        d.pts = c.pts;
        paint(d);
        const auto rings = painter.of_kind(Kind::Polyline);
        ASSERT_EQ(rings.size(), 1u) << draw_tool_name(c.tool);
        EXPECT_TRUE(rings[0]->closed) << draw_tool_name(c.tool);
        EXPECT_EQ(count(Kind::Line), 0u) << draw_tool_name(c.tool);
        std::vector<Vec2> ring = rings[0]->points;
        ring.push_back(ring.front());
        float perimeter = 0.0f;
        for (std::size_t i = 1; i < ring.size(); ++i) perimeter += length(ring[i] - ring[i - 1]);

        d.style.line = series::LineStyle::Dashed;
        paint(d);
        EXPECT_EQ(count(Kind::Polyline), 0u) << draw_tool_name(c.tool) << " dashed draws no solid ring";
        const auto dashes = painter.of_kind(Kind::Line);
        ASSERT_GT(dashes.size(), 10u) << draw_tool_name(c.tool);
        float on = 0.0f;
        for (const auto* l : dashes) {
            const float len = length(l->points[1] - l->points[0]);
            EXPECT_LE(len, 7.0f + 1e-3f) << draw_tool_name(c.tool);
            on += len;
        }
        EXPECT_NEAR(on / perimeter, 7.0f / 12.0f, 0.04f) << draw_tool_name(c.tool);

        d.style.line = series::LineStyle::Dotted;
        paint(d);
        EXPECT_EQ(count(Kind::Polyline), 0u) << draw_tool_name(c.tool) << " dotted draws no solid ring";
        EXPECT_NEAR(float(count(Kind::CircleFilled)), perimeter / 4.0f, 4.0f) << draw_tool_name(c.tool);
    }
}

TEST_F(DrawFamilies, DashedGuidePathsRunOnAcrossTheirCorners) {
    // Dashes of 5 with gaps of 4: the first leg is 10 long, so the dash begun
    // at 9 goes on for 4 more down the second leg, and the next starts at 8.
    struct Case {
        DrawTool tool;
        float width;
        float fade;
    } cases[] = {{DrawTool::FibExtension, 1.0f, 0.7f}, {DrawTool::TrendBasedFibTime, 2.0f, 0.65f}};
    for (const Case& c : cases) {
        Drawing d = drawing_of(c.tool, {at(100, 100), at(110, 100), at(110, 150)});
        d.style.labels = false;
        paint(d);
        const Rgba guide = fade_colour(color_from_rgba_word(d.style.color), c.fade);
        std::vector<std::pair<Vec2, Vec2>> down;  // the guide's pieces on the second leg
        for (const auto* l : painter.of_kind(Kind::Line))
            if (l->colour == guide && l->width == c.width && l->points[0].x == 110.0f && l->points[1].x == 110.0f)
                down.push_back({l->points[0], l->points[1]});
        ASSERT_GE(down.size(), 2u) << draw_tool_name(c.tool);
        EXPECT_NEAR(down[0].first.y, 100.0f, 1e-3f) << draw_tool_name(c.tool);
        EXPECT_NEAR(down[0].second.y, 104.0f, 1e-3f) << draw_tool_name(c.tool);
        EXPECT_NEAR(down[1].first.y, 108.0f, 1e-3f) << draw_tool_name(c.tool);
    }
}

TEST_F(DrawFamilies, AnAnchoredVwapShowsItsDotAndItsLabelAtTheLastBar) {
    Drawing vwap = drawing_of(DrawTool::AnchoredVwap, {at(100, 100)});
    paint(vwap);
    const float y = 400.0f - (210.0f + 190.0f + 205.0f) / 3.0f;
    const auto dots = painter.of_kind(Kind::CircleFilled);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_FLOAT_EQ(dots[0]->rect.center().x, 100.0f);
    EXPECT_NEAR(dots[0]->rect.center().y, y, 1e-3f);
    EXPECT_FLOAT_EQ(dots[0]->rect.width(), 6.0f);
    // The last bar, 99, stands at x = 990, right of the pane: so does the label.
    const auto* label = text_shape("VWAP");
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->rect.min.x, 990.0f + 6.0f + 6.0f);
    vwap.style.labels = false;
    paint(vwap);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(count(Kind::CircleFilled), 1u);
    EXPECT_EQ(count(Kind::Polyline), 1u);
}

TEST_F(DrawFamilies, CurveSpiralAndArcGeometry) {
    struct ControlCase {
        DrawTool tool;
        Vec2 p0, p1;
        std::vector<Vec2> want;
    } controls[] = {
        {DrawTool::Curve, {0, 0}, {100, 0}, {{50, -25}}},
        {DrawTool::Curve, {0, 0}, {20, 0}, {{10, -10}}},     // pushed at least 10 px
        {DrawTool::Curve, {0, 0}, {1000, 0}, {{500, -80}}},  // at most 80 px
        {DrawTool::DoubleCurve, {0, 0}, {90, 0}, {{30, -22.5f}, {60, 22.5f}}},
    };
    std::vector<Vec2> out;
    for (const ControlCase& c : controls) {
        curve_control_points(c.tool, c.p0, c.p1, out);
        ASSERT_EQ(out.size(), c.want.size()) << draw_tool_name(c.tool);
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].x, c.want[i].x, 1e-3f);
            EXPECT_NEAR(out[i].y, c.want[i].y, 1e-3f);
        }
    }
    struct CountCase {
        const char* what;
        std::size_t points;
    };
    const Vec2 three[] = {{0, 0}, {100, 0}, {50, 50}};
    curve_geometry(DrawTool::DoubleCurve, three, out);
    const CountCase counts[] = {
        {"double curve", out.size()},
        {"circle", (circle_geometry(three, out), out.size())},
        {"arc", (arc_geometry(three, out), out.size())},
        {"sector", (sector_geometry(std::vector<Vec2>{{0, 0}, {100, 0}, {50, 50}}, out), out.size())}};
    const std::size_t want[] = {65, 64, 65, 34};
    for (std::size_t i = 0; i < std::size(counts); ++i) EXPECT_EQ(counts[i].points, want[i]) << counts[i].what;

    arc_points({100, 100}, 50, std::numbers::pi, out);
    ASSERT_EQ(out.size(), 33u);
    EXPECT_EQ(out.front(), (Vec2{150, 100}));
    EXPECT_NEAR(out[16].x, 100.0f, 1e-3f);
    EXPECT_NEAR(out[16].y, 150.0f, 1e-3f);
    EXPECT_NEAR(out.back().x, 50.0f, 1e-3f);

    // The spiral passes through its second anchor and grows by the golden ratio a quarter turn on.
    fib_spiral_geometry({500, 200}, {600, 200}, {{0, 0}, {1000, 400}}, false, out);
    ASSERT_NE(std::find(out.begin(), out.end(), Vec2{600, 200}), out.end());
    EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                            [](Vec2 v) { return std::fabs(v.x - 500.0f) < 0.01f && std::fabs(v.y - 361.8f) < 0.1f; }));
    fib_spiral_geometry({500, 200}, {500, 200}, {{0, 0}, {1000, 400}}, false, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(DrawFamilies, TheRegressionChannelIsTwoDeviationsWide) {
    struct Case {
        std::vector<double> closes;
        double from, to;  // the anchors' bar positions
        bool drawn;
        double middle_start, upper_start;
    } cases[] = {
        // Residuals -0.8, 1.2, -0.8, 1.2, -0.8: a deviation of sqrt(4.8 / 4).
        {{10, 12, 10, 12, 10}, 0, 4, true, 10.8, 10.8 + 2.0 * std::sqrt(1.2)},
        {{10, 11, 12}, 0, 2, true, 10, 10},         // on a line: no width
        {{10, 11, 12, 13}, 1.2, 1.9, false, 0, 0},  // not two whole bars between the anchors
    };
    for (const Case& c : cases) {
        bars.clear();
        for (std::size_t i = 0; i < c.closes.size(); ++i)
            bars.push_back(Bar{std::int64_t(i) * kMinute, c.closes[i], c.closes[i], c.closes[i], c.closes[i], 1});
        mapping = pane_of(bars);
        Drawing d = drawing_of(DrawTool::RegressionTrend,
                               {{std::int64_t(c.from * kMinute), 0}, {std::int64_t(c.to * kMinute), 0}});
        const auto g = regression_trend_geometry(d, mapping);
        ASSERT_EQ(g.has_value(), c.drawn) << c.closes.size();
        if (!g) continue;
        EXPECT_NEAR(g->middle.a.y, 400.0 - c.middle_start, 1e-3);
        EXPECT_NEAR(g->upper.a.y, 400.0 - c.upper_start, 1e-3);
        EXPECT_NEAR(g->lower.a.y - g->middle.a.y, g->middle.a.y - g->upper.a.y, 1e-3);
    }
}

TEST_F(DrawFamilies, TextBoxesWrapAtTwoHundredFortyPixels) {
    Drawing note = drawing_of(DrawTool::Note, {at(100, 200)});
    note.text = "a long note about the level that the price tested three times before it broke";
    const std::vector<Vec2> widths_of_panes = {{800, 240}, {100, 88}};  // pane width, wrap width
    for (const Vec2 w : widths_of_panes) {
        mapping.rect.max.x = w.x;
        const auto label = drawing_label_layout(note, mapping, painter);
        ASSERT_TRUE(label);
        EXPECT_GT(label->lines.size(), 1u);
        for (const std::string& line : label->lines) EXPECT_LE(painter.text_size(label->font, line).x, w.y) << line;
    }
}

TEST_F(DrawFamilies, AnAnchoredVwapOnAnEmptyChartHasNoHandle) {
    PaneMapping empty = mapping;
    empty.bars = {};
    std::vector<Vec2> handles;
    drawing_screen_points(drawing_of(DrawTool::AnchoredVwap, {at(100, 100)}), empty, handles);
    EXPECT_TRUE(handles.empty());
    drawing_screen_points(drawing_of(DrawTool::AnchoredVwap, {at(100, 100)}), mapping, handles);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_FLOAT_EQ(handles[0].y, 400.0f - (210.0f + 190.0f + 205.0f) / 3.0f);
}

}  // namespace
}  // namespace orv::app
