// The remote half of a symbol search: one job asks the Yahoo symbol search and
// looks up Binance spot pairs at the same time, maps Yahoo's quotes to chart
// symbol ids, and sends exactly one outcome back to the search server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/channel.hpp"
#include "core/symbol.hpp"
#include "data/search_match.hpp"

namespace orv::data {

struct BinanceLookup {
    std::string candidate;
    std::optional<core::Symbol> instrument;  // absent: not a trading spot pair, not asked, or the lookup failed
};

struct RemoteSearchOutcome {
    std::string query;
    std::vector<ScoredMatch> matches;                // the server's local matches, handed back unchanged
    std::vector<BinanceLookup> lookups;              // one per candidate, in order
    std::optional<std::vector<core::Symbol>> yahoo;  // absent: Yahoo not asked, or its request failed
    std::uint64_t request_id = 0;
};

struct RemoteSearchJob {
    base::Sender<RemoteSearchOutcome> reply;
    std::vector<std::string> candidates;
    std::string query;  // trimmed, upper-cased, without the exchange prefix
    std::vector<ScoredMatch> matches;
    std::optional<std::string> prefix;  // present: Yahoo is not asked
    std::uint64_t request_id = 0;
    bool demo = false;  // true: Yahoo is not asked
};

// Starts the detached "symbol-search" thread running `remote_search`; false
// when the thread could not be started (the job is dropped then).
bool spawn_remote_search(RemoteSearchJob job);

// The body of the "symbol-search" thread.
void remote_search(RemoteSearchJob job);

// Looks each candidate up on Binance spot, one after another.
std::vector<BinanceLookup> binance_symbol_search(const std::vector<std::string>& candidates);

// One Yahoo search quote as a chart symbol; nothing for a quote that is not an
// object, has no text "symbol", or is a crypto or option quote.
std::optional<core::Symbol> parse_yahoo_quote(const nlohmann::json& quote);
// Every mappable quote of a Yahoo search reply, in Yahoo's order; empty for a
// reply without a "quotes" array.
std::vector<core::Symbol> parse_yahoo_search(const nlohmann::json& reply);

// `text` without `suffix` when it ends with it (exact bytes).
std::string strip_ticker_suffix(std::string_view text, std::string_view suffix);

}  // namespace orv::data
