// Binance trading-day statistics for lists of pairs.
#pragma once

#include "data/providers/crypto/crypto_common.hpp"

#include <map>
#include <span>
#include <string>

namespace orv::data::crypto {

struct DayOpenLast {
    double open = 0;
    double last = 0;
};
using DayOpenLastMap = std::map<std::string, DayOpenLast>;

// One request for up to 100 pairs into `out`; a failed request of several
// pairs is tried again as two halves, so one bad pair costs only itself.
void binance_trading_day(const CryptoConfig& config, std::span<const std::string> pairs, DayOpenLastMap& out);
// Every pair Binance answered for, in runs of at most 100; never fails as a whole.
DayOpenLastMap fetch_trading_day_prices(std::span<const std::string> pairs, const CryptoConfig& config = {});

}  // namespace orv::data::crypto
