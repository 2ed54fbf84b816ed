/*
 * Builds each kind of lab result by hand and compares the JSON written for it. The Monte Carlo,
 * portfolio and optimizer tests compare the whole text, so key order, indentation and the form of
 * numbers all count; the walk-forward test looks for pieces. Fields a test doesn't set appear with
 * their defaults. NaN, which JSON can't express, is written as null throughout.
 */
#include "engine/lab/lab_json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::engine {
namespace {

TEST(LabJson, MonteCarloGolden) {
    McResults r;
    r.runs = 10;
    r.trades = 1;
    r.initial_capital = 1000;
    r.actual_net = 5.5;
    r.net_profit = {1, 2, 3, 4, 5};
    r.prob_loss = 10;
    // A NaN inside a band becomes null in its place, so the band keeps its three entries.
    r.bands = {{1000, 1000, 1000}, {999.5, 1005.5, std::numeric_limits<double>::quiet_NaN()}};
    r.finals = {5.5};
    // Doubles keep a decimal point even when whole, as in 1000.0, while counts such as runs don't.
    // A reader can tell the two types apart by that.
    EXPECT_EQ(monte_carlo_json(r), R"({
  "runs": 10,
  "trades": 1,
  "initial_capital": 1000.0,
  "actual_net": 5.5,
  "actual_max_drawdown": 0.0,
  "net_profit": {
    "p5": 1.0,
    "p25": 2.0,
    "p50": 3.0,
    "p75": 4.0,
    "p95": 5.0
  },
  "max_drawdown": {
    "p5": 0.0,
    "p25": 0.0,
    "p50": 0.0,
    "p75": 0.0,
    "p95": 0.0
  },
  "max_drawdown_pct": {
    "p5": 0.0,
    "p25": 0.0,
    "p50": 0.0,
    "p75": 0.0,
    "p95": 0.0
  },
  "longest_losing_streak": {
    "p5": 0.0,
    "p25": 0.0,
    "p50": 0.0,
    "p75": 0.0,
    "p95": 0.0
  },
  "prob_loss": 10.0,
  "prob_ruin": 0.0,
  "bands": [
    [
      1000.0,
      1000.0,
      1000.0
    ],
    [
      999.5,
      1005.5,
      null
    ]
  ],
  "finals": [
    5.5
  ]
})");
}

TEST(LabJson, PortfolioGolden) {
    PortfolioResult r;
    PortfolioLeg leg;
    leg.symbol = "BTCUSDT";
    leg.capital = 500;
    leg.summary.total_trades = 2;
    // A NaN in a leg's summary has to come out as null at this depth too, not just at the top
    // level.
    leg.summary.profit_factor = std::numeric_limits<double>::quiet_NaN();
    r.legs = {leg};
    // The time is written as an integer and the equity as a double, side by side in one array.
    r.equity = {{60'000, 500.0}};
    r.initial_capital = 500;
    r.correlation = {{1.0}};
    // The leg has 2 trades and the portfolio 0: the writer copies each total from its own field
    // and adds nothing up.
    EXPECT_EQ(portfolio_json(r), R"({
  "legs": [
    {
      "symbol": "BTCUSDT",
      "capital": 500.0,
      "summary": {
        "net_profit": 0.0,
        "net_profit_pct": 0.0,
        "total_trades": 2,
        "percent_profitable": 0.0,
        "profit_factor": null,
        "max_drawdown": 0.0,
        "max_drawdown_pct": 0.0,
        "sharpe": 0.0,
        "sortino": 0.0,
        "cagr": 0.0,
        "avg_trade": 0.0
      },
      "buy_hold_pct": 0.0
    }
  ],
  "equity": [
    [
      60000,
      500.0
    ]
  ],
  "initial_capital": 500.0,
  "net_profit": 0.0,
  "net_profit_pct": 0.0,
  "total_trades": 0,
  "percent_profitable": 0.0,
  "profit_factor": 0.0,
  "max_drawdown": 0.0,
  "max_drawdown_pct": 0.0,
  "sharpe": 0.0,
  "sortino": 0.0,
  "cagr": 0.0,
  "buy_hold_pct": 0.0,
  "correlation": [
    [
      1.0
    ]
  ]
})");
}

}  // namespace
}  // namespace orv::engine

