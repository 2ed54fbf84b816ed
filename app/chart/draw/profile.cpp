#include "app/chart/draw/profile.hpp"

#include "app/chart/ui/primitives.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

std::optional<std::pair<std::size_t, std::size_t>> profile_bars(const Drawing& d, const PaneMapping& m) {
    if (m.bars.empty() || d.pts.empty()) return std::nullopt;
    const double last = double(m.bars.size() - 1);
    auto bar_of = [&](std::int64_t t) { return std::clamp(std::round(m.time_to_bar_index(t)), 0.0, last); };
    const double a = bar_of(d.pts[0].t);
    const double b = d.tool == DrawTool::FixedRangeVolumeProfile && d.pts.size() >= 2 ? bar_of(d.pts[1].t) : last;
    return std::pair{std::size_t(std::min(a, b)), std::size_t(std::max(a, b))};
}

}  // namespace

std::optional<std::pair<float, float>> range_volume_profile_extent(const Drawing& d, const PaneMapping& m) {
    const auto bars = profile_bars(d, m);
    if (!bars) return std::nullopt;
    const float half = 0.5f * m.view.bar_spacing;
    return std::pair{m.view.index_to_x(double(bars->first)) - half, m.view.index_to_x(double(bars->second)) + half};
}

std::optional<ProfileRange> range_volume_profile_geometry(const Drawing& d, const PaneMapping& m) {
    const auto bars = profile_bars(d, m);
    if (!bars) return std::nullopt;
    const auto [lo, hi] = *bars;
    auto profile = series::volume_profile_rows(m.bars.data() + lo, hi - lo + 1, 24, 0.7);
    if (!profile) return std::nullopt;
    const float half = 0.5f * m.view.bar_spacing;
    return ProfileRange{std::move(*profile), m.view.index_to_x(double(lo)) - half, m.view.index_to_x(double(hi)) + half};
}

std::pair<float, float> profile_y_span(const ProfileRange& r, const ScaleWindow& scale) {
    const auto& p = r.profile;
    return {scale.price_to_y(p.low + double(p.up.size()) * p.row_height), scale.price_to_y(p.low)};
}

void paint_profile_drawing(Painter& painter, const ProfileRange& r, const ScaleWindow& scale) {
    const series::VolumeProfile& p = r.profile;
    const std::size_t rows = std::min(p.up.size(), p.down.size());
    if (rows == 0) return;
    const float max_width = std::max(0.3f * (r.right - r.left), 40.0f);
    double peak = 0.0;
    for (std::size_t i = 0; i < rows; ++i)
        if (!std::isnan(p.up[i] + p.down[i])) peak = std::max(peak, p.up[i] + p.down[i]);
    if (!(peak > 0.0)) return;
    const Rgba up = premultiplied(0x2962FF4D), down = premultiplied(0xFBC02D4D);
    const Rgba va_up = premultiplied(0x2962FFB3), va_down = premultiplied(0xFBC02DB3);
    Mesh mesh;
    for (std::size_t i = 0; i < rows; ++i) {
        float top = scale.price_to_y(p.low + double(i + 1) * p.row_height);
        float bottom = scale.price_to_y(p.low + double(i) * p.row_height);
        if (bottom - top > 3.0f) {
            top += 0.5f;
            bottom -= 0.5f;
        }
        const bool va = p.va_low <= i && i <= p.va_high;
        const double total = p.up[i] + p.down[i];
        const float full = float(total / peak) * max_width;
        const float first = total > 0.0 ? float(p.up[i] / total) * full : full;
        mesh_fill_rect(mesh, r.left, top, r.left + first, bottom, va ? va_up : up);
        if (full > first) mesh_fill_rect(mesh, r.left + first, top, r.left + full, bottom, va ? va_down : down);
    }
    if (!mesh.empty()) painter.mesh(mesh);
    const float y = scale.price_to_y(p.low + (double(p.poc) + 0.5) * p.row_height);
    painter.line({r.left, y}, {r.right, y}, premultiplied(0xFF0000FF), 1.0f);
}

}  // namespace orv::app
