/*
 * Turns lab results into JSON text along two paths. Monte Carlo and portfolio exports stream
 * through a `Writer`, where the order of the calls is the order of the keys. Optimizer and
 * walk-forward exports and the summary first build a `Value` tree and print it with `to_pretty`,
 * so there the order of the `set` calls doesn't matter. Both paths take the run figures from
 * `kMetricFields`. `lab_summary_text` picks the results of one mode, shortens them and uses
 * readable texts for inputs and times. Nothing is kept between calls.
 */
#include "engine/lab/lab_json.hpp"

#include "base/json_value.hpp"
#include "base/json_write.hpp"
#include "engine/lab/lab_csv.hpp"
#include "engine/lab/record_text.hpp"
#include "series/inputs_doc.hpp"

#include <algorithm>

namespace orv::engine {

namespace {

using base::json::Writer;

// The eleven run figures in their declared order; the trade count is the one
// integer among them.
struct MetricField {
    // The key in the JSON, the same for the streamed and the tree form.
    std::string_view key;
    double TrialMetrics::*value;  // null: the trade count
};
// A row added here shows up in the portfolio export, the optimizer and walk-forward exports and
// the summary at once. A second row with a null member would write the trade count again under its
// own key, since null carries no other meaning.
constexpr MetricField kMetricFields[] = {
    {"net_profit", &TrialMetrics::net_profit},
    {"net_profit_pct", &TrialMetrics::net_profit_pct},
    {"total_trades", nullptr},
    {"percent_profitable", &TrialMetrics::percent_profitable},
    {"profit_factor", &TrialMetrics::profit_factor},
    {"max_drawdown", &TrialMetrics::max_drawdown},
    {"max_drawdown_pct", &TrialMetrics::max_drawdown_pct},
    {"sharpe", &TrialMetrics::sharpe},
    {"sortino", &TrialMetrics::sortino},
    {"cagr", &TrialMetrics::cagr},
    {"avg_trade", &TrialMetrics::avg_trade},
};

// Streams one metrics object with its keys in table order. The caller must have written the key,
// or be inside an array, because this writes only the value.
void write_metrics(Writer& w, const TrialMetrics& m) {
    w.begin_object();
    for (const auto& f : kMetricFields) {
        w.key(f.key);
        // A null member pointer must not be applied to `m`, so the test comes first. The count
        // goes out as an integer, since `total_trades` isn't a double and no `double
        // TrialMetrics::*` can point at it.
        if (f.value) w.f64(m.*f.value);
        else w.uint(m.total_trades);
    }
    w.end_object();
}

// Has a tree twin in `percentiles_value`. The two share no table, so a percentile added to one has
// to be added to the other by hand.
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

using base::json::Value;

// The tree form of `write_metrics`, for documents built from `Value` nodes; the null row again
// stands for the trade count.
Value metrics_value(const TrialMetrics& m) {
    Value o = Value::object();
    for (const auto& f : kMetricFields) {
        if (f.value) o.set(f.key, m.*f.value);
        else o.set(f.key, m.total_trades);
    }
    return o;
}

// The array holds values only, without ids or titles. A reader matches them by position with the
// "params" array that `setup_value` writes in the same document.
Value values_value(const std::vector<InputValue>& values) {
    Value a = Value::array();
    for (const auto& v : values) a.push(series::input_value_to_value(v));
    return a;
}

// A range is a bare string or an object with one key that names its kind: "Bool", or {"Int":
// {"from": 1, "to": 9, "step": 2}}. `write_range` in the setup code uses the same shapes, but it
// replaces non-finite float bounds with finite ones, while here they are passed on as they are and
// print as null.
Value range_value(const Range& range) {
    if (std::holds_alternative<BoolRange>(range)) return Value("Bool");
    Value o = Value::object();
    if (const auto* i = std::get_if<IntRange>(&range)) {
        Value b = Value::object();
        b.set("from", i->from);
        b.set("to", i->to);
        b.set("step", i->step);
        o.set("Int", std::move(b));
    } else if (const auto* f = std::get_if<FloatRange>(&range)) {
        Value b = Value::object();
        b.set("from", f->from);
        b.set("to", f->to);
        b.set("step", f->step);
        o.set("Float", std::move(b));
    } else {
        // Choice is what remains after the three tests above. `std::get` throws if the range holds
        // anything else, so a new kind of range needs its own branch before this one.
        Value a = Value::array();
        for (const auto& c : std::get<ChoiceRange>(range).values) a.push(Value(c));
        o.set("Choice", std::move(a));
    }
    return o;
}

Value setup_value(const OptimizeSetup& s) {
    Value params = Value::array();
    for (const auto& p : s.params) {
        Value o = Value::object();
        o.set("id", p.id);
        o.set("title", p.title);
        o.set("range", range_value(p.range));
        params.push(std::move(o));
    }
    Value o = Value::object();
    o.set("params", std::move(params));
    // Grid has no trial count to record, so it is a bare string. The other methods wrap theirs,
    // for instance {"Random": {"trials": 200}}.
    if (s.method == SearchMethod::Grid) {
        o.set("method", "Grid");
    } else {
        Value trials = Value::object();
        trials.set("trials", s.trials);
        Value method = Value::object();
        // Every method that is neither Grid nor Random is labelled Bayesian here, so a further
        // method would need its own name.
        method.set(s.method == SearchMethod::Random ? "Random" : "Bayesian", std::move(trials));
        o.set("method", std::move(method));
    }
    o.set("objective", std::string(base::json::enum_name(s.objective)));
    o.set("min_trades", s.min_trades);
    o.set("seed", s.seed);
    return o;
}

// Writes the two integers as they are, as [first, second]; `time_texts` is the readable form for
// the summary.
Value time_pair(std::pair<std::int64_t, std::int64_t> t) {
    Value a = Value::array();
    a.push(t.first);
    a.push(t.second);
    return a;
}

}  // namespace

// Keeps the trials in the order the outcome holds them, and puts the setup beside the result so
// that the positional "values" can be read back to their inputs.
std::string optimizer_json(const OptimizeSetup& setup, const OptimizeOutcome& outcome) {
    Value trials = Value::array();
    for (const auto& t : outcome.results) {
        Value o = Value::object();
        o.set("values", values_value(t.values));
        o.set("summary", metrics_value(t.metrics));
        o.set("score", t.score);
        o.set("failed", t.failed);
        // A trial that didn't fail has no "error" key at all, rather than a null one.
        if (t.failed) o.set("error", t.error);
        trials.push(std::move(o));
    }
    Value result = Value::object();
    result.set("trials", std::move(trials));
    // A stopped run is exported like any other, with the trials it holds; this flag is what tells
    // the two apart.
    result.set("cancelled", outcome.stopped);
    Value doc = Value::object();
    doc.set("result", std::move(result));
    doc.set("setup", setup_value(setup));
    return base::json::to_pretty(doc);
}

// Needs no separate setup argument, unlike `optimizer_json`, because the results carry the one
// they were run with.
std::string walk_forward_json(const WfResults& r) {
    Value windows = Value::array();
    for (const auto& w : r.windows) {
        Value o = Value::object();
        o.set("in_from", w.span.in_from);
        o.set("in_to", w.span.in_to);
        o.set("out_to", w.span.out_to);
        o.set("in_time", time_pair(w.in_time));
        o.set("out_time", time_pair(w.out_time));
        // A window without chosen values gets null, which keeps it distinct from an empty array.
        // Its other keys are still written, so all windows have the same shape.
        o.set("values", w.values ? values_value(*w.values) : Value());
        o.set("in_sample", metrics_value(w.in_sample));
        o.set("in_score", w.in_score);
        o.set("out_net", w.out_net);
        o.set("out_trades", w.out_trades);
        o.set("out_winners", w.out_winners);
        o.set("out_max_drawdown", w.out_max_drawdown);
        o.set("failed", w.failed);
        windows.push(std::move(o));
    }
    Value equity = Value::array();
    // Each point is a two-element array, time first, not an object.
    for (const auto& [time, value] : r.equity) {
        Value point = Value::array();
        point.push(time);
        point.push(value);
        equity.push(std::move(point));
    }
    // The summary's figures are laid flat beside "windows" and "equity", not nested under a key of
    // their own.
    const WfSummary& s = r.summary;
    Value result = Value::object();
    result.set("windows", std::move(windows));
    result.set("equity", std::move(equity));
    result.set("initial_capital", s.initial_capital);
    result.set("out_net", s.out_net);
    result.set("out_trades", s.out_trades);
    result.set("out_percent_profitable", s.out_percent_profitable);
    result.set("out_max_drawdown", s.out_max_drawdown);
    result.set("efficiency", s.efficiency);
    result.set("profitable_windows", s.profitable_windows);
    result.set("failed_windows", s.failed_windows);
    result.set("cancelled", s.cancelled);
    Value doc = Value::object();
    doc.set("result", std::move(result));
    doc.set("setup", setup_value(r.setup));
    return base::json::to_pretty(doc);
}

// Each `key` call must be followed by exactly one value, be it a scalar, a percentiles object or
// an array. Moving a pair of calls changes the order of the keys in the document.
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

// Follows the same key-then-value rule as `monte_carlo_json`. An empty leg list still gives an
// empty "legs" array, since the array is opened and closed outside the loop.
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

namespace {

// Titles paired with value texts in order, up to the shorter list; a later
// equal title wins.
Value inputs_value(std::span<const LabParam> params, std::span<const InputValue> values) {
    // The values become display texts through `lab_value_text`, where `values_value` keeps them as
    // encoded input values.
    Value o = Value::object();
    for (std::size_t i = 0; i < params.size() && i < values.size(); ++i)
        o.set(params[i].title, lab_value_text(values[i]));
    return o;
}

// The tree twin of `write_percentiles`, with the same five keys.
Value percentiles_value(const Percentiles& p) {
    Value o = Value::object();
    o.set("p5", p.p5);
    o.set("p25", p.p25);
    o.set("p50", p.p50);
    o.set("p75", p.p75);
    o.set("p95", p.p95);
    return o;
}

Value time_texts(std::pair<std::int64_t, std::int64_t> t) {
    Value a = Value::array();
    a.push(time_text(t.first));
    a.push(time_text(t.second));
    return a;
}

}  // namespace

// The mode alone decides which pointers are looked at, so results stored for another mode are
// ignored even when they are set.
std::string lab_summary_text(const LabSummarySource& src) {
    // Indexed by the number of the `LabMode`, so the order has to follow the enum. These labels
    // differ from the names in the saved setup, such as "Walk-forward" against "WalkForward".
    static constexpr std::string_view kModes[] = {"Optimize", "Walk-forward", "Monte Carlo", "Portfolio"};
    Value doc = Value::object();
    // Set only where the mode's results are found; it decides whether the "results" key is written
    // below.
    bool have = false;
    switch (src.mode) {
        case LabMode::Optimize:
            // Both pointers are needed: the outcome holds bare values, and the setup supplies the
            // titles that `inputs_value` pairs them with.
            if (src.optimizer_setup && src.optimizer_outcome) {
                have = true;
                const auto& results = src.optimizer_outcome->results;
                doc.set("runs", std::uint64_t(results.size()));
                doc.set("objective", objective_label(src.optimizer_setup->objective));
                Value best = Value::array();
                // Nothing is sorted here. The rank is the position plus one, so "best_first"
                // relies on the results already being in that order. With 25 results, ranks 1 to
                // 10 are listed while "runs" says 25.
                for (std::size_t i = 0; i < results.size() && i < 10; ++i) {
                    Value o = Value::object();
                    o.set("inputs", inputs_value(src.optimizer_setup->params, results[i].values));
                    o.set("rank", std::uint64_t(i + 1));
                    o.set("score", results[i].score);
                    o.set("summary", metrics_value(results[i].metrics));
                    best.push(std::move(o));
                }
                doc.set("best_first", std::move(best));
            }
            break;
        case LabMode::WalkForward:
            if (const WfResults* r = src.walk_forward) {
                have = true;
                Value windows = Value::array();
                for (const auto& w : r->windows) {
                    Value o = Value::object();
                    o.set("best_inputs", w.values ? inputs_value(r->setup.params, *w.values) : Value());
                    o.set("in_sample", time_texts(w.in_time));
                    o.set("out_net", w.out_net);
                    o.set("out_of_sample", time_texts(w.out_time));
                    o.set("out_trades", w.out_trades);
                    o.set("failed", w.failed);
                    windows.push(std::move(o));
                }
                doc.set("windows", std::move(windows));
                doc.set("out_of_sample_net", r->summary.out_net);
                doc.set("out_of_sample_trades", r->summary.out_trades);
                doc.set("out_of_sample_percent_profitable", r->summary.out_percent_profitable);
                doc.set("out_of_sample_max_drawdown", r->summary.out_max_drawdown);
                // This and the next figure are handed on without scaling, so they equal
                // "efficiency" and "profitable_windows" in the export.
                doc.set("efficiency_pct", r->summary.efficiency);
                doc.set("profitable_windows_pct", r->summary.profitable_windows);
                doc.set("failed_windows", r->summary.failed_windows);
            }
            break;
        case LabMode::MonteCarlo:
            if (const McResults* r = src.monte_carlo) {
                have = true;
                doc.set("runs", r->runs);
                doc.set("trades", r->trades);
                doc.set("actual_net", r->actual_net);
                doc.set("actual_max_drawdown", r->actual_max_drawdown);
                doc.set("net_profit_percentiles", percentiles_value(r->net_profit));
                doc.set("max_drawdown_percentiles", percentiles_value(r->max_drawdown));
                doc.set("max_drawdown_pct_percentiles", percentiles_value(r->max_drawdown_pct));
                doc.set("longest_losing_streak_percentiles", percentiles_value(r->longest_losing_streak));
                // The chances are the same numbers that the export writes as "prob_loss" and
                // "prob_ruin", again unscaled.
                doc.set("chance_of_loss_pct", r->prob_loss);
                doc.set("chance_of_ruin_pct", r->prob_ruin);
            }
            break;
        case LabMode::Portfolio:
            if (const PortfolioResult* r = src.portfolio) {
                have = true;
                Value legs = Value::array();
                for (const auto& leg : r->legs) {
                    Value o = Value::object();
                    o.set("buy_hold_pct", leg.buy_hold_pct);
                    o.set("capital", leg.capital);
                    o.set("summary", metrics_value(leg.summary));
                    o.set("symbol", leg.symbol);
                    legs.push(std::move(o));
                }
                doc.set("legs", std::move(legs));
                // The portfolio-wide figures leave out the equity curve, the correlation, the
                // initial capital and the overall sortino, which stay in the export.
                doc.set("net_profit", r->net_profit);
                doc.set("net_profit_pct", r->net_profit_pct);
                doc.set("total_trades", r->total_trades);
                doc.set("percent_profitable", r->percent_profitable);
                doc.set("profit_factor", r->profit_factor);
                doc.set("max_drawdown", r->max_drawdown);
                doc.set("max_drawdown_pct", r->max_drawdown_pct);
                doc.set("sharpe", r->sharpe);
                doc.set("cagr", r->cagr);
                doc.set("buy_hold_pct", r->buy_hold_pct);
                // Present even when it is empty, but only together with a portfolio result.
                // Without one, the errors are dropped and "results" is null.
                Value errors = Value::array();
                for (const auto& e : src.portfolio_errors) errors.push(e);
                doc.set("errors", std::move(errors));
            }
            break;
    }
    // The key exists only to say that there is nothing to show; a mode with results has its
    // figures at the top level instead.
    if (!have) doc.set("results", Value());
    // The clamp keeps the index inside the four labels: a mode numbered beyond the last reads as
    // "Portfolio".
    doc.set("mode", kModes[std::min<std::size_t>(std::size_t(src.mode), 3)]);
    doc.set("status", src.status);
    return base::json::to_pretty(doc);
}

}  // namespace orv::engine
