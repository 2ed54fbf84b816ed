// The chart's strategy run over many symbols at once, one independent task
// per symbol on the oneTBB pool: each symbol gets its own compiled strategy,
// bars and time zone, and a symbol that can't run becomes a failure with its
// reason instead of ending the batch.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_value.hpp"
#include "core/symbol.hpp"
#include "core/timeframe.hpp"
#include "engine/broker.hpp"
#include "engine/lab/optimizer.hpp"
#include "series/study.hpp"

namespace orv::engine {

// The strategy made for one symbol.
struct MadeStrategy {
    std::shared_ptr<const series::BuiltinEntry> entry;
    series::SharedFactory factory;
};
// Makes the strategy for a symbol with extra strategy-property overrides, or
// says why it can't; called from several pool threads at once.
using StrategyMaker =
    std::function<std::expected<MadeStrategy, std::string>(const core::Symbol&, const base::json::Value&)>;

struct PortfolioContext {
    LabProgress* progress = nullptr;
    StrategyMaker maker;
    base::json::Value overrides;
    core::Timeframe timeframe;
    series::Inputs base_inputs;
};

// One symbol's history reply: its bars, or the data hub's error text.
struct PortfolioInput {
    core::Symbol symbol;
    std::expected<std::vector<Bar>, std::string> reply;
};

struct SymbolOutcome {
    core::Symbol symbol;
    std::expected<std::vector<Bar>, std::string> bars;  // the reason when the symbol couldn't run
    std::optional<Broker> broker;
};

// One outcome per input, in input order.
std::vector<SymbolOutcome> batch_script_run(std::vector<PortfolioInput> inputs, const PortfolioContext& context);

}  // namespace orv::engine
