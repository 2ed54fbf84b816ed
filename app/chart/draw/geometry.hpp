// The screen geometry every drawing tool shares: anchors mapped into the pane
// with the per-tool corrections, the handle points, the extension rule of
// lines, the channel, pattern and rectangle figures, and the distance and
// inside tests the hit test measures with. All pure functions of screen points.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/mapping.hpp"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace orv::app {

struct Segment {
    Vec2 a, b;
};

// The Fibonacci levels in table order.
inline constexpr std::array<double, 11> kFibLevels = {0, 0.236, 0.382, 0.5,   0.618, 0.786,
                                                      1, 1.618, 2.618, 3.618, 4.236};

// Lines extended to an edge stop this far beyond it.
inline constexpr float kExtendMargin = 10.0f;
// Pointer tolerances: a handle within 8 px of its centre, a body within 7 px.
inline constexpr float kHandleHitDistance = 8.0f;
inline constexpr float kBodyHitDistance = 7.0f;

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float length(Vec2 v);

// One point per anchor (into `out`, cleared first), with the corrections of
// Signpost (vertical post), GannSquareFixed (square in pixels) and Sector
// (radius point level with the centre, at least a bar to its right).
void anchor_screen_points(const Drawing& d, const PaneMapping& m, std::vector<Vec2>& out);
// Whether a kind's handles are its anchor points as `anchor_screen_points` gives them.
bool handles_are_anchors(DrawTool tool);
// Where the selection handles sit (into `out`, cleared first).
void drawing_screen_points(const Drawing& d, const PaneMapping& m, std::vector<Vec2>& out);

// The extension rule: runs left to right (top to bottom when nearly
// vertical); an extended end lies 10 px beyond the pane's edge.
Segment extended_segment(Vec2 p, Vec2 q, bool left, bool right, Rect pane);
// The ray from p0 through p1 to 10 px past the side edge it heads for.
Vec2 ray_end(Vec2 p0, Vec2 p1, Rect pane);

struct TwoSegments {
    Segment first, second;
};
std::optional<TwoSegments> flat_top_bottom_geometry(std::span<const Vec2> pts, bool left, bool right, Rect pane);
std::optional<TwoSegments> disjoint_channel_geometry(std::span<const Vec2> pts, bool left, bool right, Rect pane);
std::optional<Segment> head_and_shoulders_geometry(std::span<const Vec2> pts, bool left, bool right, Rect pane);
std::optional<TwoSegments> triangle_pattern_geometry(std::span<const Vec2> pts);
std::optional<std::array<Vec2, 4>> rotated_rectangle_geometry(std::span<const Vec2> pts);
struct FibChannelBase {
    Segment base;
    float offset = 0.0f;
};
std::optional<FibChannelBase> fib_channel_geometry(std::span<const Vec2> pts);
// A long or short position from its anchors (entry, target, stop) and their
// screen points: the zones are at least 4 px wide even when the end lies left
// of the entry. None with fewer than three anchors.
struct PositionGeometry {
    double entry = 0, target = 0, stop = 0;
    float left = 0, right = 0;
};
std::optional<PositionGeometry> position_tool_geometry(std::span<const Anchor> anchors, std::span<const Vec2> pts);

// Within `tolerance` (inclusive) of the segment; NaN never passes.
bool near_segment(Vec2 p, Vec2 a, Vec2 b, float tolerance = kBodyHitDistance);
// Near any segment of the open path.
bool near_path(Vec2 p, std::span<const Vec2> path, float tolerance = kBodyHitDistance);
// The even-odd rule; fewer than three vertices are never entered.
bool point_in_polygon(Vec2 p, std::span<const Vec2> poly);
// Inside the box spanned by a and b, bounds inclusive.
bool in_box(Vec2 p, Vec2 a, Vec2 b);

}  // namespace orv::app
