// OKX spot pairs and perpetual swaps: candles over REST (three hosts with a
// remembered index) and the candle channel of the business stream.
#pragma once

#include "data/providers/crypto/crypto_common.hpp"

namespace orv::data::crypto {

// "1m", "1H", "6Hutc", "1Dutc" ...; nothing for an interval OKX lacks.
std::optional<std::string> okx_bar_code(core::Timeframe tf);
// BTC-USDT for OKX:BTCUSDT, BTC-USDT-SWAP for OKX:BTCUSDT.P.
std::string okx_inst_id(std::string_view symbol_id);
std::optional<Bar> parse_okx_candle_row(const nlohmann::json& row, std::size_t volume_column);
// The candles of a stream message, in message order (none for anything else).
std::vector<Bar> parse_okx_ws_candles(const nlohmann::json& message, std::size_t volume_column);

class OkxSource final : public DataSource {
public:
    explicit OkxSource(CryptoConfig config = {});

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    // The newest candles, or (history) those older than `after_ms`; oldest first.
    Fetched<std::vector<Bar>> candles(std::string_view symbol_id, core::Timeframe tf, bool history,
                                      std::int64_t after_ms) const;

private:
    CryptoConfig config_;
};

}  // namespace orv::data::crypto
