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

}  // namespace orv::engine
