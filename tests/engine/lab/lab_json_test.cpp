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
    r.bands = {{1000, 1000, 1000}, {999.5, 1005.5, std::numeric_limits<double>::quiet_NaN()}};
    r.finals = {5.5};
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
    leg.summary.profit_factor = std::numeric_limits<double>::quiet_NaN();
    r.legs = {leg};
    r.equity = {{60'000, 500.0}};
    r.initial_capital = 500;
    r.correlation = {{1.0}};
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
