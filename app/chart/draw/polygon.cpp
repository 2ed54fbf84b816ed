/*
 * Turns a closed outline into triangles that can be filled, and remembers the result per drawing.
 * The outline is first reduced to distinct consecutive points, then refused if two of its edges
 * touch or its area is zero, and what remains is cut into triangles one corner at a time. The
 * cache finds an earlier result by drawing id and a hash of the anchors and the mapping, and
 * stores refusals as well, so an outline that cannot be filled is not tested again on each call.
 */
#include "app/chart/draw/polygon.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orv::app {

namespace {

constexpr std::size_t kPolygonCacheSize = 64;

// Widening to double before multiplying keeps float rounding out of the products whose sign
// decides the tests below.
double cross_of(Vec2 a, Vec2 b) { return double(a.x) * b.y - double(a.y) * b.x; }
Vec2 minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
int sign_of(double v) { return (v > 0.0) - (v < 0.0); }

// This is a bounding box test, so it means "on the segment" only for a point already known to be
// collinear with a and b.
bool in_bounds(Vec2 p, Vec2 a, Vec2 b) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool edges_touch(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
        return false;
    const int o1 = sign_of(cross_of(minus(b, a), minus(c, a))), o2 = sign_of(cross_of(minus(b, a), minus(d, a)));
    const int o3 = sign_of(cross_of(minus(d, c), minus(a, c))), o4 = sign_of(cross_of(minus(d, c), minus(b, c)));
    // The segments cross when each one has the other's ends on opposite sides. For (0,0)-(4,4) and
    // (0,4)-(4,0) the signs are 1, -1 and -1, 1, so both products are negative. The return after
    // this catches ends that merely touch and collinear overlap.
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (o1 == 0 && in_bounds(c, a, b)) || (o2 == 0 && in_bounds(d, a, b)) || (o3 == 0 && in_bounds(a, c, d)) ||
           (o4 == 0 && in_bounds(b, c, d));
}

// The drawing id is not hashed in because the cache compares it separately. The two flags take
// different bits, so a log scale and a closed outline cannot cancel out.
std::uint64_t anchors_key(const Drawing& d, const PaneMapping& m) {
    std::uint64_t h = 1469598103934665603ull ^ (m.scale.log ? 1u : 0u) ^ (d.closed ? 2u : 0u);
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    // Times become x through the bars: another interval or another stretch of
    // history bends the outline differently (gaps between bars squeeze it).
    mix(std::uint64_t(m.interval_ms));
    mix(m.bars.size());
    if (!m.bars.empty()) mix(std::uint64_t(m.bars.front().time));
    mix(d.pts.size());
    for (const Anchor& a : d.pts) {
        mix(std::uint64_t(a.t));
        mix(std::bit_cast<std::uint64_t>(a.p));
    }
    return h;
}

}  // namespace

std::optional<PolygonFill> polyline_geometry(std::span<const Vec2> points) {
    // Holds indexes into `points` rather than copies, so the triangles still refer to the caller's
    // array after repeated points are dropped.
    std::vector<std::uint32_t> kept;
    for (std::uint32_t i = 0; i < points.size(); ++i) {
        const Vec2 p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        if (!kept.empty() && points[kept.back()] == p) continue;
        kept.push_back(i);
    }
    if (kept.size() < 2) return std::nullopt;
    if (points[kept.back()] == points[kept.front()]) kept.pop_back();
    const std::size_t n = kept.size();
    if (n < 3 || n > kMaxFillVertices) return std::nullopt;
    auto v = [&](std::size_t k) { return points[kept[k]]; };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            // The first and last edges share vertex 0, so they always touch; adjacent edges are
            // left out for the same reason by starting j at i + 2.
            if (i == 0 && j == n - 1) continue;
            if (edges_touch(v(i), v((i + 1) % n), v(j), v((j + 1) % n))) return std::nullopt;
        }
    double area = 0.0;
    // Sums a fan of triangles from vertex 0, giving twice the signed area. Its sign is the
    // winding, and multiplying by it later makes a convex corner positive for either direction. A
    // 4 by 4 square sums to 32 or -32.
    for (std::size_t i = 1; i + 1 < n; ++i) area += cross_of(minus(v(i), v(0)), minus(v(i + 1), v(0)));
    const int o = sign_of(area);
    if (o == 0) return std::nullopt;
    std::vector<std::uint32_t> ring = kept;
    PolygonFill out;
    while (ring.size() > 2) {
        bool removed = false;
        const std::size_t m = ring.size();
        for (std::size_t k = 0; k < m && !removed; ++k) {
            const Vec2 prev = points[ring[(k + m - 1) % m]], cur = points[ring[k]], next = points[ring[(k + 1) % m]];
            const double z = cross_of(minus(cur, prev), minus(next, prev)) * o;
            // A corner lying straight between its neighbours adds no area, so it is dropped
            // without a triangle.
            if (z == 0.0 && in_bounds(cur, prev, next)) {
                ring.erase(ring.begin() + std::ptrdiff_t(k));
                removed = true;
                break;
            }
            if (z <= 0.0) continue;
            bool blocked = false;
            for (std::size_t r = 0; r < m && !blocked; ++r) {
                if (r == k || r == (k + m - 1) % m || r == (k + 1) % m) continue;
                const Vec2 q = points[ring[r]];
                // A vertex inside the candidate triangle or on its border blocks the cut, since
                // the triangle could then cover ground outside the outline.
                blocked = cross_of(minus(cur, prev), minus(q, prev)) * o >= 0.0 &&
                          cross_of(minus(next, cur), minus(q, cur)) * o >= 0.0 &&
                          cross_of(minus(prev, next), minus(q, next)) * o >= 0.0;
            }
            if (blocked) continue;
            out.triangles.insert(out.triangles.end(), {ring[(k + m - 1) % m], ring[k], ring[(k + 1) % m]});
            ring.erase(ring.begin() + std::ptrdiff_t(k));
            removed = true;
        }
        // A pass that removes nothing would repeat forever, so the outline is refused.
        if (!removed) return std::nullopt;
    }
    if (out.triangles.empty()) return std::nullopt;
    return out;
}

// The pointer leads into `entries_`, so use it before the next call: a miss may reallocate the
// vector or overwrite the slot. On a hit `points` is not read, and the stored indexes apply to it
// only if it keeps the same order.
const PolygonFill* PolygonCache::fill(const Drawing& d, const PaneMapping& m, std::span<const Vec2> points) {
    const std::uint64_t key = anchors_key(d, m);
    for (Entry& e : entries_)
        if (e.id == d.id && e.key == key) return e.fill ? &*e.fill : nullptr;
    ++computed_;
    Entry entry{d.id, key, polyline_geometry(points)};
    if (entries_.size() < kPolygonCacheSize) {
        entries_.push_back(std::move(entry));
        return entries_.back().fill ? &*entries_.back().fill : nullptr;
    }
    // Once 64 entries exist, slots are reused in turn, 0 to 63 and round again, however recently
    // they were read.
    Entry& slot = entries_[next_];
    next_ = (next_ + 1) % kPolygonCacheSize;
    slot = std::move(entry);
    return slot.fill ? &*slot.fill : nullptr;
}

}  // namespace orv::app
