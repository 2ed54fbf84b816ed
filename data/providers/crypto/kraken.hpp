// Kraken spot pairs: one OHLC reply per history call (Kraken keeps only its
// latest candles) and the v2 "ohlc" stream.
#pragma once

#include "data/providers/crypto/crypto_common.hpp"

namespace orv::data::crypto {

struct KrakenPairs {
    std::string rest;  // XBTUSD
    std::string ws;    // BTC/USD
};
KrakenPairs kraken_pair_names(std::string_view symbol_id);
// Interval in minutes; nothing for an interval Kraken lacks.
std::optional<int> kraken_interval(core::Timeframe tf);
std::vector<Bar> parse_kraken_rows(const nlohmann::json& rows);
std::vector<Bar> parse_kraken_ohlc(const nlohmann::json& items);
// The text of a reply that does not reach back to the asked start.
std::string kraken_gap_text();

class KrakenSource final : public DataSource {
public:
    explicit KrakenSource(CryptoConfig config = {});

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    // Fails with `kraken_gap_text` when the one reply starts later than asked,
    // rather than handing back a span with a hole in it as if it were whole.
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    // Kraken cannot page backwards: always empty, no request.
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    Fetched<std::vector<Bar>> ohlc(std::string_view symbol_id, core::Timeframe tf,
                                   std::optional<std::int64_t> since_ms) const;

private:
    CryptoConfig config_;
};

}  // namespace orv::data::crypto
