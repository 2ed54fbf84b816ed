// A pane for the drawing tests: 100 one-minute bars, bar i at x = 10 i,
// prices 0 to 400 over y 400 to 0 (y = 400 - price), pane 0..800 x 0..400.
#pragma once

#include "app/chart/draw/hit.hpp"
#include "app/chart/draw/paint.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/mapping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace orv::app::draw_test {

inline constexpr Rgba kBlue{41, 98, 255, 255};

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

// A drawing changed by `f`, for tables of cases.
template <class F>
Drawing changed(Drawing d, F f) {
    f(d);
    return d;
}

// Whether the pointer at `p` hits the drawing's body.
struct BodyCase {
    Drawing d;
    Vec2 p;
    bool want;
    const char* what;
};

// That pane with a recording painter: paints drawings, lists their texts and
// asks the hit test.
struct DrawFixture : ::testing::Test {
    std::vector<Bar> bars = minute_bars();
    PaneMapping mapping = pane_of(bars);
    RecordingPainter painter;
    DrawScratch scratch;

    static constexpr Rgba kBackground{19, 23, 34, 255};

    void paint(const Drawing& d, bool emphasised = false) {
        painter.clear();
        paint_drawings(painter, scratch, d, mapping, emphasised, kBackground);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text)) out.push_back(s->text);
        return out;
    }
    const RecordingPainter::Shape* text_shape(std::string_view t) const {
        for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text))
            if (s->text == t) return s;
        return nullptr;
    }
    bool shows(std::string_view t) const { return text_shape(t) != nullptr; }
    std::size_t count(RecordingPainter::Kind k) const { return painter.of_kind(k).size(); }
    std::optional<DrawingHit> hit(const std::vector<Drawing>& drawings, Vec2 p) {
        return hit_test_drawing(drawings, mapping, p, painter, scratch);
    }
    bool body(const Drawing& d, Vec2 p) {
        const auto h = hit({d}, p);
        return h && h->part == HitPart::Body;
    }
    void expect_bodies(std::span<const BodyCase> cases) {
        for (const BodyCase& c : cases) EXPECT_EQ(body(c.d, c.p), c.want) << c.what;
    }
};

}  // namespace orv::app::draw_test
