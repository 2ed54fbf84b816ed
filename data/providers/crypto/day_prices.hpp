// Binance trading-day statistics for lists of pairs, and the hub's day-prices
// job built on them.
#pragma once

#include "data/hub.hpp"
#include "data/providers/crypto/crypto_common.hpp"

#include <map>

namespace orv::data {

struct DayPrice {
    double last = 0;
    double change_pct = 0;
    double ext_price = 0;      // U.S. scope only
    double regular_close = 0;  // U.S. scope only
    std::int64_t time_ms = 0;  // U.S. scope only
    ExtendedPhase phase = ExtendedPhase::Outside;
};

struct DayPriceMap {
    std::map<std::string, DayPrice> prices;
};

namespace crypto {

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

}  // namespace crypto

// One `DayPrices` event for the request (the crypto scope; other scopes are
// served by the stock providers).
void day_prices_job(const req::LoadDayPrices& request, bool demo, const HubEventSink& sink,
                    const crypto::CryptoConfig& config = {});

}  // namespace orv::data
