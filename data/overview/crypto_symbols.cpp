#include "data/overview/crypto_symbols.hpp"

#include <algorithm>
#include <cmath>

namespace orv::data {

double usdt_tick_size(double price) {
    if (!std::isfinite(price) || !(price > 0.0)) return 0.0001;
    const double tick = std::pow(10.0, std::floor(std::log10(price)) - 4.0);
    return std::clamp(tick, 1e-8, 0.01);
}

core::Symbol binance_mover_symbol(std::string_view pair, double price) {
    core::Symbol s;
    s.id = "BINANCE:" + std::string(pair);
    s.kind = core::AssetClass::Crypto;
    s.currency = "USDT";
    s.tick_size = usdt_tick_size(price);
    s.min_qty = 0.0;
    s.timezone = "UTC";
    return s;
}

core::Symbol binance_usdt_symbol(std::string_view base, double price) {
    core::Symbol s = binance_mover_symbol(std::string(base) + "USDT", price);
    s.description = std::string(base) + " / USDT";
    return s;
}

}  // namespace orv::data
