// tastytrade instrument look-ups: equities by ticker (cached for a day, at
// most four look-ups at once, one request per symbol however many ask) and the
// active quarterly contract of the ES and NQ index futures.
#pragma once

#include "data/tastytrade/auth.hpp"

#include <date/date.h>

namespace orv::data::tastytrade {

Fetched<std::string> tastytrade_equity_lookup(TastytradeClient& client, std::string_view symbol);

struct FuturesContract {
    std::string streamer_symbol;        // "/ESZ25:XCME"
    date::year_month_day expiration{};  // the contract is gone from this New York date on
};
// The one active contract of the root ("ES" or "NQ").
Fetched<FuturesContract> tastytrade_futures_lookup(TastytradeClient& client, std::string_view root);
// Every item of the "items" array that passes the contract rule, in array order.
std::vector<FuturesContract> parse_futures_contracts(const nlohmann::json& items, std::string_view root,
                                                     std::string_view prefix, date::year_month_day today);
// Today's date in New York at the instant; none without the zone database.
std::optional<date::year_month_day> new_york_date(std::int64_t now_ms);

}  // namespace orv::data::tastytrade
