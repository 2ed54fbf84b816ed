#include "data/overview.hpp"
#include "data/scopes.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::data {
namespace {

TEST(MarketScopes, Keywords) {
    struct Case { const char* text; std::optional<MarketScope> scope; } scopes[] = {
        {"US", MarketScope::Us},       {"Us Markets", MarketScope::Us}, {"us market", std::nullopt},
        {" us", std::nullopt},         {"INDIA", MarketScope::India},   {"indian markets", MarketScope::India},
        {"Crypto", MarketScope::Crypto}, {"", std::nullopt},
    };
    for (auto& c : scopes) EXPECT_EQ(parse_market_scope(c.text), c.scope) << c.text;
    struct P { const char* text; std::optional<PerfPeriod> period; } periods[] = {
        {" YTD ", PerfPeriod::Ytd}, {"1M", PerfPeriod::M1}, {"2m", std::nullopt}, {"1y", PerfPeriod::Y1},
        {"\u00a01w", PerfPeriod::W1},
    };
    for (auto& c : periods) EXPECT_EQ(parse_perf_period(c.text), c.period) << c.text;
}

TEST(MarketScopes, RebaseMovesPeriodChangesWithThePrice) {
    OverviewQuote row;
    row.last = 100;
    row.size = 1000;
    row.periods = {10, NAN, 0, 0, 0, 0};
    rebase_quote_row(row, {110, 1.5, {1, 2, 3, 4}}, false);
    EXPECT_NEAR(row.periods[0], 21.0, 1e-9);
    EXPECT_TRUE(std::isnan(row.periods[1]));
    EXPECT_NEAR(row.size, 1100, 1e-9);
    EXPECT_EQ(row.day_change, 1.5);
    EXPECT_EQ(row.last, 110);
    EXPECT_EQ(row.further[3], 4);
    for (double bad : {0.0, -5.0, double(INFINITY), double(NAN)}) {
        OverviewQuote before = row;
        rebase_quote_row(row, {bad, 3, {}}, false);
        EXPECT_EQ(row.last, before.last);
        EXPECT_EQ(row.day_change, before.day_change);
    }
    OverviewQuote zero;
    rebase_quote_row(zero, {50, 1, {}}, true);
    EXPECT_EQ(zero.last, 0);
}

}  // namespace
}  // namespace orv::data
