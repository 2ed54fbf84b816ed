// request.security and request.security_lower_tf at run time: per call site
// a context with its own bars and frame, fed from the chart's bars or from
// bars the host publishes per series key.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "pine/run.hpp"

namespace orv::pine {

// Bars the host publishes, keyed "<ticker>|<count><unit letter>"; each list
// is in time order and later lists for a key extend earlier ones.
struct PublishedBars {
    std::shared_mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<PineBar>>> series;
};

// "<ticker>|<count><unit letter>", e.g. "NASDAQ:AAPL|1D" or "BINANCE:BTCUSDT|15m".
std::string series_key(std::string_view ticker, core::Timeframe tf);
// Publishes (replaces) one series.
void publish_bars(PublishedBars& published, const std::string& key, std::vector<PineBar> bars);

// true for the bool true and for a text longer than two characters ending in "_on".
bool barmerge_flag(const Value& v);

}  // namespace orv::pine
