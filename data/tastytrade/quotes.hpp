// Watchlist quotes from tastytrade: streamer symbols for the rows, one DXLink
// connection with Trade and Summary events, and a quote whenever a row's last
// price or previous close changes.
#pragma once

#include "data/tastytrade/auth.hpp"
#include "data/tastytrade/dxlink.hpp"
#include "data/watch_quotes.hpp"

namespace orv::data::tastytrade {

struct QuotesLoopConfig {
    WsOptions ws;  // the DXLink connection's limits and clock
};

// One run: resolve, connect, subscribe, stream until the watch ends or the
// connection fails. Rows whose symbol does not resolve are told so; a futures
// row ends the run when its contract expires, so the next run resolves the
// new contract.
Fetched<void> dxlink_quotes_loop(TastytradeClient& client, DxlinkConnectionCount& count,
                                 const std::vector<std::string>& symbol_ids, const std::shared_ptr<SessionGate>& active,
                                 const QuoteSender& quotes, const QuotesLoopConfig& config = {});

// Runs the loop again and again with a growing pause (1, 2, 4 ... 30 s; back
// to 1 s after a run of more than a minute) until the watch ends.
void tastytrade_watchlist_thread(std::vector<std::string> symbol_ids, std::shared_ptr<SessionGate> active,
                                 QuoteSender quotes, std::shared_ptr<TastytradeClient> client,
                                 std::shared_ptr<DxlinkConnectionCount> count, QuotesLoopConfig config = {});

}  // namespace orv::data::tastytrade
