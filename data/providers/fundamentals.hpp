// Company fundamentals for custom indices: the record, how it is read from
// Yahoo's quote summary, the made-up record of demo mode, and the
// "data-fundamentals" worker that answers requests one at a time.
#pragma once

#include "base/channel.hpp"
#include "data/http.hpp"
#include "data/hub_messages.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace orv::data {

// NaN is "no value"; ratios and margins are fractions; money in `currency`.
struct CompanyFundamentals {
    std::string currency;
    double market_cap;
    double shares;
    double float_shares;
    double trailing_pe;
    double ev_to_ebitda;
    double enterprise_value;
    double ebitda;
    double revenue;
    double revenue_growth;
    double gross_margin;
    double ebitda_margin;
    double operating_margin;
    double profit_margin;
    double net_income;
};

// What a `Fundamentals` hub event carries.
struct FundamentalsData : CompanyFundamentals {};

// The record, or the user's sentence why there is none.
std::expected<CompanyFundamentals, std::string> read_quote_summary(const nlohmann::json& reply);
CompanyFundamentals demo_fundamentals(std::string_view symbol_id, std::string_view currency);
// A number, or the `raw` member of an object; NaN otherwise.
double raw_number(const nlohmann::json& value);

struct FundamentalsRequest {
    core::Symbol symbol;
    std::uint64_t request_number = 0;
};

// The answer to one request (the session start and quote-summary GET included).
std::expected<CompanyFundamentals, std::string> answer_fundamentals(const HttpAgent& agent, const core::Symbol& symbol,
                                                                    bool demo);
// The thread body: answers until every sender is gone.
void fundamentals_job(base::Receiver<FundamentalsRequest> requests, HubEventSink sink, bool demo);

}  // namespace orv::data
