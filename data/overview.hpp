// Rows of the market overview and the live re-basing of their figures.
#pragma once

#include <array>
#include <string>

namespace orv::data {

struct OverviewQuote {
    std::string symbol_id;            // the chart symbol, "NASDAQ:AAPL"
    std::string ticker;               // the provider's ticker of the same instrument
    std::array<double, 4> further{};  // carried unchanged into a re-based row
    double size = 0.0;                // market value, or traded volume
    double last = 0.0;
    double day_change = 0.0;          // percent
    std::array<double, 6> periods{};  // 1W, 1M, 3M, 6M, YTD, 1Y changes in percent
};

// A new last price for a row, with its day change (computed by the caller).
struct QuoteUpdate {
    double last = 0.0;
    double day_change = 0.0;
    std::array<double, 4> further{};
};

// Moves the row's longer-period changes along to the new price; the size
// follows the price unless it is a traded volume (`keep_size`).
void rebase_quote_row(OverviewQuote& row, const QuoteUpdate& update, bool keep_size);

}  // namespace orv::data
