// Small charts for the chart pane's tests: a symbol, an interval and bars
// made from a list of closes or explicit bars.
#pragma once

#include "tests/app/test_namespace.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::app::testing {

inline core::Symbol test_symbol(std::string id = "NASDAQ:AAPL", double tick = 0.01,
                                std::string zone = "America/New_York") {
    core::Symbol s;
    s.id = std::move(id);
    s.tick_size = tick;
    s.timezone = std::move(zone);
    return s;
}

inline Bar bar_at(std::int64_t t, double o, double h, double l, double c, double v = 1000.0) {
    return Bar{t, o, h, l, c, v};
}

// Bars one interval apart from `start`, each opening at the previous close.
inline std::vector<Bar> bars_from_closes(const std::vector<double>& closes, std::int64_t start, std::int64_t step) {
    std::vector<Bar> out;
    double prev = closes.empty() ? 0.0 : closes.front();
    for (std::size_t i = 0; i < closes.size(); ++i) {
        const double c = closes[i];
        out.push_back(
            bar_at(start + std::int64_t(i) * step, prev, std::max(prev, c) + 1.0, std::min(prev, c) - 1.0, c));
        prev = c;
    }
    return out;
}

inline Chart chart_with(std::vector<Bar> bars, core::TimeUnit unit = core::TimeUnit::Hour, std::uint32_t count = 1) {
    Chart c = new_chart(1, test_symbol(), count, unit);
    c.raw_bars = bars;
    c.bars = std::move(bars);
    c.status.kind = ChartStatus::Kind::Live;
    c.right_bar = double(c.bars.size()) - 1.0 + 6.0;
    return c;
}

// The rectangles of a mesh (four vertices each), as (left, top, right, bottom, colour).
struct MeshRect {
    float l, t, r, b;
    Rgba c;
};
inline std::vector<MeshRect> mesh_rects(const RecordingPainter::Shape& mesh) {
    std::vector<MeshRect> out;
    for (std::size_t i = 0; i + 3 < mesh.points.size(); i += 4)
        out.push_back(
            {mesh.points[i].x, mesh.points[i].y, mesh.points[i + 3].x, mesh.points[i + 3].y, mesh.colours[i]});
    return out;
}
inline std::vector<MeshRect> mesh_rects(const RecordingPainter& p) {
    std::vector<MeshRect> out;
    for (const auto* m : p.of_kind(RecordingPainter::Kind::Mesh))
        for (const auto& r : mesh_rects(*m)) out.push_back(r);
    return out;
}

}  // namespace orv::app::testing
