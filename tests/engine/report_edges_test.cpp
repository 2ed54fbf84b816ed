// The report's falls and rises at their edges: a move of exactly the sums'
// rounding slack, one just past it, and equity the broker kept past the bars
// the report is given.
#include "engine/report.hpp"

#include "tests/engine/scenario.hpp"
#include "tests/engine/worked_run.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orv::engine::test {
namespace {

// Every fall and rise the report gives, in money and in percent.
struct Moves {
    double drawdown, drawdown_pct, drawdown_intrabar, drawdown_intrabar_pct;
    double runup, runup_pct, runup_intrabar, runup_intrabar_pct;
};

Moves moves_of(const StrategyReport& r) {
    return {r.max_drawdown, r.max_drawdown_pct, r.max_drawdown_intrabar, r.max_drawdown_intrabar_pct,
            r.max_runup,    r.max_runup_pct,    r.max_runup_intrabar,    r.max_runup_intrabar_pct};
}

// Amounts below 1 have the slack of 1 (1e-9), and every difference below is
// exact in doubles: 1e-9 − 0 and 2e-9 − 1e-9 are 1e-9 to the bit.
constexpr double kSlack = 1e-9;
const double kFallPast = kSlack - -1e-18;          // from 1e-9 down to −1e-18
const double kRisePast = (2e-9 + 1e-18) - kSlack;  // from 1e-9 up to 2e-9 + 1e-18

TEST(ReportEdges, AMoveOfExactlyTheRoundingSlackIsNoneAndOneJustPastItIsOne) {
    struct Case {
        const char* name;
        double capital;
        std::vector<double> equity;
        std::size_t bars;  // the bars the report is given; the broker may have kept more equity
        Moves expected;
    };
    const Case cases[] = {
        {"a fall of exactly the slack", kSlack, {kSlack, 0}, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a fall just past the slack",
         kSlack,
         {kSlack, -1e-18},
         2,
         {kFallPast, kFallPast / kSlack * 100, kFallPast, kFallPast / kSlack * 100, 0, 0, 0, 0}},
        {"a rise of exactly the slack", kSlack, {kSlack, 2e-9}, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a rise just past the slack",
         kSlack,
         {kSlack, 2e-9 + 1e-18},
         2,
         {0, 0, 0, 0, kRisePast, kRisePast / kSlack * 100, kRisePast, kRisePast / kSlack * 100}},
        // The broker's lists may run past the bars (a portfolio leg's report
        // over its first bars): the fall after them is not the run's.
        {"equity past the last bar", 1000, {1000, 1100, 400}, 2, {0, 0, 0, 0, 100, 10, 100, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Broker b;
        b.props.initial_capital = c.capital;
        b.equity = c.equity;
        b.position.assign(c.equity.size(), 0);
        std::vector<Bar> bars;
        for (std::size_t i = 0; i < c.bars; ++i) bars.push_back(flat(kJan1 + std::int64_t(i) * kDay, 1));
        const StrategyReport r = compute_strategy_report(b, bars);
        const Moves got = moves_of(r);
        const Moves& want = c.expected;
        EXPECT_DOUBLE_EQ(got.drawdown, want.drawdown);
        EXPECT_DOUBLE_EQ(got.drawdown_pct, want.drawdown_pct);
        EXPECT_DOUBLE_EQ(got.drawdown_intrabar, want.drawdown_intrabar);
        EXPECT_DOUBLE_EQ(got.drawdown_intrabar_pct, want.drawdown_intrabar_pct);
        EXPECT_DOUBLE_EQ(got.runup, want.runup);
        EXPECT_DOUBLE_EQ(got.runup_pct, want.runup_pct);
        EXPECT_DOUBLE_EQ(got.runup_intrabar, want.runup_intrabar);
        EXPECT_DOUBLE_EQ(got.runup_intrabar_pct, want.runup_intrabar_pct);
        // Without a fall there is no episode either.
        if (want.drawdown == 0) {
            EXPECT_EQ(r.avg_drawdown, 0);
            EXPECT_EQ(r.avg_drawdown_bars, 0);
        }
    }
}

// Of two falls (or rises) inside the bars of the same money, the first one
// gives the percent, as at the closes: a later one only replaces it when
// deeper.
TEST(ReportEdges, OfTwoEqualMovesInsideTheBarsTheFirstGivesThePercent) {
    struct Case {
        const char* name;
        std::vector<double> equity;
        double drawdown, drawdown_pct, runup, runup_pct;
    };
    const Case cases[] = {
        {"100 from 1,000, then 100 from 2,000", {1000, 900, 2000, 1900}, 100, 10, 1100, 1100.0 / 9},
        {"100 up from 1,000, then 100 up from 500", {1000, 1100, 500, 600}, 600, 600.0 / 11, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Broker b;
        b.props.initial_capital = 1000;
        b.equity = c.equity;
        b.position.assign(c.equity.size(), 0);
        std::vector<Bar> bars;
        for (std::size_t i = 0; i < c.equity.size(); ++i) bars.push_back(flat(kJan1 + std::int64_t(i) * kDay, 1));
        const StrategyReport r = compute_strategy_report(b, bars);
        EXPECT_DOUBLE_EQ(r.max_drawdown_intrabar, c.drawdown);
        EXPECT_DOUBLE_EQ(r.max_drawdown_intrabar_pct, c.drawdown_pct);
        EXPECT_DOUBLE_EQ(r.max_runup_intrabar, c.runup);
        EXPECT_DOUBLE_EQ(r.max_runup_intrabar_pct, c.runup_pct);
    }
}

}  // namespace
}  // namespace orv::engine::test
