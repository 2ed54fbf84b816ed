// The strategy tester's way into the strategy properties dialog: what it
// opens with, which the window turns into the dialog.
#pragma once

#include "base/json_value.hpp"
#include "engine/broker.hpp"

#include <optional>
#include <span>
#include <string>

namespace orv::app {

struct Chart;
struct ChartScript;

// What the properties dialog opens with: the script's declared properties
// alone and with the saved overrides applied.
struct StrategySettingsRequest {
    std::string script_id;
    std::string title;
    engine::StrategyProps defaults;
    engine::StrategyProps current;
};

// For the run with study id `run_id`: none when no script of the chart made
// that study. `overrides` is the script's saved override object.
std::optional<StrategySettingsRequest> strategy_settings_request(const Chart& chart,
                                                                 std::span<const ChartScript> scripts,
                                                                 std::uint64_t run_id,
                                                                 const base::json::Value& overrides);

}  // namespace orv::app
