// The polling side of the quote watch: Yahoo symbols by their due rule,
// quote streams for exchanges with live sources, daily snapshots for the rest.
#pragma once

#include "data/hub.hpp"

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace orv::data {

using QuoteForward = std::function<void(const std::string& symbol_id, double price, double prev_close)>;

// Polls `symbols` until `stop` is asked, one cycle every 200 ms; every quote
// goes to `forward`, extended-hours quotes out through `sink`.
void yahoo_poll_loop(std::vector<core::Symbol> symbols, HubEventSink sink, QuoteForward forward, std::stop_token stop);

}  // namespace orv::data
