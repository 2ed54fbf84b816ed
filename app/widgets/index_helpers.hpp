// Custom-index helpers: the weighting figure of each member, and where the
// metric groups of the index view's table begin.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::app {

// The figures of `ids`, in the order of the ids (every id has one: the table
// is built from the same members). A missing id gives 0 rather than a crash.
std::vector<double> index_weights(const std::vector<std::string>& ids,
                                  const std::unordered_map<std::string, double>& figures);

inline constexpr std::size_t kIndexMetricColumns = 14;
// The group title of a metric column ("Returns", "Valuation", "Growth and margins", "Technicals").
std::string_view metric_group_title(std::size_t column);
// The left edges where a new group begins (columns 4, 6, 11), then `first_left`.
std::vector<float> metric_group_bounds(const std::array<float, kIndexMetricColumns>& lefts, float first_left);

}  // namespace orv::app
