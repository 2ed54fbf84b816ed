/*
 * Keeps quotes coming for the watched symbols and for formulas over them. spawn_quote_watch ends
 * the running watch and starts watch_quotes_job on a detached thread, which sorts the symbols by
 * source. In demo mode that thread makes up prices; otherwise it reads the Binance stream itself,
 * while feed threads for the other sources hand it their quotes over a channel. Prices pass
 * through one QuoteSink, used by the job's thread alone, so formulas see each source without a
 * lock. The gate shared by the job and its feeds is what ends them together.
 */
#include "data/watch_quotes.hpp"
#include "data/reconnect_backoff.hpp"
#include "data/reply_json.hpp"

#include "data/quote_routing.hpp"

#include "base/thread.hpp"
#include "core/catalogues.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "data/builder.hpp"
#include "data/demo.hpp"
#include "data/expr.hpp"
#include "data/expr_source.hpp"
#include "data/providers/crypto/binance.hpp"
#include "data/quote_poller.hpp"

#include "data/json.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>
#include <unordered_map>

namespace orv::data {

using nlohmann::json;

namespace {

// `id` is the watched symbol's own id, under which results are sent. For an index with a catalogue
// formula, `parsed` comes from that formula and not from the id.
struct Expression {
    std::string id;
    ParsedExpression parsed;
};

// `plain` holds the symbols that need a price of their own, including formula terms nobody watches
// directly, with no id twice. `binance` and `polled` split it between them.
struct Lists {
    std::vector<core::Symbol> plain;
    std::vector<Expression> expressions;
    std::vector<core::Symbol> binance;  // spot pairs on the combined stream
    std::vector<core::Symbol> polled;   // the rest of `plain`
};

bool is_stop(const std::optional<SessionControl>& m) { return m && m->kind == SessionControl::Kind::Stop; }

// Sends quotes, and the quote of every formula whose terms all have one.
class QuoteSink {
public:
    QuoteSink(HubEventSink sink, std::vector<Expression> expressions)
        : sink_(std::move(sink)), expressions_(std::move(expressions)) {}

