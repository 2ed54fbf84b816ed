// The momentum oscillators: UO, TSI, CMO, Fisher, PPO and KST.
#include <algorithm>
#include <array>
#include <cmath>

#include "series/builtins/common.hpp"
#include "series/builtins/osc.hpp"

namespace orv::series {

using namespace rows;

namespace {

// The buying pressure and true range summed over three lengths: one window
// of each holds the longest length, whose sum runs through the shorter ones.
class UoStudy final : public ValueStudy<UoStudy> {
public:
    explicit UoStudy(std::array<std::size_t, 3> lengths) {
        for (std::size_t i = 0; i < 3; ++i) order_[i] = i;
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
        for (std::size_t i = 0; i < 3; ++i) lengths_[i] = std::max<std::size_t>(lengths[order_[i]], 1);
        bp_ = window_new(lengths_[2]);
        tr_ = window_new(lengths_[2]);
    }
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Pressure p = next_pressure(ctx.bar);
        std::array<double, 3> s_bp, s_tr;
        window_push(bp_, p.bp);
        window_push(tr_, p.tr);
        window_sums_pair(bp_, tr_, lengths_.data(), 3, s_bp.data(), s_tr.data());
        out.values[0] = uo_of(s_bp.data(), s_tr.data());
    }

    // Once both windows are full, a run's pressures and ranges come first,
    // each bar's in turn, then their three sums worked out ahead for the
    // whole run; the windows then take the values.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i || !ahead_pays(2 * lengths_[2]) || bp_.len != bp_.max_len) {
            StudyBase::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t count = end - i;
        const Bar* bars = run.bars + (i - run.first);
        bp_run_.resize(count);
        tr_run_.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            const Pressure p = next_pressure(bars[j]);
            bp_run_[j] = p.bp;
            tr_run_[j] = p.tr;
        }
        bp_ahead_.start(bp_, count, 3, [&](std::size_t j) { return bp_run_[j]; });
        tr_ahead_.start(tr_, count, 3, [&](std::size_t j) { return tr_run_[j]; });
        sums_ahead(bp_ahead_, lengths_.data(), 3);
        sums_ahead(tr_ahead_, lengths_.data(), 3);
        window_push_run(bp_, bp_run_.data(), count);
        window_push_run(tr_, tr_run_.data(), count);
        // Each bar's three averages, side by side for the whole run.
        bp_run_.resize(3 * count);
        double* averages = bp_run_.data();
        quotient_run(bp_ahead_.results(), tr_ahead_.results(), 3 * count, averages);
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = uo_of_averages(averages + 3 * j);
        }
        bp_ahead_.drop();
        tr_ahead_.drop();
    }

private:
    // The buying pressure and the true range, from the previous close.
    struct Pressure {
        double bp, tr;
    };
    Pressure next_pressure(const Bar& b) {
        const double pc = prev_close_;
        prev_close_ = b.close;
        const double tl = (std::isnan(b.low) || std::isnan(pc)) ? kNaN : std::min(b.low, pc);
        const double th = (std::isnan(b.high) || std::isnan(pc)) ? kNaN : std::max(b.high, pc);
        return Pressure{b.close - tl, th - tl};
    }
    // The oscillator from the three sums of each, the lengths ascending.
    double uo_of(const double* s_bp, const double* s_tr) const {
        double avg[3];
        for (std::size_t i = 0; i < 3; ++i) avg[i] = s_tr[i] == 0.0 ? kNaN : s_bp[i] / s_tr[i];
        return uo_of_averages(avg);
    }
    // The same from the three averages, the lengths ascending.
    double uo_of_averages(const double* by_length) const {
        double avg[3];
        for (std::size_t i = 0; i < 3; ++i) avg[order_[i]] = by_length[i];
        return ((2.0 * avg[1] + 4.0 * avg[0]) + avg[2]) * 100.0 / 7.0;
    }

    RollingWindow bp_, tr_;
    std::array<std::size_t, 3> lengths_{};  // ascending
    std::array<std::size_t, 3> order_{};    // the input (fast, middle, slow) of each
    double prev_close_ = kNaN;
    WindowAhead bp_ahead_, tr_ahead_;     // scratch of step_run: the three sums of each
    RunScratch<double> bp_run_, tr_run_;  // scratch of step_run
};

