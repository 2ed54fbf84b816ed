// Live quotes for watched symbols that have no push feed of their own: Yahoo
// polled by the due rule (at most once a second), per-symbol "quote-stream"
// threads for exchanges with live sources, daily snapshots for the rest, and
// quotes of watched expressions computed from their members'.
#pragma once

#include "base/channel.hpp"
#include "base/clock.hpp"
#include "data/expr.hpp"
#include "data/http.hpp"
#include "data/hub_messages.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace orv::data {

using QuoteForward = std::function<void(const std::string& symbol_id, double price, double prev_close)>;

// Polls `symbols` until `stop` is asked, one cycle every 200 ms; every quote
// goes to `forward`, extended-hours quotes out through `sink`.
void yahoo_poll_loop(std::vector<core::Symbol> symbols, HubEventSink sink, QuoteForward forward, std::stop_token stop);

struct StreamQuote {
    std::string symbol_id;
    double price = 0;
    double prev_close = 0;
};

struct WatchedExpression {
    std::string symbol_id;
    ParsedExpression expression;
    std::vector<std::string> members;
};

struct QuoteSink {
    HubEventSink events;
    // When set, quotes go here instead of out as `Quote` events (a watch that
    // computes its expressions itself takes them); extended quotes still go to `events`.
    QuoteForward forward;
    std::map<std::string, std::pair<double, double>, std::less<>> last_quotes;
    std::vector<WatchedExpression> expressions;
    // U.S. shares whose extended-hours quote was cleared: a clear is sent once,
    // not at every read, since each wakes the window for nothing new.
    std::set<std::string, std::less<>> extended_cleared;
};

struct QuotePollState {
    using Instant = std::chrono::steady_clock::time_point;

    std::vector<core::Symbol> watched;
    std::optional<Instant> last_yahoo_cycle;
    std::map<std::string, std::int64_t, std::less<>> last_fetch_ms;
    HttpAgent agent;
    QuoteSink sink;
    base::Sender<StreamQuote> stream_tx;
    base::Receiver<StreamQuote> stream_rx;
    std::map<std::string, std::stop_source, std::less<>> streams;
    std::optional<Instant> last_stream_cycle;
    const base::Clock* clock = &base::system_clock();

    explicit QuotePollState(HttpAgent a);
    ~QuotePollState();  // stops every "quote-stream" thread
    QuotePollState(const QuotePollState&) = delete;
    QuotePollState& operator=(const QuotePollState&) = delete;
};

// One poll cycle; called over and over from the watch thread.
void yahoo_quote_poller(QuotePollState& state);
// Records the pair, sends `Quote`, then the quotes of expressions that use the symbol.
void send_quote_update(QuoteSink& sink, const std::string& symbol_id, double price, double prev_close);
void send_expression_quotes(QuoteSink& sink, const std::vector<std::string>& updated);
// The Yahoo-routed symbols due for a fetch at `now_ms`, in list order.
std::vector<const core::Symbol*> due_yahoo_symbols(const std::vector<core::Symbol>& watched,
                                                   const std::map<std::string, std::int64_t, std::less<>>& last_fetch,
                                                   std::int64_t now_ms);
// (price, previous close) from a daily chart fetched for the quote; nothing without both.
std::optional<std::pair<double, double>> yahoo_chart_quote(const HttpAgent& agent, const core::Symbol& symbol);
// The body of one "quote-stream" thread.
void quote_refresh_loop(core::Symbol symbol, std::stop_token stop, base::Sender<StreamQuote> out,
                        const base::Clock& clock);

}  // namespace orv::data
