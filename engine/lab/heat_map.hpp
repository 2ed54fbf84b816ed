// The grid behind the optimiser's heat map: for two of the varied inputs, the
// best score any evaluated combination reached at each pair of their values.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/lab/optimizer.hpp"

namespace orv::engine {

struct HeatGrid {
    std::vector<InputValue> xs;
    std::vector<InputValue> ys;
    std::vector<std::vector<double>> cells;  // row per ys value, entry per xs value; NaN: no scored result
};

// An axis never lists more values than this (a cell of about a pixel on the
// widest screens); wider ranges give no grid.
inline constexpr std::uint64_t kMaxHeatAxisValues = 2'000;

// Nothing when x or y is not an index of `params`, or an axis would hold more
// than `kMaxHeatAxisValues` values.
std::optional<HeatGrid> optimizer_heatmap(std::span<const LabParam> params, std::span<const TrialResult> results,
                                          std::size_t x, std::size_t y);

}  // namespace orv::engine
