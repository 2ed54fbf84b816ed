// The drawings of one chart pane on a 100,000-bar chart: painting 500
// drawings of all 86 placeable kinds in turn in one frame, and one hit test against them with
// the pointer over none (the whole list is walked); a filled closed polyline
// of 2,000 points hovered for 100 frames, and one at the most points that are
// still filled moved a step every frame; and what the store does with the
// list: write it, read it back, compare it with another chart's copy.
#include "app/chart/draw/hit.hpp"
#include "app/chart/draw/paint.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "bench_bars.hpp"
#include "counting_painter.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace orv::app;

using orv::bench::CountingPainter;

struct Scene {
    std::vector<Bar> bars = orv::bench::random_walk(100'000);
    PaneMapping mapping;
    std::vector<Drawing> drawings;

    Scene() {
        mapping.rect = {{0, 0}, {1600, 800}};
        mapping.bars = bars;
        mapping.interval_ms = bars[1].time - bars[0].time;
        mapping.view = BarView{double(bars.size()) + 5.0, 1600.0f, 6.0f};
        double lo = 1e300, hi = -1e300;
        for (std::size_t i = bars.size() - 300; i < bars.size(); ++i) {
            lo = std::min(lo, bars[i].low);
            hi = std::max(hi, bars[i].high);
        }
        mapping.scale = ScaleWindow{lo, hi, 0.0f, 800.0f, false};
        // Every kind a user places, in turn.
        std::vector<DrawTool> kinds;
        for (std::size_t k = 4; k < draw_tool_count; ++k) kinds.push_back(DrawTool(k));
        for (std::size_t k = 0; k < 500; ++k) {
            Drawing d;
            d.id = k + 1;
            d.tool = kinds[k % kinds.size()];
            d.style.line = orv::series::LineStyle(k % 3);
            const std::size_t first = bars.size() - 260 + (k * 37) % 200;
            for (std::size_t j = 0; j < 5; ++j) {
                const Bar& b = bars[std::min(first + j * 12, bars.size() - 1)];
                d.pts.push_back({b.time, j % 2 ? b.high : b.low});
            }
            if (d.tool == DrawTool::Polyline) d.closed = true;
            if (d.tool == DrawTool::Text || d.tool == DrawTool::Note || d.tool == DrawTool::Callout)
                d.text = "Resistance";
            if (d.tool == DrawTool::BarsPattern)
                d.bars_pattern = std::make_shared<const std::vector<PatternBar>>(20, PatternBar{0, 2, -2, 1});
            if (d.tool == DrawTool::TrendLine && k % 2) d.style.extend_right = true;
            drawings.push_back(std::move(d));
        }
    }
};

// What the 500 drawings paint, recorded: a change to how any kind is laid
// out or painted changes it (record the new digest with the change).
constexpr std::uint64_t kPaintedDrawings = 0xc390ccb84ee0c5aaULL;

// Each of the 500 drawings adds shapes to the frame, and the frame is the one recorded.
bool paints_every_drawing(benchmark::State& state, const Scene& scene, DrawScratch& scratch) {
    orv::bench::DigestPainter painter;
    bool all = true;
    for (const Drawing& d : scene.drawings) {
        const std::size_t before = painter.shapes;
        paint_drawings(painter, scratch, d, scene.mapping, d.id == 7, Rgba{19, 23, 34, 255});
        all = all && painter.shapes > before;
    }
    return orv::bench::work_happened(state, all, "a drawing painted nothing") &&
           orv::bench::digest_is(state, painter.digest, kPaintedDrawings, "the digest of the painted drawings");
}

void BM_PaintDrawings500(benchmark::State& state) {
    Scene scene;
    CountingPainter painter;
    DrawScratch scratch;
    if (!paints_every_drawing(state, scene, scratch)) return;
    for (auto _ : state) {
        painter.shapes = 0;
        for (const Drawing& d : scene.drawings)
            paint_drawings(painter, scratch, d, scene.mapping, d.id == 7, Rgba{19, 23, 34, 255});
        benchmark::DoNotOptimize(painter.shapes);
    }
    state.counters["shapes"] = double(painter.shapes);
}
BENCHMARK(BM_PaintDrawings500)->Unit(benchmark::kMicrosecond);

void BM_PaintDrawings500Recorded(benchmark::State& state) {
    Scene scene;
    RecordingPainter painter;
    DrawScratch scratch;
    if (!paints_every_drawing(state, scene, scratch)) return;
    for (auto _ : state) {
        painter.clear();
        for (const Drawing& d : scene.drawings)
            paint_drawings(painter, scratch, d, scene.mapping, d.id == 7, Rgba{19, 23, 34, 255});
        benchmark::DoNotOptimize(painter.shapes().size());
    }
}
BENCHMARK(BM_PaintDrawings500Recorded)->Unit(benchmark::kMicrosecond);

void BM_HitTest500(benchmark::State& state) {
    Scene scene;
    CountingPainter text;
    DrawScratch scratch;
    // Top left of the pane, away from every drawing: the walk visits all 500.
    const Vec2 pointer{5.0f, 5.0f};
    // The walk is real: a pointer on a drawing's anchor does hit.
    bool hit_on_anchor = false;
    for (std::size_t k = 0; k < 10 && !hit_on_anchor; ++k) {
        const Anchor& a = scene.drawings[k].pts[0];
        const Vec2 at = scene.mapping.time_price_to_screen(a.t, a.p);
        hit_on_anchor = hit_test_drawing(scene.drawings, scene.mapping, at, text, scratch).has_value();
    }
    if (!orv::bench::work_happened(
            state, !hit_test_drawing(scene.drawings, scene.mapping, pointer, text, scratch) && hit_on_anchor,
            "the hit test does not tell a drawing from empty space"))
        return;
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto hit = hit_test_drawing(scene.drawings, scene.mapping, pointer, text, scratch);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_HitTest500)->Unit(benchmark::kMicrosecond);

// What the two filled outlines below paint, recorded.
constexpr std::uint64_t kPaintedStar2000 = 0xa5e6185e2de142a8ULL;
constexpr std::uint64_t kPaintedStarAtTheCap = 0x1c3585cef2e8ca2dULL;

// A star-shaped closed outline of `n` anchors around the pane's middle, filled.
Drawing star_polyline(const Scene& scene, std::size_t n) {
    Drawing d;
    d.id = 1;
    d.tool = DrawTool::Polyline;
    d.closed = true;
    d.style.fill = 0x2962FF33;
    const PaneMapping& m = scene.mapping;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * double(i) / double(n);
        const double r = i % 2 ? 300.0 : 220.0;
        const Vec2 at{float(800.0 + r * std::cos(a)), float(400.0 + 0.9 * r * std::sin(a))};
        d.pts.push_back({m.fractional_index_to_time(m.view.x_to_index(at.x)), m.scale.y_to_price(at.y)});
    }
    return d;
}