namespace orv::engine {
namespace {

TEST(LabJson, OptimizerGolden) {
    OptimizeSetup setup;
    // A random search carries its number of trials, so it is written as an object around that
    // number and not as a plain name.
    setup.method = SearchMethod::Random;
    setup.trials = 5;
    // An integer range is an object with its three numbers. A yes-or-no range has nothing to hold
    // and is just the string "Bool".
    setup.params = {{IntRange{1, 9, 2}, "len", "Length"}, {BoolRange{}, "on", "Use it"}};
    OptimizeOutcome outcome;
    TrialResult t;
    // Each value is written under the name of its type, so 3 and true can be read back as what
    // they were.
    t.values = {std::int64_t{3}, true};
    t.metrics.net_profit = 12.5;
    t.metrics.total_trades = 4;
    // A trial without a score isn't a failed one: score is null while failed stays false.
    t.score = std::numeric_limits<double>::quiet_NaN();
    outcome.results = {t};
    // The field is called stopped here but cancelled in the JSON.
    outcome.stopped = true;
    // The keys of every object are in alphabetical order here, unlike in the two texts above. The
    // minimum of 1 trade and the seed of 42 are the setup's defaults.
    EXPECT_EQ(optimizer_json(setup, outcome), R"({
  "result": {
    "cancelled": true,
    "trials": [
      {
        "failed": false,
        "score": null,
        "summary": {
          "avg_trade": 0.0,
          "cagr": 0.0,
          "max_drawdown": 0.0,
          "max_drawdown_pct": 0.0,
          "net_profit": 12.5,
          "net_profit_pct": 0.0,
          "percent_profitable": 0.0,
          "profit_factor": 0.0,
          "sharpe": 0.0,
          "sortino": 0.0,
          "total_trades": 4
        },
        "values": [
          {
            "Int": 3
          },
          {
            "Bool": true
          }
        ]
      }
    ]
  },
  "setup": {
    "method": {
      "Random": {
        "trials": 5
      }
    },
    "min_trades": 1,
    "objective": "NetProfit",
    "params": [
      {
        "id": "len",
        "range": {
          "Int": {
            "from": 1,
            "step": 2,
            "to": 9
          }
        },
        "title": "Length"
      },
      {
        "id": "on",
        "range": "Bool",
        "title": "Use it"
      }
    ],
    "seed": 42
  }
})");
}

TEST(LabJson, WalkForwardWindowsAndCurve) {
    WfResults r;
    WfWindow w;
    // Bars 0 to 9 are the in-sample part and 10 to 14 the out-of-sample part: the middle number
    // starts the second part and the last is one past its end. The times below equal the bar
    // numbers and include both ends.
    w.span = {0, 10, 15};
    w.in_time = {0, 9};
    w.out_time = {10, 14};
    w.in_score = std::numeric_limits<double>::quiet_NaN();
    // The window was given no winning values, which must read as null and not as an empty list.
    r.windows = {w};
    r.equity = {{10, 1003.0}};
    r.summary.efficiency = std::numeric_limits<double>::quiet_NaN();
    const std::string text = walk_forward_json(r);
    // The indentation in the equity piece matters: it shows that the curve sits inside an outer
    // object, not at the top level.
    for (const char* part :
         {R"("values": null)", R"("in_score": null)", R"("efficiency": null)",
          "\"equity\": [\n      [\n        10,\n        1003.0\n      ]\n    ]", "\"method\": \"Grid\""})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

}  // namespace
}  // namespace orv::engine
