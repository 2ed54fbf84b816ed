// Best score per pair of values of two inputs.
#include "engine/lab/heat_map.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/text.hpp"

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

std::string count_text(std::uint64_t n) { return base::group_thousands(std::to_string(n)); }

// "The heat map shows at most 2,000 values along an axis, and Fast has 5,000. ..."
std::string too_wide_text(std::span<const LabParam> params, std::span<const std::size_t> wide) {
    std::string which;
    for (std::size_t k = 0; k < wide.size(); ++k) {
        const LabParam& p = params[wide[k]];
        which += fmt::format("{}{} {}", k == 0 ? "" : " and ", p.title, k == 0 ? "has " : "");
        which += count_text(range_value_count(p.range));
    }
    const bool one = wide.size() == 1;
    return fmt::format("The heat map shows at most {} values along an axis, and {}. {} to see the map.",
                       count_text(kMaxHeatAxisValues), which,
                       one ? "Give it a larger step or a narrower range, or choose another input,"
                           : "Give them larger steps or narrower ranges, or choose other inputs,");
}

}  // namespace

base::Result<HeatGrid> optimizer_heatmap(std::span<const LabParam> params, std::span<const TrialResult> results,
                                         std::size_t x, std::size_t y) {
    if (x >= params.size() || y >= params.size())
        return base::fail(
            fmt::format("The run has {} inputs: there is no input {} to map.", params.size(), std::max(x, y) + 1));
    // Counted before anything is listed: a sampled run over wide ranges would
    // otherwise ask for a grid of billions of cells.
    std::vector<std::size_t> wide;
    for (const std::size_t axis : {x, y})
        if (range_value_count(params[axis].range) > kMaxHeatAxisValues && std::ranges::find(wide, axis) == wide.end())
            wide.push_back(axis);
    if (!wide.empty()) return base::fail(too_wide_text(params, wide));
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
