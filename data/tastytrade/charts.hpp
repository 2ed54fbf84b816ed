// tastytrade charts: the `TastytradeSource`, whose history comes from one
// short DXLink connection per request and whose live candles come from the
// one candle stream of its context, shared by every open tastytrade chart.
#pragma once

#include "base/thread.hpp"
#include "data/tastytrade/candles.hpp"

#include <condition_variable>
#include <deque>

namespace orv::data::tastytrade {

// A bounded multi-producer queue whose offers never wait.
template <class T>
struct BoundedState {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> items;
    std::size_t capacity = 0;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

template <class T>
class BoundedSender {
public:
    BoundedSender() = default;
    explicit BoundedSender(std::shared_ptr<BoundedState<T>> s) : s_(std::move(s)) { add(); }
    BoundedSender(const BoundedSender& o) : s_(o.s_) { add(); }
    BoundedSender& operator=(const BoundedSender& o) {
        if (this != &o) {
            drop();
            s_ = o.s_;
            add();
        }
        return *this;
    }
    ~BoundedSender() { drop(); }
    // False when the queue is full or its receiver is gone.
    bool try_send(T v) const {
        if (!s_) return false;
        {
            std::lock_guard lock(s_->m);
            if (!s_->receiver_alive || s_->items.size() >= s_->capacity) return false;
            s_->items.push_back(std::move(v));
        }
        s_->cv.notify_all();
        return true;
    }

private:
    void add() {
        if (!s_) return;
        std::lock_guard lock(s_->m);
        ++s_->senders;
    }
    void drop() {
        if (!s_) return;
        {
            std::lock_guard lock(s_->m);
            --s_->senders;
        }
        s_->cv.notify_all();
        s_.reset();
    }
    std::shared_ptr<BoundedState<T>> s_;
};

template <class T>
class BoundedReceiver {
public:
    enum class Got { Value, Timeout, Closed };
    explicit BoundedReceiver(std::shared_ptr<BoundedState<T>> s) : s_(std::move(s)) {}
    BoundedReceiver(BoundedReceiver&&) noexcept = default;
    ~BoundedReceiver() {
        if (!s_) return;
        std::lock_guard lock(s_->m);
        s_->receiver_alive = false;
        s_->items.clear();
    }
    // Waits up to `limit` (for ever when none).
    Got recv(std::optional<T>& out, std::optional<std::chrono::milliseconds> limit) {
        std::unique_lock lock(s_->m);
        auto ready = [&] { return !s_->items.empty() || s_->senders == 0; };
        if (limit) s_->cv.wait_for(lock, *limit, ready);
        else s_->cv.wait(lock, ready);
        if (!s_->items.empty()) {
            out.emplace(std::move(s_->items.front()));
            s_->items.pop_front();
            return Got::Value;
        }
        return s_->senders == 0 ? Got::Closed : Got::Timeout;
    }
    std::optional<T> try_recv() {
        std::lock_guard lock(s_->m);
        if (s_->items.empty()) return std::nullopt;
        T v = std::move(s_->items.front());
        s_->items.pop_front();
        return v;
    }

private:
    std::shared_ptr<BoundedState<T>> s_;
};

template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> make_bounded(std::size_t capacity) {
    auto s = std::make_shared<BoundedState<T>>();
    s->capacity = capacity;
    return {BoundedSender<T>(s), BoundedReceiver<T>(s)};
}

struct CandleMessage {
    enum class Kind : std::uint8_t { Snapshot = 0, Update = 1, Error = 2 };
    Kind kind = Kind::Update;
    std::shared_ptr<const std::vector<Bar>> bars;  // shared by every subscriber, never copied
    bool snipped = false;
    std::shared_ptr<const FetchError> error;
};

struct CandleSubscribe {
    BoundedSender<CandleMessage> reply;
    std::weak_ptr<void> token;  // gone: the subscriber has left
    std::int64_t from = 0;
    std::string candle_symbol;
};

inline constexpr std::size_t kCommandQueue = 64;
inline constexpr std::size_t kReplyQueue = 32;

// The shared candle stream: its commands and its thread. The thread uses the
// clock and the HTTP agent its starter passed in, so whoever drops the handle
// last waits for it to end (it does once idle with the commands gone).
struct CandleStreamHandle {
    std::once_flag once;
    std::optional<BoundedSender<CandleSubscribe>> commands;
    base::NamedThread thread;

    CandleStreamHandle() = default;
    CandleStreamHandle(const CandleStreamHandle&) = delete;
    CandleStreamHandle& operator=(const CandleStreamHandle&) = delete;
    ~CandleStreamHandle() {
        commands.reset();
        thread.join();
    }
};

// The candle stream thread's body: one connection episode per burst of
// subscriptions; returns once idle with every command sender gone.
void dxlink_candle_stream(BoundedReceiver<CandleSubscribe> commands, std::shared_ptr<TastytradeClient> client,
                          std::shared_ptr<DxlinkConnectionCount> count, WsOptions ws);

// One chart's live candles from the shared stream, relayed into its sink.
Fetched<void> chart_subscriptions(TastytradeChartContext& ctx, const core::Symbol& symbol, core::Timeframe tf,
                                  std::int64_t since, const StreamSink& sink);

class TastytradeSource final : public DataSource {
public:
    explicit TastytradeSource(std::shared_ptr<TastytradeChartContext> ctx) : ctx_(std::move(ctx)) {}

    std::optional<std::shared_ptr<const std::string>> source_note(const core::Symbol&) const override;
    std::vector<core::Timeframe> timeframes() const override { return tastytrade_timeframes(); }
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;
    Fetched<void> stream_from(const core::Symbol&, core::Timeframe, std::int64_t start_ms,
                              const StreamSink& sink) const override;

private:
    std::int64_t now_ms() const;
    std::shared_ptr<TastytradeChartContext> ctx_;
};

}  // namespace orv::data::tastytrade
