// What passes between the interface and the market-data hub: the requests
// the interface sends, the events the hub's jobs send back, and the two
// channels that carry them. Jobs and panels include this; only whoever starts
// the hub thread needs data/hub.hpp.
#pragma once

#include "base/channel.hpp"
#include "core/sessions.hpp"
#include "core/symbol.hpp"
#include "core/timeframe.hpp"
#include "data/chart_feed.hpp"
#include "data/credentials.hpp"
#include "data/earnings.hpp"
#include "data/scopes.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace orv::data {

using series::Bar;

using core::ExtendedPhase;

// Row types of the one-off jobs; each job's module defines its own.
struct MoversRows;
struct NewsRows;
struct OverviewData;
struct DayPriceMap;
struct OrderBookData;
struct FundamentalsData;

// ---- requests -------------------------------------------------------------

namespace req {
struct OpenChart {
    core::Symbol symbol;
    core::Timeframe timeframe;
    std::uint64_t session_id = 0;
    bool extended_hours = false;
    bool live_allowed = false;
};
struct LoadMoreHistory {
    std::uint64_t session_id = 0;
};
struct LoadOlderBars {
    std::uint64_t session_id = 0;
    std::int64_t before_ms = 0;
};
struct CloseChart {
    std::uint64_t session_id = 0;
};
struct WatchQuotes {
    std::vector<core::Symbol> symbols;
    std::uint64_t watchlist_count = 0;
};
// The symbols of the quote watch that the interface shows or reads now (the
// rows in view, the charts, what alerts and paper trading price); it leaves
// the watch running. Made-up prices move for these and refresh the rest
// seldom; live sources keep their own pace.
struct FocusQuotes {
    std::vector<std::string> symbol_ids;
};
struct SearchSymbols {
    std::string query;
    std::uint64_t request_id = 0;
};
struct SetCredentials {
    ProviderCredentials credentials;
};
struct PeekQuotes {
    std::vector<core::Symbol> symbols;
    std::uint64_t request_id = 0;
};
struct LoadHistory {
    core::Symbol symbol;
    core::Timeframe timeframe;
    std::uint64_t request_id = 0;
    std::uint64_t count = 0;
};
struct LoadFundamentals {
    core::Symbol symbol;
    std::uint64_t request_id = 0;
};
struct LoadOrderBook {
    core::Symbol symbol;
    std::uint64_t request_id = 0;
    double ref_price = 100.0;
};
struct LoadMovers {
    std::uint64_t request_id = 0;
    std::uint8_t movers_market = 0;
    std::uint8_t list = 0;
};
struct LoadNews {
    core::Symbol symbol;
    std::uint64_t request_id = 0;
};
struct LoadMarketOverview {
    std::uint64_t request_id = 0;
    MarketScope market = MarketScope::Us;
};
struct LoadDayPrices {
    std::vector<std::string> symbol_ids;
    std::uint64_t request_id = 0;
    MarketScope market = MarketScope::Us;
};
struct LoadFundingRate {
    core::Symbol symbol;
};
}  // namespace req

using HubRequest =
    std::variant<req::OpenChart, req::LoadMoreHistory, req::LoadOlderBars, req::CloseChart, req::WatchQuotes,
                 req::SearchSymbols, req::SetCredentials, req::PeekQuotes, req::LoadHistory, req::LoadFundamentals,
                 req::LoadOrderBook, req::LoadMovers, req::LoadNews, req::LoadMarketOverview, req::LoadDayPrices,
                 req::LoadFundingRate, req::FocusQuotes>;

// ---- events ---------------------------------------------------------------

