// Binance spot pairs and USD-M perpetuals: klines over REST (rotating between
// the public hosts) and the kline stream of one symbol.
#pragma once

#include "data/providers/crypto/crypto_common.hpp"

namespace orv::data::crypto {

std::vector<core::Timeframe> binance_timeframes();
// "1s", "15m", "4h", "1d", "1w", "1M"; nothing for an interval Binance lacks.
std::optional<std::string> binance_interval_name(core::Timeframe tf);
// The rows of a klines reply that can be read, in reply order.
std::vector<Bar> parse_binance_klines(const nlohmann::json& rows);
// The bar of one kline stream message, when it is one.
std::optional<Bar> parse_binance_kline_event(std::string_view text);

// The remembered index of each Binance host list (spot REST lives with the
// other rotating hosts).
std::atomic<unsigned>& binance_futures_index();
std::atomic<unsigned>& binance_stream_index();

// Connects to the remembered spot stream host, else to the other one.
Fetched<WsConnection> binance_ws_connect(const CryptoConfig& config, std::string_view path);

class BinanceSource final : public DataSource {
public:
    explicit BinanceSource(bool perpetual, CryptoConfig config = {});

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    // One klines request; `suffix` is "", "&startTime=<ms>" or "&endTime=<ms>".
    Fetched<std::vector<Bar>> klines(std::string_view symbol_id, core::Timeframe tf, std::string_view suffix) const;

private:
    bool perpetual_;
    CryptoConfig config_;
};

}  // namespace orv::data::crypto
