// The computed figures of drawings: pitchforks, the Gann fan and box levels,
// position zones, the measurement label, the arrow marker, curves, circles,
// arcs, sectors, the sine wave, the spiral and the regression channel. All
// pure functions of screen points, anchors and the pane mapping.
#pragma once

#include "app/chart/draw/fan_lines.hpp"
#include "app/chart/draw/geometry.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

struct Pitchfork {
    Segment median, upper, lower;
};
std::optional<Pitchfork> pitchfork_geometry(DrawTool tool, std::span<const Vec2> pts, float left, float right);

std::vector<GannFanLine> gann_fan_geometry(const Drawing& d, const PaneMapping& m);

// A line straight in time and price: two points, bent into up to 129 on a
// logarithmic scale.
void price_segment_points(float x0, float x1, double a, double b, const ScaleWindow& scale, std::vector<Vec2>& out);
float gann_level_y(const Drawing& d, const PaneMapping& m, float y0, float y1, double c);

struct PositionZone {
    double entry = 0, target = 0, stop = 0;
    float left = 0, right = 0;
};

struct MeasureLabel {
    std::string text;  // lines split by '\n'
    Rect box;
};
inline constexpr FontSpec kMeasureFont{FontFamily::Medium, 12.0f};
std::optional<MeasureLabel> info_line_label(const Drawing& d, const PaneMapping& m, const Painter& text);
// The size of a text of one or more lines.
Vec2 lines_size(const Painter& painter, FontSpec font, std::string_view text);
void paint_lines(Painter& painter, Vec2 at, FontSpec font, Rgba colour, std::string_view text);

struct ArrowMarker {
    std::array<Vec2, 4> shaft;
    std::array<Vec2, 3> head;
};
std::optional<ArrowMarker> arrow_marker_geometry(Vec2 from, Vec2 to, float width);

// Nearest and farthest distance from a point to a rectangle.
std::pair<float, float> rect_distance_range(Vec2 p, Rect r);

void curve_geometry(DrawTool tool, std::span<const Vec2> pts, std::vector<Vec2>& out);
void curve_control_points(DrawTool tool, Vec2 p0, Vec2 p1, std::vector<Vec2>& out);
// Appends the default control anchors to a freshly placed curve.
void complete_curve_anchors(Drawing& d, const PaneMapping& m);
bool circle_geometry(std::span<const Vec2> pts, std::vector<Vec2>& out);
void ellipse_points(Vec2 c, float rx, float ry, std::vector<Vec2>& out);
void arc_points(Vec2 c, float r, double sweep, std::vector<Vec2>& out);
void arc_geometry(std::span<const Vec2> pts, std::vector<Vec2>& out);
bool sector_geometry(std::span<const Vec2> pts, std::vector<Vec2>& out);
// The wave, or with a window only its samples from just before `from_x` to
// just after `to_x` (the hit test looks near the pointer only).
void sine_line_geometry(const Drawing& d, const PaneMapping& m, std::vector<Vec2>& out, float from_x = -INFINITY,
                        float to_x = INFINITY);
void fib_spiral_geometry(Vec2 p0, Vec2 p1, Rect pane, bool counterclockwise, std::vector<Vec2>& out);
// The same spiral's points, only those of the segments that can come between
// `reach_lo` and `reach_hi` from p0 (each point as the whole spiral has it):
// what a hit test at that distance from the centre needs.
void fib_spiral_geometry_within(Vec2 p0, Vec2 p1, Rect pane, bool counterclockwise, float reach_lo, float reach_hi,
                                std::vector<Vec2>& out);
struct RegressionLines {
    Segment middle, upper, lower;
};
std::optional<RegressionLines> regression_trend_geometry(const Drawing& d, const PaneMapping& m);

struct Wedge {
    Vec2 centre, first, far;  // the first ray ends at `first`, the second at `far`
    double start = 0, sweep = 0;
    float radius = 0;  // |first - centre|
};
std::optional<Wedge> fib_wedge_geometry(std::span<const Vec2> pts);
// 33 points of the wedge's arc at radius r, from the first ray to the second.
void wedge_arc_points(const Wedge& w, float r, std::vector<Vec2>& out);

struct TimeLine {
    double ratio = 0;
    float x = 0;
};
// The visible vertical lines of the Fibonacci time, cyclic and time-cycle tools.
void time_lines_geometry(const Drawing& d, const PaneMapping& m, std::vector<TimeLine>& out);
// The ends of the whole anchored VWAP line: the anchor bar at its typical
// price, and the last bar at the VWAP from the anchor.
struct VwapEnds {
    Vec2 first, last;
};
// The line's first point alone (its handle), without the pass over the bars.
std::optional<Vec2> anchored_vwap_start(const Drawing& d, const PaneMapping& m);
// The visible part of the anchored VWAP (into `out`), from the anchor's bar to
// the last bar; the ends of the whole line, or nothing without bars or anchor.
std::optional<VwapEnds> anchored_vwap_geometry(const Drawing& d, const PaneMapping& m, std::vector<Vec2>& out);

}  // namespace orv::app
