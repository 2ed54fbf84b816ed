// The hub's day-prices job: the day's price and change of each asked symbol,
// from Binance trading-day statistics for crypto and spark quotes for stocks.
#pragma once

#include "data/hub_messages.hpp"
#include "data/providers/crypto/crypto_common.hpp"

#include <map>
#include <string>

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

// One `DayPrices` event for the request (the crypto scope; other scopes are
// served by the stock providers).
void day_prices_job(const req::LoadDayPrices& request, bool demo, const HubEventSink& sink,
                    const crypto::CryptoConfig& config = {});

}  // namespace orv::data
