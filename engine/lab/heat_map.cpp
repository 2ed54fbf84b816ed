// Best score per pair of values of two inputs.
#include "engine/lab/heat_map.hpp"

#include <cmath>
#include <limits>

namespace orv::engine {

namespace {

// Same kind and value; floats compared as numbers, so NaN matches nothing.
bool same_value(const InputValue& a, const InputValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* f = std::get_if<double>(&a)) return *f == std::get<double>(b);
    return a == b;
}

std::optional<std::size_t> position_of(const std::vector<InputValue>& axis, const InputValue& v) {
    for (std::size_t i = 0; i < axis.size(); ++i)
        if (same_value(axis[i], v)) return i;
    return std::nullopt;
}

}  // namespace

std::optional<HeatGrid> optimizer_heatmap(std::span<const LabParam> params, std::span<const TrialResult> results,
                                          std::size_t x, std::size_t y) {
    if (x >= params.size() || y >= params.size()) return std::nullopt;
    // Counted before anything is listed: a sampled run over wide ranges would
    // otherwise ask for a grid of billions of cells.
    const std::uint64_t nx = range_value_count(params[x].range), ny = range_value_count(params[y].range);
    if (nx > kMaxHeatAxisValues || ny > kMaxHeatAxisValues) return std::nullopt;
    HeatGrid g;
    g.xs = expand_param_range(params[x].range);
    g.ys = expand_param_range(params[y].range);
    g.cells.assign(g.ys.size(), std::vector<double>(g.xs.size(), std::numeric_limits<double>::quiet_NaN()));
    for (const auto& r : results) {
        if (std::isnan(r.score) || r.values.size() <= x || r.values.size() <= y) continue;
        const auto i = position_of(g.xs, r.values[x]);
        const auto j = position_of(g.ys, r.values[y]);
        if (!i || !j) continue;
        double& cell = g.cells[*j][*i];
        if (std::isnan(cell) || r.score > cell) cell = r.score;
    }
    return g;
}

}  // namespace orv::engine
