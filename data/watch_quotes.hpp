// Live quotes for the shown watchlist and whatever else the interface wants
// quoted: one replaceable watch on a "data-quotes" thread. Binance spot pairs
// share one combined stream of daily candles, formulas are quoted from their
// terms, tastytrade-routed stocks come from the tastytrade feed, and every
// other symbol from a daily snapshot of its source.
#pragma once

#include "base/channel.hpp"
#include "data/chart_session.hpp"
#include "data/hub_messages.hpp"
#include "data/providers/crypto/crypto_common.hpp"
#include "data/quote_routing.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::data {

// One quote from a feed thread to the watch.
struct WatchQuote {
    std::string symbol_id;
    double last = 0;
    double prev_close = 0;             // 0: missing
    std::optional<std::string> error;  // the feed could not resolve the symbol
};
using QuoteSender = base::Sender<WatchQuote>;

// Runs the tastytrade watchlist feed for these symbols until the gate closes.
using TastytradeQuoteFeed =
    std::function<void(std::vector<core::Symbol> symbols, std::shared_ptr<SessionGate> gate, QuoteSender quotes)>;

struct QuoteWatchConfig {
    crypto::CryptoConfig crypto;  // the Binance stream hosts and the clock
    // A symbol's (last, previous close) from its daily bars; none when unavailable.
    std::function<std::optional<std::pair<double, double>>(const core::Symbol&)> snapshot;
    std::chrono::milliseconds snapshot_every{30'000};
    std::chrono::milliseconds slice{200};  // a live watch's waits pass its feeds' quotes on this often
    // Made-up prices are quoted again every `demo_every`, as often as a demo
    // chart moves, so the rows in view move with the charts; the symbols out
    // of the interface's focus only every `demo_rest_every`.
    std::chrono::milliseconds demo_every{500};
    std::chrono::milliseconds demo_rest_every{30'000};
};

// The symbols the interface shows or reads now, shared by the hub thread and
// the running watch; it outlives each watch, so a new watch starts with it.
struct QuoteFocus {
    std::mutex mutex;
    std::optional<std::vector<std::string>> ids;  // none yet: every symbol is in focus
    std::uint64_t generation = 0;                 // grows with every change
};

// The hub's quote-watch state, owned by the hub thread.
struct QuoteWatchState {
    std::vector<core::Symbol> symbols;
    std::uint64_t watchlist_count = 0;
    std::optional<SessionHandle> running;
    std::set<std::string> tastytrade_ids;  // the set last announced
    std::shared_ptr<QuoteFocus> focus = std::make_shared<QuoteFocus>();
};

// Replaces the focus; the running watch takes it at its next step.
void set_quote_focus(QuoteWatchState& watch, std::vector<std::string> symbol_ids);

// Whether entry `index` of a watch is served by tastytrade (when a client exists).
bool tastytrade_routed(const core::Symbol& symbol, std::size_t index, std::uint64_t watchlist_count);

// Stops the running watch, announces a changed tastytrade set and starts the
// new watch (none for an empty list). Runs on the hub thread.
void spawn_quote_watch(QuoteWatchState& watch, bool demo, const HubEventSink& sink,
                       const TastytradeQuoteFeed* tastytrade, bool restarted, const QuoteWatchConfig& config = {});

// The Binance combined-stream message's (ticker, price, previous close).
struct BinanceTicker {
    std::string ticker;
    double price = 0;
    double prev_close = 0;
};
std::optional<BinanceTicker> parse_binance_ticker(std::string_view text);

}  // namespace orv::data
