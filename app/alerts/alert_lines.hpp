// Price alerts on the chart: one horizontal line per price alert of the
// chart's symbol at its level, in the colour of the alert's status, with its
// level on the price axis.
#pragma once

#include "app/chart/ui/price_lines.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orv::engine {
struct AlertEntry;
}

namespace orv::app {

// The price alerts on `symbol_id`, whatever their interval: a level is the
// same price on every interval. Other conditions have no level of their own.
// An active alert's line is dashed, any other's dotted; the line's id is the
// alert's.
std::vector<PriceLine> alert_lines_for(std::span<const engine::AlertEntry> alerts, std::string_view symbol_id,
                                       std::int64_t now_ms);

}  // namespace orv::app
