/*
 * These tests pin the text forms of market scopes and performance periods, and how a quote row is
 * adjusted to a newer price. Parsing is checked against accepted and refused spellings, then each
 * label and key is fed back through its parser, so the two directions must change together.
 */
#include "data/overview.hpp"
#include "data/scopes.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::data {
namespace {

TEST(MarketScopes, Keywords) {
    // Case is ignored, but the wording must match in full and is not trimmed: "us market" and "
    // us" are both refused.
    struct Case {
        const char* text;
        std::optional<MarketScope> scope;
    } scopes[] = {
        {"US", MarketScope::Us},         {"Us Markets", MarketScope::Us},
        {"us market", std::nullopt},     {" us", std::nullopt},
        {"INDIA", MarketScope::India},   {"indian markets", MarketScope::India},
        {"Crypto", MarketScope::Crypto}, {"", std::nullopt},
    };
    for (auto& c : scopes) EXPECT_EQ(parse_market_scope(c.text), c.scope) << c.text;
    // Unlike scopes, periods are trimmed first, and a leading no-break space counts as blank.
    struct P {
        const char* text;
        std::optional<PerfPeriod> period;
    } periods[] = {
        {" YTD ", PerfPeriod::Ytd}, {"1M", PerfPeriod::M1},       {"2m", std::nullopt},
        {"1y", PerfPeriod::Y1},     {"\u00a01w", PerfPeriod::W1},
    };
    for (auto& c : periods) EXPECT_EQ(parse_perf_period(c.text), c.period) << c.text;
}

TEST(MarketScopes, EveryLabelAndKeyReadsBackAsItsOwnValue) {
    struct Case {
        PerfPeriod period;
        const char* label;
    } periods[] = {
        {PerfPeriod::D1, "1D"}, {PerfPeriod::W1, "1W"},   {PerfPeriod::M1, "1M"}, {PerfPeriod::M3, "3M"},
        {PerfPeriod::M6, "6M"}, {PerfPeriod::Ytd, "YTD"}, {PerfPeriod::Y1, "1Y"},
    };
    for (auto& c : periods) {
        EXPECT_EQ(period_label(c.period), c.label);
        EXPECT_EQ(parse_perf_period(period_label(c.period)), c.period) << c.label;
    }
    struct M {
        MarketScope scope;
        const char* key;
    } markets[] = {
        {MarketScope::Us, "us"},
        {MarketScope::India, "india"},
        {MarketScope::Crypto, "crypto"},
    };
    for (auto& c : markets) {
        EXPECT_EQ(market_key(c.scope), c.key);
        EXPECT_EQ(parse_market_scope(market_key(c.scope)), c.scope) << c.key;
    }
}

TEST(MarketScopes, RebaseMovesPeriodChangesWithThePrice) {
    OverviewQuote row;
    row.last = 100;
    row.size = 1000;
    row.periods = {10, NAN, 0, 0, 0, 0};
    // A change of 10% at price 100 becomes 1.10 * 110 / 100 = 1.21, or 21%, at 110. Size scales by
    // the same ratio, and a NaN period stays NaN.
    rebase_quote_row(row, {110, 1.5, {1, 2, 3, 4}}, false);
    EXPECT_NEAR(row.periods[0], 21.0, 1e-9);
    EXPECT_TRUE(std::isnan(row.periods[1]));
    EXPECT_NEAR(row.size, 1100, 1e-9);
    EXPECT_EQ(row.day_change, 1.5);
    EXPECT_EQ(row.last, 110);
    EXPECT_EQ(row.further[3], 4);
    // A new price that is zero, negative or not finite must leave the row as it was, day change
    // included.
    for (double bad : {0.0, -5.0, double(INFINITY), double(NAN)}) {
        OverviewQuote before = row;
        rebase_quote_row(row, {bad, 3, {}}, false);
        EXPECT_EQ(row.last, before.last);
        EXPECT_EQ(row.day_change, before.day_change);
    }
    // With an old price of 0 there is no ratio to scale by, so the new price is not taken either.
    OverviewQuote zero;
    rebase_quote_row(zero, {50, 1, {}}, true);
    EXPECT_EQ(zero.last, 0);
}

}  // namespace
}  // namespace orv::data
