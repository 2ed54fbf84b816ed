// One-off quotes for a list of symbols (the symbol search's rows): Binance
// spot pairs in one trading-day request, every other symbol from its daily
// bars, each group on a worker of its own.
#pragma once

#include "data/hub_messages.hpp"
#include "data/providers/crypto/crypto_common.hpp"

#include <functional>
#include <map>
#include <string>

namespace orv::data {

struct QuoteBatchConfig {
    crypto::CryptoConfig crypto;
    // A symbol's (last, previous close); the daily snapshot by default.
    std::function<std::optional<std::pair<double, double>>(const core::Symbol&)> snapshot;
};

// Each worker sends its own `PeekedQuotes`; a symbol without a quote is
// simply absent. Returns when every worker has finished.
void quote_batch_job(const std::vector<core::Symbol>& symbols, std::uint64_t request_id, bool demo,
                     const HubEventSink& sink, const QuoteBatchConfig& config = {});

}  // namespace orv::data
