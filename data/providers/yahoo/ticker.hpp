// The Yahoo ticker of a chart symbol id ("NSE:TCS" is "TCS.NS").
#pragma once

#include <string>
#include <string_view>

namespace orv::data {

std::string yahoo_ticker_for(std::string_view symbol_id);

}  // namespace orv::data
