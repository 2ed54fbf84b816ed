/*
 * Quotes each symbol of a list once, tagging every event with the caller's `request_id` so that
 * the answers can be matched to their request. Demo mode computes all rows on the calling thread
 * and sends them as one event. Otherwise the symbols are sorted into three groups, whose workers
 * fetch in parallel and send from their own threads, so events arrive in no fixed order and `sink`
 * must accept concurrent calls.
 */
#include "data/watch_quotes_batch.hpp"

#include "data/quote_routing.hpp"

#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/demo.hpp"
#include "data/expr.hpp"
#include "data/overview/spark_quotes.hpp"
#include "data/providers/yahoo/ticker.hpp"
#include "data/providers/crypto/day_prices.hpp"
#include "data/watch_quotes.hpp"

#include <thread>

namespace orv::data {

void quote_batch_job(const std::vector<core::Symbol>& symbols, std::uint64_t request_id, bool demo,
                     const HubEventSink& sink, const QuoteBatchConfig& config) {
    if (demo) {
        ev::PeekedQuotes e{{}, request_id};
        // One time for the whole list, so that all rows show the same moment.
        const std::int64_t now = demo_now_ms(*config.crypto.clock);
        for (const auto& s : symbols) {
            auto [last, prev] = demo_quote(s, now);
            e.rows.push_back({s.id, last, prev});
        }
        emit_hub_event(sink, std::move(e));
        return;
    }
    std::vector<core::Symbol> binance, yahoo, other;
    for (const auto& s : symbols) {
        const std::string_view ex = core::symbol_exchange(s.id);
        // These get no row here; only the demo branch above quotes them.
        if (ex == "TASTYTRADE" || is_symbol_expression(s.id)) continue;
        // A ticker such as BTCUSDT.P fails this test and goes on to the next two branches.
        if (ex == "BINANCE" && !core::symbol_ticker(s.id).ends_with(".P")) binance.push_back(s);
        else if (uses_yahoo_quotes(s) && !yahoo_ticker_for(s.id).ends_with("=X")) yahoo.push_back(s);
        else other.push_back(s);
    }
    auto snapshot = config.snapshot ? config.snapshot : daily_snapshot_quote;
    // Declared after the groups and `snapshot`, so it is destroyed first: its threads are joined
    // while what they hold by reference still exists.
    std::vector<std::jthread> workers;
    try {
        if (!binance.empty())
            workers.emplace_back([&] {
                std::vector<std::string> tickers;
                for (const auto& s : binance) tickers.emplace_back(core::symbol_ticker(s.id));
                auto prices = crypto::fetch_trading_day_prices(tickers, config.crypto);
                ev::PeekedQuotes e{{}, request_id};
                // `tickers[i]` belongs to `binance[i]`. The day's open fills the previous-close
                // place: last 105 and open 100 give {id, 105, 100}.
                for (std::size_t i = 0; i < binance.size(); ++i)
                    if (auto it = prices.find(tickers[i]); it != prices.end())
                        e.rows.push_back({binance[i].id, it->second.last, it->second.open});
                // Sent even with no rows, unlike the single-symbol workers' events.
                emit_hub_event(sink, std::move(e));
            });
        if (!yahoo.empty())
            workers.emplace_back([&] {
                std::vector<std::string> tickers;
                for (const auto& s : yahoo) tickers.push_back(yahoo_ticker_for(s.id));
                const QuoteMap quotes = fetch_spark_quotes(tickers, "5d", config.crypto.agent);
                ev::PeekedQuotes e{{}, request_id};
                for (std::size_t i = 0; i < yahoo.size(); ++i) {
                    const auto it = quotes.find(tickers[i]);
                    if (it == quotes.end()) continue;
                    const std::string_view ex = core::symbol_exchange(yahoo[i].id);
                    if (auto pc = derive_prev_close(it->second, core::is_indian_exchange(ex)))
                        e.rows.push_back({yahoo[i].id, pc->first, pc->second});
                }
                emit_hub_event(sink, std::move(e));
            });
        // One thread per symbol, so `snapshot` runs concurrently with itself.
        for (const auto& s : other)
            workers.emplace_back([&sink, &snapshot, &s, request_id] {
                if (auto q = snapshot(s))
                    emit_hub_event(sink, ev::PeekedQuotes{{{s.id, q->first, q->second}}, request_id});
            });
    } catch (const std::system_error&) {
        // No further workers; those started finish below.
    }
}

}  // namespace orv::data