class TsiStudy final : public ValueStudy<TsiStudy> {
public:
    TsiStudy(std::size_t lng, std::size_t shrt, std::size_t signal)
        : lag_(lag_new(1)),
          change_long_(ema_new(lng)),
          change_short_(ema_new(shrt)),
          abs_long_(ema_new(lng)),
          abs_short_(ema_new(shrt)),
          signal_(ema_new(signal)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double c = ctx.bar.close;
        const double change = c - lag_update(lag_, c);
        const double d = ema_update(change_short_, ema_update(change_long_, change));
        const double a = ema_update(abs_short_, ema_update(abs_long_, std::fabs(change)));
        const double tsi = a == 0.0 ? kNaN : d / a * 100.0;
        out.values[0] = tsi;
        out.values[1] = ema_update(signal_, tsi);
    }
    // A run goes average by average, each kept in a register over the run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(4 * n);
        double* change = run_.data();
        double* abs_change = change + n;
        double* a = abs_change + n;
        double* b = a + n;
        for (std::size_t j = 0; j < n; ++j) {
            const double c = bars[j].close;
            change[j] = c - lag_update(lag_, c);
            abs_change[j] = std::fabs(change[j]);
        }
        // The long averages of the change and of its size side by side, then the short ones of those.
        ema_run_pair(change_long_, change, a, abs_long_, abs_change, b, n);
        ema_run_pair(change_short_, a, change, abs_short_, b, abs_change, n);
        double* tsi = a;
        for (std::size_t j = 0; j < n; ++j) tsi[j] = abs_change[j] == 0.0 ? kNaN : change[j] / abs_change[j] * 100.0;
        ema_run(signal_, tsi, n, b);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = tsi[j];
            out.values[1] = b[j];
        }
    }

private:
    LagState lag_;
    EmaState change_long_, change_short_, abs_long_, abs_short_, signal_;
    RunScratch<double> run_;  // scratch of step_run
};

class CmoStudy final : public ValueStudy<CmoStudy> {
public:
    CmoStudy(std::size_t L, Source source)
        : lag_(lag_new(1)), gains_(sum_new(L)), losses_(sum_new(L)), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Moves m = moves(source_value(source_, ctx.bar));
        out.values[0] = cmo_of(sum_update(gains_, m.gain), sum_update(losses_, m.loss));
    }
    // A run's gains and losses come first, each bar's in turn, then their
    // sums worked out ahead.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i || !ahead_pays(gains_.length)) {
            StudyBase::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t count = end - i;
        const Bar* bars = run.bars + (i - run.first);
        gains_run_.resize(count);
        losses_run_.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            const Moves m = moves(source_value(source_, bars[j]));
            gains_run_[j] = m.gain;
            losses_run_[j] = m.loss;
        }
        sum_run(gains_, scratch_, gains_run_.data(), count, gains_run_.data());
        sum_run(losses_, scratch_, losses_run_.data(), count, losses_run_.data());
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = cmo_of(gains_run_[j], losses_run_[j]);
        }
    }

private:
    struct Moves {
        double gain, loss;
    };
    // The bar's gain and loss from the last value (the lag stepped).
    Moves moves(double x) {
        const double change = x - lag_update(lag_, x);
        const double gain = change >= 0.0 ? change : 0.0;
        const double loss = std::isnan(change) ? kNaN : (change < 0.0 ? -change : 0.0);
        return Moves{gain, loss};
    }
    static double cmo_of(double g, double l) { return (g + l) == 0.0 ? kNaN : (g - l) / (g + l) * 100.0; }

    LagState lag_;
    SumState gains_, losses_;
    Source source_;
    WindowAhead scratch_;
    RunScratch<double> gains_run_, losses_run_;  // scratch of step_run: the moves, then their sums
};

