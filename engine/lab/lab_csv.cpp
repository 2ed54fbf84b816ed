#include "engine/lab/lab_csv.hpp"

#include <array>

#include <fmt/format.h>

#include "engine/csv_cell.hpp"
#include "engine/lab/record_text.hpp"

namespace orv::engine {

namespace {

constexpr std::string_view kStatsHeader =
    "Net profit,Net profit %,Total trades,Percent profitable,Profit factor,Max drawdown,Max drawdown %,Sharpe,"
    "Sortino,CAGR %,Avg trade";

void percentile_line(std::string& out, std::string_view label, const Percentiles& p) {
    out += fmt::format("{},{},{},{},{},{}\n", label, csv_number(p.p5), csv_number(p.p25), csv_number(p.p50),
                       csv_number(p.p75), csv_number(p.p95));
}

}  // namespace

std::string_view objective_label(Objective objective) {
    static constexpr std::array<std::string_view, 8> kLabels{"Net profit",
                                                             "Profit factor",
                                                             "Sharpe ratio",
                                                             "Sortino ratio",
                                                             "Percent profitable",
                                                             "Smallest max drawdown",
                                                             "Net profit \u00f7 max drawdown",
                                                             "CAGR"};
    const auto i = static_cast<std::size_t>(objective);
    return i < kLabels.size() ? kLabels[i] : kLabels[0];
}

std::string optimizer_csv(const OptimizeSetup& setup, const OptimizeOutcome& outcome) {
    std::string out = "Rank,";
    for (const auto& p : setup.params) out += csv_cell_guard(p.title) + ",";
    out += fmt::format("Score ({}),{}\n", objective_label(setup.objective), kStatsHeader);
    std::size_t rank = 1;
    for (const auto& t : outcome.results) {
        out += fmt::format("{},", rank++);
        for (const auto& v : t.values) out += csv_cell_guard(lab_value_text(v)) + ",";
        out += csv_number(t.score) + "," + metrics_csv_cells(t.metrics) + "\n";
    }
    return out;
}

std::string walk_forward_csv(const WfResults& results) {
    std::string out = "Window,In-sample from,In-sample to,Out-of-sample from,Out-of-sample to,";
    for (const auto& p : results.setup.params) out += csv_cell_guard(p.title) + ",";
    out +=
        "In-sample net profit,In-sample trades,Out-of-sample net profit,Out-of-sample trades,"
        "Out-of-sample winners,Out-of-sample max drawdown\n";
    std::size_t n = 1;
    for (const auto& w : results.windows) {
        out += fmt::format("{},{},{},{},{},", n++, time_text(w.in_time.first), time_text(w.in_time.second),
                           time_text(w.out_time.first), time_text(w.out_time.second));
        for (std::size_t i = 0; i < results.setup.params.size(); ++i) {
            if (w.values && i < w.values->size()) out += csv_cell_guard(lab_value_text((*w.values)[i]));
            out += ",";
        }
        out += fmt::format("{},{},{},{},{},{}\n", csv_number(w.in_sample.net_profit), w.in_sample.total_trades,
                           csv_number(w.out_net), w.out_trades, w.out_winners, csv_number(w.out_max_drawdown));
    }
    return out;
}

std::string monte_carlo_csv(const McResults& r) {
    std::string out = "Measure,5th percentile,25th percentile,Median,75th percentile,95th percentile\n";
    percentile_line(out, "Net profit", r.net_profit);
    percentile_line(out, "Max drawdown", r.max_drawdown);
    percentile_line(out, "Max drawdown %", r.max_drawdown_pct);
    percentile_line(out, "Longest losing streak", r.longest_losing_streak);
    out += fmt::format("\nRuns,{}\nTrades,{}\nChance of a loss %,{}\nChance of ruin %,{}\n", r.runs, r.trades,
                       csv_number(r.prob_loss), csv_number(r.prob_ruin));
    out += "\nTrade,Equity 5th,Equity median,Equity 95th\n";
    for (std::size_t k = 0; k < r.bands.size(); ++k)
        out += fmt::format("{},{},{},{}\n", k, csv_number(r.bands[k][0]), csv_number(r.bands[k][1]),
                           csv_number(r.bands[k][2]));
    return out;
}

std::string portfolio_csv(const PortfolioResult& r) {
    std::string out = fmt::format("Symbol,Capital,{},Buy and hold %\n", kStatsHeader);
    for (const auto& leg : r.legs)
        out += fmt::format("{},{},{},{}\n", csv_cell_guard(leg.symbol), csv_number(leg.capital),
                           metrics_csv_cells(leg.summary), csv_number(leg.buy_hold_pct));
    out += fmt::format("\nPortfolio,{},{},{},{},{},{},{},{},{},{},{},,{}\n", csv_number(r.initial_capital),
                       csv_number(r.net_profit), csv_number(r.net_profit_pct), r.total_trades,
                       csv_number(r.percent_profitable), csv_number(r.profit_factor), csv_number(r.max_drawdown),
                       csv_number(r.max_drawdown_pct), csv_number(r.sharpe), csv_number(r.sortino), csv_number(r.cagr),
                       csv_number(r.buy_hold_pct));
    out += "\nTime,Equity\n";
    for (const auto& [t, e] : r.equity) out += fmt::format("{},{}\n", time_text(t), csv_number(e));
    return out;
}

}  // namespace orv::engine
