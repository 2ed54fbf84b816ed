// The grid behind the optimiser's heat map: for two of the varied inputs, the
// best score any evaluated combination reached at each pair of their values.
#pragma once

#include <span>
#include <vector>

#include "base/error.hpp"
#include "engine/lab/optimizer.hpp"

namespace orv::engine {

struct HeatGrid {
    std::vector<InputValue> xs;
    std::vector<InputValue> ys;
    std::vector<std::vector<double>> cells;  // row per ys value, entry per xs value; NaN: no scored result
};

// An axis never lists more values than this (a cell of about a pixel on the
// widest screens): a grid over wider ranges would be millions of cells no
// one can read, and is refused in words that say how to get one.
inline constexpr std::uint64_t kMaxHeatAxisValues = 2'000;

// Refused in words when x or y is not an index of `params`, or an axis would
// hold more than `kMaxHeatAxisValues` values.
base::Result<HeatGrid> optimizer_heatmap(std::span<const LabParam> params, std::span<const TrialResult> results,
                                         std::size_t x, std::size_t y);

}  // namespace orv::engine
