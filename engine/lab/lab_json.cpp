#include "engine/lab/lab_json.hpp"

#include "base/json_write.hpp"

namespace orv::engine {

namespace {

using base::json::Writer;

void write_metrics(Writer& w, const TrialMetrics& m) {
    w.begin_object();
    w.key("net_profit");
    w.f64(m.net_profit);
    w.key("net_profit_pct");
    w.f64(m.net_profit_pct);
    w.key("total_trades");
    w.uint(m.total_trades);
    w.key("percent_profitable");
    w.f64(m.percent_profitable);
    w.key("profit_factor");
    w.f64(m.profit_factor);
    w.key("max_drawdown");
    w.f64(m.max_drawdown);
    w.key("max_drawdown_pct");
    w.f64(m.max_drawdown_pct);
    w.key("sharpe");
    w.f64(m.sharpe);
    w.key("sortino");
    w.f64(m.sortino);
    w.key("cagr");
    w.f64(m.cagr);
    w.key("avg_trade");
    w.f64(m.avg_trade);
    w.end_object();
}

void write_percentiles(Writer& w, const Percentiles& p) {
    w.begin_object();
    w.key("p5");
    w.f64(p.p5);
    w.key("p25");
    w.f64(p.p25);
    w.key("p50");
    w.f64(p.p50);
    w.key("p75");
    w.f64(p.p75);
    w.key("p95");
    w.f64(p.p95);
    w.end_object();
}

}  // namespace

std::string monte_carlo_json(const McResults& r) {
    std::string out;
    Writer w(out, true);
    w.begin_object();
    w.key("runs");
    w.uint(r.runs);
    w.key("trades");
    w.uint(r.trades);
    w.key("initial_capital");
    w.f64(r.initial_capital);
    w.key("actual_net");
    w.f64(r.actual_net);
    w.key("actual_max_drawdown");
    w.f64(r.actual_max_drawdown);
    w.key("net_profit");
    write_percentiles(w, r.net_profit);
    w.key("max_drawdown");
    write_percentiles(w, r.max_drawdown);
    w.key("max_drawdown_pct");
    write_percentiles(w, r.max_drawdown_pct);
    w.key("longest_losing_streak");
    write_percentiles(w, r.longest_losing_streak);
    w.key("prob_loss");
    w.f64(r.prob_loss);
    w.key("prob_ruin");
    w.f64(r.prob_ruin);
    w.key("bands");
    base::json::write_json(w, r.bands);
    w.key("finals");
    base::json::write_json(w, r.finals);
    w.end_object();
    return out;
}

std::string portfolio_json(const PortfolioResult& r) {
    std::string out;
    Writer w(out, true);
    w.begin_object();
    w.key("legs");
    w.begin_array();
    for (const auto& leg : r.legs) {
        w.begin_object();
        w.key("symbol");
        w.string(leg.symbol);
        w.key("capital");
        w.f64(leg.capital);
        w.key("summary");
        write_metrics(w, leg.summary);
        w.key("buy_hold_pct");
        w.f64(leg.buy_hold_pct);
        w.end_object();
    }
    w.end_array();
    w.key("equity");
    base::json::write_json(w, r.equity);
    w.key("initial_capital");
    w.f64(r.initial_capital);
    w.key("net_profit");
    w.f64(r.net_profit);
    w.key("net_profit_pct");
    w.f64(r.net_profit_pct);
    w.key("total_trades");
    w.uint(r.total_trades);
    w.key("percent_profitable");
    w.f64(r.percent_profitable);
    w.key("profit_factor");
    w.f64(r.profit_factor);
    w.key("max_drawdown");
    w.f64(r.max_drawdown);
    w.key("max_drawdown_pct");
    w.f64(r.max_drawdown_pct);
    w.key("sharpe");
    w.f64(r.sharpe);
    w.key("sortino");
    w.f64(r.sortino);
    w.key("cagr");
    w.f64(r.cagr);
    w.key("buy_hold_pct");
    w.f64(r.buy_hold_pct);
    w.key("correlation");
    base::json::write_json(w, r.correlation);
    w.end_object();
    return out;
}

}  // namespace orv::engine
