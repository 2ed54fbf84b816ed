// The symbol search server: answers every symbol search at once from the
// local catalogue, completes interactive and agent searches from remote
// searches, and keeps the exchange symbol lists fresh. It runs on the hub's
// "data-search" thread and owns all of its state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "base/clock.hpp"
#include "core/symbol.hpp"
#include "data/bar_cache.hpp"
#include "data/remote_search.hpp"
#include "data/search_match.hpp"
#include "data/symbol_list_refresh.hpp"

namespace orv::data {

struct HubEventSink;

struct SearchRequest {
    std::uint64_t request_id = 0;
    std::string query;  // as typed
};

// Ids below this are the interface's typing: coalesced, one remote search at a time.
inline constexpr std::uint64_t kInteractiveSearchIdLimit = std::uint64_t{1} << 40;

// What the server depends on besides its channels; tests replace the parts
// that would reach the network or the real clock.
struct SearchServerConfig {
    std::filesystem::path folder;
    bool demo = false;
    const base::Clock* clock = &base::system_clock();
    // Starts a remote search; false when it could not be started.
    std::function<bool(RemoteSearchJob)> spawn_remote = spawn_remote_search;
    // Asks for the symbol-list refresh with the allowed age in milliseconds;
    // null: `refresh_symbol_lists` with the server's own refresh context.
    std::function<void(std::int64_t)> refresh;
    // Whether OANDA credentials are set; null: the process-wide credentials.
    std::function<bool()> oanda_configured;
};

class SearchServer {
public:
    SearchServer(SearchServerConfig config, std::function<void(std::vector<core::Symbol>, std::uint64_t, bool)> answer);
    ~SearchServer();
    SearchServer(const SearchServer&) = delete;
    SearchServer& operator=(const SearchServer&) = delete;

    // One wake-up's requests, oldest first: coalesced, then each handled.
    void handle_batch(std::vector<SearchRequest> requests);
    void handle_outcome(RemoteSearchOutcome outcome);

    // Waits on the request and outcome channels until the request channel closes.
    void run(base::Receiver<SearchRequest>& requests);

    base::Receiver<RemoteSearchOutcome>& outcomes() { return outcome_rx_; }
    const base::Sender<SymbolListsDone>& lists_updated_sender() const { return refresh_ctx_.done; }
    const std::vector<core::Symbol>& catalog() const { return catalog_; }
    bool lane_busy() const { return lane_busy_; }
    bool lane_has_pending() const { return pending_.has_value(); }

private:
    void handle_one(const SearchRequest& request);
    void catalogue_search(const SearchRequest& request);
    std::optional<std::string> binance_candidate(const std::string& text, const std::vector<CatalogueHit>& hits) const;
    void start_job(RemoteSearchJob job, bool interactive);
    void refresh(std::int64_t max_age_ms);
    bool oanda_configured() const;

    SearchServerConfig config_;
    std::function<void(std::vector<core::Symbol>, std::uint64_t, bool)> answer_;
    std::optional<BarCacheHandle> cache_;
    SymbolListRefresh refresh_ctx_;
    base::Receiver<SymbolListsDone> lists_updated_;
    std::chrono::steady_clock::time_point last_refresh_check_;
    std::map<std::string, std::chrono::steady_clock::time_point> failed_lookups_;
    std::vector<core::Symbol> catalog_;
    base::Sender<RemoteSearchOutcome> outcome_tx_;
    base::Receiver<RemoteSearchOutcome> outcome_rx_;
    bool lane_busy_ = false;
    std::optional<RemoteSearchJob> pending_;
};

// The body of the "data-search" thread: returns when the request channel closes.
void search_server(const std::filesystem::path& folder, bool demo, base::Receiver<SearchRequest> requests,
                   const HubEventSink& sink);

}  // namespace orv::data
