// The current funding rate of a perpetual contract on Bybit, Binance or OKX.
#pragma once

#include "data/hub_messages.hpp"
#include "data/providers/crypto/crypto_common.hpp"

namespace orv::data {

struct FundingAnswer {
    double rate = 0;                   // a fraction per funding interval
    std::int64_t next_funding_ms = 0;  // 0 when the exchange gave none
};

namespace crypto {
// The rate, or the user's text.
std::expected<FundingAnswer, std::string> fetch_funding_rate(const core::Symbol& symbol, bool demo,
                                                             const CryptoConfig& config);
}  // namespace crypto

// The body of a "data-funding" thread: one `FundingRate` event.
void funding_rate_job(const core::Symbol& symbol, bool demo, const HubEventSink& sink,
                      const crypto::CryptoConfig& config = {});

}  // namespace orv::data
