// Coinbase Exchange spot pairs: candles over REST in windows of 300 bars, and
// a live bar folded from the trades of the "matches" channel.
#pragma once

#include "data/providers/crypto/crypto_common.hpp"

namespace orv::data::crypto {

// BTC-USD for COINBASE:BTCUSD; a ticker with a hyphen stays as it is.
std::string coinbase_product_id(std::string_view symbol_id);
// Granularity in seconds; nothing for an interval Coinbase lacks.
std::optional<std::int64_t> coinbase_granularity(core::Timeframe tf);
// The rows that can be read, in row order.
std::vector<Bar> parse_coinbase_rows(const nlohmann::json& rows);

struct Trade {
    std::int64_t time = 0;  // ms
    double price = 0;
    double size = 0;
};
// A "match" or "last_match" message; nothing for every other text.
std::optional<Trade> parse_coinbase_match(std::string_view text);

// The live bar of a stream: trades folded into buckets of the timeframe,
// intraday buckets shifted by the phase of the seed bar.
class TradeFolder {
public:
    TradeFolder(core::Timeframe tf, std::optional<Bar> seed);
    // Folds one trade and gives the current bar as it now stands (a late
    // trade leaves it unchanged).
    const Bar& fold(const Trade& t);
    bool has_bar() const { return has_bar_; }

private:
    std::int64_t bucket(std::int64_t t) const;

    core::Timeframe tf_;
    std::int64_t len_ = 0;     // intraday bucket length, 0 for calendar units
    std::int64_t offset_ = 0;  // intraday phase
    Bar bar_{};
    bool has_bar_ = false;
};

class CoinbaseSource final : public DataSource {
public:
    explicit CoinbaseSource(CryptoConfig config = {});

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    // One candles request for [start, end], sorted by open time.
    Fetched<std::vector<Bar>> candles(std::string_view symbol_id, core::Timeframe tf, std::int64_t start_ms,
                                      std::int64_t end_ms) const;

private:
    CryptoConfig config_;
};

}  // namespace orv::data::crypto
