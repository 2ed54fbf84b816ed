// The bars alerts watch, one hub session per symbol-and-interval text, and
// the watched pair each alert takes from them.
#pragma once

#include "core/timeframe.hpp"
#include "data/hub.hpp"
#include "engine/alerts/alert.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv::engine {

struct AlertSeries {
    std::string key;
    core::Symbol symbol;
    core::Timeframe timeframe;
    std::uint64_t request_id = 0;
    std::vector<series::Bar> bars;
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;  // +1 whenever the bars are replaced as a whole
};
using AlertSeriesMap = std::unordered_map<std::string, AlertSeries>;

// "NASDAQ:AAPL|1h": alerts sharing both stored texts share one series.
std::string alert_series_key(const Alert& a);
// The same into a reused buffer.
void alert_series_key_into(std::string& out, const Alert& a);

// Opens a session for every key the alerts need and closes the others.
void alert_bar_requests(AlertSeriesMap& series, std::span<const Alert* const> alerts,
                        const std::function<void(data::HubRequest)>& send);

// Uses up an event of an alert series; any other event comes back untouched.
std::optional<data::HubEvent> apply_series_event(AlertSeriesMap& series, data::HubEvent event);

struct WatchedPair {
    double a = 0.0;
    double b = 0.0;
    std::int64_t bar_time = 0;
    std::uint64_t generation = 0;
};
// The line's level at the instant `at` (ms since 1970 UTC); nothing outside its
// two points unless it extends. A live alert asks at the wall clock, so the
// window and the background process see the same level at the same moment.
std::optional<double> line_level(const condition::Line& l, std::int64_t at);

// The watched pair of a price or line alert from its series; nothing while it
// has no bars, or for a line outside its two points. Plot and script alerts
// take their values from their studies.
std::optional<WatchedPair> alert_price_values(const AlertSeriesMap& series, const Alert& alert, std::int64_t now);

// The newest close of the symbol among the series, for a firing's message.
std::optional<double> latest_close_for(const AlertSeriesMap& series, std::string_view symbol_id);

}  // namespace orv::engine
