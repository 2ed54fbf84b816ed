// The strategy report metrics. Sums start from negative zero so that a sum
// over nothing stays -0.0, as the written report shows it; means over nothing
// are +0.0.
#include "engine/report.hpp"

#include "series/civil_date.hpp"
#include "series/ta.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::engine {
namespace {

using series::kNaN;
// A fraction, not a percent; twelve of them add up to 0.02. It is the monthly hurdle of both
// ratios in sharpe_sortino.
constexpr double kRiskFree = 0.0016666666666666668;  // per month

double mean_or_zero(double sum, std::uint64_t count) { return count > 0 ? sum / double(count) : 0.0; }

// The largest value that is not NaN; `v` replaces `acc` only when strictly larger.
void take_max(double& acc, double v) {
    // Comparisons with NaN are false, so the second test is what lets the first real number
    // replace a NaN start. A NaN `v` passes neither test and leaves `acc` alone.
    if (v > acc || (std::isnan(acc) && !std::isnan(v))) acc = v;
}
void take_min(double& acc, double v) {
    if (v < acc || (std::isnan(acc) && !std::isnan(v))) acc = v;
}

// Chooses both which closed trades trade_stats counts and which sign of the per-bar position feeds
// max_contracts.
enum class Side { All, Long, Short };

// One pass gathers raw sums and counts, then every mean and ratio is derived from them. Infinite
// results are not handled here; undefined_when_infinite turns them to NaN at the end of
// compute_strategy_report.
TradeStats trade_stats(const Broker& broker, Side side) {
    TradeStats s;
    double net = -0.0;
    double gross_profit = -0.0;
    double loss_sum = -0.0;
    double commission = -0.0;
    double pct_sum = -0.0;
    double bars_sum = -0.0;
    double bars_win = -0.0;
    double bars_loss = -0.0;
    double largest_win = 0.0;
    double largest_loss = 0.0;
    for (const auto& t : broker.closed_trades) {
        if (side == Side::Long && !t.long_) continue;
        if (side == Side::Short && t.long_) continue;
        ++s.total_trades;
        net += t.profit;
        commission += t.commission;
        pct_sum += t.profit_percent;
        // The distance between indices, not the number of bars touched: entry at bar 10 and exit
        // at bar 14 gives 4, and a trade inside one bar gives 0.
        const double bars = double(t.exit_bar_index - t.entry_bar_index);
        bars_sum += bars;
        // A profit of exactly zero, or NaN, enters neither branch. Such a trade still counts in
        // total_trades and ends up in `even` below.
        if (t.profit > 0) {
            ++s.winners;
            gross_profit += t.profit;
            bars_win += bars;
        } else if (t.profit < 0) {
            ++s.losers;
            loss_sum += t.profit;
            bars_loss += bars;
        }
        // Both extremes start at zero, so a group without winners reports a largest win of 0, and
        // one without losers a largest loss of 0. The largest loss keeps its negative sign.
        if (t.profit > largest_win) largest_win = t.profit;
        if (t.profit < largest_loss) largest_loss = t.profit;
    }
    s.net_profit = net;
    s.gross_profit = gross_profit;
    // loss_sum is negative or -0.0, so gross_loss is a positive amount, and +0.0 when nothing was
    // lost.
    s.gross_loss = -loss_sum;
    // Without losses the factor is not defined rather than infinite. Gross profit 300 against
    // losses summing to -100 gives 3.
    s.profit_factor = loss_sum < 0 ? s.gross_profit / s.gross_loss : kNaN;
    s.commission = commission;
    s.even = s.total_trades - s.winners - s.losers;
    s.percent_profitable = s.total_trades > 0 ? double(s.winners) / double(s.total_trades) * 100.0 : 0.0;
    s.avg_trade = s.total_trades > 0 ? net / double(s.total_trades) : 0.0;
    s.avg_trade_pct = mean_or_zero(pct_sum, s.total_trades);
    s.avg_win = mean_or_zero(gross_profit, s.winners);
    // Unlike gross_loss, the average loss keeps its minus sign, which is why the ratio below takes
    // its absolute value: an average win of 50 and an average loss of -25 give 2.
    s.avg_loss = mean_or_zero(loss_sum, s.losers);
    s.win_loss_ratio = s.avg_loss != 0 ? s.avg_win / std::abs(s.avg_loss) : kNaN;
    s.largest_win = largest_win;
    s.largest_loss = largest_loss;
    s.largest_win_pct_of_gross = s.gross_profit > 0 ? largest_win / s.gross_profit * 100.0 : 0.0;
    s.largest_loss_pct_of_gross = loss_sum < 0 ? std::abs(largest_loss) / s.gross_loss * 100.0 : 0.0;
    s.avg_bars = mean_or_zero(bars_sum, s.total_trades);
    s.avg_bars_win = mean_or_zero(bars_win, s.winners);
    s.avg_bars_loss = mean_or_zero(bars_loss, s.losers);

    double contracts = 0.0;
    // Positions are signed, above zero for long and below for short. The series 2, -3 gives 3 for
    // All, 2 for Long and 3 for Short. This reads the per-bar positions rather than the closed
    // trades, so a position still open counts too.
    for (double p : broker.position) {
        double v = 0.0;
        switch (side) {
            case Side::All: v = std::abs(p); break;
            case Side::Long: v = p > 0 ? p : 0.0; break;
            case Side::Short: v = p < 0 ? -p : 0.0; break;
        }
        if (v > contracts) contracts = v;
    }
    s.max_contracts = contracts;
    return s;
}

// Calendar month key (year × 12 + month) of a UTC instant; 0 outside the
// years -9999 to 9999.
std::int64_t month_key(std::int64_t ms) {
    // Far outside those years anyway; keeps the day arithmetic from overflowing.
    if (ms < -400'000'000'000'000'000 || ms > 400'000'000'000'000'000) return 0;
    const series::CivilDate d = series::civil_from_days(series::floor_days(ms));
    if (d.year < -9999 || d.year > 9999) return 0;
    // Twelve keys per year keep neighbouring months distinct across a year's end: with months
    // numbered from 1, December 2023 is 24288 and January 2024 is 24289.
    return std::int64_t(d.year) * 12 + d.month;
}

// Samples equity once per calendar month, turns neighbouring samples into returns, and divides the
// mean return above the hurdle by the spread of all returns (sharpe) or of the shortfalls only
// (sortino). The ratios stay monthly; nothing scales them to a year. Both spans must hold at least
// `n` values.
void sharpe_sortino(std::span<const Bar> bars, std::span<const double> equity, std::size_t n, StrategyReport& r) {
    // Equity at the last bar of each calendar month touched.
    std::vector<double> month_end;
    std::int64_t key = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t k = month_key(bars[i].time);
        // The test for the first bar is needed because `key` starts at 0, a value month_key can
        // return; without it back() could be called on an empty vector. Bars on 30 January, 31
        // January and 1 February leave two entries, the equities of the last two.
        if (i == 0 || k != key) month_end.push_back(equity[i]);
        else month_end.back() = equity[i];
        key = k;
    }
    // Three month ends give two returns, the fewest accepted. The first return starts at the end
    // of the first month, so moves inside that month are not part of any return.
    if (month_end.size() < 3) {
        r.sharpe = kNaN;
        r.sortino = kNaN;
        return;
    }
    const std::size_t m = month_end.size() - 1;
    std::vector<double> returns(m);
    double sum = -0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const double a = month_end[i];
        const double b = month_end[i + 1];
        // A month that starts from zero equity counts as a return of 0 instead of dividing by
        // zero. Month ends 100, 110, 99 give returns of 0.1 and -0.1.
        returns[i] = a == 0 ? 0.0 : b / a - 1.0;
        sum += returns[i];
    }
    const double mean = sum / double(m);
    double var = -0.0;
    double down = -0.0;
    for (double x : returns) {
        const double d = x - mean;
        var += d * d;
        // Months at or above the hurdle add nothing to the sum but still count in the divisor `m`,
        // so good months dilute the downside deviation.
        const double below = std::min(x - kRiskFree, 0.0);
        down += below * below;
    }
    // Divided by the number of returns, not by one less: this is the population variance.
    var /= double(m);
    down /= double(m);
    // Returns that are all equal have no spread, and a run without a month below the hurdle has no
    // downside; the ratio is then not defined.
    r.sharpe = var > 0 ? (mean - kRiskFree) / std::sqrt(var) : kNaN;
    r.sortino = down > 0 ? (mean - kRiskFree) / std::sqrt(down) : kNaN;
}

