/*
 * Runs the symbol search as one loop: requests and finished remote searches arrive on two channels
 * and are handled one at a time. A request is answered at once from tastytrade, expression or
 * catalogue results. When a remote search follows, that first answer is marked incomplete, and a
 * second, complete one comes with the outcome. At most one interactive remote search runs at a
 * time, with one more waiting; agent searches do not queue.
 */
#include "data/search_server.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/text.hpp"
#include "core/catalogues.hpp"
#include "core/symbol_text.hpp"
#include "data/credentials.hpp"
#include "data/expr.hpp"
#include "data/hub_messages.hpp"
#include "data/search_catalog.hpp"
#include "data/search_forms.hpp"

namespace orv::data {

namespace {

using std::chrono::steady_clock;

// Age limits in milliseconds handed to refresh: one day as a rule, 30 minutes once a lookup has
// found an instrument.
constexpr std::int64_t kListsMaxAgeMs = 86'400'000;
constexpr std::int64_t kListsAfterLookupMaxAgeMs = 1'800'000;
constexpr auto kRefreshCheckInterval = std::chrono::seconds(600);
constexpr auto kFailedLookupBlock = std::chrono::seconds(600);

bool is_interactive(std::uint64_t id) { return id < kInteractiveSearchIdLimit; }

bool ascii_alnum_text(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Keeps every agent request and the newest interactive one, in their order.
std::vector<SearchRequest> coalesce(std::vector<SearchRequest> queue) {
    // Interactive A, agent X, interactive B leaves X and B; A gets no answer at all.
    std::optional<std::size_t> last_interactive;
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (is_interactive(queue[i].request_id)) last_interactive = i;
    std::vector<SearchRequest> kept;
    kept.reserve(queue.size());
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (!is_interactive(queue[i].request_id) || i == last_interactive) kept.push_back(std::move(queue[i]));
    return kept;
}

}  // namespace

SearchServer::SearchServer(SearchServerConfig config,
                           std::function<void(std::vector<core::Symbol>, std::uint64_t, bool)> answer)
    : config_(std::move(config)), answer_(std::move(answer)) {
    // If the cache cannot be opened, `cache_` stays empty and the catalogue holds the built-in
    // instruments alone.
    if (auto handle = bar_cache_for(config_.folder)) cache_ = std::move(*handle);
    auto [done_tx, done_rx] = base::make_channel<SymbolListsDone>();
    // The context and its done channel have to be filled in before refresh uses them. The
    // catalogue is then built from whatever the cache holds, and is rebuilt when a notice arrives
    // on `lists_updated_`.
    refresh_ctx_.demo = config_.demo;
    refresh_ctx_.folder = config_.folder;
    refresh_ctx_.done = std::move(done_tx);
    lists_updated_ = std::move(done_rx);
    refresh(kListsMaxAgeMs);
    last_refresh_check_ = config_.clock->mono();
    catalog_ = search_catalog(cache_);
    auto [out_tx, out_rx] = base::make_channel<RemoteSearchOutcome>();
    outcome_tx_ = std::move(out_tx);
    outcome_rx_ = std::move(out_rx);
}

SearchServer::~SearchServer() = default;

void SearchServer::refresh(std::int64_t max_age_ms) {
    if (config_.refresh) config_.refresh(max_age_ms);
    else refresh_symbol_lists(refresh_ctx_, cache_, max_age_ms, *config_.clock);
}

bool SearchServer::oanda_configured() const {
    if (config_.oanda_configured) return config_.oanda_configured();
    return current_credentials().oanda.has_value();
}

void SearchServer::handle_batch(std::vector<SearchRequest> requests) {
    for (auto& r : coalesce(std::move(requests))) handle_one(r);
}

void SearchServer::handle_one(const SearchRequest& request) {
    const auto now = config_.clock->mono();
    // Checked only when a request comes in, so an idle server does not refresh.
    if (now - last_refresh_check_ > kRefreshCheckInterval) {
        last_refresh_check_ = now;
        refresh(kListsMaxAgeMs);
    }
    if (lists_updated_.try_recv()) {
        // Several waiting notices lead to one rebuild. It replaces the whole catalogue, so
        // instruments added by handle_outcome stay only if the rebuilt sources list them.
        while (lists_updated_.try_recv()) {}
        catalog_ = search_catalog(cache_);
    }

    std::string_view trimmed = base::trim(request.query);
    std::optional<std::string> tasty = strip_tastytrade_prefix(request.query);
    if (!tasty && is_tastytrade_futures_text(trimmed)) tasty = std::string(trimmed);
    // From here a tastytrade text is answered for good: one that names no instrument gives an
    // empty, complete result and is not searched in the catalogue.
    if (tasty) {
        std::vector<core::Symbol> out;
        if (auto s = tastytrade_symbol(*tasty)) out.push_back(std::move(*s));
        answer_(std::move(out), request.request_id, true);
        return;
    }
    if (is_expression_query(request.query)) {
        std::vector<core::Symbol> out;
        if (auto s = resolve_symbol_expression(request.query, catalog_)) out.push_back(std::move(*s));
        answer_(std::move(out), request.request_id, true);
        return;
    }
    catalogue_search(request);
}

// Picks the one Binance pair to look up remotely, or nothing when a crypto hit already has a
// ticker that begins with the text. "PNUT" becomes "PNUTUSDT"; "PNUTBTC" already ends in a quote
// currency and stays. The minimum lengths require something before the quote, so "BTC" becomes
// "BTCUSDT".
std::optional<std::string> SearchServer::binance_candidate(const std::string& text,
                                                           const std::vector<CatalogueHit>& hits) const {
    if (text.size() < 2 || text.size() > 20 || !ascii_alnum_text(text)) return std::nullopt;
    for (const auto& h : hits) {
        const auto& s = catalog_[h.index];
        if (s.kind == core::AssetClass::Crypto && core::symbol_ticker(s.id).starts_with(text)) return std::nullopt;
    }
    std::string_view t = text;
    bool own_quote =
        ((t.ends_with("USDT") || t.ends_with("USDC")) && t.size() >= 5) || (t.ends_with("FDUSD") && t.size() >= 6) ||
        ((t.ends_with("BTC") || t.ends_with("ETH") || t.ends_with("BNB") || t.ends_with("TRY") || t.ends_with("EUR")) &&
         t.size() >= 4);
    std::string candidate = own_quote ? text : text + "USDT";
    // A pair that failed is not asked for again for ten minutes; a later failure restarts the
    // time.
    if (auto it = failed_lookups_.find(candidate);
        it != failed_lookups_.end() && config_.clock->mono() - it->second <= kFailedLookupBlock)
        return std::nullopt;
    return candidate;
}

void SearchServer::catalogue_search(const SearchRequest& request) {
    const std::string upper = base::to_upper(base::trim(request.query));
    std::optional<std::string> prefix;
    std::string text;
    if (auto colon = upper.find(':'); colon != std::string::npos) {
        prefix = std::string(base::trim(std::string_view(upper).substr(0, colon)));
        text = std::string(base::trim(std::string_view(upper).substr(colon + 1)));
    } else {
        text = upper;
    }
    // A prefix alone, such as "BINANCE:", gets the popular list too.
    if (text.empty()) {
        answer_(core::popular_symbols(), request.request_id, true);
        return;
    }

    const bool oanda = oanda_configured();
    std::vector<CatalogueHit> hits;
    for (std::size_t i = 0; i < catalog_.size(); ++i) {
        const auto& s = catalog_[i];
        std::string_view ex = core::symbol_exchange(s.id);
        if (prefix && ex != *prefix) continue;
        if (!oanda && ex == "OANDA") continue;
        if (auto score = match_score(s, text)) hits.push_back({*score, static_cast<std::uint32_t>(i)});
    }
    // Copies the symbols, because the hits are positions in `catalog_`, which may be rebuilt or
    // grow before a remote search ends.
    auto materialise = [&] {
        std::vector<ScoredMatch> matches;
        matches.reserve(hits.size() + 1);
        for (const auto& h : hits) matches.push_back({h.score, catalog_[h.index]});
        return matches;
    };
    if (prefix && (*prefix == "IBKR" || *prefix == "OANDA")) {
        bool listed = std::any_of(hits.begin(), hits.end(), [&](const CatalogueHit& h) {
            return core::symbol_ticker(catalog_[h.index].id) == text;
        });
        if (!listed) {
            auto matches = materialise();
            matches.push_back({0, broker_symbol(*prefix, text)});
            answer_(rank_matches(std::move(matches)), request.request_id, true);
            return;
        }
    }

    std::optional<std::string> candidate;
    if (!config_.demo && (!prefix || *prefix == "BINANCE")) candidate = binance_candidate(text, hits);
    bool remote = false;
    // Without a prefix a remote search runs even when there is no candidate; with "BINANCE:" it
    // needs one; any other prefix is answered locally.
    if (!config_.demo) remote = prefix ? (*prefix == "BINANCE" && candidate.has_value()) : true;

    // Sent before the job starts, so the local matches do not wait for the remote ones.
    answer_(rank_catalogue_hits(hits, catalog_), request.request_id, !remote);
    if (!remote) return;

    std::vector<ScoredMatch> matches = materialise();
    RemoteSearchJob job;
    job.reply = outcome_tx_;
    if (candidate) job.candidates.push_back(std::move(*candidate));
    job.query = std::move(text);
    job.matches = std::move(matches);
    job.prefix = std::move(prefix);
    job.request_id = request.request_id;
    job.demo = config_.demo;
    if (is_interactive(request.request_id) && lane_busy_) {
        pending_ = std::move(job);  // an older waiting job is dropped unanswered
        return;
    }
    start_job(std::move(job), is_interactive(request.request_id));
}

void SearchServer::start_job(RemoteSearchJob job, bool interactive) {
    for (;;) {
        // The id and matches are taken first, since the job is moved away and both are needed if
        // it cannot be started.
        const std::uint64_t id = job.request_id;
        std::vector<ScoredMatch> local = job.matches;
        if (config_.spawn_remote(std::move(job))) {
            if (interactive) lane_busy_ = true;
            return;
        }
        // Without its thread the search would never end: complete it with
        // the local matches, and let the lane move on.
        answer_(rank_matches(std::move(local)), id, true);
        if (!interactive || !pending_) {
            if (interactive) lane_busy_ = false;
            return;
        }
        job = std::move(*pending_);
        pending_.reset();
    }
}

void SearchServer::handle_outcome(RemoteSearchOutcome outcome) {
    std::vector<ScoredMatch> matches = std::move(outcome.matches);
    bool found = false;
    const auto now = config_.clock->mono();
    for (auto& lookup : outcome.lookups) {
        if (!lookup.instrument) {
            failed_lookups_[lookup.candidate] = now;
            continue;
        }
        if (auto score = match_score(*lookup.instrument, outcome.query))
            matches.push_back({*score, *lookup.instrument});
        // Appended at the end, out of id order, so the next query finds it without waiting for a
        // rebuild. The match above has to be copied before this move.
        catalog_.push_back(std::move(*lookup.instrument));
        found = true;
    }
    if (found) refresh(kListsAfterLookupMaxAgeMs);
    if (outcome.yahoo) {
        std::unordered_set<std::string> ids;
        for (const auto& m : matches) ids.insert(m.symbol.id);
        for (auto& s : *outcome.yahoo) {
            if (!ids.insert(s.id).second) continue;
            // Yahoo may return instruments that match_score rejects; 80 puts them after ticker
            // matches (70) and before a plain description match (90).
            std::uint32_t score = match_score(s, outcome.query).value_or(80);
            matches.push_back({score, std::move(s)});
        }
    }
    answer_(rank_matches(std::move(matches)), outcome.request_id, true);
    // Agent searches never took the lane, so they must not free it.
    if (!is_interactive(outcome.request_id)) return;
    if (pending_) {
        RemoteSearchJob next = std::move(*pending_);
        // A moved-from optional still holds a value, so without the reset the emptied job would
        // later be taken for a waiting one.
        pending_.reset();
        start_job(std::move(next), true);
    } else {
        lane_busy_ = false;
    }
}

void SearchServer::run(base::Receiver<SearchRequest>& requests) {
    // One waker serves both channels, so a message on either ends the wait.
    auto waker = std::make_shared<base::Waker>();
    requests.attach(waker);
    outcome_rx_.attach(waker);
    for (;;) {
        if (auto first = requests.try_recv()) {
            std::vector<SearchRequest> batch;
            batch.push_back(std::move(*first));
            for (auto& more : requests.drain()) batch.push_back(std::move(more));
            handle_batch(std::move(batch));
            continue;
        }
        if (auto outcome = outcome_rx_.try_recv()) {
            handle_outcome(std::move(*outcome));
            continue;
        }
        // Reached only when both queues were found empty, so queued work is finished first. Remote
        // searches still running then get no final answer.
        if (requests.disconnected()) return;
        waker->wait();
    }
}

void search_server(const std::filesystem::path& folder, bool demo, base::Receiver<SearchRequest> requests,
                   const HubEventSink& sink) {
    SearchServerConfig config;
    config.folder = folder;
    config.demo = demo;
    // `sink` is captured by reference, which holds because the server lives only inside this call.
    SearchServer server(std::move(config), [&sink](std::vector<core::Symbol> symbols, std::uint64_t id, bool complete) {
        emit_hub_event(sink, ev::SearchResults{std::move(symbols), id, complete});
    });
    server.run(requests);
}

}  // namespace orv::data
