// What a chart's data session reports beside its bars: the live stream's
// state and the corporate events. Small on purpose: the chart model holds
// these by value without pulling in the hub.
#pragma once

#include "data/earnings.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::data {

// The stored numbers are the protocol's; the width is kept.
enum class LivePhase : std::uint64_t { WaitingForHistory = 0, HistoryReceived = 1, NotStreamed = 2 };
enum class LiveConnection : std::uint8_t { Connecting = 0, Receiving = 1, Reconnecting = 2 };

struct LiveStatus {
    LivePhase phase = LivePhase::NotStreamed;
    std::int64_t history_ms = 0;
    std::optional<std::int64_t> live_ms;
    std::shared_ptr<const std::string> note;  // the active contract's streamer symbol, when it rolls
    bool past_last = false;
    LiveConnection connection = LiveConnection::Connecting;
};

struct ChartEventsData {
    std::vector<std::pair<std::int64_t, double>> dividends;  // (time, amount)
    std::vector<std::pair<std::int64_t, double>> splits;     // (time, ratio)
    std::vector<EarningsRow> earnings;
};

}  // namespace orv::data