class FisherStudy final : public ValueStudy<FisherStudy> {
public:
    explicit FisherStudy(std::size_t L) : high_low_({L}) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double m = hl2_of(ctx.bar.high, ctx.bar.low);
        high_low_.push(m, m);
        const double v = next_value(m, high_low_.high(0), high_low_.low(0));
        next_fisher(std::log(ratio_of(v)), out);
    }
    // A run goes phase by phase: the window extremes worked out ahead, the
    // values' chain with each bar's ratio, the logarithms of the whole run
    // one after another, then the Fisher chain.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(3 * n);
        double* m = run_.data();
        double* H = m + n;
        double* L = H + n;
        for (std::size_t j = 0; j < n; ++j) m[j] = hl2_of(bars[j].high, bars[j].low);
        high_low_.push_run(m, m, n, H, L);
        double* logs = H;  // each bar's log takes the place of its high once used
        for (std::size_t j = 0; j < n; ++j) logs[j] = ratio_of(next_value(m[j], H[j], L[j]));
        for (std::size_t j = 0; j < n; ++j) logs[j] = std::log(logs[j]);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            next_fisher(logs[j], out);
        }
    }
    void look_ahead(const Bar* bars, std::size_t count) override {
        auto m = [&](std::size_t j) { return hl2_of(bars[j].high, bars[j].low); };
        high_low_.look_ahead(count, m, m);
    }

private:
    // The next value of the chain from the midpoint m and its window's
    // extremes, clamped short of one.
    double next_value(double m, double H, double L) {
        const double range = H - L;
        const double term = range == 0.0 ? kNaN : ((m - L) / range - 0.5) * 0.66;
        double v = (std::isnan(prev_value_) ? 0.0 : 0.67 * prev_value_) + term;
        if (v > 0.99) {
            v = 0.999;
        } else if (v < -0.99) {
            v = -0.999;
        }
        prev_value_ = v;
        return v;
    }
    static double ratio_of(double v) { return (1.0 + v) / (1.0 - v); }
    // The Fisher line from the log of the value's ratio; the trigger is the last line.
    void next_fisher(double log_ratio, StepOutputs& out) {
        const double fisher = 0.5 * log_ratio + (std::isnan(prev_fisher_) ? 0.0 : 0.5 * prev_fisher_);
        out.values[0] = fisher;
        out.values[1] = prev_fisher_;
        prev_fisher_ = fisher;
    }

    RollingHighLow high_low_;  // both windows hold the bars' midpoints
    double prev_value_ = kNaN;
    double prev_fisher_ = kNaN;
    RunScratch<double> run_;  // scratch of step_run
};

class PpoStudy final : public ValueStudy<PpoStudy> {
public:
    PpoStudy(std::size_t s, std::size_t l, bool exp, Source source)
        : sma_s_(sma_new(s)), ema_s_(ema_new(s)), sma_l_(sma_new(l)), ema_l_(ema_new(l)), exp_(exp), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        // Only the averages the inputs pick are kept up.
        const double S = exp_ ? ema_update(ema_s_, x) : sma_update(sma_s_, x);
        const double L = exp_ ? ema_update(ema_l_, x) : sma_update(sma_l_, x);
        out.values[0] = ppo_of(S, L);
    }
    // With simple averages, a run's are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i || exp_) {
            StudyBase::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        double* x = run_sources(run_, source_, bars, n, 3);
        double* S = x + n;
        double* L = S + n;
        sma_run(sma_s_, ahead_s_, x, n, S);
        sma_run(sma_l_, ahead_s_, x, n, L);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = ppo_of(S[j], L[j]);
        }
    }