// The largest money fall from a peak that starts at the initial capital, as a
// percent of that peak (and the mirror for rises). A move the sums' rounding
// explains is none.
void percent_extremes(std::span<const double> equity, double cap, StrategyReport& r) {
    // The percent belongs to the largest fall in money, not to the largest percent. From a capital
    // of 100, a fall to 80 sets 20 %; a later fall from 1000 to 900 is larger in money and
    // replaces it with 10 %.
    double peak = cap;
    double trough = cap;
    double largest_fall = 0.0;
    double largest_rise = 0.0;
    for (double v : equity) {
        // The extremes take in the value before the move is measured, so a new peak gives a fall
        // of 0 and never a negative one.
        take_max(peak, v);
        take_min(trough, v);
        const double fall = peak - v;
        // A peak at or below zero has no meaningful percent, so such a fall is passed over and
        // does not raise largest_fall either. A NaN value fails these comparisons and is skipped.
        if (peak > 0 && fall > largest_fall && fall > money_slack(cap, peak)) {
            largest_fall = fall;
            r.max_drawdown_pct = fall / peak * 100.0;
        }
        const double rise = v - trough;
        if (trough > 0 && rise > largest_rise && rise > money_slack(cap, trough)) {
            largest_rise = rise;
            r.max_runup_pct = rise / trough * 100.0;
        }
    }
}

