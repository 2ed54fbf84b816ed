// Points and rectangles in window pixels: plain values that states may keep
// (a remembered hit area) without the painter that draws them.
#pragma once

namespace orv::app {

struct Vec2 {
    float x = 0.0f, y = 0.0f;
    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

struct Rect {
    Vec2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    Rect translated(Vec2 d) const { return {{min.x + d.x, min.y + d.y}, {max.x + d.x, max.y + d.y}}; }
    Rect expanded(float by) const { return {{min.x - by, min.y - by}, {max.x + by, max.y + by}}; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace orv::app