private:
    static double ppo_of(double S, double L) { return L == 0.0 ? kNaN : (S - L) / L * 100.0; }

    SmaState sma_s_;
    EmaState ema_s_;
    SmaState sma_l_;
    EmaState ema_l_;
    bool exp_;
    Source source_;
    WindowAhead ahead_s_;     // scratch of step_run
    RunScratch<double> run_;  // scratch of step_run
};

struct KstComponent {
    LagState lag;
    SmaState sma;
};

// The rate of change of `c` from `p`, in percent, as rate_of_change_run gives it.
double kst_roc(double c, double p) { return p == 0.0 ? kNaN : (c - p) / p * 100.0; }

KstComponent kst_component_new(const Inputs& in, std::string_view roc_key, std::string_view sma_key) {
    return KstComponent{lag_new(read::length(in, roc_key)), sma_new(read::length(in, sma_key))};
}

class KstStudy final : public ValueStudy<KstStudy> {
public:
    KstStudy(std::vector<KstComponent> parts, std::size_t signal)
        : parts_(std::move(parts)), signal_(sma_new(signal)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double c = ctx.bar.close;
        double kst = 0.0;
        double weight = 1.0;
        for (auto& part : parts_) {
            const double r = kst_roc(c, lag_update(part.lag, c));
            kst += sma_update(part.sma, r) * weight;
            weight += 1.0;
        }
        out.values[0] = kst;
        out.values[1] = sma_update(signal_, kst);
    }

    // The averages are short, but four of them side by side make each bar's
    // step a few chains of additions long. Each state's updates only keep
    // their own order, so a run goes state by state: each part's rates of
    // change, then their averages (the sums worked out ahead), then the
    // lines, then the signal's averages of them.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t count = end - i;
        const Bar* bars = run.bars + (i - run.first);
        averages_.resize(parts_.size() * count);
        rocs_.resize(count);
        lines_.assign(count, 0.0);
        closes_.resize(2 * count);
        double* closes = closes_.data();
        double* lagged = closes + count;
        for (std::size_t j = 0; j < count; ++j) closes[j] = bars[j].close;
        double weight = 1.0;
        for (std::size_t p = 0; p < parts_.size(); ++p) {
            KstComponent& part = parts_[p];
            lag_run(part.lag, closes, count, lagged);
            rate_of_change_run(closes, lagged, count, rocs_.data());
            double* avg = averages_.data() + p * count;
            sma_run(part.sma, scratch_, rocs_.data(), count, avg);
            for (std::size_t j = 0; j < count; ++j) lines_[j] += avg[j] * weight;
            weight += 1.0;
        }
        sma_run(signal_, scratch_, lines_.data(), count, rocs_.data());
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = lines_[j];
            out.values[1] = rocs_[j];
        }
    }

private:
    std::vector<KstComponent> parts_;
    SmaState signal_;
    WindowAhead scratch_;
    RunScratch<double> averages_, rocs_, lines_, closes_;  // scratch of step_run
};

}  // namespace

std::unique_ptr<Study> uo_factory(const Inputs& in) {
    return std::make_unique<UoStudy>(
        std::array<std::size_t, 3>{read::length(in, "fast"), read::length(in, "middle"), read::length(in, "slow")});
}

std::unique_ptr<Study> tsi_factory(const Inputs& in) {
    return std::make_unique<TsiStudy>(read::length(in, "long"), read::length(in, "short"), read::length(in, "signal"));
}

std::unique_ptr<Study> cmo_factory(const Inputs& in) {
    return std::make_unique<CmoStudy>(read::length(in, "length"), read::source(in));
}

std::unique_ptr<Study> fisher_factory(const Inputs& in) {
    return std::make_unique<FisherStudy>(read::length(in, "length"));
}

std::unique_ptr<Study> ppo_factory(const Inputs& in) {
    return std::make_unique<PpoStudy>(read::length(in, "short"), read::length(in, "long"), read::flag(in, "exp"),
                                      read::source(in));
}

