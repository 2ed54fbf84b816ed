/*
 * Draws a chart type as a tiny picture of itself, built from strokes, boxes, dots and rings placed
 * in grid units. The entry function makes one IconGrid from the square's top-left corner and
 * width, and a switch on the type then issues the drawing calls, later ones lying over earlier
 * ones. The grid carries the painter, scale and colour for that single call, so nothing is kept
 * between icons.
 */
#include "app/shell/chart_type_icon.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace orv::app {

namespace {

// A 16 × 16 grid over the square; a fully transparent colour strokes with width 0.
struct IconGrid {
    Painter& p;
    Vec2 origin;
    // Screen length of one grid step: a square 24 wide gives 1.5, so grid 8 lies 12 from its left
    // edge.
    float unit;
    Rgba c;

    // b grows downwards, as on screen, so a rising line has falling b values.
    Vec2 at(float a, float b) const { return {origin.x + a * unit, origin.y + b * unit}; }
    // Stroke widths are not multiplied by unit, so lines keep their weight at every icon size. All
    // four channels must be 0 to get width 0; zero alpha alone does not.
    float stroke(float width) const { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0 ? 0.0f : width; }

    void segment(float a1, float b1, float a2, float b2, float width = 1.2f) const {
        p.line(at(a1, b1), at(a2, b2), c, stroke(width));
    }
    void path(std::initializer_list<Vec2> points, float width = 1.4f) const {
        std::vector<Vec2> screen;
        screen.reserve(points.size());
        for (Vec2 g : points) screen.push_back(at(g.x, g.y));
        p.polyline(screen, c, stroke(width), false);
    }
    void filled_box(float a1, float b1, float a2, float b2) const { p.rect_filled({at(a1, b1), at(a2, b2)}, c, 1.0f); }
    void outlined_box(float a1, float b1, float a2, float b2) const {
        p.rect_stroke({at(a1, b1), at(a2, b2)}, c, 1.0f, stroke(1.2f));
    }
    // Unlike stroke widths, the radius scales with the icon.
    void dot(float a, float b, float radius) const { p.circle_filled(at(a, b), radius * unit, c); }
    void ring(float a, float b, float radius) const { p.circle_stroke(at(a, b), radius * unit, c, stroke(1.2f)); }
};

// Alpha is scaled with the colour channels, which keeps a premultiplied colour premultiplied: 255
// becomes 89 and 0 stays 0.
Rgba area_colour(Rgba c) {
    auto scale = [](std::uint8_t v) { return std::uint8_t(std::clamp(std::lround(double(v) * 0.35), 0L, 255L)); };
    return Rgba{scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

}  // namespace

void paint_chart_type_icon(Painter& painter, Rect square, ChartType type, Rgba colour) {
    const IconGrid g{painter, square.min, square.width() / 16.0f, colour};
    switch (type) {
        case ChartType::Candles:
        case ChartType::HollowCandles:
            g.segment(5, 2, 5, 13);
            // The two types differ just in this first body; the second candle is filled in both.
            if (type == ChartType::Candles) g.filled_box(3, 4, 7, 10);
            else g.outlined_box(3, 4, 7, 10);
            g.segment(11, 4, 11, 15);
            g.filled_box(9, 6, 13, 12);
            break;
        case ChartType::Bars:
            // The left tick is the open and the right tick the close: the first bar rises from 10
            // to 5, the second falls from 7 to 12.
            g.segment(5, 3, 5, 12, 1.4f);
            g.segment(2.5f, 10, 5, 10, 1.4f);
            g.segment(5, 5, 7.5f, 5, 1.4f);
            g.segment(11, 5, 11, 14, 1.4f);
            g.segment(8.5f, 7, 11, 7, 1.4f);
            g.segment(11, 12, 13.5f, 12, 1.4f);
            break;
        case ChartType::HeikinAshi:
            // Each wick ends at the foot of its body, giving rising candles with no lower wick, as
            // Heikin Ashi shows in a strong climb.
            g.segment(3, 8, 3, 15);
            g.filled_box(1, 9.5f, 5, 15);
            g.segment(8, 4.5f, 8, 11.5f);
            g.filled_box(6, 6, 10, 11.5f);
            g.segment(13, 1, 13, 8);
            g.filled_box(11, 2.5f, 15, 8);
            break;
        case ChartType::Line: g.path({{1.5f, 12}, {5.5f, 7}, {9, 10}, {14.5f, 3.5f}}); break;
        case ChartType::LineMarkers:
            g.path({{2, 12}, {6, 7}, {10, 10}, {14, 4}}, 1.2f);
            // The same four points as the path above; change both together or the markers leave
            // the line.
            for (Vec2 d : {Vec2{2, 12}, Vec2{6, 7}, Vec2{10, 10}, Vec2{14, 4}}) g.dot(d.x, d.y, 1.6f);
            break;
        case ChartType::StepLine: g.path({{1, 12}, {5, 12}, {5, 7}, {10, 7}, {10, 4}, {15, 4}}); break;
        case ChartType::Area: {
            // A fan of triangles from the last corner: the outline dips, so it is not convex.
            const Vec2 corners[] = {g.at(1.5f, 11),    g.at(5.5f, 6),      g.at(9, 9),
                                    g.at(14.5f, 3.5f), g.at(14.5f, 14.5f), g.at(1.5f, 14.5f)};
            const Rgba fill = area_colour(colour);
            // i stops at 3 because corner 5 is shared: the triangles are 5-0-1, 5-1-2, 5-2-3 and
            // 5-3-4.
            for (int i = 0; i + 1 < 5; ++i) {
                const Vec2 tri[] = {corners[5], corners[i], corners[i + 1]};
                painter.convex_filled(tri, fill);
            }
            // Drawn after the fill so the full-strength line stays on top; its points repeat
            // corners 0 to 3.
            g.path({{1.5f, 11}, {5.5f, 6}, {9, 9}, {14.5f, 3.5f}});
            break;
        }
        case ChartType::Baseline:
            // Five dashes of 1.5 with equal gaps, starting at 1, 4, 7, 10 and 13.
            for (float a = 1.0f; a < 14.0f; a += 3.0f) g.segment(a, 8, a + 1.5f, 8);
            g.path({{1.5f, 12}, {5.5f, 9.5f}, {9, 5}, {14.5f, 3}});
            break;
        case ChartType::Columns:
            g.filled_box(3, 6, 5.6f, 14);
            g.filled_box(7, 10, 9.6f, 14);
            g.filled_box(11, 4, 13.6f, 14);
            g.segment(1, 14.5f, 15, 14.5f);
            break;
        case ChartType::HighLow:
            g.filled_box(2.3f, 6, 4.7f, 13);
            g.filled_box(6.8f, 2, 9.2f, 10);
            g.filled_box(11.3f, 5, 13.7f, 12);
            break;
        case ChartType::Renko:
            g.filled_box(1, 10, 6, 15);
            // Neighbouring bricks overlap by half a unit at their corners, so the staircase looks
            // joined.
            g.outlined_box(5.5f, 5.5f, 10.5f, 10.5f);
            g.filled_box(10, 1, 15, 6);
            break;
        case ChartType::LineBreak:
            g.outlined_box(1, 7, 5.5f, 15);
            g.outlined_box(5.75f, 3.5f, 10.25f, 10);
            g.outlined_box(10.5f, 1, 15, 6.5f);
            break;
        case ChartType::Kagi:
            g.path({{2, 13}, {2, 5}, {7, 5}, {7, 10}}, 1.2f);
            // Starts at (7, 10), where the thin path ends, so the line changes weight without a
            // gap.
            g.path({{7, 10}, {11, 10}, {11, 2.5f}, {14.5f, 2.5f}}, 2.4f);
            break;
        case ChartType::PointFigure:
            for (float top : {9.9f, 5.9f, 1.9f}) {
                g.segment(2.4f, top, 5.6f, top + 3.2f);
                g.segment(2.4f, top + 3.2f, 5.6f, top);
            }
            for (float b : {5.5f, 9.5f, 13.0f}) g.ring(11, b, 1.7f);
            break;
    }
}

}  // namespace orv::app