// Drawdown and run-up including the worst and best points inside the bars:
// the fall from the highest equity before a bar (the initial capital, every
// earlier bar's high and close) to the bar's lowest, and the rise from the
// lowest before to the bar's highest, from the equity at each bar's high and
// low the broker keeps. Every earlier close is a point before and every
// bar's lowest lies at or below its close, so neither is ever less than the
// move at the closes; open profit given back inside a trade is seen too.
void intrabar_extremes(const Broker& broker, std::span<const double> equity, double cap, StrategyReport& r) {
    // Kept in locals: the report is not read through the broker's lists.
    const std::size_t highs = std::min(equity.size(), broker.equity_high.size());
    // The lists of highs and lows may be shorter than the equity; bars beyond their end fall back
    // to the closing equity alone.
    const std::size_t lows = std::min(equity.size(), broker.equity_low.size());
    double peak = cap;
    double trough = cap;
    double drawdown = 0.0, drawdown_pct = 0.0, runup = 0.0, runup_pct = 0.0;
    for (std::size_t i = 0; i < equity.size(); ++i) {
        // Starting from the close guarantees low <= close <= high, and keeps the close when the
        // broker's figure is NaN.
        double high = equity[i];
        double low = equity[i];
        if (i < highs) take_max(high, broker.equity_high[i]);
        if (i < lows) take_min(low, broker.equity_low[i]);
        // Measured before this bar's own high enters the peak, since the order of high and low
        // inside a bar is not known here. With a capital of 1000, a first bar reaching 1100 and
        // 950 counts a fall of 50, not 150; a low of 980 on the next bar then counts 120.
        const double fall = peak - low;
        if (fall > drawdown && fall > money_slack(cap, peak)) {
            drawdown = fall;
            // The money figure stands even when the peak is not positive; only its percent is not
            // defined. percent_extremes ignores such a move altogether.
            drawdown_pct = peak > 0 ? fall / peak * 100.0 : kNaN;
        }
        const double rise = high - trough;
        if (rise > runup && rise > money_slack(cap, trough)) {
            runup = rise;
            runup_pct = trough > 0 ? rise / trough * 100.0 : kNaN;
        }
        // Must stay after both measurements: moving it up would pair this bar's high with its own
        // low.
        take_max(peak, high);
        take_min(trough, low);
    }
    r.max_drawdown_intrabar = drawdown;
    r.max_drawdown_intrabar_pct = drawdown_pct;
    r.max_runup_intrabar = runup;
    r.max_runup_intrabar_pct = runup_pct;
}

