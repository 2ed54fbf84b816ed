#include "data/chart_session.hpp"

#include "base/thread.hpp"
#include "core/catalogues.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/builder.hpp"
#include "data/cache_schema.hpp"
#include "data/cached_bars.hpp"
#include "data/demo.hpp"
#include "data/history.hpp"
#include "data/http.hpp"
#include "data/providers/chart_events.hpp"
#include "data/quote_routing.hpp"
#include "data/providers/yahoo/chart.hpp"
#include "data/reconnect_backoff.hpp"
#include "data/resample.hpp"
#include "series/bar_compare.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace orv::data {

using core::Timeframe;
using core::TimeUnit;

namespace {

bool intraday(const Timeframe& tf) {
    return tf.unit == TimeUnit::Second || tf.unit == TimeUnit::Minute || tf.unit == TimeUnit::Hour;
}

bool same(const Timeframe& a, const Timeframe& b) { return a.count == b.count && a.unit == b.unit; }

std::uint64_t scaled_count(Timeframe chart, Timeframe base, std::uint64_t per_ratio, std::uint64_t same_tf,
                           std::uint64_t cap) {
    if (same(chart, base)) return same_tf;
    if (chart.unit == TimeUnit::Month || base.unit == TimeUnit::Month || base.count == 0) return cap;
    std::int64_t ratio = chart.length_ms() / base.length_ms();
    return std::min<std::uint64_t>(std::max<std::int64_t>(ratio, 1) * per_ratio, cap);
}

constexpr std::string_view kReconnecting = " Reconnecting\u2026";

// Tells the chart its status unless it already shows it: a status sent again
// wakes the window for a frame that looks as the one before.
void status(ChartSession& s, std::uint64_t code, std::optional<std::string> text = std::nullopt) {
    if (s.told && s.told->code == code && s.told->text == text) return;
    s.told = ChartSession::Told{code, text};
    emit_hub_event(s.sink, ev::ChartStatus{code, std::move(text), s.session_id});
}

// A reload between reconnects that fails for the reason the chart shows while
// it waits to reconnect tells it nothing new: the reconnect's own status follows.
bool shown_while_reconnecting(const ChartSession& s, std::string_view failure) {
    if (!s.told || s.told->code != ev::ChartStatus::Warning || !s.told->text) return false;
    const std::string_view shown = *s.told->text;
    return shown.size() == failure.size() + kReconnecting.size() && shown.starts_with(failure) &&
           shown.ends_with(kReconnecting);
}

bool event_exchange(std::string_view ex) {
    return core::is_indian_exchange(ex) || core::is_us_stock_exchange(ex) || ex == "YAHOO";
}

bool wants_earnings(const core::Symbol& s) {
    return s.kind == core::AssetClass::Stock && event_exchange(core::symbol_exchange(s.id));
}

std::int64_t third_newest_time(const std::vector<Bar>& bars) {
    return bars[bars.size() >= 3 ? bars.size() - 3 : 0].time;
}

// Where a tastytrade stream's history starts: with bars held, at the third
// newest, as a refresh does; without, far enough back that a first load's bars
// are there across nights, weekends and holidays: five times as many bars'
// length and a week more (a month bar counted as a day), saturating.
std::int64_t tastytrade_stream_start(const ChartSession& s) {
    if (!s.bars.empty()) return third_newest_time(s.bars);
    const auto n = static_cast<std::int64_t>(scaled_count(s.timeframe, s.base_timeframe, 2'500, 5'000, 10'000) * 5);
    const std::int64_t bar_ms = s.base_timeframe.unit == TimeUnit::Month ? 86'400'000 : s.base_timeframe.length_ms();
    std::int64_t back = 0, start = 0;
    if (__builtin_mul_overflow(n, bar_ms, &back) || __builtin_add_overflow(back, std::int64_t{604'800'000}, &back) ||
        __builtin_sub_overflow(s.clock->now_ms(), back, &start))
        return std::numeric_limits<std::int64_t>::min();
    return start;
}

// One page of cached bars older than `before`, oldest first.
CacheResult<std::vector<Bar>> read_bars_before(const BarCacheHandle& cache, std::string_view key, Timeframe tf,
                                               std::int64_t before, std::uint64_t limit) {
    const std::string tf_text = cache_timeframe_text(tf);
    return run_cache_operation(cache, [&](CacheDb& db) -> CacheResult<std::vector<Bar>> {
        auto stmt = db.prepare_cached(
            "SELECT t, o, h, l, c, v FROM bars WHERE sym = ?1 AND tf = ?2 AND t < ?3 ORDER BY t DESC LIMIT ?4");
        if (!stmt) return std::unexpected(stmt.error());
        if (auto ok = (*stmt)->bind_text(1, key); !ok) return std::unexpected(ok.error());
        if (auto ok = (*stmt)->bind_text(2, tf_text); !ok) return std::unexpected(ok.error());
        if (auto ok = (*stmt)->bind_int64(3, before); !ok) return std::unexpected(ok.error());
        if (auto ok = (*stmt)->bind_int64(4, static_cast<std::int64_t>(limit)); !ok) return std::unexpected(ok.error());
        return collect_newest_bar_rows(**stmt, static_cast<std::int64_t>(limit));
    });
}

void serve_page(ChartSession& s, const SessionControl& msg) {
    const bool older = msg.kind == SessionControl::Kind::Older;
    auto answer = [&](std::optional<std::string> error) {
        if (older) emit_hub_event(s.sink, ev::OlderBarsDone{std::move(error), s.session_id, msg.before_ms});
    };
    if (s.exhausted) return answer(std::nullopt);
    if (s.bars.empty()) return answer(std::string("The chart has no history to load from yet."));

    const std::int64_t oldest = s.bars.front().time;
    const std::uint64_t page = page_size(s.timeframe, s.base_timeframe);
    std::vector<Bar> rows;
    if (s.cache) {
        if (auto r = read_bars_before(*s.cache, s.cache_key, s.base_timeframe, oldest, page)) rows = std::move(*r);
    }
    if (rows.size() >= page) {
        s.bars.insert(s.bars.begin(), rows.begin(), rows.end());
        send_chart_bars(s);
        return answer(std::nullopt);
    }
    std::int64_t t = rows.empty() ? oldest : rows.front().time;
    auto fetched = s.source->before(s.symbol, s.base_timeframe, t, page - rows.size());
    if (!fetched) {
        std::string text = fetch_error_text(fetched.error());
        if (older) return answer(std::move(text));
        return status(s, ev::ChartStatus::Warning, std::move(text));
    }
    if (fetched->empty()) s.exhausted = true;
    else if (s.cache) (void)write_bars(*s.cache, s.cache_key, s.base_timeframe, *fetched);
    std::vector<Bar> merged = std::move(*fetched);
    merged.insert(merged.end(), rows.begin(), rows.end());
    if (!merged.empty()) s.bars.insert(s.bars.begin(), merged.begin(), merged.end());
    send_chart_bars(s);
    answer(std::nullopt);
}

// The session's bars with unadjusted split jumps repaired, when any was.
std::optional<std::vector<Bar>> repaired_bars(const ChartSession& s) {
    if (s.splits.empty()) return std::nullopt;
    // Daily and longer bars carry their local date as a UTC midnight already.
    return repair_split_jumps(s.bars, s.splits, intraday(s.base_timeframe) ? s.zone : nullptr);
}

void chart_events_once(ChartSession& s, const HubContext& ctx) {
    const std::string_view ex = core::symbol_exchange(s.symbol.id);
    bool stock_or_fund = s.symbol.kind == core::AssetClass::Stock || s.symbol.kind == core::AssetClass::Fund;
    if (!stock_or_fund || !event_exchange(ex)) return;
    ChartEventsData data;
    if (ctx.demo) {
        if (s.symbol.kind == core::AssetClass::Stock) data = demo_corporate_actions(s.symbol.id, demo_now_ms(*s.clock));
        if (wants_earnings(s.symbol)) data.earnings = demo_earnings(s.symbol.id, demo_now_ms(*s.clock));
    } else {
        if (auto found = yahoo_chart_events(data_http_agent(), s.symbol.id)) data = std::move(*found);
        if (wants_earnings(s.symbol)) {
            if (auto rows = fetch_chart_events(s.symbol)) data.earnings = std::move(*rows);
        }
        if (!data.splits.empty()) {
            s.splits = data.splits;
            if (repaired_bars(s)) send_chart_bars(s);
        }
    }
    if (data.dividends.empty() && data.splits.empty() && data.earnings.empty()) return;
    emit_hub_event(s.sink, ev::ChartEvents{std::move(data), s.session_id});
}

void load_step(ChartSession& s, const HubContext& ctx, bool& events_tried) {
    const std::uint64_t n = load_count(s.timeframe, s.base_timeframe);
    if (s.bars.empty() && s.cache) {
        if (auto rows = read_latest_bars(*s.cache, s.cache_key, s.base_timeframe, static_cast<std::int64_t>(n));
            rows && !rows->empty()) {
            s.bars = std::move(*rows);
            send_chart_bars(s);
        }
    }
    Fetched<std::vector<Bar>> answer;
    bool incremental = false;
    if (s.bars.empty()) {
        answer = s.source->latest(s.symbol, s.base_timeframe, n);
    } else {
        std::int64_t gap = s.clock->now_ms() - s.bars.back().time;
        std::int64_t unit = s.base_timeframe.unit == TimeUnit::Month ? 86'400'000 : s.base_timeframe.length_ms();
        if (unit > 0 && gap / unit > static_cast<std::int64_t>(n)) {
            if (s.cache) (void)delete_bar_series(*s.cache, s.cache_key, s.base_timeframe);
            s.bars.clear();
            answer = s.source->latest(s.symbol, s.base_timeframe, n);
        } else {
            incremental = true;
            answer = s.source->since(s.symbol, s.base_timeframe, third_newest_time(s.bars));
        }
    }
    if (incremental && answer && !answer->empty() && s.bars.size() >= 2) {
        bool stale = false;
        auto end = s.bars.end() - 1;
        for (const Bar& f : *answer) {
            auto it =
                std::lower_bound(s.bars.begin(), end, f.time, [](const Bar& b, std::int64_t t) { return b.time < t; });
            if (it == end || it->time != f.time) continue;
            if (f.close > 0 && it->close > 0 && std::fabs(f.close / it->close - 1.0) > 0.02) {
                stale = true;
                break;
            }
        }
        if (stale) {
            if (s.cache) (void)delete_bar_series(*s.cache, s.cache_key, s.base_timeframe);
            s.bars.clear();
            s.exhausted = false;
            answer = s.source->latest(s.symbol, s.base_timeframe, n);
        }
    }
    if (!answer) {
        std::string text = fetch_error_text(answer.error());
        if (!shown_while_reconnecting(s, text))
            status(s, s.bars.empty() ? ev::ChartStatus::Error : ev::ChartStatus::Warning, std::move(text));
        return;
    }
    if (s.cache) (void)write_bars(*s.cache, s.cache_key, s.base_timeframe, *answer);
    for (const Bar& b : *answer) merge_bar(s, b);
    send_chart_bars(s);
    status(s, ev::ChartStatus::Ready);
    if (!events_tried) {
        events_tried = true;
        chart_events_once(s, ctx);
    }
}

}  // namespace

std::uint64_t load_count(Timeframe chart, Timeframe base) { return scaled_count(chart, base, 2'500, 5'000, 40'000); }
std::uint64_t page_size(Timeframe chart, Timeframe base) { return scaled_count(chart, base, 1'250, 5'000, 20'000); }

bool chart_uses_tastytrade(const ChartSpec& spec, bool client_present, bool demo) {
    if (demo) return false;
    const std::string_view id = spec.symbol.id;
    const std::string_view ex = core::symbol_exchange(id);
    if (ex == "TASTYTRADE") return true;
    const bool live = client_present && spec.live_allowed && intraday(spec.timeframe);
    if (index_future_spec(id)) return live;
    if (!live) return false;
    bool share = spec.symbol.kind == core::AssetClass::Stock || spec.symbol.kind == core::AssetClass::Fund;
    return share && core::is_us_stock_exchange(ex);
}

void send_chart_bars(ChartSession& s) {
    std::vector<Bar> out;
    auto repaired = repaired_bars(s);
    const std::vector<Bar>& series = repaired ? *repaired : s.bars;
    if (same(s.timeframe, s.base_timeframe)) out = series;
    else out = resample_bars(series, s.timeframe.count, s.timeframe.unit, s.zone);
    emit_hub_event(s.sink, ev::ChartBars{std::move(out), s.session_id, s.exhausted});
}

bool merge_bar(ChartSession& s, const Bar& bar) {
    if (s.bars.empty() || bar.time > s.bars.back().time) {
        s.bars.push_back(bar);
        return true;
    }
    if (bar.time == s.bars.back().time) {
        s.bars.back() = bar;
        return false;
    }
    auto it = std::lower_bound(s.bars.begin(), s.bars.end(), bar.time,
                               [](const Bar& b, std::int64_t t) { return b.time < t; });
    if (it != s.bars.end() && it->time == bar.time) *it = bar;
    else s.bars.insert(it, bar);
    return false;
}

bool poll_chart_session(ChartSession& s) {
    if (!s.gate->open()) return false;
    for (;;) {
        auto msg = s.control.try_recv();
        if (!msg) return true;
        if (msg->kind == SessionControl::Kind::Stop) return false;
        if (msg->kind == SessionControl::Kind::More && s.bars.empty()) continue;
        serve_page(s, *msg);
    }
}

// Waits out a source's pause while serving the session's control messages;
// false as soon as the session is stopped.
bool pause_chart_session(ChartSession& s, const StreamItem& pause) {
    const std::chrono::milliseconds length(pause.instant);
    if (pause.clock && pause.clock != &base::system_clock()) {
        // A test's clock moves only as it is slept: the pause is one sleep.
        return pause.clock->sleep_until(pause.clock->mono() + length, s.gate->stop_token());
    }
    const auto until = std::chrono::steady_clock::now() + length;
    for (;;) {
        if (!s.gate->open()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::optional<SessionControl> msg;
        const base::RecvStatus got = s.control.recv_for(until - now, msg);
        if (got == base::RecvStatus::Disconnected) {
            // Nothing can stop the session through the channel any more: only the gate can.
            return base::system_clock().sleep_until(until, s.gate->stop_token());
        }
        if (!msg) continue;
        if (msg->kind == SessionControl::Kind::Stop) return false;
        if (msg->kind == SessionControl::Kind::More && s.bars.empty()) continue;
        serve_page(s, *msg);
    }
}

bool apply_live_candles(ChartSession& s, bool& first_update, bool& stopped, StreamItem& item) {
    switch (item.kind) {
        case StreamItem::Kind::Update: {
            const Bar& u = item.bar;
            if (!first_update) {
                first_update = true;
                status(s, ev::ChartStatus::Ready);
            }
            bool revised_older = false;
            if (!s.bars.empty()) {
                const Bar newest = s.bars.back();
                if (s.tastytrade && u.time < newest.time) {
                    revised_older = true;
                    auto it = std::lower_bound(s.bars.begin(), s.bars.end(), u.time,
                                               [](const Bar& b, std::int64_t t) { return b.time < t; });
                    // A NaN field sent again is no change.
                    const bool differs = it == s.bars.end() || !series::same_bar(*it, u);
                    if (differs) {
                        merge_bar(s, u);
                        send_chart_bars(s);
                    }
                } else if (merge_bar(s, u) && s.cache) {
                    // The previous bar is complete now.
                    (void)write_bars(*s.cache, s.cache_key, s.base_timeframe, std::span<const Bar>(&newest, 1));
                }
            } else {
                merge_bar(s, u);
            }
            if (!revised_older) {
                if (same(s.timeframe, s.base_timeframe)) {
                    emit_hub_event(s.sink, ev::LiveBar{u, s.session_id});
                } else {
                    const bool calendar = !intraday(s.timeframe);
                    auto key = [&](const Bar& b) {
                        return calendar ? timeframe_bucket_start(b.time, s.timeframe.count, s.timeframe.unit)
                                        : local_day_number(b.time, s.zone);
                    };
                    const std::int64_t last_key = key(s.bars.back());
                    auto first = s.bars.end();
                    while (first != s.bars.begin() && key(*(first - 1)) == last_key) --first;
                    auto tail =
                        resample_bars(std::span<const Bar>(&*first, static_cast<std::size_t>(s.bars.end() - first)),
                                      s.timeframe.count, s.timeframe.unit, s.zone);
                    if (!tail.empty()) emit_hub_event(s.sink, ev::LiveBar{tail.back(), s.session_id});
                }
            }
            if (s.tastytrade) {
                s.live.live_ms = s.clock->now_ms();
                emit_hub_event(s.sink, ev::ChartStreamState{s.live, s.session_id});
            }
            break;
        }
        case StreamItem::Kind::Batch: {
            if (!s.tastytrade) {
                first_update = !s.bars.empty();
                break;
            }
            std::vector<Bar>& list = item.bars;
            bool dropped = false;
            bool unchanged_past_last = false;
            if (!s.bars.empty()) {
                if (item.flag && list.empty()) {
                    s.live.past_last = true;
                    unchanged_past_last = true;
                } else {
                    std::int64_t cut = item.instant;
                    if (item.flag) {
                        cut = list.front().time;
                        if (cut > s.bars.back().time) s.live.past_last = true;
                    }
                    auto it = std::lower_bound(s.bars.begin(), s.bars.end(), cut,
                                               [](const Bar& b, std::int64_t t) { return b.time < t; });
                    dropped = it != s.bars.end();
                    s.bars.erase(it, s.bars.end());
                }
            } else {
                const std::uint64_t keep = load_count(s.timeframe, s.base_timeframe);
                if (list.size() > keep) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(keep));
            }
            if (!unchanged_past_last && (!list.empty() || dropped)) {
                s.bars.insert(s.bars.end(), list.begin(), list.end());
                send_chart_bars(s);
                s.live.history_ms = s.clock->now_ms();
                s.live.phase = LivePhase::HistoryReceived;
            }
            if (s.bars.empty()) status(s, ev::ChartStatus::Error, std::string("Waiting for Tastytrade candles\u2026"));
            else status(s, ev::ChartStatus::Ready);
            if (auto note = s.source->source_note(s.symbol)) s.live.note = *note;
            else s.live.note.reset();
            s.live.connection = LiveConnection::Receiving;
            emit_hub_event(s.sink, ev::ChartStreamState{s.live, s.session_id});
            first_update = !s.bars.empty();
            break;
        }
        case StreamItem::Kind::Idle: break;
        case StreamItem::Kind::Pause:
            if (!pause_chart_session(s, item)) {
                stopped = true;
                return false;
            }
            item.flag = 1;
            break;
        case StreamItem::Kind::AskStop:
            // Closing the chart then ends the source's own waits at once.
            if (!answer_ask_stop(item, s.gate->stop_token())) {
                stopped = true;
                return false;
            }
            break;
    }
    bool go_on = poll_chart_session(s);
    if (!go_on) stopped = true;
    return go_on;
}

void chart_load_job(const HubContext& ctx, std::uint64_t session_id, ChartSpec spec, TastytradeInfo tastytrade,
                    std::shared_ptr<SessionGate> gate, base::Receiver<SessionControl> control) {
    ChartSession s;
    s.sink = ctx.sink;
    s.sink.gate = gate;
    s.gate = std::move(gate);
    s.control = std::move(control);
    s.symbol = publish_symbol_details({spec.symbol}, ctx.cache_folder, ctx.demo, s.sink).front();
    s.timeframe = spec.timeframe;
    s.session_id = session_id;
    s.clock = ctx.clock;

    const bool routed = chart_uses_tastytrade(spec, tastytrade.client, ctx.demo);
    bool extended = false;
    if (ctx.demo) {
        s.source = source_from(ctx.sources, s.symbol, true);
    } else if (routed && !tastytrade.client) {
        status(s, ev::ChartStatus::Error,
               std::string("Enable Tastytrade in Settings \u2192 Data providers to load this chart."));
        return;
    } else if (routed) {
        if (!tastytrade.make_source) {
            status(s, ev::ChartStatus::Error, std::string("Tastytrade charts aren't available in this version."));
            return;
        }
        // History arrives through the stream's snapshot batches.
        s.source = tastytrade.make_source(spec.extended_hours);
        s.tastytrade = true;
    } else if (spec.extended_hours && intraday(s.timeframe) &&
               core::market_of_symbol(s.symbol) == core::Market::UnitedStates && uses_yahoo_quotes(s.symbol)) {
        s.source = std::make_shared<YahooSource>(data_http_agent(), true);
        extended = true;
    } else {
        s.source = source_from(ctx.sources, s.symbol, false);
    }
    s.cache_key = extended ? s.symbol.id + "#ext" : s.symbol.id;

    auto served = s.source->timeframes();
    auto base = pick_base_timeframe(s.timeframe, served);
    if (!base) {
        status(s, ev::ChartStatus::Error,
               core::format_timeframe(s.timeframe) + " bars aren't available for this symbol.");
        return;
    }
    s.base_timeframe = *base;
    s.zone = core::find_zone(s.symbol.timezone);
    const std::string_view id = s.symbol.id;
    if (!ctx.demo && !s.tastytrade && !(id.size() >= 7 && id.starts_with("CUSTOM:"))) {
        if (auto h = bar_cache_for(ctx.cache_folder)) s.cache = std::move(*h);
    }
    status(s, ev::ChartStatus::Loading);

    bool events_tried = false;
    ReconnectBackoff backoff;
    for (;;) {
        if (!poll_chart_session(s)) return;
        if (!s.tastytrade) load_step(s, ctx, events_tried);
        if (!poll_chart_session(s)) return;

        bool first_update = false;
        bool stopped = false;
        StreamSink sink = [&](StreamItem& item) { return apply_live_candles(s, first_update, stopped, item); };
        const auto started = s.clock->mono();
        auto result = s.tastytrade ? s.source->stream_from(s.symbol, s.base_timeframe, tastytrade_stream_start(s), sink)
                                   : s.source->stream(s.symbol, s.base_timeframe, sink);
        const auto ended = s.clock->mono();
        if (stopped || !s.gate->open()) {
            if (!s.bars.empty() && s.cache)
                (void)write_bars(*s.cache, s.cache_key, s.base_timeframe, std::span<const Bar>(&s.bars.back(), 1));
            return;
        }
        std::string message = result ? std::string("The live connection closed.") : fetch_error_text(result.error());
        status(s, ev::ChartStatus::Warning, message + std::string(kReconnecting));

        const auto until = ended + backoff.after_attempt(ended - started);
        while (s.clock->mono() < until) {
            if (!poll_chart_session(s)) return;
            // In slices, to serve page requests meanwhile; closing the chart ends a slice at once.
            (void)s.clock->sleep_until(std::min(until, s.clock->mono() + std::chrono::milliseconds(200)),
                                       s.gate->stop_token());
        }
    }
}

std::optional<SessionHandle> spawn_chart_session(const HubContext& ctx, std::uint64_t session_id, const ChartSpec& spec,
                                                 TastytradeInfo tastytrade) {
    const bool routed = chart_uses_tastytrade(spec, tastytrade.client, ctx.demo);
    std::uint8_t tt = 255;
    if (routed) tt = !tastytrade.client ? 2 : tastytrade.sandbox ? 0 : 1;
    emit_hub_event(ctx.sink, ev::ChartOpened{session_id, tt});

    ChartSpec copy = spec;
    if (routed) {
        if (index_future_spec(copy.symbol.id)) copy.symbol.kind = core::AssetClass::Futures;
        else if (core::symbol_exchange(copy.symbol.id) != "TASTYTRADE")
            copy.symbol.id = "TASTYTRADE:" + std::string(core::symbol_ticker(copy.symbol.id));
        copy.symbol.timezone = std::string(core::exchange_time_zone(copy.symbol.id));
    }
    auto [tx, rx] = base::make_channel<SessionControl>();
    auto gate = std::make_shared<SessionGate>();
    std::string name = "data-" + std::string(core::symbol_ticker(copy.symbol.id));
    try {
        base::NamedThread thread(name, [ctx, session_id, copy, tastytrade, gate, rx = std::move(rx)]() mutable {
            chart_load_job(ctx, session_id, std::move(copy), tastytrade, std::move(gate), std::move(rx));
        });
        thread.detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return SessionHandle{std::move(tx), std::move(gate)};
}

}  // namespace orv::data
