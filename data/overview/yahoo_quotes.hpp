// Yahoo quote lists that need the cookie-and-crumb session: market caps,
// prices and exchanges of many symbols, and the reader of such lists.
#pragma once

#include "data/http.hpp"
#include "data/source.hpp"

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orv::data {

struct MarketCapQuote {
    std::string symbol;
    double market_cap = 0;
    double price = std::numeric_limits<double>::quiet_NaN();
    std::string exchange;  // "NASDAQ", "NYSE", "AMEX" or empty
};

// "NASDAQ", "NYSE" or "AMEX" for the Yahoo exchange codes of those markets;
// empty for any other code (OTC markets included).
std::string_view yahoo_exchange_name(std::string_view code);

std::optional<MarketCapQuote> parse_quote_row(const nlohmann::json& value);
// The rows of a screener reply ("finance" -> "result"[0] -> "quotes", a list);
// null when the reply is not of that shape.
const nlohmann::json* yahoo_screener_quotes(const nlohmann::json& reply);
// The screener shape ("finance" -> "result"[0] -> "quotes") or the quote
// shape ("quoteResponse" -> "result"); nothing when the reply has neither.
std::optional<std::vector<MarketCapQuote>> parse_quote_response(const nlohmann::json& reply);

// Chunks of 50 symbols with the shared session; a rejected session is
// renewed once per chunk. Any failure drops the rows gathered so far.
Fetched<std::vector<MarketCapQuote>> yahoo_quote_with_crumb(std::span<const std::string> symbols,
                                                            const HttpAgent& agent = data_http_agent());

}  // namespace orv::data