// Every figure is a finite number or not defined (NaN): an infinity (a growth
// raised to a power that overflows, a ratio over a zero capital) is no
// figure, shows as one not defined and never ranks first.
void undefined_when_infinite(double& v) {
    if (std::isinf(v)) v = kNaN;
}

// The trade counts are integers and need no check. The list is written by hand, so a new double
// field of TradeStats has to be added here to get the same treatment.
void undefined_when_infinite(TradeStats& s) {
    for (double* v : {&s.net_profit, &s.gross_profit, &s.gross_loss, &s.profit_factor, &s.commission,
                      &s.percent_profitable, &s.avg_trade, &s.avg_trade_pct, &s.avg_win, &s.avg_loss, &s.win_loss_ratio,
                      &s.largest_win, &s.largest_win_pct_of_gross, &s.largest_loss, &s.largest_loss_pct_of_gross,
                      &s.avg_bars, &s.avg_bars_win, &s.avg_bars_loss, &s.max_contracts})
        undefined_when_infinite(*v);
}

// Runs last on both return paths of compute_strategy_report, so the formulas before it may divide
// by a zero capital without a test of their own. A new double field of the report belongs in this
// list.
void undefined_when_infinite(StrategyReport& r) {
    undefined_when_infinite(r.all);
    undefined_when_infinite(r.long_);
    undefined_when_infinite(r.short_);
    for (double* v : {&r.initial_capital,
                      &r.open_pnl,
                      &r.buy_hold_pnl,
                      &r.buy_hold_pct,
                      &r.outperformance,
                      &r.sharpe,
                      &r.sortino,
                      &r.cagr,
                      &r.return_on_capital,
                      &r.account_size_required,
                      &r.return_on_account_size,
                      &r.net_profit_pct_of_largest_loss,
                      &r.avg_margin_used,
                      &r.max_margin_used,
                      &r.margin_efficiency,
                      &r.max_drawdown,
                      &r.max_drawdown_pct,
                      &r.max_drawdown_intrabar,
                      &r.max_drawdown_intrabar_pct,
                      &r.avg_drawdown,
                      &r.avg_drawdown_bars,
                      &r.max_runup,
                      &r.max_runup_pct,
                      &r.max_runup_intrabar,
                      &r.max_runup_intrabar_pct,
                      &r.avg_runup,
                      &r.avg_runup_bars,
                      &r.return_of_max_drawdown,
                      &r.liquidated_volume,
                      &r.largest_liquidated_volume})
        undefined_when_infinite(*v);
}

}  // namespace

