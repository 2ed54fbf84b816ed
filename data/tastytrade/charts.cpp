/*
 * Runs live charts over one shared DXLink connection and offers history and live data as a source.
 * chart_subscriptions starts the stream thread on first use, sends it a command, and then turns
 * the messages coming back into stream items until the sink says stop or an error arrives. On that
 * thread CandleStream groups charts by candle symbol, opens a channel for each, and broadcasts
 * snapshots and updates to the subscribers. Its subscriptions are touched by that thread alone, so
 * they need no lock; message channels and an expiring token link the two sides.
 */
#include "data/tastytrade/charts.hpp"

#include "data/providers/crypto/crypto_common.hpp"
#include "data/quote_routing.hpp"
#include "data/tastytrade/feed.hpp"
#include "data/tastytrade/quotes.hpp"

#include <algorithm>
#include <limits>

namespace orv::data::tastytrade {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMaxActive = 64;
constexpr std::size_t kMaxCandles = 10'000;

struct Subscriber {
    base::Sender<CandleMessage> reply;
    // Owned by the chart_subscriptions call; when that returns, the pointer expires and refresh
    // drops the subscriber.
    std::weak_ptr<void> token;
    std::int64_t from = 0;
};

// One candle symbol's state on the connection. No channel means it still has to be requested;
// `from` is the earliest start asked for so far, and the subscribers share the snapshot requested
// from there.
struct Subscription {
    std::optional<std::int64_t> channel;
    // Newest time whose bar was trimmed or removed. A chart starting at or before it can't be
    // served from the stored candles.
    std::optional<std::int64_t> watermark;
    CandleLayout layout;
    std::vector<Subscriber> subscribers;
    std::optional<Clock::time_point> deadline;
    CandleSnapshot snapshot;
    std::int64_t from = 0;
    std::map<std::int64_t, Bar> candles;
    bool rerequest = false;
    bool has_snapshot = false;
    bool snipped = false;

    // Everything but the subscribers and `from`, as new.
    void reset() {
        channel.reset();
        watermark.reset();
        layout = {};
        deadline.reset();
        snapshot = {};
        candles.clear();
        rerequest = has_snapshot = snipped = false;
    }
};

CandleMessage error_message(FetchError e) {
    return {CandleMessage::Kind::Error, nullptr, false, std::make_shared<const FetchError>(std::move(e))};
}

// Drops subscribers whose send fails. The bars sit behind a shared pointer, so one message serves
// the whole list without copying them.
void broadcast_candles(std::vector<Subscriber>& subs, const CandleMessage& m) {
    std::erase_if(subs, [&](const Subscriber& s) { return !s.reply.send(m); });
}

// Ends one symbol without ending the connection. With no subscribers left, the next pass of the
// stream loop cancels the channel and erases the entry; should a new chart join before that, the
// rerequest mark gives it a fresh channel instead of the failed state.
void fail_candle_subscription(Subscription& sub, FetchError e) {
    broadcast_candles(sub.subscribers, error_message(std::move(e)));
    sub.subscribers.clear();
    sub.rerequest = true;
}

std::shared_ptr<const std::vector<Bar>> stored_bars(const Subscription& sub) {
    auto bars = std::make_shared<std::vector<Bar>>();
    bars->reserve(sub.candles.size());
    for (const auto& [t, b] : sub.candles) bars->push_back(b);
    return bars;
}

class CandleStream {
public:
    CandleStream(base::Receiver<CandleSubscribe>& commands, TastytradeClient& client, DxlinkConnectionCount& count,
                 const WsOptions& ws)
        : commands_(commands),
          client_(client),
          count_(count),
          ws_(ws),
          clock_(ws.clock ? *ws.clock : base::system_clock()) {}

    // Waits without a connection until a command comes, then serves charts in one episode until
    // none is left or the connection fails. An empty receive ends the loop. Channel numbers start
    // over because an episode has its own connection.
    void run() {
        for (;;) {
            std::optional<CandleSubscribe> cmd = commands_.recv();
            if (!cmd) return;
            subs_.clear();
            next_channel_ = 3;
            apply(std::move(*cmd));
            refresh();
            if (!any_active()) continue;
            auto outcome = episode();
            if (!outcome) {
                const CandleMessage m = error_message(outcome.error());
                for (auto& [symbol, sub] : subs_) broadcast_candles(sub.subscribers, m);
            }
            subs_.clear();
        }
    }

private:
    bool any_active() const {
        return std::any_of(subs_.begin(), subs_.end(), [](const auto& kv) { return !kv.second.subscribers.empty(); });
    }
    std::size_t active_count() const {
        return static_cast<std::size_t>(
            std::count_if(subs_.begin(), subs_.end(), [](const auto& kv) { return !kv.second.subscribers.empty(); }));
    }

