#include "data/providers/crypto/crypto_sources.hpp"

#include "core/symbol_text.hpp"
#include "data/providers/crypto/binance.hpp"
#include "data/providers/crypto/bybit.hpp"
#include "data/providers/crypto/coinbase.hpp"
#include "data/providers/crypto/kraken.hpp"
#include "data/providers/crypto/okx.hpp"

namespace orv::data {

SourcePtr crypto_source_for(const core::Symbol& symbol) {
    const std::string_view exchange = core::symbol_exchange(symbol.id);
    const bool perpetual = core::is_perpetual_ticker(symbol.id);
    if (exchange == "BINANCE") return std::make_shared<crypto::BinanceSource>(perpetual);
    if (exchange == "BYBIT") return std::make_shared<crypto::BybitSource>(perpetual);
    if (exchange == "OKX") return std::make_shared<crypto::OkxSource>();
    if (exchange == "COINBASE") return std::make_shared<crypto::CoinbaseSource>();
    if (exchange == "KRAKEN") return std::make_shared<crypto::KrakenSource>();
    return nullptr;
}

}  // namespace orv::data
