// The shared texts of trades: quantities and trade times, as the paper
// account, the strategy report and the trade-list export write them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::engine {

// |x| with six decimals, trailing zeros and then a trailing point removed:
// 1.5 and -1.5 give "1.5", 100 gives "100"; "NaN" and "inf" for non-finite values.
std::string format_qty(double value);

// The instant in the named time zone as "%Y-%m-%d %H:%M"; empty outside the
// years the time library supports. An unknown zone name counts as UTC.
std::string format_trade_time(std::int64_t time_ms, std::string_view zone);

// A price or amount with a precision that follows its size (2 decimals from
// 1000 up, 4 from 1, else 6), trailing zeros dropped down to two decimals,
// integer digits grouped by ",": 1234.5 gives "1,234.50", 0.000123 "0.000123".
std::string format_price_auto(double value);

// "+" or the minus sign U+2212 before `format_price_auto` of the magnitude;
// 0 and NaN without a sign.
std::string format_signed_amount(double value);

}  // namespace orv::engine