std::unique_ptr<Study> kst_factory(const Inputs& in) {
    std::vector<KstComponent> parts;
    parts.push_back(kst_component_new(in, "roc1", "sma1"));
    parts.push_back(kst_component_new(in, "roc2", "sma2"));
    parts.push_back(kst_component_new(in, "roc3", "sma3"));
    parts.push_back(kst_component_new(in, "roc4", "sma4"));
    return std::make_unique<KstStudy>(std::move(parts), read::length(in, "signal"));
}

void add_osc_momentum_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);

    BuiltinEntry uo = row("uo", "Ultimate Oscillator", "UO", &uo_factory, 1, 2, 1, kOscillators);
    uo.inputs = {int_input("fast", "Fast Length", 7), int_input("middle", "Middle Length", 14),
                 int_input("slow", "Slow Length", 28)};
    uo.plots = {plot("UO", rgb(0xF23645))};
    list.push_back(std::move(uo));

    BuiltinEntry tsi = row("tsi", "True Strength Index", "TSI", &tsi_factory, 1, 2, 1, kOscillators);
    tsi.inputs = {int_input("long", "Long Length", 25), int_input("short", "Short Length", 13),
                  int_input("signal", "Signal Length", 13)};
    tsi.plots = {plot("True Strength Index", blue), plot("Signal", rgb(0xE91E63))};
    tsi.levels = {zero_line()};
    list.push_back(std::move(tsi));

    BuiltinEntry cmo = row("cmo", "Chande Momentum Oscillator", "ChandeMO", &cmo_factory, 1, 2, 1, kOscillators);
    cmo.inputs = {int_input("length", "Length", 9), source_input("source", "Source")};
    cmo.plots = {plot("Chande MO", blue)};
    cmo.levels = {zero_line()};
    list.push_back(std::move(cmo));

    BuiltinEntry fisher = row("fisher", "Fisher Transform", "Fisher", &fisher_factory, 1, 2, 1, kOscillators);
    fisher.inputs = {int_input("length", "Length", 9)};
    fisher.plots = {plot("Fisher", blue), plot("Trigger", rgb(0xFF6D00))};
    fisher.levels = {level("1.5", 1.5, rgb(0xE91E63)), level("0.75", 0.75, rgb(0x787B86), LineStyle::Dotted),
                     level("0", 0.0, rgb(0xE91E63)), level("-0.75", -0.75, rgb(0x787B86), LineStyle::Dotted),
                     level("-1.5", -1.5, rgb(0xE91E63))};
    list.push_back(std::move(fisher));

    BuiltinEntry ppo = row("ppo", "Price Oscillator", "PPO", &ppo_factory, 1, 2, 1, kOscillators);
    ppo.inputs = {int_input("short", "Short Length", 10), int_input("long", "Long Length", 21),
                  source_input("source", "Source"), bool_input("exp", "Use Exponential MA", false)};
    ppo.plots = {plot("Price Oscillator", blue)};
    ppo.levels = {zero_line()};
    list.push_back(std::move(ppo));

    BuiltinEntry kst = row("kst", "Know Sure Thing", "KST", &kst_factory, 1, 4, 1, kOscillators);
    kst.inputs = {int_input("roc1", "ROC Length #1", 10),      int_input("roc2", "ROC Length #2", 15),
                  int_input("roc3", "ROC Length #3", 20),      int_input("roc4", "ROC Length #4", 30),
                  int_input("sma1", "SMA Length #1", 10),      int_input("sma2", "SMA Length #2", 10),
                  int_input("sma3", "SMA Length #3", 10),      int_input("sma4", "SMA Length #4", 15),
                  int_input("signal", "Signal Line Length", 9)};
    kst.plots = {plot("KST", rgb(0x089981)), plot("Signal", rgb(0xF23645))};
    kst.levels = {zero_line()};
    list.push_back(std::move(kst));
}

}  // namespace orv::series
