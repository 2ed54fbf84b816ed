// When a chart of a perpetual future asks the hub for its funding rate again.
#pragma once

#include "app/chart/mod/chart.hpp"

namespace orv::app {

// The chart's ticker ends in ".P" and its symbol was not asked for within 60 s.
bool funding_request_due(const Chart& chart, Instant now);

}  // namespace orv::app