    void apply(CandleSubscribe cmd) {
        if (cmd.token.expired()) return;
        auto it = subs_.find(cmd.candle_symbol);
        const bool active = it != subs_.end() && !it->second.subscribers.empty();
        // The limit applies to a symbol that would become active: with 64 active, a further chart
        // on one of them is still accepted.
        if (!active && active_count() >= kMaxActive) {
            (void)cmd.reply.send(error_message(
                FetchError::service_failed("tastytrade has reached its active chart subscription limit.")));
            return;
        }
        if (it == subs_.end()) {
            it = subs_.emplace(cmd.candle_symbol, Subscription{}).first;
            it->second.from = cmd.from;
        }
        Subscription& sub = it->second;
        // Say `from` is 1,000 and the watermark 2,500. A chart from 400 widens the subscription
        // and requests it anew; one from 2,000 needs bars no longer stored, so the symbol is
        // requested anew from 1,000; one from 3,000 gets the stored candles at once. Without a
        // snapshot yet, the chart waits for the next broadcast.
        if (cmd.from < sub.from) {
            sub.from = cmd.from;
            sub.rerequest = true;
        } else if (sub.watermark && cmd.from <= *sub.watermark) {
            sub.rerequest = true;
        } else if (sub.has_snapshot && !sub.rerequest) {
            (void)cmd.reply.send({CandleMessage::Kind::Snapshot, stored_bars(sub), sub.snipped, nullptr});
        }
        sub.subscribers.push_back({std::move(cmd.reply), std::move(cmd.token), cmd.from});
    }

    void refresh() {
        // Expired subscribers go first, so their places are free when the queued commands are
        // checked against the limit. Emptied entries stay in the map, because their channels still
        // have to be cancelled.
        for (auto& [symbol, sub] : subs_)
            std::erase_if(sub.subscribers, [](const Subscriber& s) { return s.token.expired(); });
        while (auto cmd = commands_.try_recv()) apply(std::move(*cmd));
    }

    Fetched<void> episode() {
        if (!count_.try_take(4)) return std::unexpected(FetchError::service_failed(std::string(kConnectionLimitText)));
        DxlinkSlot slot(count_);
        auto token = tastytrade_quote_token(client_);
        if (!token) return std::unexpected(token.error());
        auto connection = dxlink_connect(token->dxlink_url, ws_);
        if (!connection) return std::unexpected(connection.error());
        DxlinkConnection& c = *connection;
        auto outcome = stream(c, token->token);
        dxlink_close(c);
        if (outcome) return {};
        if (outcome.error().token_refused) {
            tastytrade_forget_quote_token(client_, token->token);
            return std::unexpected(FetchError::failed(std::string(kRefusedText)));
        }
        return std::unexpected(outcome.error().error);
    }

    Dx<void> stream(DxlinkConnection& c, const std::string& token) {
        // Lets charts join or leave during the setup; a false setup result then ends the episode
        // without an error.
        auto setup = dxlink_setup(c, token, [this] {
            refresh();
            return any_active();
        });
        if (!setup) return std::unexpected(setup.error());
        if (!*setup) return {};
        std::vector<CandleEvent> events;
        for (;;) {
            refresh();
            if (!any_active()) return {};
            for (auto& [symbol, sub] : subs_) {
                // Covers both a symbol nobody watches and one that needs a new snapshot. An open
                // channel is cancelled in either case, but just the second goes on to request
                // another.
                if (sub.subscribers.empty() || sub.rerequest) {
                    if (sub.channel) {
                        const std::int64_t old = *sub.channel;
                        sub.channel.reset();
                        if (auto s = dxlink_send(c, json{{"channel", old}, {"type", "CHANNEL_CANCEL"}}); !s)
                            return std::unexpected(DxlinkError::of(s.error()));
                    }
                    if (sub.subscribers.empty()) continue;
                }
                if (sub.channel) continue;
                const std::int64_t n = next_channel_;
                // Gives 3, 5, 7 and so on. A re-requested symbol gets a new number, so late
                // messages for its cancelled channel match nothing in dispatch and are ignored.
                next_channel_ += 2;
                sub.reset();
                sub.channel = n;
                // Eight seconds to open the channel; CHANNEL_OPENED replaces this with ten for the
                // snapshot.
                sub.deadline = clock_.mono() + 8s;
                if (auto s = channel_request_message(c, n); !s) return std::unexpected(DxlinkError::of(s.error()));
            }
            std::erase_if(subs_, [](const auto& kv) { return kv.second.subscribers.empty(); });
            auto m = dxlink_read_message(c);
            if (!m) return std::unexpected(m.error());
            if (*m)
                if (auto d = dispatch(c, **m, events); !d) return d;
            const auto now = clock_.mono();
            for (auto& [symbol, sub] : subs_)
                if (sub.deadline && *sub.deadline <= now)
                    fail_candle_subscription(sub, FetchError::service_failed(
                                                      "tastytrade DXLink did not finish a candle snapshot or update."));
        }
    }

