/*
 * Maps currencies and index symbols to flag codes through two constant tables and one shared
 * linear scan, after a cheap test on the length of the key. The codes returned are views of string
 * literals, so they stay valid while the program runs.
 */
#include "data/logos/flag_codes.hpp"

#include <span>
#include <utility>

namespace orv::data {
namespace {

using FlagRow = std::pair<std::string_view, std::string_view>;

// Several currencies may share a flag, as CNY and CNH do.
constexpr FlagRow kCurrencyFlags[] = {
    {"USD", "us"}, {"EUR", "eu"}, {"GBP", "gb"}, {"JPY", "jp"}, {"CHF", "ch"}, {"AUD", "au"}, {"NZD", "nz"},
    {"CAD", "ca"}, {"CNY", "cn"}, {"CNH", "cn"}, {"HKD", "hk"}, {"SGD", "sg"}, {"INR", "in"}, {"ARS", "ar"},
    {"KRW", "kr"}, {"TWD", "tw"}, {"BRL", "br"}, {"MXN", "mx"}, {"ZAR", "za"}, {"TRY", "tr"}, {"SEK", "se"},
    {"NOK", "no"}, {"DKK", "dk"}, {"PLN", "pl"}, {"HUF", "hu"}, {"CZK", "cz"}, {"EGP", "eg"}, {"RUB", "ru"},
    {"THB", "th"}, {"IDR", "id"}, {"MYR", "my"}, {"PHP", "ph"}, {"ILS", "il"}, {"AED", "ae"}, {"SAR", "sa"},
    {"VND", "vn"}, {"PKR", "pk"}, {"CLP", "cl"}, {"COP", "co"}, {"NGN", "ng"},
};

constexpr FlagRow kIndexFlags[] = {
    {"TVC:UKX", "gb"},    {"SIX:SMI", "ch"},    {"TVC:HSI", "hk"},    {"TVC:STI", "sg"},         {"ASX:XJO", "au"},
    {"TSX:TSX", "ca"},    {"TVC:DXY", "us"},    {"XETR:DAX", "de"},   {"TVC:SX5E", "eu"},        {"TVC:NI225", "jp"},
    {"TVC:CAC40", "fr"},  {"TVC:KOSPI", "kr"},  {"TVC:US05Y", "us"},  {"TVC:US10Y", "us"},       {"TVC:US30Y", "us"},
    {"SSE:000001", "cn"}, {"TWSE:TAIEX", "tw"}, {"TVC:US03MY", "us"}, {"BMFBOVESPA:IBOV", "br"},
};

// Compares exactly, case included, and returns the first match.
std::optional<std::string_view> flag_lookup(std::span<const FlagRow> rows, std::string_view key) {
    for (const FlagRow& row : rows)
        if (row.first == key) return row.second;
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> currency_flag_code(std::string_view currency) {
    if (currency.size() != 3) return std::nullopt;
    return flag_lookup(kCurrencyFlags, currency);
}

std::optional<std::string_view> index_flag_code(std::string_view symbol_id) {
    // These are the lengths found in kIndexFlags, from "TVC:UKX" (7) to "BMFBOVESPA:IBOV" (15). A
    // new row of another length needs its own case, or it will never be found.
    switch (symbol_id.size()) {
        case 7:
        case 8:
        case 9:
        case 10:
        case 15: return flag_lookup(kIndexFlags, symbol_id);
        default: return std::nullopt;
    }
}

}  // namespace orv::data
