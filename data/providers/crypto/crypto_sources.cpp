#include "data/providers/crypto/crypto_sources.hpp"

#include "core/symbol_text.hpp"
#include "data/providers/crypto/binance.hpp"

namespace orv::data {

SourcePtr crypto_source_for(const core::Symbol& symbol) {
    const std::string_view exchange = core::symbol_exchange(symbol.id);
    const bool perpetual = crypto::is_perpetual(core::symbol_ticker(symbol.id));
    if (exchange == "BINANCE") return std::make_shared<crypto::BinanceSource>(perpetual);
    return nullptr;
}

}  // namespace orv::data
