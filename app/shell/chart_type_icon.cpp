#include "app/shell/chart_type_icon.hpp"

namespace orv::app {

namespace {

// Two candles: bodies filled or hollow, with wicks.
void candles(Painter& p, Rect s, Rgba c, bool hollow) {
    const float w = s.width(), h = s.height();
    const float xs[2] = {s.min.x + w * 0.3f, s.min.x + w * 0.7f};
    const float tops[2] = {0.25f, 0.1f}, bottoms[2] = {0.75f, 0.6f};
    for (int i = 0; i < 2; ++i) {
        const float x = xs[i];
        p.line({x, s.min.y + h * (tops[i] - 0.1f)}, {x, s.min.y + h * (bottoms[i] + 0.1f)}, c, 1.0f);
        const Rect body{{x - w * 0.13f, s.min.y + h * tops[i]}, {x + w * 0.13f, s.min.y + h * bottoms[i]}};
        if (hollow && i == 1) p.rect_stroke(body, c, 1.0f, 1.0f);
        else p.rect_filled(body, c, 1.0f);
    }
}

void polyline(Painter& p, Rect s, Rgba c, std::initializer_list<Vec2> unit_points, bool step = false) {
    std::vector<Vec2> pts;
    Vec2 last{};
    for (Vec2 u : unit_points) {
        const Vec2 q{s.min.x + u.x * s.width(), s.min.y + u.y * s.height()};
        if (step && !pts.empty()) pts.push_back({q.x, last.y});
        pts.push_back(q);
        last = q;
    }
    p.polyline(pts, c, 1.5f, false);
}

}  // namespace

void paint_chart_type_icon(Painter& p, Rect s, ChartType type, Rgba c) {
    const float w = s.width(), h = s.height();
    auto at = [&](float ux, float uy) { return Vec2{s.min.x + ux * w, s.min.y + uy * h}; };
    switch (type) {
        case ChartType::Candles:
        case ChartType::HeikinAshi: candles(p, s, c, false); break;
        case ChartType::HollowCandles: candles(p, s, c, true); break;
        case ChartType::Bars:
        case ChartType::HighLow:
            for (float ux : {0.3f, 0.7f}) {
                p.line(at(ux, 0.15f), at(ux, 0.85f), c, 1.5f);
                if (type == ChartType::Bars) {
                    p.line(at(ux - 0.15f, 0.35f), at(ux, 0.35f), c, 1.5f);
                    p.line(at(ux, 0.65f), at(ux + 0.15f, 0.65f), c, 1.5f);
                }
            }
            break;
        case ChartType::Columns:
        case ChartType::Renko:
        case ChartType::PointFigure:
            for (int i = 0; i < 3; ++i) {
                const float top = 0.6f - 0.2f * float(i);
                p.rect_filled({at(0.1f + 0.3f * float(i), top), at(0.3f + 0.3f * float(i), 0.9f)}, c, 1.0f);
            }
            break;
        case ChartType::Area:
        case ChartType::Baseline: {
            const Vec2 pts[] = {at(0.05f, 0.9f), at(0.05f, 0.6f), at(0.4f, 0.35f), at(0.65f, 0.55f), at(0.95f, 0.2f),
                                at(0.95f, 0.9f)};
            p.convex_filled(std::span<const Vec2>(pts, 6), fade(c, 0.35f));
            polyline(p, s, c, {{0.05f, 0.6f}, {0.4f, 0.35f}, {0.65f, 0.55f}, {0.95f, 0.2f}});
            break;
        }
        case ChartType::StepLine:
        case ChartType::LineBreak:
        case ChartType::Kagi:
            polyline(p, s, c, {{0.05f, 0.8f}, {0.35f, 0.5f}, {0.65f, 0.65f}, {0.95f, 0.2f}}, true);
            break;
        case ChartType::Line:
        case ChartType::LineMarkers:
            polyline(p, s, c, {{0.05f, 0.8f}, {0.35f, 0.45f}, {0.65f, 0.6f}, {0.95f, 0.2f}});
            if (type == ChartType::LineMarkers)
                for (Vec2 u : {Vec2{0.35f, 0.45f}, Vec2{0.65f, 0.6f}}) p.circle_filled(at(u.x, u.y), 1.8f, c);
            break;
    }
}

}  // namespace orv::app
