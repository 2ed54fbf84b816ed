// The S&P 500 and NIFTY 500 constituent lists: the copies built into the
// program, a tolerant CSV reader for them, and the symbol records made from
// their rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/symbol.hpp"

namespace orv::data {

struct Constituent {
    std::string symbol;  // S&P: full stops turned into hyphens (BRK-B)
    std::string name;
    std::string sector;    // the overview's sector name
    std::string industry;  // as listed
    std::string exchange;  // S&P: "NYSE", "NASDAQ", "AMEX" or empty; NIFTY: "NSE"
};

// Rows after the header, each with one trimmed cell per wanted column (empty
// when the header lacks the column or the row is short). Never fails.
std::vector<std::vector<std::string>> parse_constituents_csv(std::string_view text,
                                                             const std::vector<std::string_view>& wanted);

std::vector<Constituent> sp500_constituents(std::string_view text);
std::vector<Constituent> nifty500_constituents(std::string_view text);

// The built-in copies.
std::string_view builtin_sp500_csv();
std::string_view builtin_nifty500_csv();

std::string_view gics_sector_name(std::string_view gics_sector);
std::string_view nse_industry_sector(std::string_view industry);

// `exchange` empty: "NYSE".
core::Symbol constituent_symbol(const Constituent& c, std::string_view exchange);
core::Symbol nse_constituent_symbol(const Constituent& c);

}  // namespace orv::data
