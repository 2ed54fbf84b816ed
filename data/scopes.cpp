/*
 * Converts market scopes and performance periods to their fixed texts and back. Writing indexes a
 * table by the enum's value, while parsing compares without regard to ASCII case and gives nullopt
 * for unknown text, so each key or label written here parses back to its own value.
 */
#include "data/scopes.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <array>

namespace orv::data {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
    // The sizes must be compared first, since std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Both tables must follow the order of the enum values, as the lookups below index them unchecked:
// Ytd is 5 and finds "YTD".
constexpr std::array<std::string_view, 3> kMarketKeys = {"us", "india", "crypto"};
constexpr std::array<std::string_view, 7> kPeriodLabels = {"1D", "1W", "1M", "3M", "6M", "YTD", "1Y"};

}  // namespace

std::string_view market_key(MarketScope m) { return kMarketKeys[static_cast<std::size_t>(m)]; }
std::string_view period_label(PerfPeriod p) { return kPeriodLabels[static_cast<std::size_t>(p)]; }

std::optional<MarketScope> parse_market_scope(std::string_view text) {
    if (ascii_iequals(text, "us") || ascii_iequals(text, "us markets")) return MarketScope::Us;
    if (ascii_iequals(text, "india") || ascii_iequals(text, "indian markets")) return MarketScope::India;
    if (ascii_iequals(text, "crypto")) return MarketScope::Crypto;
    return std::nullopt;
}

std::optional<PerfPeriod> parse_perf_period(std::string_view text) {
    // Only periods are trimmed: " 1d" parses here, while " us" is refused by parse_market_scope.
    text = base::trim(text);
    struct Entry {
        std::string_view key;
        PerfPeriod value;
    };
    static constexpr Entry kTable[] = {{"1d", PerfPeriod::D1}, {"1w", PerfPeriod::W1}, {"1m", PerfPeriod::M1},
                                       {"3m", PerfPeriod::M3}, {"6m", PerfPeriod::M6}, {"ytd", PerfPeriod::Ytd},
                                       {"1y", PerfPeriod::Y1}};
    for (const auto& e : kTable)
        if (ascii_iequals(text, e.key)) return e.value;
    return std::nullopt;
}

}  // namespace orv::data