// Walks the series with a reference, the highest value so far for falls or the lowest for rises.
// An episode opens when a value leaves the reference and ends when one reaches it again. Falls
// over 100, 90, 95, 100, 98 with negligible slack give episodes of depth 10 and length 3, then
// depth 2 and length 2: largest 10, mean depth 6, mean length 2.5. The reference starts at the
// first number in the series, not at `capital`, which only feeds the slack.
EpisodeStats equity_drawdown_runup(std::span<const double> values, bool falls, double capital) {
    EpisodeStats out;
    bool has_ref = false;
    double ref = 0;
    double slack = 0;  // of the reference, which changes far less often than the values
    std::size_t start = 0;
    double depth = 0;
    double depth_sum = -0.0;
    double length_sum = -0.0;
    std::uint64_t episodes = 0;
    // Reads the current `depth` by reference, so it has to be called before the depth is reset.
    auto record = [&](std::size_t length) {
        depth_sum += depth;
        length_sum += double(length);
        ++episodes;
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // Leading NaN values are stepped over; the first real number becomes the reference.
        if (!has_ref) {
            ref = v;
            slack = money_slack(capital, ref);
            start = i;
            has_ref = !std::isnan(v);
            continue;
        }
        // A value within the sums' rounding of the reference reaches it: it
        // ends an episode as a touch does, and leaves the reference where
        // it is, so that many such steps still add up to a move.
        const bool new_ref = falls ? v >= ref - slack : v <= ref + slack;
        if (new_ref) {
            if (depth > 0) record(i - start);
            // With a reference of 100 and a slack of 0.01, a value of 99.995 ends the episode but
            // the reference stays 100, so a following 99.98 is measured as a fall of 0.02.
            if (falls ? v > ref : v < ref) {
                ref = v;
                slack = money_slack(capital, ref);
            }
            // Moves along with each value at the reference, so a length counts from the last touch
            // before the move, not from when the reference was first set.
            start = i;
            depth = 0;
            continue;
        }
        // A NaN in mid-series lands here, since it fails the test above. It deepens nothing and
        // ends nothing, but still adds to the length of an open episode.
        const double d = falls ? ref - v : v - ref;
        if (d > depth) depth = d;
        if (d > out.largest) out.largest = d;
    }
    // An episode still open at the end counts with its depth so far and a length up to and
    // including the last value.
    if (depth > 0) record(values.size() - start);
    out.mean_depth = mean_or_zero(depth_sum, episodes);
    out.mean_length = mean_or_zero(length_sum, episodes);
    return out;
}

