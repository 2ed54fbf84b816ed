// One lab evaluation: the chart's strategy study made afresh with some inputs
// changed, computed over a run of bars, and its broker taken. Nothing on the
// chart is touched, and nothing carries over between evaluations.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/timeframe.hpp"
#include "engine/broker.hpp"
#include "engine/lab/lab_setup.hpp"
#include "engine/lab/optimizer.hpp"
#include "series/study.hpp"

namespace orv::engine {

// What a run thread evaluates with; shared read-only by the run's evaluations.
struct LabEvaluator {
    std::optional<std::int64_t> forming_bar;  // open time of a still-forming last bar
    std::vector<LabParam> params;
    core::Timeframe timeframe;
    std::shared_ptr<const series::BuiltinEntry> entry;
    series::SharedFactory factory;  // must be callable from several threads at once
    series::Inputs base_inputs;
    std::string time_zone;
};

// The base inputs with the first values set on the params' keys; an integer
// for a float input becomes a float.
series::Inputs inputs_with_values(const std::vector<series::InputSpec>& specs, const series::Inputs& base,
                                  std::span<const LabParam> params, std::span<const InputValue> values);

// The strategy computed over the bars; or, when it is not a strategy or
// anything in it fails, the words the user reads: the script's own error
// when one stopped the run, on whichever bar.
std::expected<Broker, std::string> run_strategy_once(const series::BuiltinEntry& entry, const series::Inputs& inputs,
                                                     const series::SharedFactory& factory, std::span<const Bar> bars,
                                                     core::Timeframe timeframe, std::string_view time_zone,
                                                     std::optional<std::int64_t> forming_bar);
inline constexpr std::string_view kLabNotAStrategy = "The script isn't a strategy.";

std::expected<Broker, std::string> lab_evaluate(const LabEvaluator& evaluator, std::span<const InputValue> values,
                                                std::span<const Bar> bars);

// The evaluator as the optimiser and walk-forward call it.
BrokerRun lab_broker_run(std::shared_ptr<const LabEvaluator> evaluator);

}  // namespace orv::engine
