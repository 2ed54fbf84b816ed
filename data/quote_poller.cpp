/*
 * Gathers the price and previous close of watched symbols and passes them on as quotes.
 * yahoo_poll_loop owns the state and steps yahoo_quote_poller, which reads due Yahoo symbols from
 * their daily charts, drains the channel filled by the stream threads and, at a slower pace,
 * starts missing threads and takes daily snapshots. Stream threads never touch the sink; they
 * reach it through the channel. Quotes of expressions are worked out from last_quotes, so members
 * must be recorded there first.
 */
#include "data/quote_poller.hpp"
#include "data/reconnect_backoff.hpp"

#include "base/thread.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "data/builder.hpp"
#include "data/quote_routing.hpp"
#include "data/providers/request.hpp"
#include "data/providers/yahoo/chart.hpp"

#include <algorithm>
#include <cmath>

namespace orv::data {

namespace {

using Instant = QuotePollState::Instant;

// Picks the symbols that get a stream thread of their own. "BINANCE:BTCUSDT.P" does, while
// "BINANCE:BTCUSDT" doesn't and is left to the Yahoo or snapshot path.
bool streamed(const core::Symbol& s) {
    const std::string_view ex = core::symbol_exchange(s.id);
    return ex == "OKX" || ex == "BYBIT" || ex == "KRAKEN" || ex == "COINBASE" ||
           (ex == "BINANCE" && core::symbol_ticker(s.id).ends_with(".P"));
}

bool india(const core::Symbol& s) { return core::is_indian_exchange(core::symbol_exchange(s.id)); }

bool us_share(const core::Symbol& s) {
    return core::market_of_symbol(s) == core::Market::UnitedStates &&
           (s.kind == core::AssetClass::Stock || s.kind == core::AssetClass::Fund);
}

// Without a batch answer: keep what the interface shows during extended hours, else clear it.
void extended_without_answer(QuoteSink& sink, const core::Symbol& s, std::int64_t now_ms) {
    if (!us_share(s)) return;
    const core::ExtendedPhase phase = core::us_extended_phase(now_ms);
    if (phase == core::ExtendedPhase::PreMarket || phase == core::ExtendedPhase::AfterHours) return;
    // insert tells whether the id is new, so the clearing event isn't repeated at each later poll.
    if (!sink.extended_cleared.insert(s.id).second) return;
    emit_hub_event(sink.events, ev::ExtendedQuote{s.id, 0, 0, now_ms, core::ExtendedPhase::Outside});
}

}  // namespace

QuotePollState::QuotePollState(HttpAgent a) : agent(std::move(a)) {
    auto [tx, rx] = base::make_channel<StreamQuote>();
    stream_tx = std::move(tx);
    stream_rx = std::move(rx);
}

// The stream threads are detached, so they can be asked to stop but not waited for. Each holds its
// own copy of the symbol, the stop token and the sender.
QuotePollState::~QuotePollState() {
    for (auto& [id, stop] : streams) stop.request_stop();
}

namespace {

// Records the pair and sends it on; the caller sends the expressions' quotes.
void deliver(QuoteSink& sink, const std::string& symbol_id, double price, double prev_close) {
    sink.last_quotes.insert_or_assign(symbol_id, std::pair{price, prev_close});
    // With a forward set, the quote goes there instead of to the hub, not to both.
    if (sink.forward) sink.forward(symbol_id, price, prev_close);
    else emit_hub_event(sink.events, ev::Quote{symbol_id, price, prev_close, std::nullopt});
}

}  // namespace

void send_quote_update(QuoteSink& sink, const std::string& symbol_id, double price, double prev_close) {
    deliver(sink, symbol_id, price, prev_close);
    send_expression_quotes(sink, {symbol_id});
}

// Taking the whole batch at once sends an expression one quote even when several of its members
// changed.
void send_expression_quotes(QuoteSink& sink, const std::vector<std::string>& updated) {
    if (updated.empty()) return;
    std::vector<double> prices, prevs;
    for (const WatchedExpression& e : sink.expressions) {
        bool touched = std::any_of(e.members.begin(), e.members.end(), [&](const std::string& m) {
            return std::find(updated.begin(), updated.end(), m) != updated.end();
        });
        if (!touched) continue;
        prices.clear();
        prevs.clear();
        bool complete = true, zero_prev = false;
        for (const std::string& m : e.members) {
            auto it = sink.last_quotes.find(m);
            // An expression stays silent until each of its members has had a quote.
            if (it == sink.last_quotes.end()) {
                complete = false;
                break;
            }
            prices.push_back(it->second.first);
            prevs.push_back(it->second.second);
            zero_prev = zero_prev || it->second.second == 0.0;
        }
        if (!complete) continue;
        // For A/B at 110 and 55 with previous closes 100 and 50, the quote is 2 with previous
        // close 2. If a member's previous close is 0 the result is set to 0 without evaluating, as
        // a ratio could divide by zero.
        const double prev = zero_prev ? 0.0 : eval_expression(e.expression.root, prevs);
        emit_hub_event(sink.events,
                       ev::Quote{e.symbol_id, eval_expression(e.expression.root, prices), prev, std::nullopt});
    }
}

// The pointers returned point into `watched`, which must not change while they are in use.
std::vector<const core::Symbol*> due_yahoo_symbols(const std::vector<core::Symbol>& watched,
                                                   const std::map<std::string, std::int64_t, std::less<>>& last_fetch,
                                                   std::int64_t now_ms) {
    std::vector<const core::Symbol*> out;
    for (const core::Symbol& s : watched) {
        if (!uses_yahoo_quotes(s)) continue;
        auto it = last_fetch.find(s.id);
        if (it == last_fetch.end()) {
            out.push_back(&s);
            continue;
        }
        const std::int64_t age = now_ms - it->second;
        // From 300 s on a symbol is due whatever its market is doing, so closed markets are still
        // read now and then.
        if (age > 299'999) {
            out.push_back(&s);
            continue;
        }
        // Between 30 s and 300 s the market decides: 40 s after a read, a symbol is due if its
        // session is open and otherwise waits, save for the cases below.
        if (age < 30'000) continue;
        const core::Market m = core::market_of_symbol(s);
        bool due = core::market_session_state(m, now_ms).kind == core::SessionState::Kind::Open;
        if (!due && m == core::Market::UnitedStates) {
            const core::ExtendedPhase p = core::us_extended_phase(now_ms);
            due = p == core::ExtendedPhase::PreMarket || p == core::ExtendedPhase::AfterHours;
        }
        // Catches the closing price: if the last read came 10 s before the close, the market is
        // shut when 30 s have passed, but a session ended in between, so the symbol is due now.
        if (!due) due = core::session_ended_between(m, it->second, now_ms);
        if (due) out.push_back(&s);
    }
    return out;
}

std::optional<std::pair<double, double>> yahoo_chart_quote(const HttpAgent& agent, const core::Symbol& symbol) {
    YahooSource source(agent);
    auto chart = source.fetch_chart(symbol, core::Timeframe{1, core::TimeUnit::Day}, "5d");
    if (!chart) return std::nullopt;
    const YahooMeta& m = chart->meta;
    const std::vector<Bar>& bars = chart->bars;
    std::optional<double> price = m.regular_market_price;
    if (!price && !bars.empty()) price = bars.back().close;
    if (!price) return std::nullopt;
    // The full-day change gives the previous close directly: price 2,050 and change 50 make 2,000.
    // A result that isn't above zero falls through to the bars.
    if (india(symbol) && m.fullday_change && *price - *m.fullday_change > 0)
        return std::pair{*price, *price - *m.fullday_change};
    std::optional<std::int64_t> cutoff;
    if (m.regular_market_time) {
        // Daily bars carry their local date as a stamp, so the quote's time is turned into the
        // same kind of stamp before the two are compared.
        cutoff = local_day_stamp(*m.regular_market_time * 1000, core::find_zone(m.timezone));
    } else if (!bars.empty()) {
        cutoff = bars.back().time;
    }
    std::optional<double> prev;
    if (cutoff) {
        for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
            // Strictly earlier, so the quote's own day is skipped: with bars for Monday to
            // Wednesday and a Wednesday quote, Tuesday's close is taken.
            if (it->time < *cutoff) {
                prev = it->close;
                break;
            }
        }
    }
    // Reached when no bar is older than the cutoff, for example when the chart holds just one bar.
    if (!prev) prev = m.chart_previous_close ? m.chart_previous_close : m.previous_close;
    if (!prev) return std::nullopt;
    return std::pair{*price, *prev};
}

// Serves one symbol on its own thread: two daily bars give the first quote, then the stream keeps
// it current until it ends, and after a wait the whole round starts again. A first read that fails
// or is empty skips the stream and goes straight to the wait.
void quote_refresh_loop(core::Symbol symbol, std::stop_token stop, base::Sender<StreamQuote> out,
                        const base::Clock& clock) {
    const core::Timeframe day{1, core::TimeUnit::Day};
    ReconnectBackoff backoff;
    while (!stop.stop_requested()) {
        const Instant started = clock.mono();
        SourcePtr source = data_source_for(symbol, false);
        auto bars = source->latest(symbol, day, 2);
        if (bars && !bars->empty()) {
            double price = bars->back().close;
            // With a single bar, its open stands in for the previous close.
            double prev = bars->size() >= 2 ? (*bars)[bars->size() - 2].close : bars->back().open;
            std::int64_t newest = bars->back().time;
            out.send(StreamQuote{symbol.id, price, prev});
            bool changed = false;
            const Instant stream_start = clock.mono();
            Instant last_send = stream_start;
            StreamSink sink = [&](StreamItem& item) {
                if (item.kind == StreamItem::Kind::Pause) return wait_out_pause(item, stop);
                if (item.kind == StreamItem::Kind::Update) {
                    const Bar& b = item.bar;
                    // A later bar means a new day, so the last price of the old one becomes the
                    // previous close: at price 100, a next-day update at 103 leads to 103 with
                    // previous close 100.
                    if (b.time > newest) {
                        prev = price;
                        newest = b.time;
                    }
                    if (b.time >= newest && (b.close != price || std::isnan(b.close))) {
                        price = b.close;
                        changed = true;
                    }
                }
                // Limits sending to one quote a second. The test sits outside the update branch,
                // so a held-back change can also go out on a later item that brings no price.
                if (changed && clock.mono() - last_send >= std::chrono::seconds(1)) {
                    out.send(StreamQuote{symbol.id, price, prev});
                    last_send = clock.mono();
                    changed = false;
                }
                return !stop.stop_requested();
            };
            (void)source->stream(symbol, day, sink);
        }
        const Instant ended = clock.mono();
        // The wait is chosen from how long the attempt lasted, and a stop request ends the loop
        // here.
        if (!clock.sleep_until(ended + backoff.after_attempt(ended - started), stop)) return;
    }
}

void yahoo_quote_poller(QuotePollState& st) {
    const base::Clock& clock = *st.clock;
    const Instant now = clock.mono();
    // Calls come about every 200 ms, so this gate lets roughly one in five through to the due
    // check.
    if (!st.last_yahoo_cycle || now - *st.last_yahoo_cycle >= std::chrono::seconds(1)) {
        st.last_yahoo_cycle = now;
        const std::int64_t now_ms = clock.now_ms();
        std::vector<std::string> updated;
        // Without a batch quote service every due symbol is read from its daily chart.
        for (const core::Symbol* s : due_yahoo_symbols(st.watched, st.last_fetch_ms, now_ms)) {
            // Stamped before the read and whatever its outcome, so a symbol that fails waits at
            // least 30 s like the others instead of being tried every second.
            st.last_fetch_ms.insert_or_assign(s->id, now_ms);
            if (auto q = yahoo_chart_quote(st.agent, *s)) {
                deliver(st.sink, s->id, q->first, q->second);
                updated.push_back(s->id);
            }
            extended_without_answer(st.sink, *s, now_ms);
        }
        // Sent after the loop, once all members read in this cycle are recorded, so an expression
        // doesn't mix new and old prices of the same batch.
        send_expression_quotes(st.sink, updated);
    }

    std::vector<std::string> streamed_ids;
    // Takes what is waiting without blocking. An id may be listed twice, which does no harm
    // because the list is just searched.
    while (auto q = st.stream_rx.try_recv()) {
        deliver(st.sink, q->symbol_id, q->price, q->prev_close);
        streamed_ids.push_back(q->symbol_id);
    }
    send_expression_quotes(st.sink, streamed_ids);

    // The first call passes, as no time is set yet; after that the part below runs once more than
    // 30 s have gone by.
    if (st.last_stream_cycle && !(now - *st.last_stream_cycle > std::chrono::seconds(30))) return;
    st.last_stream_cycle = now;
    for (const core::Symbol& s : st.watched) {
        if (!streamed(s) || st.streams.contains(s.id)) continue;
        // Indexing creates the entry with its stop source, and that entry is what keeps a second
        // thread from being started for the symbol.
        const std::stop_token stop = st.streams[s.id].get_token();
        try {
            // Captures by value because the detached thread may outlive `st`.
            base::NamedThread t("quote-stream", [s, stop, tx = st.stream_tx, clock = st.clock] {
                quote_refresh_loop(s, stop, tx, *clock);
            });
            t.detach();
        } catch (const std::system_error&) {
            // The entry stays: this symbol gets no stream quotes until the watch is replaced.
        }
    }
    // What remains has neither a stream nor Yahoo quotes and is read from its daily snapshot; a
    // symbol without one is tried again next time.
    for (const core::Symbol& s : st.watched) {
        if (streamed(s) || uses_yahoo_quotes(s)) continue;
        if (auto q = daily_snapshot_quote(s)) send_quote_update(st.sink, s.id, q->first, q->second);
    }
}

void yahoo_poll_loop(std::vector<core::Symbol> symbols, HubEventSink sink, QuoteForward forward, std::stop_token stop) {
    // Lives as long as this call; when the loop ends, its destructor asks the stream threads to
    // stop.
    QuotePollState st(data_http_agent());
    st.watched = std::move(symbols);
    st.sink.events = std::move(sink);
    st.sink.forward = std::move(forward);
    const base::Clock& clock = base::system_clock();
    while (!stop.stop_requested()) {
        yahoo_quote_poller(st);
        (void)clock.sleep_until(clock.mono() + std::chrono::milliseconds(200), stop);
    }
}

}  // namespace orv::data