// Fills the report in dependency order: the closed-trade groups come first because their net
// profit feeds most later ratios, and the intrabar drawdown must be known before the required
// account size.
StrategyReport compute_strategy_report(const Broker& broker, std::span<const Bar> bars) {
    StrategyReport r;
    const double cap = broker.props.initial_capital;
    r.initial_capital = cap;
    r.all = trade_stats(broker, Side::All);
    r.long_ = trade_stats(broker, Side::Long);
    r.short_ = trade_stats(broker, Side::Short);
    const double net = r.all.net_profit;

    // Bars and equity may differ in length; the figures per bar use only the stretch both cover.
    const std::size_t n = std::min(bars.size(), broker.equity.size());
    const double last_close = n > 0 ? bars[n - 1].close : 0.0;
    double open_pnl = -0.0;
    for (const auto& e : broker.entries) {
        // Marks each open entry at the last close, with the sign turned for shorts: 2 units short
        // from 50 at a close of 45 give (45 - 50) × 2 = -10, counted as +10. None of this enters
        // `net`.
        const double pnl = (last_close - e.entry_price) * e.size;
        open_pnl += e.long_ ? pnl : -pnl;
    }
    r.open_pnl = open_pnl;
    r.open_trades = broker.entries.size();
    // Without bars the trade groups and the open figures are kept, and the fields not yet set stay
    // at their zero defaults.
    if (n == 0) {
        undefined_when_infinite(r);
        return r;
    }

    const std::span<const double> equity(broker.equity.data(), n);

    const double first_open = bars[0].open;
    // Without a positive first open the buy-and-hold figures stay 0 and outperformance equals the
    // net profit. An open of 50 and a last close of 60 on a capital of 1000 give 20 % and 200.
    if (first_open > 0) {
        const double ret = last_close / first_open - 1.0;
        r.buy_hold_pct = 100.0 * ret;
        r.buy_hold_pnl = ret * cap;
    }
    r.outperformance = net - r.buy_hold_pnl;

    sharpe_sortino(bars, equity, n, r);

    // Growth over the calendar span of the bars.
    std::int64_t span_ms = 0;
    double span = 0;
    // Overflow of a signed subtraction is undefined behaviour, so it is detected, and the span is
    // then taken in doubles at reduced precision.
    if (__builtin_sub_overflow(bars[n - 1].time, bars[0].time, &span_ms))
        span = double(bars[n - 1].time) - double(bars[0].time);
    else span = double(span_ms);
    const double days = span / 86'400'000.0;
    const double last_equity = equity[n - 1];
    // Scales the growth to a year of 365 days: 1000 growing to 1210 in 730 days is 1.21 to the
    // power 0.5, so 10 %. A single bar spans no days and leaves 0. A very short span can overflow
    // the power; the final pass makes that NaN.
    if (cap > 0 && last_equity > 0 && days > 0) r.cagr = (std::pow(last_equity / cap, 365.0 / days) - 1.0) * 100.0;
    r.return_on_capital = net / cap * 100.0;

    const EpisodeStats falls = equity_drawdown_runup(equity, true, cap);
    r.max_drawdown = falls.largest;
    r.avg_drawdown = falls.mean_depth;
    r.avg_drawdown_bars = falls.mean_length;
    const EpisodeStats rises = equity_drawdown_runup(equity, false, cap);
    r.max_runup = rises.largest;
    r.avg_runup = rises.mean_depth;
    r.avg_runup_bars = rises.mean_length;

    percent_extremes(equity, cap, r);
    intrabar_extremes(broker, equity, cap, r);

    r.return_of_max_drawdown = r.max_drawdown > 0 ? net / r.max_drawdown : kNaN;

    double margin_sum = -0.0;
    std::uint64_t margin_bars = 0;
    double margin_max = 0.0;
    const std::size_t positions = std::min(n, broker.position.size());
    for (std::size_t i = 0; i < positions; ++i) {
        const double pos = broker.position[i];
        // A flat bar takes the short margin here, which does not matter because its size of 0
        // makes `used` 0. Ten units short at a close of 50 with a margin of 20 use 100.
        const double m = pos > 0 ? broker.props.margin_long : broker.props.margin_short;
        const double used = std::abs(pos) * std::abs(bars[i].close) * m / 100.0;
        // Bars that use no margin are left out of the average: 100, 0, 300 average to 200 over two
        // bars.
        if (used > 0) {
            margin_sum += used;
            ++margin_bars;
            if (used > margin_max) margin_max = used;
        }
    }
    r.avg_margin_used = mean_or_zero(margin_sum, margin_bars);
    r.max_margin_used = margin_max;
    r.margin_efficiency = margin_max > 0 ? net / margin_max * 100.0 : 0.0;

    r.margin_calls = broker.margin_calls.size();
    double liquidated = -0.0;
    double largest_liquidated = 0.0;
    // The list holds one quantity for each call, so its size is the number of calls and its sum
    // the volume.
    for (double q : broker.margin_calls) {
        liquidated += q;
        if (q > largest_liquidated) largest_liquidated = q;
    }
    r.liquidated_volume = liquidated;
    r.largest_liquidated_volume = largest_liquidated;
    // std::min would return a NaN capital as it is, hence the separate case. A capital of 10000, a
    // peak margin of 4000 and an intrabar drawdown of 500 require 4500.
    r.account_size_required = (std::isnan(cap) ? margin_max : std::min(cap, margin_max)) + r.max_drawdown_intrabar;
    r.return_on_account_size = r.account_size_required > 0 ? net / r.account_size_required * 100.0 : 0.0;
    // The largest loss is negative or 0; with 0 there is nothing to compare with. A net profit of
    // 300 against a largest loss of -150 gives 200.
    r.net_profit_pct_of_largest_loss = r.all.largest_loss < 0 ? net / std::abs(r.all.largest_loss) * 100.0 : kNaN;
    undefined_when_infinite(r);
    return r;
}

