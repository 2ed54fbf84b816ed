// What the market map shows besides its data: the period that colours the
// tiles, the one sector shown alone, and the tile treated as hovered in still pictures.
#pragma once

#include "data/scopes.hpp"

#include <optional>
#include <set>
#include <string>

namespace orv::app {

struct OverviewViewState {
    data::PerfPeriod period = data::PerfPeriod::D1;
    std::optional<std::string> sector_filter;
    std::optional<std::string> pinned_hover;
    // Stocks whose company figures were asked for, to size tiles the overview couldn't.
    std::set<std::string> fundamentals_asked;
};

}  // namespace orv::app
