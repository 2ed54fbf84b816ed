// The Yahoo ticker of a chart symbol id ("NSE:TCS" is "TCS.NS").
#pragma once

#include <string>
#include <string_view>

namespace orv::data {

std::string yahoo_ticker_for(std::string_view symbol_id);
// The Yahoo ticker of a share listed on the NSE ("TCS" is "TCS.NS"), for the
// lists that name NSE shares by their bare tickers. Unlike `yahoo_ticker_for`
// it never reads a ticker as an index: "NIFTY" is "NIFTY.NS".
std::string yahoo_nse_ticker(std::string_view ticker);

}  // namespace orv::data