    // An error returned from here ends the connection for all charts; trouble confined to one
    // symbol goes to fail_candle_subscription and the return is a success.
    Dx<void> dispatch(DxlinkConnection& c, const json& msg, std::vector<CandleEvent>& events) {
        auto ch = msg.find("channel");
        if (ch == msg.end() || !ch->is_number_integer() ||
            (ch->is_number_integer() && !ch->is_number_unsigned() && ch->get<std::int64_t>() < 0))
            return std::unexpected(DxlinkError::of(unexpected_message()));
        const std::int64_t channel = ch->get<std::int64_t>();
        auto it =
            std::find_if(subs_.begin(), subs_.end(), [&](const auto& kv) { return kv.second.channel == channel; });
        if (it == subs_.end()) return {};
        const std::string& symbol = it->first;
        Subscription& sub = it->second;
        const std::string type = msg.value("type", "");
        if (auto e = dxlink_channel_error(msg)) {
            fail_candle_subscription(sub, *e);
            // The channel is already closed, so clearing it keeps the next pass from sending
            // CHANNEL_CANCEL for it.
            if (type == "CHANNEL_CLOSED") sub.channel.reset();
            return {};
        }
        if (type == "CHANNEL_OPENED") {
            auto service = msg.find("service");
            if (service == msg.end() || *service != "FEED") {
                fail_candle_subscription(
                    sub, FetchError::failed("tastytrade DXLink opened an unexpected market-data service."));
                return {};
            }
            if (auto s = feed_setup_message(c, channel, symbol, sub.from); !s)
                return std::unexpected(DxlinkError::of(s.error()));
            sub.deadline = clock_.mono() + 10s;
        } else if (type == "FEED_CONFIG") {
            auto l = read_feed_config(msg, sub.layout);
            if (!l) {
                sub.layout = {};
                fail_candle_subscription(sub, l.error());
            } else {
                sub.layout = *l;
            }
        } else if (type == "FEED_DATA") {
            if (sub.layout.kind == CandleLayout::Kind::Unset) {
                fail_candle_subscription(sub, unexpected_message());
                return {};
            }
            events.clear();
            auto data = msg.find("data");
            if (auto p = parse_feed_data(sub.layout, data == msg.end() ? json() : *data, symbol, events); !p) {
                fail_candle_subscription(sub, p.error());
                return {};
            }
            for (const auto& e : events)
                if (auto r = on_event(sub, e); !r) {
                    fail_candle_subscription(sub, r.error());
                    break;
                }
        }
        return {};
    }

    // Drops the oldest candles beyond the limit and notes the newest time dropped: with 10,002
    // stored, two go and the watermark is at least the second one's time.
    void trim(Subscription& sub) {
        while (sub.candles.size() > kMaxCandles) {
            const std::int64_t t = sub.candles.begin()->first;
            sub.candles.erase(sub.candles.begin());
            sub.watermark = std::max(sub.watermark.value_or(t), t);
        }
    }

