// Bybit spot pairs and linear perpetuals: v5 klines over REST and the public
// kline stream.
#pragma once

#include "data/providers/crypto/crypto_common.hpp"

namespace orv::data::crypto {

// "1m" ... "1M": the list Bybit and OKX share.
std::vector<core::Timeframe> okx_bybit_timeframes();
// "1" ... "720", "D", "W", "M"; nothing for an interval Bybit lacks.
std::optional<std::string> bybit_interval_name(core::Timeframe tf);
// The rows of a kline "list" that can be read, in list order (newest first, as sent).
std::vector<Bar> parse_bybit_kline_list(const nlohmann::json& list);
// The bars of a stream message's "data" array that can be read, in array order.
std::vector<Bar> parse_bybit_ws_kline(const nlohmann::json& data);
// The bars of one stream text (none for acknowledgements and pongs).
std::vector<Bar> parse_bybit_stream_text(std::string_view text);

class BybitSource final : public DataSource {
public:
    explicit BybitSource(bool perpetual, CryptoConfig config = {});

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    // One kline request, oldest first; `suffix` is "", "&start=..&end=.." or "&end=..".
    Fetched<std::vector<Bar>> kline(std::string_view symbol_id, core::Timeframe tf, std::string_view suffix) const;

private:
    bool perpetual_;
    CryptoConfig config_;
};

}  // namespace orv::data::crypto