// One iteration is 100 frames: the hover test, then the painting with the
// drawing emphasised while the pointer is over it.
void BM_HoverClosedPolyline2000(benchmark::State& state) {
    Scene scene;
    const std::vector<Drawing> one{star_polyline(scene, 2000)};
    CountingPainter painter;
    DrawScratch scratch;
    orv::bench::DigestPainter first;
    paint_drawings(first, scratch, one[0], scene.mapping, false, Rgba{19, 23, 34, 255});
    if (!orv::bench::digest_is(state, first.digest, kPaintedStar2000, "the digest of the painted outline")) return;
    paint_drawings(painter, scratch, one[0], scene.mapping, false, Rgba{19, 23, 34, 255});
    bool hit_on_the_way = false;
    for (int frame = 0; frame < 100 && !hit_on_the_way; ++frame) {
        const Vec2 pointer{500.0f + 6.0f * float(frame), 400.0f};
        hit_on_the_way = hit_test_drawing(one, scene.mapping, pointer, painter, scratch).has_value();
    }
    if (!orv::bench::work_happened(state, painter.shapes > 0 && scratch.polygons.computed() > 0 && hit_on_the_way,
                                   "the outline is not filled or the pointer never meets it"))
        return;
    std::size_t hits = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 100; ++frame) {
            const Vec2 pointer{500.0f + 6.0f * float(frame), 400.0f};
            const auto hit = hit_test_drawing(one, scene.mapping, pointer, painter, scratch);
            hits += hit.has_value();
            paint_drawings(painter, scratch, one[0], scene.mapping, hit.has_value(), Rgba{19, 23, 34, 255});
        }
        benchmark::DoNotOptimize(painter.shapes);
    }
    state.counters["hits"] = double(hits);
    state.counters["triangulated"] = double(scratch.polygons.computed());
}
BENCHMARK(BM_HoverClosedPolyline2000)->Unit(benchmark::kMillisecond);