    Fetched<void> on_event(Subscription& sub, const CandleEvent& e) {
        using namespace flags;
        // A removal outside a snapshot raises the watermark, so a later chart that reaches back to
        // that time gets a new snapshot. Tested before apply_candle_event, which is handed the
        // snapshot state and may change it.
        if (sub.has_snapshot && !sub.snapshot.in_snapshot && (e.flags & kRemove) && !(e.flags & kSnapshotBegin))
            sub.watermark = std::max(sub.watermark.value_or(e.time), e.time);
        auto r = apply_candle_event(sub.snapshot, e, sub.from);
        if (!r) return std::unexpected(r.error());
        if (!*r) {
            // An unfinished batch must be completed within ten seconds. A running deadline isn't
            // renewed, so a trickle of partial events can't put it off.
            if (!sub.deadline) sub.deadline = clock_.mono() + 10s;
            return {};
        }
        CandleBatch& batch = **r;
        auto shared = std::make_shared<const std::vector<Bar>>(std::move(batch.bars));
        // A full or snipped snapshot replaces the stored candles. The watermark is cleared before
        // trim, which may set it again; the broadcast still carries the bars that trim dropped.
        if (batch.kind != CandleBatch::Kind::Update) {
            sub.candles.clear();
            sub.watermark.reset();
            sub.has_snapshot = true;
            sub.snipped = batch.kind == CandleBatch::Kind::Snipped;
            sub.deadline.reset();
            for (const Bar& b : *shared) sub.candles[b.time] = b;
            trim(sub);
            broadcast_candles(sub.subscribers, {CandleMessage::Kind::Snapshot, shared, sub.snipped, nullptr});
            return {};
        }
        if (!sub.has_snapshot) return {};
        sub.deadline.reset();
        if (!sub.snipped) {
            for (const Bar& b : *shared) sub.candles[b.time] = b;
        } else if (sub.candles.empty()) {
            // There is no oldest bar to compare with, so the highest possible watermark makes the
            // next chart on this symbol request a new snapshot.
            sub.watermark = std::numeric_limits<std::int64_t>::max();
        } else {
            // Older bars stay out of the store, since a snipped history may have a gap between
            // them and its oldest bar. Subscribers still receive them in the broadcast.
            const std::int64_t oldest = sub.candles.begin()->first;
            for (const Bar& b : *shared)
                if (b.time >= oldest) sub.candles[b.time] = b;
        }
        trim(sub);
        if (!shared->empty()) broadcast_candles(sub.subscribers, {CandleMessage::Kind::Update, shared, false, nullptr});
        return {};
    }

    base::Receiver<CandleSubscribe>& commands_;
    TastytradeClient& client_;
    DxlinkConnectionCount& count_;
    WsOptions ws_;
    const base::Clock& clock_;
    std::map<std::string, Subscription> subs_;
    std::int64_t next_channel_ = 3;
};

}  // namespace

void dxlink_candle_stream(base::Receiver<CandleSubscribe> commands, std::shared_ptr<TastytradeClient> client,
                          std::shared_ptr<DxlinkConnectionCount> count, WsOptions ws) {
    CandleStream(commands, *client, *count, ws).run();
}

Fetched<void> chart_subscriptions(TastytradeChartContext& ctx, const core::Symbol& symbol, core::Timeframe tf,
                                  std::int64_t since, const StreamSink& sink) {
    StreamItem nothing = StreamItem::idle();
    if (!sink(nothing)) return {};
    auto period = candle_period(tf);
    if (!period) return std::unexpected(period.error());
    const base::Clock& clock = ctx.ws.clock ? *ctx.ws.clock : base::system_clock();
    const std::int64_t w = window_start(*period, clock.now_ms());
    const std::int64_t from = std::max(since, w);
    auto candle_symbol = candle_subscription_symbol(ctx, symbol, tf);
    if (!candle_symbol) return std::unexpected(candle_symbol.error());
    CandleStreamHandle& handle = *ctx.stream;
    // The thread holds copies of the shared pointers, not the context. The exception is caught
    // inside, so call_once counts as done and later charts don't try to start the thread again.
    std::call_once(handle.once, [&] {
        auto [tx, rx] = base::make_channel<CandleSubscribe>(kCommandQueue);
        try {
            handle.thread = base::NamedThread("tastytrade-candles", [rx = std::move(rx), client = ctx.client,
                                                                     count = ctx.count, ws = ctx.ws]() mutable {
                dxlink_candle_stream(std::move(rx), client, count, ws);
            });
            handle.commands = std::move(tx);
        } catch (const std::system_error&) {
            // No stream: every subscription reports the busy text below.
        }
    });
    auto [reply_tx, reply_rx] = base::make_channel<CandleMessage>(kReplyQueue);
    // Lives until this function returns by whatever path; its end is what unsubscribes the chart.
    auto token = std::make_shared<int>(0);
    if (!handle.commands || !handle.commands->send(CandleSubscribe{std::move(reply_tx), token, from, *candle_symbol}))
        return std::unexpected(FetchError::service_failed("tastytrade chart subscriptions are busy."));
    for (;;) {
        std::optional<CandleMessage> m;
        const auto got = reply_rx.recv_for(250ms, m);
        if (got == base::RecvStatus::Disconnected)
            return std::unexpected(FetchError::service_failed("tastytrade chart stream interrupted."));
        if (got == base::RecvStatus::Timeout) {
            StreamItem idle = StreamItem::idle();
            if (!sink(idle)) return {};
            continue;
        }
        switch (m->kind) {
            case CandleMessage::Kind::Snapshot: {
                const auto& bars = *m->bars;
                auto first = std::lower_bound(bars.begin(), bars.end(), from,
                                              [](const Bar& b, std::int64_t t) { return b.time < t; });
                StreamItem batch;
                batch.kind = StreamItem::Kind::Batch;
                batch.instant = from;
                // Set when the chart may lack older bars: its start was moved up to the lookback,
                // or the snapshot was snipped and holds no bar before `from`. A bar before `from`
                // shows that the cut lies further back.
                batch.flag = (w > since) || (first == bars.begin() && m->snipped);
                batch.bars.assign(first, bars.end());
                if (!sink(batch)) return {};
                break;
            }
            case CandleMessage::Kind::Update: {
                bool any = false;
                for (const Bar& b : *m->bars) {
                    if (b.time < from) continue;
                    any = true;
                    StreamItem u = StreamItem::update(b);
                    if (!sink(u)) return {};
                }
                if (!any) {
                    StreamItem idle = StreamItem::idle();
                    if (!sink(idle)) return {};
                }
                break;
            }
            case CandleMessage::Kind::Error: return std::unexpected(*m->error);
        }
    }
}