namespace {

// Declared ahead of `field` because argument-dependent lookup does not search an unnamed
// namespace, so the template would not find it later. Plain numbers reach their overloads through
// the writer's own namespace.
void write_json(base::json::Writer& w, const TradeStats& s);

// One `"name": value` member of the object being written.
template <class T>
void field(base::json::Writer& w, std::string_view name, const T& v) {
    w.key(name);
    write_json(w, v);
}

// The keys are part of the output format and follow the order of the struct; renaming a member
// does not rename its key.
void write_json(base::json::Writer& w, const TradeStats& s) {
    w.begin_object();
    field(w, "net_profit", s.net_profit);
    field(w, "gross_profit", s.gross_profit);
    field(w, "gross_loss", s.gross_loss);
    field(w, "profit_factor", s.profit_factor);
    field(w, "commission", s.commission);
    field(w, "total_trades", s.total_trades);
    field(w, "winners", s.winners);
    field(w, "losers", s.losers);
    field(w, "even", s.even);
    field(w, "percent_profitable", s.percent_profitable);
    field(w, "avg_trade", s.avg_trade);
    field(w, "avg_trade_pct", s.avg_trade_pct);
    field(w, "avg_win", s.avg_win);
    field(w, "avg_loss", s.avg_loss);
    field(w, "win_loss_ratio", s.win_loss_ratio);
    field(w, "largest_win", s.largest_win);
    field(w, "largest_win_pct_of_gross", s.largest_win_pct_of_gross);
    field(w, "largest_loss", s.largest_loss);
    field(w, "largest_loss_pct_of_gross", s.largest_loss_pct_of_gross);
    field(w, "avg_bars", s.avg_bars);
    field(w, "avg_bars_win", s.avg_bars_win);
    field(w, "avg_bars_loss", s.avg_bars_loss);
    field(w, "max_contracts", s.max_contracts);
    w.end_object();
}

}  // namespace

// Writes one complete object into the caller's writer, with the three trade groups as nested
// objects. The keys `long` and `short` drop the underscore that the C++ members need because those
// words are reserved.
void write_strategy_report(base::json::Writer& w, const StrategyReport& r) {
    w.begin_object();
    field(w, "initial_capital", r.initial_capital);
    field(w, "all", r.all);
    field(w, "long", r.long_);
    field(w, "short", r.short_);
    field(w, "open_pnl", r.open_pnl);
    field(w, "open_trades", r.open_trades);
    field(w, "buy_hold_pnl", r.buy_hold_pnl);
    field(w, "buy_hold_pct", r.buy_hold_pct);
    field(w, "outperformance", r.outperformance);
    field(w, "sharpe", r.sharpe);
    field(w, "sortino", r.sortino);
    field(w, "cagr", r.cagr);
    field(w, "return_on_capital", r.return_on_capital);
    field(w, "account_size_required", r.account_size_required);
    field(w, "return_on_account_size", r.return_on_account_size);
    field(w, "net_profit_pct_of_largest_loss", r.net_profit_pct_of_largest_loss);
    field(w, "avg_margin_used", r.avg_margin_used);
    field(w, "max_margin_used", r.max_margin_used);
    field(w, "margin_efficiency", r.margin_efficiency);
    field(w, "margin_calls", r.margin_calls);
    field(w, "max_drawdown", r.max_drawdown);
    field(w, "max_drawdown_pct", r.max_drawdown_pct);
    field(w, "max_drawdown_intrabar", r.max_drawdown_intrabar);
    field(w, "max_drawdown_intrabar_pct", r.max_drawdown_intrabar_pct);
    field(w, "avg_drawdown", r.avg_drawdown);
    field(w, "avg_drawdown_bars", r.avg_drawdown_bars);
    field(w, "max_runup", r.max_runup);
    field(w, "max_runup_pct", r.max_runup_pct);
    field(w, "max_runup_intrabar", r.max_runup_intrabar);
    field(w, "max_runup_intrabar_pct", r.max_runup_intrabar_pct);
    field(w, "avg_runup", r.avg_runup);
    field(w, "avg_runup_bars", r.avg_runup_bars);
    field(w, "return_of_max_drawdown", r.return_of_max_drawdown);
    field(w, "liquidated_volume", r.liquidated_volume);
    field(w, "largest_liquidated_volume", r.largest_liquidated_volume);
    w.end_object();
}

std::string strategy_report_to_json(const StrategyReport& r) {
    std::string out;
    base::json::Writer w(out);
    write_strategy_report(w, r);
    return out;
}

}  // namespace orv::engine