    // Sends the symbol's own quote, stores it, then recomputes the formulas that use it. For a
    // ratio of A to B, A at 100 sends no ratio while B is unknown; B at 50 then sends 2, and A at
    // 110 sends 2.2. Formula results are not stored, so they don't feed other formulas.
    void send(const std::string& id, double last, double prev_close) {
        emit_hub_event(sink_, ev::Quote{id, last, prev_close, std::nullopt});
        quotes_[id] = {last, prev_close};
        for (const Expression& e : expressions_) {
            const auto& terms = e.parsed.symbols;
            if (std::find(terms.begin(), terms.end(), id) == terms.end()) continue;
            lasts_.clear();
            prevs_.clear();
            for (const auto& t : terms) {
                auto it = quotes_.find(t);
                // Stopping early leaves lasts_ shorter than terms, which the size check below
                // takes as "not all terms have a quote yet".
                if (it == quotes_.end()) break;
                lasts_.push_back(it->second.first);
                prevs_.push_back(it->second.second);
            }
            if (lasts_.size() != terms.size()) continue;
            // Values are passed in the order of the terms. The previous close is the same formula
            // over the terms' previous closes.
            emit_hub_event(sink_, ev::Quote{e.id, eval_expression(e.parsed.root, lasts_),
                                            eval_expression(e.parsed.root, prevs_), std::nullopt});
        }
    }

private:
    HubEventSink sink_;
    std::vector<Expression> expressions_;
    std::map<std::string, std::pair<double, double>> quotes_;
    // Scratch space, cleared for each formula; as members they keep their capacity between quotes.
    std::vector<double> lasts_, prevs_;
};

// Makes a minimal record for a formula term, of which only the id is known. Whatever lacks the
// BINANCE: prefix counts as a stock, which demo_quote_one looks at when it decides on an extended
// quote.
core::Symbol term_record(const std::string& term) {
    core::Symbol s;
    s.id = term;
    s.tick_size = 0.01;
    s.kind = term.starts_with("BINANCE:") ? core::AssetClass::Crypto : core::AssetClass::Stock;
    s.timezone = std::string(core::exchange_time_zone(term));
    return s;
}

// Turns the watched symbols into price sources. A formula contributes its terms to `plain` and
// itself to `expressions`; anything else goes into `plain` directly. The first record for an id is
// kept, and later ones with the same id are skipped.
Lists build_lists(const std::vector<core::Symbol>& symbols, bool demo, const std::set<std::string>& tastytrade_ids) {
    Lists l;
    auto has_plain = [&](const std::string& id) {
        return std::any_of(l.plain.begin(), l.plain.end(), [&](const core::Symbol& s) { return s.id == id; });
    };
    for (const core::Symbol& s : symbols) {
        // Outside demo mode these are quoted by the tastytrade feed alone. In demo mode they stay,
        // to get made-up prices like the rest.
        if (!demo && core::symbol_exchange(s.id) == "TASTYTRADE") continue;
        std::string formula = s.id;
        if (auto segments = lookup_index_formulas(s.id); segments && !segments->empty())
            formula = segments->back().formula;
        // "TASTYTRADE:/ES" names a futures root, not a division.
        const bool tastytrade = core::symbol_exchange(s.id) == "TASTYTRADE";
        auto parsed = tastytrade ? std::nullopt : parse_expression(formula);
        if (parsed && is_symbol_expression(formula)) {
            for (const auto& term : parsed->symbols)
                if (!has_plain(term)) l.plain.push_back(term_record(term));
            l.expressions.push_back({s.id, std::move(*parsed)});
            continue;
        }
        if (!has_plain(s.id)) l.plain.push_back(s);
    }
    // Done after the loop so that formula terms are covered too. Symbols the tastytrade feed
    // quotes would otherwise be fetched from a second source as well; formulas still get their
    // prices, since that feed's quotes reach QuoteSink too.
    if (!demo)
        std::erase_if(l.plain, [&](const core::Symbol& s) {
            return core::symbol_exchange(s.id) == "TASTYTRADE" || tastytrade_ids.contains(s.id);
        });
    for (const core::Symbol& s : l.plain) {
        // BINANCE:BTCUSDT goes to the stream, while BINANCE:BTCUSDT.P is polled.
        const bool binance = s.id.starts_with("BINANCE:") && !core::symbol_ticker(s.id).ends_with(".P");
        (binance ? l.binance : l.polled).push_back(s);
    }
    return l;
}

// The plain symbols a focus names, as indices into `plain`: each id itself,
// or the terms of a formula it names. Built again only when the focus changes.
class DemoFocus {
public:
    // Copies what it needs from `lists`, so the expressions may be moved away afterwards. The
    // indices hold only as long as `plain` is not reordered or resized.
    DemoFocus(const Lists& lists, std::shared_ptr<QuoteFocus> focus) : focus_(std::move(focus)) {
        for (std::size_t i = 0; i < lists.plain.size(); ++i) plain_.emplace(lists.plain[i].id, i);
        for (const Expression& e : lists.expressions) terms_.emplace(e.id, e.parsed.symbols);
    }
    // The symbols in focus now; none when the interface named no focus, so every symbol is.
    const std::vector<std::size_t>* current() {
        if (!focus_) return nullptr;
        // Held through a rebuild, which reads the ids. The result may be read after unlocking
        // because it belongs to this object and not to the shared focus.
        std::lock_guard lock(focus_->mutex);
        // No ids at all means everything is in focus; an empty list means nothing is, and gives an
        // empty result.
        if (!focus_->ids) return nullptr;
        // built_ covers the first call, when the initial generation_ of 0 could match before
        // anything was built.
        if (focus_->generation == generation_ && built_) return &indices_;
        generation_ = focus_->generation;
        built_ = true;
        indices_.clear();
        // A symbol may be named by itself and by several formulas, but must be priced once per
        // pass.
        std::vector<bool> taken(plain_.size(), false);
        auto add = [&](const std::string& id) {
            const auto it = plain_.find(id);
            if (it == plain_.end() || taken[it->second]) return;
            taken[it->second] = true;
            indices_.push_back(it->second);
        };
        for (const std::string& id : *focus_->ids) {
            if (const auto t = terms_.find(id); t != terms_.end())
                for (const std::string& term : t->second) add(term);
            else add(id);
        }
        // Puts a focused pass in the same order as a whole one: ids at 5 and 2 plus a formula over
        // 2 and 7 give 2, 5, 7.
        std::sort(indices_.begin(), indices_.end());
        return &indices_;
    }

private:
    std::shared_ptr<QuoteFocus> focus_;
    std::unordered_map<std::string, std::size_t> plain_;
    std::unordered_map<std::string, std::vector<std::string>> terms_;
    std::vector<std::size_t> indices_;
    std::uint64_t generation_ = 0;
    bool built_ = false;
};

// Sends the regular quote through QuoteSink, so formulas follow it. US stocks and funds get an
// extended-hours quote as well, which goes straight to the sink and takes no part in formulas.
void demo_quote_one(const core::Symbol& s, QuoteSink& quotes, const HubEventSink& sink, std::int64_t now_ms) {
    auto [last, prev] = demo_quote(s, now_ms);
    quotes.send(s.id, last, prev);
    const bool share = s.kind == core::AssetClass::Stock || s.kind == core::AssetClass::Fund;
    if (core::market_of_symbol(s) != core::Market::UnitedStates || !share) return;
    const double ext = demo_extended_price(last);
    auto phase = core::us_extended_phase(now_ms);
    // The event goes out either way. Outside pre-market and after-hours, or when a price is not
    // finite and positive, its phase is Outside.
    const bool shown = (phase == ExtendedPhase::PreMarket || phase == ExtendedPhase::AfterHours) &&
                       std::isfinite(last) && last > 0 && std::isfinite(ext) && ext > 0;
    emit_hub_event(sink, ev::ExtendedQuote{s.id, ext, last, now_ms, shown ? phase : ExtendedPhase::Outside});
}

// One step of made-up prices: every symbol, or only those in `focus`.
void demo_pass(const Lists& lists, QuoteSink& quotes, const HubEventSink& sink, std::int64_t now_ms,
               const std::vector<std::size_t>* focus) {
    if (!focus) {
        for (const core::Symbol& s : lists.plain) demo_quote_one(s, quotes, sink, now_ms);
        return;
    }
    for (std::size_t i : *focus) demo_quote_one(lists.plain[i], quotes, sink, now_ms);
}

// Polls the snapshot quotes of `symbols` until the gate closes.
void snapshot_loop(std::vector<core::Symbol> symbols, std::shared_ptr<SessionGate> gate, QuoteSender quotes,
                   QuoteWatchConfig config) {
    for (;;) {
        for (const core::Symbol& s : symbols) {
            // Checked before each symbol, so a closed gate ends the loop without going through the
            // rest of the list. A symbol without a result is skipped and tried again next round.
            if (!gate->open()) return;
            if (auto q = config.snapshot(s)) quotes.send(WatchQuote{s.id, q->first, q->second, std::nullopt});
        }
        const base::Clock& clock = base::system_clock();
        // The pause starts once a round is over, so rounds never overlap, and a long list makes
        // the period longer than snapshot_every.
        if (!clock.sleep_until(clock.mono() + config.snapshot_every, gate->stop_token())) return;
    }
}

// Everything the job needs, moved into its thread, so the job doesn't touch the QuoteWatchState
// that a later spawn changes. `focus` is the exception: it is shared, so set_quote_focus reaches a
// running watch.
struct WatchInputs {
    HubEventSink sink;
    std::shared_ptr<QuoteFocus> focus;
    base::Receiver<SessionControl> control;
    std::shared_ptr<SessionGate> gate;
    std::vector<core::Symbol> symbols;
    bool demo = false;
    std::vector<core::Symbol> tastytrade_symbols;
    std::optional<TastytradeQuoteFeed> tastytrade;
    std::set<std::string> tastytrade_ids;
    QuoteWatchConfig config;
};

// Runs one watch until its gate closes or a Stop arrives. config.crypto.clock must be set, as it
// is dereferenced at once.
void watch_quotes_job(WatchInputs in) {
    const base::Clock& clock = *in.config.crypto.clock;
    Lists lists = build_lists(in.symbols, in.demo, in.tastytrade_ids);
    std::optional<DemoFocus> focus;
    // Must come before the next line, which moves the expressions out of `lists`.
    if (in.demo) focus.emplace(lists, in.focus);
    QuoteSink quotes(in.sink, std::move(lists.expressions));
    if (in.demo) {
        // Made-up prices move as the demo charts do, until the watch is
        // replaced: those in focus every step, the rest now and then, so a
        // long list costs what its rows in view do.
        std::optional<std::int64_t> whole_at;
        for (;;) {
            const std::int64_t now = clock.now_ms();
            // A whole pass is due the first time, once demo_rest_every has passed, and when the
            // wall clock was set back, which would otherwise hold the next one off until it caught
            // up.
            const bool whole = !whole_at || now - *whole_at >= in.config.demo_rest_every.count() || now < *whole_at;
            if (whole) whole_at = now;
            demo_pass(lists, quotes, in.sink, demo_now_ms(clock), whole ? nullptr : focus->current());
            // The next pass comes as the prices take their next step, with the charts.
            const std::int64_t every = in.config.demo_every.count();
            // Sleeps to the next multiple of demo_every: with a step of 1000 ms and now at 12,300,
            // the remainder is 300 and the wait 700 ms. Adding `every` before the second modulo
            // keeps the remainder from going negative. The deadline is on the monotonic clock, so
            // a wall clock change doesn't stretch the sleep.
            const auto until = clock.mono() + std::chrono::milliseconds(every - ((now % every) + every) % every);
            if (!clock.sleep_until(until, in.gate->stop_token())) return;
        }
    }

    // Named, not a structured binding: lambdas below capture them.
    auto feed_channel = base::make_channel<WatchQuote>();
    auto& feed_tx = feed_channel.first;
    auto& feed_rx = feed_channel.second;
    // The threads are detached and may outlive this function, so their bodies must capture by
    // value and not refer to its locals. The gate is what tells them to end.
    auto start_thread = [&](std::string name, auto body) {
        try {
            base::NamedThread t(std::move(name), std::move(body));
            t.detach();
        } catch (const std::system_error&) {
            // A feed that cannot start leaves its symbols without quotes.
        }
    };
    if (in.tastytrade && !in.tastytrade_symbols.empty())
        start_thread("data-tastytrade-watchlist", [feed = *in.tastytrade, symbols = in.tastytrade_symbols,
                                                   gate = in.gate, tx = feed_tx] { feed(symbols, gate, tx); });
    // A configured snapshot function takes the place of Yahoo polling for these symbols; both send
    // into the same channel.
    if (!lists.polled.empty() && in.config.snapshot) {
        start_thread("quote-stream", [symbols = lists.polled, gate = in.gate, tx = feed_tx, cfg = in.config] {
            snapshot_loop(symbols, gate, tx, cfg);
        });
    } else if (!lists.polled.empty()) {
        // Yahoo by its due rule, quote streams and daily snapshots.
        start_thread("data-quotes-poll", [symbols = lists.polled, gate = in.gate, sink = in.sink, tx = feed_tx] {
            yahoo_poll_loop(
                symbols, sink,
                [&tx](const std::string& id, double last, double prev) {
                    tx.send(WatchQuote{id, last, prev, std::nullopt});
                },
                gate->stop_token());
        });
    }

    // Quotes from the feed threads; false once a Stop arrived.
    auto step = [&]() {
        while (auto q = feed_rx.try_recv()) {
            // An error bypasses QuoteSink, so the symbol shows no price while formulas keep using
            // its last good one.
            if (q->error) emit_hub_event(in.sink, ev::Quote{q->symbol_id, std::nan(""), 0, q->error});
            else quotes.send(q->symbol_id, q->last, q->prev_close);
        }
        // Drains the queue; messages other than Stop have no effect on this watch.
        while (auto m = in.control.try_recv())
            if (is_stop(m)) return false;
        return in.gate->open();
    };
    // Waits for `d` while still forwarding quotes, so a feed's quote is held for about one slice
    // at most. Returns false once step sees the watch end.
    auto wait = [&](std::chrono::milliseconds d) {
        const auto until = clock.mono() + d;
        while (clock.mono() < until) {
            if (!step()) return false;
            // In slices, to pass the feeds' quotes on meanwhile; the watch's stop ends a slice at once.
            (void)clock.sleep_until(clock.mono() + in.config.slice, in.gate->stop_token());
        }
        return true;
    };

    if (lists.binance.empty()) {
        // With no Binance pairs the thread stays only to forward the feeds' quotes. The two
        // seconds don't delay them, since wait works in slices.
        while (wait(std::chrono::milliseconds(2'000))) {}
        return;
    }
    // Two pairs give /stream?streams=btcusdt@kline_1d/ethusdt@kline_1d. Binance expects stream
    // names in lower case, unlike the symbols in its messages.
    std::string path = "/stream?streams=";
    for (std::size_t i = 0; i < lists.binance.size(); ++i) {
        std::string name = crypto::url_escape(std::string(core::symbol_ticker(lists.binance[i].id)));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        path += (i ? "/" : "") + name + "@kline_1d";
    }
    ReconnectBackoff backoff;
    for (;;) {
        // The backoff is told how long the attempt lasted, connection time included, to choose the
        // pause before the next one.
        const auto started = clock.mono();
        bool stop = false;
        if (auto c = crypto::binance_ws_connect(in.config.crypto, path)) {
            // Started anew for each connection, so time spent disconnected doesn't count against
            // the new one.
            WsKeepalive keepalive = WsKeepalive::starting_now(clock);
            for (;;) {
                auto r = read_ws_text(*c, keepalive);
                if (!r) break;
                if (r->kind == WsRead::Kind::Text)
                    if (auto t = parse_binance_ticker(r->text))
                        quotes.send("BINANCE:" + t->ticker, t->price, t->prev_close);
                // Run after every read, text or not, so feed quotes and a stop are handled between
                // messages.
                if (!step()) {
                    stop = true;
                    close_websocket(*c);
                    break;
                }
            }
        }
        if (stop) return;
        // Also reached when connecting failed. Waiting through `wait` keeps the other feeds'
        // quotes flowing while the stream is down.
        if (!wait(backoff.after_attempt(clock.mono() - started))) return;
    }
}

}  // namespace

void set_quote_focus(QuoteWatchState& watch, std::vector<std::string> symbol_ids) {
    QuoteFocus& f = *watch.focus;
    std::lock_guard lock(f.mutex);
    // Setting the same focus again leaves the generation alone and saves DemoFocus a rebuild.
    // Before the first call `ids` is unset and equals no list, so even an empty list then counts
    // as a change.
    if (f.ids == symbol_ids) return;
    f.ids = std::move(symbol_ids);
    ++f.generation;
}

// Only the first watchlist_count symbols can be routed: with a count of 3, index 3 is already out.
// Among those, TASTYTRADE ids qualify whatever their kind, others only as stocks or funds on a US
// exchange.
bool tastytrade_routed(const core::Symbol& symbol, std::size_t index, std::uint64_t watchlist_count) {
    if (index >= watchlist_count) return false;
    const std::string_view ex = core::symbol_exchange(symbol.id);
    if (ex == "TASTYTRADE") return true;
    const bool share = symbol.kind == core::AssetClass::Stock || symbol.kind == core::AssetClass::Fund;
    return share && core::is_us_stock_exchange(ex);
}

// Reads the symbol, close and open of the candle in a combined-stream message. A candle with "c"
// at 101.5 and "o" at 100 gives price 101.5 and previous close 100, so the change shown is since
// the day's open. Messages of another shape give nullopt, which the reading loop ignores.
std::optional<BinanceTicker> parse_binance_ticker(std::string_view text) {
    json v = reply_json_or_discarded(text);
    if (!v.is_object()) return std::nullopt;
    auto data = v.find("data");
    if (data == v.end() || !data->is_object()) return std::nullopt;
    auto k = data->find("k");
    if (k == data->end() || !k->is_object()) return std::nullopt;
    auto s = k->find("s");
    auto c = k->find("c");
    auto o = k->find("o");
    if (s == k->end() || !s->is_string() || c == k->end() || o == k->end()) return std::nullopt;
    auto price = crypto::lenient_number(*c);
    auto prev = crypto::lenient_number(*o);
    if (!price || !prev) return std::nullopt;
    return BinanceTicker{s->get<std::string>(), *price, *prev};
}

void spawn_quote_watch(QuoteWatchState& watch, bool demo, const HubEventSink& sink,
                       const TastytradeQuoteFeed* tastytrade, bool restarted, const QuoteWatchConfig& config) {
    // Doesn't wait for the old thread, which may still be finishing a step. The gate also reaches
    // its feed threads, which never see the control message.
    if (watch.running) {
        watch.running->gate->close();
        watch.running->control.send(SessionControl{SessionControl::Kind::Stop, 0});
        watch.running.reset();
    }
    std::vector<core::Symbol> routed;
    std::set<std::string> ids;
    if (tastytrade && !demo) {
        for (std::size_t i = 0; i < watch.symbols.size(); ++i)
            if (tastytrade_routed(watch.symbols[i], i, watch.watchlist_count)) {
                routed.push_back(watch.symbols[i]);
                ids.insert(watch.symbols[i].id);
            }
    }
    // Announced before the check for an empty list, so removing the last routed symbol still sends
    // an empty set. After a restart a set that has ids is sent again even if unchanged.
    const bool changed = ids != watch.tastytrade_ids;
    if (changed || (restarted && !ids.empty())) {
        watch.tastytrade_ids = ids;
        emit_hub_event(sink, ev::WatchedSymbols{ids, restarted});
    }
    if (watch.symbols.empty()) return;

    auto [tx, rx] = base::make_channel<SessionControl>();
    auto gate = std::make_shared<SessionGate>();
    WatchInputs in;
    in.sink = sink;
    in.focus = watch.focus;
    // The copy of the sink carries this watch's own gate; the caller's sink is left as it was.
    in.sink.gate = gate;
    in.control = std::move(rx);
    in.gate = gate;
    in.symbols = watch.symbols;
    in.demo = demo;
    in.tastytrade_symbols = std::move(routed);
    if (tastytrade && !in.tastytrade_symbols.empty()) in.tastytrade = *tastytrade;
    in.tastytrade_ids = std::move(ids);
    in.config = config;
    try {
        base::NamedThread t("data-quotes", [in = std::move(in)]() mutable { watch_quotes_job(std::move(in)); });
        t.detach();
    } catch (const std::system_error&) {
        // `running` was reset above and stays empty, so there is no handle to a thread that never
        // started, and a later call can try again.
        return;
    }
    watch.running = SessionHandle{std::move(tx), std::move(gate)};
}

}  // namespace orv::data
