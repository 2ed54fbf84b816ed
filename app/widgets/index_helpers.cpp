/*
 * Looks up weighting figures by id and derives the table's group edges from the group titles of
 * its columns.
 */
#include "app/widgets/index_helpers.hpp"

namespace orv::app {

std::vector<double> index_weights(const std::vector<std::string>& ids,
                                  const std::unordered_map<std::string, double>& figures) {
    std::vector<double> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
        auto it = figures.find(id);
        // One entry is pushed per id, found or not, so the result stays parallel to `ids`.
        out.push_back(it == figures.end() ? 0.0 : it->second);
    }
    return out;
}

std::string_view metric_group_title(std::size_t column) {
    if (column < 4) return "Returns";
    if (column < 6) return "Valuation";
    if (column < 11) return "Growth and margins";
    // Also the answer for an index past the last column.
    return "Technicals";
}

std::vector<float> metric_group_bounds(const std::array<float, kIndexMetricColumns>& lefts, float first_left) {
    std::vector<float> out;
    // Comparing neighbouring titles keeps the edges in step with metric_group_title; column 0 has
    // no left neighbour and adds none.
    for (std::size_t i = 1; i < kIndexMetricColumns; ++i)
        if (metric_group_title(i) != metric_group_title(i - 1)) out.push_back(lefts[i]);
    out.push_back(first_left);
    return out;
}

}  // namespace orv::app
