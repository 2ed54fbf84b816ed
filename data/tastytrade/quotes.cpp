/*
 * Keeps the prices of a watchlist up to date over one feed connection and reconnects when it ends.
 * `dxlink_quotes_loop` makes one attempt: it resolves the ids to streamer symbols, gets a token,
 * connects, subscribes, and merges Trade and Summary events into quotes.
 * `tastytrade_watchlist_thread` repeats such attempts with a growing or reset pause decided by
 * `ReconnectBackoff`. The session gate is checked between steps, and a closed gate ends an attempt
 * without an error.
 */
#include "data/tastytrade/quotes.hpp"

#include "core/symbol_text.hpp"
#include "data/http.hpp"
#include "data/reconnect_backoff.hpp"
#include "data/quote_routing.hpp"
#include "data/tastytrade/feed.hpp"
#include "data/tastytrade/lookups.hpp"

#include <map>
#include <unordered_map>

namespace orv::data::tastytrade {

using nlohmann::json;

namespace {

// Merges the two event kinds of one streamer symbol, which arrive separately and in no assumed
// order.
struct QuoteState {
    std::optional<std::pair<std::int64_t, double>> trade;    // dayId, price
    std::optional<std::pair<std::int64_t, double>> summary;  // dayId, previous close
    // The last price and previous close passed on, kept to hold back repeats.
    std::optional<std::pair<double, double>> sent;
};

// Without a gate the watch counts as always active.
bool active_now(const std::shared_ptr<SessionGate>& gate) { return !gate || gate->open(); }

// Sends one quote for every row of the streamer symbol; false when the watch has gone.
bool emit(const std::map<std::string, std::vector<std::string>>& rows, const std::shared_ptr<SessionGate>& active,
          const QuoteSender& quotes, const std::string& streamer, double last, double prev) {
    // `at` throws for an unknown symbol; the caller only passes keys of its table, which is built
    // from `rows`.
    for (const auto& id : rows.at(streamer)) {
        if (!active_now(active)) return false;
        if (!quotes.send(WatchQuote{id, last, prev, std::nullopt})) return false;
    }
    return true;
}

}  // namespace

Fetched<void> dxlink_quotes_loop(TastytradeClient& client, DxlinkConnectionCount& count,
                                 const std::vector<std::string>& symbol_ids, const std::shared_ptr<SessionGate>& active,
                                 const QuoteSender& quotes, const QuotesLoopConfig& config) {
    if (!count.try_take(4)) return std::unexpected(FetchError::service_failed(std::string(kConnectionLimitText)));
    DxlinkSlot slot(count);
    const base::Clock& clock = config.ws.clock ? *config.ws.clock : base::system_clock();

    // Several ids may share one streamer symbol, which is then subscribed once. The map's key
    // order also gives the ascending list `quote_subscription` expects.
    std::map<std::string, std::vector<std::string>> rows;  // streamer symbol -> watch ids
    std::optional<FetchError> first_failure;
    std::optional<date::year_month_day> first_expiry;  // of the futures contracts in use
    for (const auto& id : symbol_ids) {
        if (!active_now(active)) return {};
        // A placeholder error; each branch below replaces it.
        Fetched<std::string> streamer = std::unexpected(FetchError::unreachable());
        if (auto root = index_future_spec(id)) {
            auto contract = tastytrade_futures_lookup(client, *root);
            // Any kind other than `Failed` ends the whole attempt, so the thread can retry; a
            // `Failed` result only marks this row.
            if (!contract && contract.error().kind != FetchError::Kind::Failed)
                return std::unexpected(contract.error());
            if (contract) {
                // The earliest expiry counts, since one expired contract is enough to make the
                // resolved symbols stale.
                if (!first_expiry || date::sys_days(contract->expiration) < date::sys_days(*first_expiry))
                    first_expiry = contract->expiration;
                streamer = contract->streamer_symbol;
            } else {
                streamer = std::unexpected(contract.error());
            }
        } else {
            streamer = tastytrade_equity_lookup(client, core::symbol_ticker(id));
        }
        if (!streamer) {
            if (!first_failure) first_failure = streamer.error();
            // The row says why it has no price instead of waiting for ever.
            quotes.send(WatchQuote{id, 0, 0, fetch_error_text(streamer.error())});
            continue;
        }
        rows[*streamer].push_back(id);
    }
    // Reached with an error only if no id could be resolved; a single good row keeps the attempt
    // going. An empty watchlist ends quietly.
    if (rows.empty()) {
        if (first_failure) return std::unexpected(*first_failure);
        return {};
    }

    auto token = tastytrade_quote_token(client);
    if (!token) return std::unexpected(token.error());
    auto connection = dxlink_connect(token->dxlink_url, config.ws);
    if (!connection) return std::unexpected(connection.error());
    DxlinkConnection& c = *connection;
    const KeepGoing keep_going = [&] { return active_now(active); };

    // A lambda, so that each `return` inside it still leads to `dxlink_close` below.
    auto run = [&]() -> Dx<void> {
        auto open = dxlink_open_feed(c, token->token, keep_going);
        if (!open) return std::unexpected(open.error());
        if (!*open) return {};
        if (auto s = dxlink_send(c, quote_feed_setup()); !s) return std::unexpected(DxlinkError::of(s.error()));
        std::unordered_map<std::string, QuoteState> table;
        std::vector<std::string> sorted;
        for (const auto& [s, ids] : rows) {
            table.emplace(s, QuoteState{});
            sorted.push_back(s);
        }
        if (auto s = dxlink_send(c, quote_subscription(sorted)); !s) return std::unexpected(DxlinkError::of(s.error()));
        for (;;) {
            if (!active_now(active)) return {};
            if (first_expiry) {
                auto today = new_york_date(clock.now_ms());
                // On the expiry date itself the attempt ends as a success. The next one looks the
                // contract up again, and that look-up no longer accepts a contract expiring today.
                // If the zone is unavailable the check is skipped.
                if (today && !(date::sys_days(*today) < date::sys_days(*first_expiry))) return {};  // rolled over
            }
            auto m = dxlink_read_feed_message(c);
            if (!m) return std::unexpected(m.error());
            // A read may yield no message; going round again lets the gate and the expiry be
            // checked on a quiet feed.
            if (!*m) continue;
            const json& msg = **m;
            auto ch = msg.find("channel");
            if (ch == msg.end() || *ch != 3) continue;
            const std::string& type = msg["type"].get_ref<const std::string&>();
            if (type == "FEED_CONFIG") {
                auto f = msg.find("dataFormat");
                // `read_quote_event` reads FULL events only, so another announced format ends the
                // connection. A config without the field is accepted.
                if (f != msg.end() && f->is_string() && *f != "FULL")
                    return std::unexpected(DxlinkError::of(unexpected_message()));
                continue;
            }
            if (type != "FEED_DATA") continue;
            auto data = msg.find("data");
            if (data == msg.end() || !data->is_array()) return std::unexpected(DxlinkError::of(unexpected_message()));
            for (const json& ev : *data) {
                auto q = read_quote_event(ev);
                if (!q) continue;
                auto it = table.find(std::string(q->symbol));
                if (it == table.end()) continue;
                QuoteState& st = it->second;
                auto& part = q->trade ? st.trade : st.summary;
                // An event of an older day never replaces a newer one, while one of the same day
                // does: with day 20001 held, 20000 is skipped and 20001 overwrites.
                if (part && part->first > q->day_id) continue;
                part = std::pair{q->day_id, q->value};
                // A Summary that comes first is stored but sends nothing until there is a price.
                if (!st.trade) continue;
                const double last = st.trade->second;
                // The previous close counts only if it belongs to the trade's day. A trade of day
                // 20001 with a summary of day 20000 goes out with 0, and is sent again once the
                // summary of 20001 arrives.
                const double prev = st.summary && st.summary->first == st.trade->first ? st.summary->second : 0.0;
                if (st.sent && st.sent->first == last && st.sent->second == prev) continue;
                st.sent = std::pair{last, prev};
                if (!emit(rows, active, quotes, it->first, last, prev)) return {};
            }
        }
    };
    auto outcome = run();
    dxlink_close(c);
    if (outcome) return {};
    // The refused token is handed back to be forgotten, because the next attempt asks the client
    // for a token again.
    if (outcome.error().token_refused) {
        tastytrade_forget_quote_token(client, token->token);
        return std::unexpected(FetchError::failed(std::string(kRefusedText)));
    }
    return std::unexpected(outcome.error().error);
}

void tastytrade_watchlist_thread(std::vector<std::string> symbol_ids, std::shared_ptr<SessionGate> active,
                                 QuoteSender quotes, std::shared_ptr<TastytradeClient> client,
                                 std::shared_ptr<DxlinkConnectionCount> count, QuotesLoopConfig config) {
    const base::Clock& clock = config.ws.clock ? *config.ws.clock : base::system_clock();
    // A default stop token never signals a stop, so without a gate the pause below is not cut
    // short by one.
    const std::stop_token stop = active ? active->stop_token() : std::stop_token();
    ReconnectBackoff backoff;
    while (active_now(active)) {
        const auto started = clock.mono();
        (void)dxlink_quotes_loop(*client, *count, symbol_ids, active, quotes, config);
        const auto ended = clock.mono();
        // The backoff is told how long the attempt lasted, measured on the monotonic clock so that
        // changes of the wall clock do not matter. A false result from the sleep ends the thread.
        if (!clock.sleep_until(ended + backoff.after_attempt(ended - started), stop)) return;
    }
}

}  // namespace orv::data::tastytrade