namespace ev {
struct ChartReset {
    std::uint64_t session_id = 0;
};
struct ChartOpened {
    std::uint64_t session_id = 0;
    std::uint8_t tastytrade = 255;
};
struct ChartStreamState {
    LiveStatus stream;
    std::uint64_t session_id = 0;
};
struct ChartBars {
    std::vector<Bar> bars;
    std::uint64_t session_id = 0;
    bool exhausted = false;
};
struct OlderBarsDone {
    std::optional<std::string> error;
    std::uint64_t session_id = 0;
    std::int64_t before_ms = 0;
};
struct LiveBar {
    Bar bar{};
    std::uint64_t session_id = 0;
};
struct ChartStatus {
    enum Code : std::uint64_t { Loading = 0, Ready = 1, Warning = 2, Error = 3 };
    std::uint64_t code = Loading;
    std::optional<std::string> text;
    std::uint64_t session_id = 0;
};
struct Quote {
    std::string symbol_id;
    double last = 0;
    double prev_close = 0;
    std::optional<std::string> error;  // the feed could not resolve the symbol: no price, and why
};
struct WatchedSymbols {
    std::set<std::string> symbol_ids;
    bool restarted = false;
};
struct FundingRate {
    std::string symbol_id;
    double rate = 0;
    std::int64_t next_funding_ms = 0;
    std::optional<std::string> error;
};
struct SymbolDetails {
    core::Symbol held;
    core::Symbol found;
};
struct ExtendedQuote {
    std::string symbol_id;
    double ext_price = 0;
    double regular_close = 0;
    std::int64_t time_ms = 0;
    ExtendedPhase phase = ExtendedPhase::Outside;
};
struct SearchResults {
    std::vector<core::Symbol> symbols;
    std::uint64_t request_id = 0;
    bool final = true;
};
struct LotSize {
    std::uint64_t session_id = 0;
    double step = 0;
};
struct ChartEvents {
    ChartEventsData events;
    std::uint64_t session_id = 0;
};
struct Movers {
    std::shared_ptr<const MoversRows> rows;
    std::optional<std::string> error;
    std::uint64_t request_id = 0;
};
struct News {
    std::shared_ptr<const NewsRows> rows;
    std::optional<std::string> error;
    std::uint64_t request_id = 0;
};
struct MarketOverview {
    std::shared_ptr<const OverviewData> data;
    std::optional<std::string> error;
    std::uint64_t request_id = 0;
    MarketScope market = MarketScope::Us;
};
struct DayPrices {
    std::uint64_t request_id = 0;
    std::shared_ptr<const DayPriceMap> prices;
    std::optional<std::string> error;
    MarketScope market = MarketScope::Us;
};
struct OrderBook {
    std::shared_ptr<const OrderBookData> book;
    std::optional<std::string> error;
    std::uint64_t request_id = 0;
};
struct PeekedQuote {
    std::string symbol_id;
    double last = 0;
    double prev_close = 0;
};
struct PeekedQuotes {
    std::vector<PeekedQuote> rows;
    std::uint64_t request_id = 0;
};
struct Fundamentals {
    std::string symbol_id;
    std::shared_ptr<const FundamentalsData> data;
    std::optional<std::string> error;
    std::uint64_t request_id = 0;
};
struct History {
    std::vector<Bar> bars;
    std::optional<std::string> error;
    std::string symbol_id;
    core::Timeframe timeframe;
    std::uint64_t request_id = 0;
    bool is_error() const { return error.has_value(); }
};
}  // namespace ev

using HubEvent =
    std::variant<ev::ChartReset, ev::ChartOpened, ev::ChartStreamState, ev::ChartBars, ev::OlderBarsDone, ev::LiveBar,
                 ev::ChartStatus, ev::Quote, ev::WatchedSymbols, ev::FundingRate, ev::SymbolDetails, ev::ExtendedQuote,
                 ev::SearchResults, ev::LotSize, ev::ChartEvents, ev::Movers, ev::News, ev::MarketOverview,
                 ev::DayPrices, ev::OrderBook, ev::PeekedQuotes, ev::Fundamentals, ev::History>;

// ---- the way back -----------------------------------------------------------

// Silences a stopped chart session: once closed, nothing it emits gets through.
// Closing is also the session's stop, which ends its waits at once.
class SessionGate {
public:
    bool open() const { return !stop_.stop_requested(); }
    void close() { stop_.request_stop(); }
    std::stop_token stop_token() const { return stop_.get_token(); }

private:
    std::stop_source stop_;
};

struct HubEventSink {
    base::Sender<HubEvent> events;
    std::shared_ptr<std::function<void()>> repaint;
    std::shared_ptr<SessionGate> gate;  // none for the hub's own sink
};

void emit_hub_event(const HubEventSink& sink, HubEvent event);
std::vector<HubEvent> drain_hub_events(base::Receiver<HubEvent>& events);

// Every chart data session is named by a value from this counter.
std::uint64_t next_session_id();

// ---- the hub's two ends --------------------------------------------------------

struct HubHandles {
    base::Sender<HubRequest> requests;
    base::Receiver<HubEvent> events;
};

// Never blocks; a request after the hub has ended is dropped.
inline void send_hub_request(const base::Sender<HubRequest>& tx, HubRequest request) { tx.send(std::move(request)); }

}  // namespace orv::data
