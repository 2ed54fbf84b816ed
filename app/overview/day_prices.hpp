// The day's prices brought into the map's tiles between full overview
// requests: each tile moves to its new price, its longer-period changes and
// market cap follow, and its extended-hours quote is replaced.
#pragma once

#include "data/overview/records.hpp"

#include <memory>

namespace orv::data {
struct DayPriceMap;
}

namespace orv::app {

// A copy of `data` with every item that has a row in `prices` (by its quote symbol) re-based.
std::shared_ptr<const data::OverviewData> rebase_overview(const data::OverviewData& data,
                                                          const data::DayPriceMap& prices);

}  // namespace orv::app
