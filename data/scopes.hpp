// Market groups and performance periods of the market overview.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv::data {

enum class MarketScope : std::uint8_t { Us = 0, India = 1, Crypto = 2 };
enum class PerfPeriod : std::uint8_t { D1 = 0, W1 = 1, M1 = 2, M3 = 3, M6 = 4, Ytd = 5, Y1 = 6 };

// "us", "us markets", "india", "indian markets", "crypto" (ASCII case ignored, no trimming).
std::optional<MarketScope> parse_market_scope(std::string_view text);
// "1d", "1w", "1m", "3m", "6m", "ytd", "1y" (trimmed, ASCII case ignored).
std::optional<PerfPeriod> parse_perf_period(std::string_view text);

// The market's stored key: "us", "india", "crypto".
std::string_view market_key(MarketScope m);
// The period as shown and stored: "1D", "1W", "1M", "3M", "6M", "YTD", "1Y".
std::string_view period_label(PerfPeriod p);

}  // namespace orv::data
