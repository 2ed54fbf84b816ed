// A pane for the drawing tests: 100 one-minute bars, bar i at x = 10 i,
// prices 0 to 400 over y 400 to 0 (y = 400 - price), pane 0..800 x 0..400.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/chart/ui/mapping.hpp"

#include <initializer_list>
#include <vector>

namespace orv::app::draw_test {

inline constexpr std::int64_t kMinute = 60'000;

inline std::vector<Bar> minute_bars(std::size_t n = 100) {
    std::vector<Bar> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(Bar{std::int64_t(i) * kMinute, 200, 210, 190, 205, 1000});
    return out;
}

inline PaneMapping pane_of(const std::vector<Bar>& bars) {
    PaneMapping m;
    m.rect = {{0, 0}, {800, 400}};
    m.decimals = 2;
    m.bars = bars;
    m.interval_ms = kMinute;
    m.view = BarView{80.0, 800.0f, 10.0f};
    m.scale = ScaleWindow{0.0, 400.0, 0.0f, 400.0f, false};
    return m;
}

// An anchor at screen point (x, y) of that pane.
inline Anchor at(float x, float y) { return Anchor{std::int64_t(x / 10.0f) * kMinute, 400.0 - double(y)}; }

inline Drawing drawing_of(DrawTool tool, std::initializer_list<Anchor> pts, std::uint64_t id = 1) {
    Drawing d;
    d.id = id;
    d.tool = tool;
    d.pts = pts;
    d.style.fill = 0x2962FF00;  // no fill unless a test asks for one
    return d;
}

}  // namespace orv::app::draw_test
