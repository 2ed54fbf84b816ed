// tastytrade charts: the `TastytradeSource`, whose history comes from one
// short DXLink connection per request and whose live candles come from the
// one candle stream of its context, shared by every open tastytrade chart.
#pragma once

#include "base/channel.hpp"
#include "base/thread.hpp"
#include "data/tastytrade/candles.hpp"

namespace orv::data::tastytrade {

struct CandleMessage {
    enum class Kind : std::uint8_t { Snapshot = 0, Update = 1, Error = 2 };
    Kind kind = Kind::Update;
    std::shared_ptr<const std::vector<Bar>> bars;  // shared by every subscriber, never copied
    bool snipped = false;
    std::shared_ptr<const FetchError> error;
};

struct CandleSubscribe {
    base::Sender<CandleMessage> reply;
    std::weak_ptr<void> token;  // gone: the subscriber has left
    std::int64_t from = 0;
    std::string candle_symbol;
};

// Capacities of the command and reply channels: a full channel refuses, never waits.
inline constexpr std::size_t kCommandQueue = 64;
inline constexpr std::size_t kReplyQueue = 32;

// The shared candle stream: its commands and its thread. The thread uses the
// clock and the HTTP agent its starter passed in, so whoever drops the handle
// last waits for it to end (it does once idle with the commands gone).
struct CandleStreamHandle {
    std::once_flag once;
    std::optional<base::Sender<CandleSubscribe>> commands;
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
void dxlink_candle_stream(base::Receiver<CandleSubscribe> commands, std::shared_ptr<TastytradeClient> client,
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