// The largest outline that is still filled, dragged: its anchors change every
// frame, so every frame triangulates it again.
void BM_DragClosedPolylineAtTheFillCap(benchmark::State& state) {
    Scene scene;
    Drawing d = star_polyline(scene, kMaxFillVertices);
    CountingPainter painter;
    DrawScratch scratch;
    orv::bench::DigestPainter first;
    paint_drawings(first, scratch, d, scene.mapping, true, Rgba{19, 23, 34, 255});
    if (!orv::bench::digest_is(state, first.digest, kPaintedStarAtTheCap, "the digest of the painted outline")) return;
    paint_drawings(painter, scratch, d, scene.mapping, true, Rgba{19, 23, 34, 255});
    if (!orv::bench::work_happened(state, painter.shapes > 0 && scratch.polygons.computed() > 0,
                                   "the outline was not filled"))
        return;
    for (auto _ : state) {
        for (Anchor& a : d.pts) a.p += 1e-6;
        paint_drawings(painter, scratch, d, scene.mapping, true, Rgba{19, 23, 34, 255});
        benchmark::DoNotOptimize(painter.shapes);
    }
    state.counters["triangulated"] = double(scratch.polygons.computed());
}
BENCHMARK(BM_DragClosedPolylineAtTheFillCap)->Unit(benchmark::kMicrosecond);

void BM_DrawingsToJson500(benchmark::State& state) {
    Scene scene;
    std::size_t bytes = 0;
    {
        const auto back = drawings_from_json(drawings_to_json(scene.drawings));
        if (!orv::bench::work_happened(state, back && drawing_lists_eq(*back, scene.drawings),
                                       "the written list does not read back as it was"))
            return;
    }
    for (auto _ : state) {
        const std::string text = drawings_to_json(scene.drawings);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DrawingsToJson500)->Unit(benchmark::kMicrosecond);

void BM_DrawingsFromJson500(benchmark::State& state) {
    Scene scene;
    const std::string text = drawings_to_json(scene.drawings);
    const auto back = drawings_from_json(text);
    if (!orv::bench::work_happened(state, back && drawing_lists_eq(*back, scene.drawings),
                                   "the list does not read back as it was"))
        return;
    for (auto _ : state) {
        auto list = drawings_from_json(text);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_DrawingsFromJson500)->Unit(benchmark::kMicrosecond);

// Another chart of the symbol holding an equal copy: the whole list is compared.
void BM_DrawingListsEqual500(benchmark::State& state) {
    Scene scene;
    std::vector<Drawing> copy;
    for (const Drawing& d : scene.drawings) copy.push_back(drawing_clone(d));
    if (!orv::bench::work_happened(state, drawing_lists_eq(scene.drawings, copy), "the copy does not compare equal"))
        return;
    for (auto _ : state) benchmark::DoNotOptimize(drawing_lists_eq(scene.drawings, copy));
}
BENCHMARK(BM_DrawingListsEqual500)->Unit(benchmark::kMicrosecond);

}  // namespace
