// The fill of a closed polyline: ear-clipping triangulation of its outline,
// refused for self-crossing or zero-area outlines. Scrolling and zooming move
// the points without changing which triangles are valid, so the result is
// kept per drawing and recomputed only when the anchors, the kind of scale or
// the bars the times are placed on change: hovering a busy chart must not
// triangulate every frame.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/mapping.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv::app {

// Outlines with more vertices than this are not filled (the test is cubic).
inline constexpr std::size_t kMaxFillVertices = 512;

struct PolygonFill {
    std::vector<std::uint32_t> triangles;  // index triples into the screen points
};

// Triangles of the closed outline, or nothing (non-finite points, a
// self-crossing outline, zero area, or more than kMaxFillVertices points).
std::optional<PolygonFill> polyline_geometry(std::span<const Vec2> points);

class PolygonCache {
public:
    // The fill of a closed polyline drawing whose screen points are given;
    // nullptr when it has none.
    const PolygonFill* fill(const Drawing& d, const PaneMapping& m, std::span<const Vec2> points);
    std::uint64_t computed() const { return computed_; }

private:
    struct Entry {
        std::uint64_t id = 0;
        std::uint64_t key = 0;
        std::optional<PolygonFill> fill;
    };
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
    std::uint64_t computed_ = 0;
};

}  // namespace orv::app
