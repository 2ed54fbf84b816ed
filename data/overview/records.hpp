// The market overview's answer: one record per market with its tiles, and
// the small chart points of a tile.
#pragma once

#include "core/sessions.hpp"
#include "core/symbol.hpp"
#include "data/scopes.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orv::data {

using OverviewMarket = MarketScope;

// What the tiles' sizes are.
enum class SizeBasis : std::uint8_t { MarketCap = 0, Volume24h = 1, Equal = 2 };

// The seven figures indexed by `PerfPeriod`, percent; NaN where not available.
using PeriodReturns = std::array<double, 7>;
inline PeriodReturns no_period_returns() {
    PeriodReturns r;
    r.fill(std::numeric_limits<double>::quiet_NaN());
    return r;
}

struct OverviewItem {
    std::shared_ptr<const core::Symbol> symbol;
    std::string name;
    std::string sector;
    std::string industry;
    std::vector<float> sparkline;
    std::string quote_symbol;  // the ticker its price was fetched under; empty when none
    double ext_price = std::numeric_limits<double>::quiet_NaN();
    double ext_base = std::numeric_limits<double>::quiet_NaN();
    std::int64_t ext_time = 0;
    core::ExtendedPhase ext_phase = core::ExtendedPhase::Outside;  // Outside: the three above mean nothing
    double size = std::numeric_limits<double>::quiet_NaN();
    double price = std::numeric_limits<double>::quiet_NaN();
    PeriodReturns returns = no_period_returns();
};

struct OverviewData {
    std::vector<OverviewItem> items;
    std::string source;    // "Yahoo", "Demo", "Binance 24h volume"
    std::string currency;  // "INR" for India, else "USD"
    std::int64_t fetched_at = 0;
    OverviewMarket market = OverviewMarket::Us;
    SizeBasis size_basis = SizeBasis::MarketCap;
};

// The finite closes as floats, the last 66 of them.
std::vector<float> sparkline_points(std::span<const double> closes);

inline const char* overview_currency(OverviewMarket m) { return m == OverviewMarket::India ? "INR" : "USD"; }

}  // namespace orv::data
