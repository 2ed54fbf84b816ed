// The crypto-exchange source for a symbol, by the exchange part of its id.
#pragma once

#include "data/source.hpp"

namespace orv::data {

// Binance, Bybit, OKX, Coinbase or Kraken; null for every other exchange.
SourcePtr crypto_source_for(const core::Symbol& symbol);

}  // namespace orv::data