std::int64_t TastytradeSource::now_ms() const {
    return (ctx_->ws.clock ? *ctx_->ws.clock : base::system_clock()).now_ms();
}

// Reads the cache that candle_subscription_symbol fills, without a look-up of its own, so there is
// no note until a chart or history request has found the contract.
std::optional<std::shared_ptr<const std::string>> TastytradeSource::source_note(const core::Symbol& symbol) const {
    auto root = index_future_spec(symbol.id);
    if (!root) return std::nullopt;
    std::lock_guard lock(ctx_->contracts_lock);
    if (auto it = ctx_->contracts.find(std::string(*root)); it != ctx_->contracts.end()) return it->second;
    return std::nullopt;
}

Fetched<std::vector<Bar>> TastytradeSource::latest(const core::Symbol& s, core::Timeframe tf,
                                                   std::uint64_t count) const {
    // The end is exclusive; one millisecond more takes in a bar stamped now.
    return before(s, tf, now_ms() + 1, count);
}

Fetched<std::vector<Bar>> TastytradeSource::since(const core::Symbol& s, core::Timeframe tf, std::int64_t t_ms) const {
    return tastytrade_history_job(*ctx_, s, tf, t_ms, now_ms() + 1);
}

Fetched<std::vector<Bar>> TastytradeSource::before(const core::Symbol& s, core::Timeframe tf, std::int64_t t_ms,
                                                   std::uint64_t count) const {
    if (count == 0) return std::vector<Bar>{};
    if (auto p = candle_period(tf); !p) return std::unexpected(p.error());
    const std::int64_t to = std::min(t_ms, now_ms() + 1);
    // Five times the span of the bars plus a week, which leaves room for hours without trading:
    // 100 five-minute bars give 150,000,000 + 604,800,000 ms, nearly nine days. Capping the count
    // at 10,000 bounds the product.
    const std::int64_t window =
        tf.length_ms() * static_cast<std::int64_t>(std::min<std::uint64_t>(count, 10'000)) * 5 + 604'800'000;
    const std::int64_t from =
        to < std::numeric_limits<std::int64_t>::min() + window ? std::numeric_limits<std::int64_t>::min() : to - window;
    auto bars = tastytrade_history_job(*ctx_, s, tf, from, to);
    if (bars) crypto::keep_newest(*bars, count);
    return bars;
}

Fetched<void> TastytradeSource::stream(const core::Symbol& s, core::Timeframe tf, const StreamSink& sink) const {
    // At least an hour back: one-minute charts start an hour ago, hourly ones two hours ago.
    const std::int64_t since = now_ms() - std::max<std::int64_t>(3'600'000, 2 * tf.length_ms());
    bool last = true;
    // Breaks a snapshot batch into single updates, so this sink gets no Batch items and doesn't
    // see their flag; stream_from passes them on whole.
    const StreamSink adapter = [&](StreamItem& item) {
        if (item.kind != StreamItem::Kind::Batch) return last = sink(item);
        for (const Bar& b : item.bars) {
            StreamItem u = StreamItem::update(b);
            if (!(last = sink(u))) return false;
        }
        return true;
    };
    return chart_subscriptions(*ctx_, s, tf, since, adapter);
}

Fetched<void> TastytradeSource::stream_from(const core::Symbol& s, core::Timeframe tf, std::int64_t start_ms,
                                            const StreamSink& sink) const {
    return chart_subscriptions(*ctx_, s, tf, start_ms, sink);
}

}  // namespace orv::data::tastytrade
