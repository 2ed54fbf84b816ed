// Symbol records for Binance USDT pairs that the symbol directory may lack,
// with one tick rule that also suits coins priced below a cent.
#pragma once

#include "core/symbol.hpp"

#include <limits>
#include <string_view>

namespace orv::data {

// A tick that keeps five significant digits of the price, between 1e-8 and
// 0.01; 0.0001 when the price is not known.
double usdt_tick_size(double price);

// "BINANCE:<base>USDT", described "<base> / USDT".
core::Symbol binance_usdt_symbol(std::string_view base, double price = std::numeric_limits<double>::quiet_NaN());
// "BINANCE:<pair>" without a description (a movers line).
core::Symbol binance_mover_symbol(std::string_view pair, double price = std::numeric_limits<double>::quiet_NaN());

}  // namespace orv::data
