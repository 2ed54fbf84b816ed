// The market overview of demo mode: each market's real universe with sizes,
// prices and histories made up by a small deterministic generator, so a
// symbol looks the same on every run; only what hangs on the clock moves.
#pragma once

#include "data/overview/records.hpp"

#include <cstdint>

namespace orv::data {

// No input or output but the built-in lists; `now_ms` is the wall clock.
OverviewData demo_overview(OverviewMarket market, std::int64_t now_ms);

}  // namespace orv::data
