// What the hub-event router keeps in the application: the live quotes and
// their bookkeeping, and the newest answer of each request kind, kept for
// the panel that asked until that panel takes it.
#pragma once

#include "app/chart/mod/chart.hpp"
#include "data/hub_messages.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orv::app {

// Last price and previous close.
struct LiveQuote {
    double last = 0;
    double prev_close = 0;
    friend bool operator==(const LiveQuote&, const LiveQuote&) = default;
};

// A notice for the notice area: title and text.
struct HubNotice {
    std::string title;
    std::string text;
    friend bool operator==(const HubNotice&, const HubNotice&) = default;
};

// Search ids from here up belong to the agent's tools.
inline constexpr std::uint64_t kAgentSearchIdBase = std::uint64_t(1) << 43;

struct HubEventsState {
    // Quotes by symbol id; a symbol with hub quotes never takes chart closes.
    std::unordered_map<std::string, LiveQuote> live_quotes;
    std::unordered_map<std::string, Instant> quote_times;
    // The newest word on the data connection said it is down (a chart or a
    // history load couldn't connect); a price or a loaded chart clears it.
    bool no_connection = false;
    // Symbols the quote feed couldn't resolve, with the reason; a price clears it.
    std::unordered_map<std::string, std::string> quote_errors;
    std::unordered_set<std::string> quoted_symbols;
    // The newest quote-watch set: its symbols' quotes are not folded into charts.
    std::set<std::string> quote_watch_set;
    std::unordered_map<std::string, ExtendedQuote> extended_quotes;
    // Requested symbols whose "no longer trades" notice was shown.
    std::unordered_set<std::string> moved_symbols;
    // (requested, resolved) symbol records for the watchlists and alerts to take over.
    std::vector<std::pair<core::Symbol, core::Symbol>> symbol_moves;
    std::vector<HubNotice> notices;

    // Newest request ids of the one-off requests; an answer with another id is stale.
    std::uint64_t search_request_id = 0;
    std::uint64_t movers_request_id = 0;
    std::uint64_t news_request_id = 0;
    std::uint64_t dom_request_id = 0;
    std::map<data::MarketScope, std::uint64_t> overview_in_flight;
    std::map<data::MarketScope, std::uint64_t> overview_prices_in_flight;

    // Answers kept for their panels.
    bool search_dialog_open = false;
    std::optional<data::ev::SearchResults> search_results;
    std::unordered_map<std::string, LiveQuote> search_quotes;
    std::map<std::uint64_t, std::vector<core::Symbol>> agent_search_results;
    // What a search of the agent's has found before its final answer.
    std::map<std::uint64_t, std::vector<core::Symbol>> agent_search_partial;
    std::optional<data::ev::Movers> movers;
    std::optional<data::ev::News> news;
    std::map<data::MarketScope, std::shared_ptr<const data::OverviewData>> overview_data;
    std::map<data::MarketScope, std::string> overview_errors;
    std::map<data::MarketScope, Instant> overview_failed_at;
    std::map<data::MarketScope, Instant> overview_answered_at;
    std::map<data::MarketScope, Instant> overview_prices_asked_at;
    std::map<data::MarketScope, std::shared_ptr<const data::DayPriceMap>> day_prices;
    std::optional<data::ev::OrderBook> order_book;
    std::map<std::string, data::ev::Fundamentals> fundamentals;
    std::map<std::uint64_t, data::ev::History> history_results;
    // The newest older-candle answer of each chart session.
    std::map<std::uint64_t, data::ev::OlderBarsDone> older_loads;
    // Chart sessions whose data was reset since the replay-date load last looked.
    std::vector<std::uint64_t> chart_resets;
};

}  // namespace orv::app
