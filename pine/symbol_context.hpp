// The context every running script and every compile-time fold works in: the
// symbol, its time zone and market, recent bars, the chart timeframe, the
// Pine version, drawing limits, per-bar output buffers and the broker slot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/timeframe.hpp"

namespace date {
class time_zone;
}

namespace orv::pine {

struct CompileEnv;

// One price bar as the Pine runtime keeps it.
struct PineBar {
    std::int64_t time = 0;  // open time, ms since 1970 UTC
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

// The broker emulator of a strategy's runtime; owned by the strategy engine.
struct StrategyBroker;

// Market kinds from the symbol type text.
std::uint8_t market_kind_of_type(const std::string& type_text);

struct SymbolContext {
    std::shared_ptr<const CompileEnv> env;
    const date::time_zone* zone = nullptr;  // none when the name is unknown
    std::string exchange;                   // ticker id before its first ':'
    std::uint8_t market_kind = 1;
    std::uint8_t market_id = 0;  // filled from the exchange calendars by the runtime
    std::uint8_t version = 6;
    std::vector<PineBar> bars;   // ring storage, oldest first
    std::size_t bar_capacity = 1;
    core::Timeframe chart_timeframe{1, core::TimeUnit::Day};
    std::int64_t drawing_limits[6] = {50, 50, 50, 40, 50, 50};
    std::vector<double> plot_values;
    std::vector<std::uint8_t> plot_flags;
    std::vector<std::uint32_t> plot_colors;
    std::vector<std::uint8_t> fill_flags;
    std::vector<std::uint32_t> fill_colors;
    std::shared_ptr<StrategyBroker> broker;  // strategies only
    std::int64_t bar_index = 0;
    bool realtime = false;
};

SymbolContext new_symbol_context(std::shared_ptr<const CompileEnv> env, std::uint8_t version,
                                 std::uint64_t bar_count);

}  // namespace orv::pine
