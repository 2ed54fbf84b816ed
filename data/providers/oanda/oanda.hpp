// Forex and spot commodities from OANDA for users with an OANDA token: the
// instrument naming, the candles request with its paging, and the pricing
// stream read line by line.
#pragma once

#include "data/http.hpp"
#include "data/source.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orv::data {

struct OandaConfig {
    std::string token;
    std::string account;
    bool live = false;
    std::string rest_base;                            // empty: the practice or live REST host by `live`
    std::string stream_base;                          // empty: the practice or live stream host by `live`
    std::chrono::milliseconds stall_timeout{30'000};  // a stream that delivers nothing this long has failed
};

// Longest line of the pricing stream; OANDA's price lines are a few hundred bytes.
inline constexpr std::size_t kOandaMaxLine = 64 * 1024;

class OandaSource final : public DataSource {
public:
    OandaSource(OandaConfig config, HttpAgent agent);

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    // One candles request; `suffix` is appended to the query. Bars in reply order.
    Fetched<std::vector<Bar>> candles(const core::Symbol&, core::Timeframe, std::string_view suffix) const;

private:
    OandaConfig config_;
    HttpAgent agent_;
};

// EURUSD is EUR_USD; EUR_USD stays; SPX500USD is SPX500_USD.
std::string oanda_instrument(std::string_view symbol_id);
std::optional<std::string_view> oanda_granularity(core::Timeframe tf);
std::optional<Bar> parse_oanda_candle(const nlohmann::json& element);

struct OandaPrice {
    double mid;
    std::int64_t time;
};
// One line of the pricing stream: a price with both sides, or nothing
// (heartbeats, other messages, damage).
std::optional<OandaPrice> read_oanda_price_line(std::string_view line);

}  // namespace orv::data
