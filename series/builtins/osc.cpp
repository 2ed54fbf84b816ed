/*
 * Turns price bars into oscillator lines (MACD, AO, RSI, the stochastics, CCI, momentum, rate of
 * change, %R) and registers a row of inputs, plots and levels for each. A factory reads a study's
 * settings by input key and builds the study, which then advances through the bars with its
 * averages and windows as running state. step handles one bar, while most studies also override
 * step_run to work through a stretch of bars column by column. Both paths change the same members,
 * so a change to a formula, or to how NaN or a tie is handled, has to be made in both. Plot and
 * colour indices written by the studies follow the order in which add_osc_rows lists plots and
 * colour slots.
 */
#include "series/builtins/osc.hpp"

#include <cmath>
#include <cstring>
#include <optional>

#include "series/builtins/common.hpp"
#include "series/builtins/ma.hpp"

namespace orv::series {

using namespace rows;

namespace {

// The one value carried between bars outside the averages is the last histogram, which decides the
// colour of the next one.
class MacdStudy final : public StudyBase<MacdStudy, slots::kPlotFlags> {
public:
    MacdStudy(MovingAverage fast, MovingAverage slow, MovingAverage signal, Source source)
        : fast_(std::move(fast)), slow_(std::move(slow)), signal_(std::move(signal)), source_(source) {}
    // The signal average is fed the MACD line, not the price, so it has to be updated after both
    // price averages, with the same bar's volume.
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        const double v = ctx.bar.volume;
        const double f = ma_update(fast_, x, v);
        const double s = ma_update(slow_, x, v);
        const double macd = f - s;
        const double signal = ma_update(signal_, macd, v);
        const double hist = macd - signal;
        std::uint8_t flag;
        // The flag is an index into the four histogram colours: 0 and 1 at or above zero, 2 and 3
        // below, the odd ones when the histogram did not rise. Going from 0.2 to 0.5 gives 0, from
        // 0.5 to 0.2 gives 1, from -0.5 to -0.3 gives 2. An unchanged value counts as falling, and
        // a NaN histogram fails both comparisons and gives 3.
        if (hist >= 0.0) {
            flag = hist > prev_hist_ ? 0 : 1;
        } else {
            flag = hist > prev_hist_ ? 2 : 3;
        }
        // Slot 0 is the histogram, 1 the MACD line and 2 the signal, the order of the row's plots.
        out.values[0] = hist;
        out.plot_flags[0] = flag;
        out.values[1] = macd;
        out.values[2] = signal;
        prev_hist_ = hist;
    }
    // A run goes average by average, each over the whole run, then the
    // histogram and its flags bar by bar.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        // The run's bar array starts at bar run.first, so bar i sits at offset i - run.first.
        const Bar* bars = run.bars + (i - run.first);
        // One buffer is cut into five columns of n values. The column pointers are taken after the
        // resize, since resizing may move the storage.
        run_.resize(5 * n);
        double* x = run_.data();
        double* v = x + n;
        double* f = v + n;
        double* s = f + n;
        double* signal = s + n;
        for (std::size_t j = 0; j < n; ++j) {
            x[j] = source_value(source_, bars[j]);
            v[j] = bars[j].volume;
        }
        // get_if gives null when the average is of another kind. The factory builds both price
        // averages from one type input, so they are either both exponential, and go through the
        // paired loop, or both take the general path.
        auto* fast_ema = std::get_if<EmaState>(&fast_.state);
        auto* slow_ema = std::get_if<EmaState>(&slow_.state);
        if (fast_ema && slow_ema) {
            ema_run_pair(*fast_ema, x, f, *slow_ema, x, s, n);
        } else {
            ma_run(fast_, ahead_, x, v, n, f);
            ma_run(slow_, ahead_, x, v, n, s);
        }
        // The price column is free once both averages have read it, so the MACD line is written
        // over it. Moving this above the averages would feed them the wrong values.
        double* macd = x;
        for (std::size_t j = 0; j < n; ++j) macd[j] = f[j] - s[j];
        // The three averages can share one look-ahead scratch because their runs follow one
        // another.
        ma_run(signal_, ahead_, macd, v, n, signal);
        flags_.resize(n);
        // The loop below advances i itself, so the run's starting bar is kept for storing the
        // flags. The caller's i ends up equal to end.
        const std::size_t first = i;
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            const double hist = macd[j] - signal[j];
            // Which way the histogram went is as good as random from bar to bar.
            flags_[j] = std::uint8_t((hist >= 0.0 ? 0 : 2) + (hist > prev_hist_ ? 0 : 1));
            out.values[0] = hist;
            out.values[1] = macd[j];
            out.values[2] = signal[j];
            prev_hist_ = hist;
        }
        // Flags are gathered in a column and stored in one call after the loop, where step writes
        // its single flag directly.
        store_run_flags(outputs.plot_flags, 0, flags_.data(), n, first, run.count);
    }

private:
    MovingAverage fast_, slow_, signal_;
    // Starts as NaN, against which no value compares greater, so the first bar takes a "not
    // rising" flag. Both step and step_run leave the latest histogram here, which lets a run
    // continue from single steps and the other way round.
    double prev_hist_ = kNaN;
    Source source_;
    WindowAhead ahead_;               // scratch of step_run
    RunScratch<double> run_;          // scratch of step_run
    RunScratch<std::uint8_t> flags_;  // scratch of step_run
};

// The difference of a 5-bar and a 34-bar simple average of the bar's midpoint, coloured by whether
// it rose since the previous bar.
class AoStudy final : public StudyBase<AoStudy, slots::kPlotFlags> {
public:
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double hl2 = source_value(Source::Hl2, ctx.bar);
        // C++ does not fix the order in which the two updates run as arguments. That is harmless
        // here, as each touches its own state and hl2 is already computed.
        finish(sma_update(short_, hl2), sma_update(long_, hl2), out);
    }
    // A run's two averages are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(3 * n);
        double* hl2 = run_.data();
        double* s = hl2 + n;
        double* l = s + n;
        for (std::size_t j = 0; j < n; ++j) hl2[j] = source_value(Source::Hl2, bars[j]);
        // Both averages read the same midpoints, so the input column has to stay intact until the
        // second run is done, and each result goes to a column of its own.
        sma_run(short_, scratch_, hl2, n, s);
        sma_run(long_, scratch_, hl2, n, l);
        flags_.resize(n);
        const std::size_t first = i;
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            const double ao = s[j] - l[j];
            const double change = ao - prev_;
            prev_ = ao;
            out.values[0] = ao;
            // Must match finish: an unchanged value counts as falling (1), while a NaN change, as
            // on the first bar, fails the comparison and gives 0.
            flags_[j] = change <= 0.0 ? 1 : 0;
        }
        // Whether it fell is as good as random from bar to bar.
        store_run_flags(outputs.plot_flags, 0, flags_.data(), n, first, run.count);
    }

private:
    // The change is taken before prev_ is overwritten; swapping those lines would make it zero for
    // every finite value.
    void finish(double s, double l, StepOutputs& out) {
        const double ao = s - l;
        const double change = ao - prev_;
        prev_ = ao;
        out.values[0] = ao;
        out.plot_flags[0] = change <= 0.0 ? 1 : 0;
    }

    // The lengths are fixed, which is why the row for this study declares no inputs.
    SmaState short_ = sma_new(5);
    SmaState long_ = sma_new(34);
    double prev_ = kNaN;
    WindowAhead scratch_;
    RunScratch<double> run_;          // scratch of step_run
    RunScratch<std::uint8_t> flags_;  // scratch of step_run
};

// The RSI of the chosen source, with an optional moving average of the RSI itself as a second
// line.
class RsiStudy final : public ValueStudy<RsiStudy> {
public:
    RsiStudy(RsiState rsi, std::optional<MovingAverage> smooth, Source source)
        : rsi_(std::move(rsi)), smooth_(std::move(smooth)), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double r = rsi_update(rsi_, source_value(source_, ctx.bar));
        out.values[0] = r;
        // The volume goes along because the smoothing type may be volume-weighted. Without
        // smoothing, slot 1 is not written.
        if (smooth_) out.values[1] = ma_update(*smooth_, r, ctx.bar.volume);
    }
    // A run's RSI values come first, the averages' runs as the updates
    // take them, then the average of them over the run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t count = end - i;
        const Bar* bars = run.bars + (i - run.first);
        rsi_run_.resize(count);
        for (std::size_t j = 0; j < count; ++j) rsi_run_[j] = source_value(source_, bars[j]);
        // Works in place: the column holds source values before the call and RSI values after it.
        rsi_run(rsi_, rsi_scratch_, rsi_run_.data(), count, rsi_run_.data());
        if (smooth_) {
            // The first half receives the averages and the second half holds the volumes they may
            // need.
            avg_run_.resize(2 * count);
            double* volumes = avg_run_.data() + count;
            for (std::size_t j = 0; j < count; ++j) volumes[j] = bars[j].volume;
            ma_run(*smooth_, ahead_, rsi_run_.data(), volumes, count, avg_run_.data());
        }
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = rsi_run_[j];
            if (smooth_) out.values[1] = avg_run_[j];
        }
    }

private:
    RsiState rsi_;
    std::optional<MovingAverage> smooth_;
    Source source_;
    WindowAhead ahead_;                                   // scratch of step_run
    RunScratch<double> rsi_run_, avg_run_, rsi_scratch_;  // scratch of step_run
};

// The prices' window extremes (or the RSI's) are worked out ahead for a
// run, from doubling spans, rather than kept in a queue per bar.
class StochStudy final : public ValueStudy<StochStudy> {
public:
    // len is the window of the extremes, k the smoothing of the raw value and d the smoothing of
    // k. When rsi is set, the study measures the RSI's place within its own recent range;
    // otherwise it uses the bar's high, low and close and does not read source.
    StochStudy(std::size_t len, std::size_t k, std::size_t d, Source source, std::optional<RsiState> rsi)
        : high_low_({len}), k_(sma_new(k)), d_(sma_new(d)), source_(source), rsi_(std::move(rsi)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        if (rsi_) {
            const double r = rsi_update(*rsi_, source_value(source_, ctx.bar));
            // The RSI serves as high, low and position at once, so the window extremes are those
            // of the RSI.
            finish(r, r, r, out);
        } else {
            finish(ctx.bar.high, ctx.bar.low, ctx.bar.close, out);
        }
    }
    // A run goes state by state: the prices (or the RSI values, each bar's
    // update in turn), their window extremes worked out ahead, the raw
    // values, then the two averages.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // Five columns serve eight uses: the inputs and extremes first, then the raw values and
        // both averages written over inputs that are no longer needed.
        run_.resize(5 * n);
        double* upper = run_.data();
        double* lower = upper + n;
        double* pos = lower + n;
        double* H = pos + n;
        double* L = H + n;
        if (rsi_) {
            for (std::size_t j = 0; j < n; ++j) pos[j] = source_value(source_, bars[j]);
            rsi_run(*rsi_, rsi_scratch_, pos, n, pos);
            // The extremes take highs and lows as separate columns, so the RSI values are copied
            // into both, while pos keeps them for the raw formula.
            std::memcpy(upper, pos, n * sizeof(double));
            std::memcpy(lower, pos, n * sizeof(double));
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                upper[j] = bars[j].high;
                lower[j] = bars[j].low;
                pos[j] = bars[j].close;
            }
        }
        high_low_.push_run(upper, lower, n, H, L);
        // Reusing the input columns depends on the order of steps. The raw values may replace the
        // highs once push_run has read them, k then replaces the lows, and d replaces the
        // positions, which the raw formula has finished with by then.
        double* raw = upper;
        for (std::size_t j = 0; j < n; ++j) raw[j] = raw_of(pos[j], H[j], L[j]);
        double* k = lower;
        double* d = pos;
        sma_run(k_, scratch_, raw, n, k);
        sma_run(d_, scratch_, k, n, d);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = k[j];
            out.values[1] = d[j];
        }
    }

private:
    // The current bar is pushed before the extremes are read, so its own high and low count in the
    // window. D then averages the smoothed K, not the raw value.
    void finish(double upper, double lower, double pos, StepOutputs& out) {
        high_low_.push(upper, lower);
        const double k = sma_update(k_, raw_of(pos, high_low_.high(0), high_low_.low(0)));
        out.values[0] = k;
        out.values[1] = sma_update(d_, k);
    }
    // The position within the window's range, in percent: 105 between a low of 100 and a high of
    // 110 gives (105 - 100) / 10 * 100 = 50. A flat window has no range to divide by and gives
    // NaN.
    static double raw_of(double pos, double H, double L) {
        const double range = H - L;
        return range == 0.0 ? kNaN : (pos - L) / range * 100.0;
    }

    RollingHighLow high_low_;
    SmaState k_, d_;
    Source source_;
    std::optional<RsiState> rsi_;
    WindowAhead scratch_;
    RunScratch<double> run_, rsi_scratch_;  // scratch of step_run
};

// Instead of its own step_run, this study has look_ahead prepare results in ahead_ that step
// passes on to cci_update.
class CciStudy final : public ValueStudy<CciStudy> {
public:
    CciStudy(std::size_t L, Source source) : cci_(cci_new(L)), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        out.values[0] = cci_update(cci_, ahead_, source_value(source_, ctx.bar));
    }
    // Has to read the bars through the same source as step, or the prepared results would belong
    // to other values than those step brings.
    void look_ahead(const Bar* bars, std::size_t count) override {
        cci_look_ahead(cci_, ahead_, count, [&](std::size_t j) { return source_value(source_, bars[j]); });
    }

private:
    CciState cci_;
    Source source_;
    WindowAhead ahead_;
};

// Compares each value with the one the lag state returns for it. One class serves both momentum
// (the plain difference) and rate of change (the difference in percent), chosen by rate_.
class LagStudy final : public ValueStudy<LagStudy> {
public:
    LagStudy(std::size_t L, Source source, bool rate) : lag_(lag_new(L)), source_(source), rate_(rate) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        const double p = lag_update(lag_, x);
        if (rate_) {
            // From 100 to 110 the rate is 10 / 100 * 100 = 10. A lagged value of zero has no rate
            // and gives NaN, whereas the plain difference below needs no such guard.
            out.values[0] = p == 0.0 ? kNaN : (x - p) / p * 100.0;
        } else {
            out.values[0] = x - p;
        }
    }
    // A run's lagged values come first, then the rates of change side by side.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // Three columns are asked for: the source values, the lagged values and the results.
        double* x = run_sources(run_, source_, bars, n, 3);
        double* p = x + n;
        double* r = p + n;
        lag_run(lag_, x, n, p);
        if (rate_) {
            rate_of_change_run(x, p, n, r);
        } else {
            for (std::size_t j = 0; j < n; ++j) r[j] = x[j] - p[j];
        }
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = r[j];
        }
    }

private:
    LagState lag_;
    Source source_;
    bool rate_;
    RunScratch<double> run_;  // scratch of step_run
};

// Measures how far the source lies below the highest high of the window, as a percentage of the
// window's range.
class WillrStudy final : public ValueStudy<WillrStudy> {
public:
    WillrStudy(std::size_t L, Source source) : high_low_({L}), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        // Pushing first makes the window include the current bar, so a close within its own bar
        // cannot fall outside the extremes.
        high_low_.push(ctx.bar.high, ctx.bar.low);
        out.values[0] = willr_of(source_value(source_, ctx.bar), high_low_.high(0), high_low_.low(0));
    }
    // A run's window extremes are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        const auto [H, L] = run_extremes(high_low_, run_, bars, n);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = willr_of(source_value(source_, bars[j]), H[j], L[j]);
        }
    }

private:
    // Measured from the high, so the result is zero at the top and -100 at the bottom: 105 with
    // extremes 110 and 100 gives (105 - 110) / 10 * 100 = -50. A flat window gives NaN.
    static double willr_of(double x, double H, double L) {
        const double range = H - L;
        return range == 0.0 ? kNaN : (x - H) / range * 100.0;
    }

    RollingHighLow high_low_;
    Source source_;
    RunScratch<double> run_;  // scratch of step_run
};

}  // namespace

std::unique_ptr<Study> macd_factory(const Inputs& in) {
    // One type is used for both price averages; the signal line has a type of its own. The keys
    // read here must match the input names in add_osc_rows.
    const std::string osc = read::text(in, "osc_ma");
    return std::make_unique<MacdStudy>(
        ma_new_by_name(osc, read::length(in, "fast")), ma_new_by_name(osc, read::length(in, "slow")),
        ma_new_by_name(read::text(in, "signal_ma"), read::length(in, "signal")), read::source(in));
}

std::unique_ptr<Study> ao_factory(const Inputs&) { return std::make_unique<AoStudy>(); }

std::unique_ptr<Study> rsi_factory(const Inputs& in) {
    const std::string type = read::text(in, "ma");
    std::optional<MovingAverage> smooth;
    // "None" leaves the optional empty, which switches the second line off in both step and
    // step_run, and the smoothing length is then not read.
    if (type != "None") smooth = ma_new_by_name(type, read::length(in, "ma_length"));
    return std::make_unique<RsiStudy>(rsi_new(read::length(in, "length")), std::move(smooth), read::source(in));
}

// Here "k" is the window of the extremes and "k_smooth" the smoothing. The empty RSI selects the
// high, low and close path, so the source passed is just a filler.
std::unique_ptr<Study> stoch_factory(const Inputs& in) {
    return std::make_unique<StochStudy>(read::length(in, "k"), read::length(in, "k_smooth"), read::length(in, "d"),
                                        Source::Close, std::nullopt);
}

// Unlike in stoch_factory, "k" is the smoothing length here, and the window comes from
// "stoch_length".
std::unique_ptr<Study> stochrsi_factory(const Inputs& in) {
    return std::make_unique<StochStudy>(read::length(in, "stoch_length"), read::length(in, "k"), read::length(in, "d"),
                                        read::source(in), rsi_new(read::length(in, "rsi_length")));
}

std::unique_ptr<Study> cci_factory(const Inputs& in) {
    return std::make_unique<CciStudy>(read::length(in, "length"), read::source(in));
}
// Shares LagStudy with roc_factory; the last argument picks the plain difference here and the
// percentage there.
std::unique_ptr<Study> mom_factory(const Inputs& in) {
    return std::make_unique<LagStudy>(read::length(in, "length"), read::source(in), false);
}
std::unique_ptr<Study> roc_factory(const Inputs& in) {
    return std::make_unique<LagStudy>(read::length(in, "length"), read::source(in), true);
}
std::unique_ptr<Study> willr_factory(const Inputs& in) {
    return std::make_unique<WillrStudy>(read::length(in, "length"), read::source(in));
}

// Appends the rows of this group, then those of the momentum and volatility groups, to whatever
// the list already holds. Each entry is moved in once complete, so its fields have to be set
// before the push.
void add_osc_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);
    const Rgba orange = rgb(0xFF6D00);

    BuiltinEntry macd = row("macd", "MACD", "MACD", &macd_factory, 0, 0, 1, kOscillators);
    macd.inputs = {int_input("fast", "Fast Length", 12),
                   int_input("slow", "Slow Length", 26),
                   source_input("source", "Source"),
                   int_input("signal", "Signal Smoothing", 9, 1, 50),
                   choice_input("osc_ma", "Oscillator MA Type", "EMA", {"EMA", "SMA"}),
                   choice_input("signal_ma", "Signal Line MA Type", "EMA", {"EMA", "SMA"})};
    // The colour slots must stay in the order of the flags MacdStudy computes, 0 to 3; reordering
    // them would recolour the histogram.
    macd.plots = {plot("Histogram", {ColorSlot{"Grow above", rgb(0x26A69A)}, ColorSlot{"Fall above", rgb(0xB2DFDB)},
                                     ColorSlot{"Grow below", rgb(0xFFCDD2)}, ColorSlot{"Fall below", rgb(0xFF5252)}})
                      .style(PlotStyle::Columns),
                  plot("MACD", blue), plot("Signal line", orange)};
    macd.levels = {zero_line()};
    list.push_back(std::move(macd));

    BuiltinEntry ao = row("ao", "Awesome Oscillator", "AO", &ao_factory, 0, 0, 1, kOscillators);
    // Slot 0 is growing and slot 1 falling, as AoStudy sets its flag.
    ao.plots = {plot("AO", {ColorSlot{"Growing", rgb(0x089981)}, ColorSlot{"Falling", rgb(0xF23645)}})
                    .style(PlotStyle::Columns)};
    list.push_back(std::move(ao));

    BuiltinEntry rsi = row("rsi", "Relative Strength Index", "RSI", &rsi_factory, 1, 2, 1, kOscillators);
    rsi.inputs = {
        grouped(int_input("length", "RSI Length", 14), "RSI Settings"),
        grouped(source_input("source", "Source"), "RSI Settings"),
        grouped(choice_input("ma", "Type", "SMA", {"None", "SMA", "EMA", "SMMA (RMA)", "WMA", "VWMA"}), "Smoothing"),
        grouped(int_input("ma_length", "Length", 14), "Smoothing")};
    // The second plot stays in the row even when smoothing is "None", in which case the study
    // writes nothing to it.
    rsi.plots = {plot("RSI", rgb(0x7E57C2)), plot("RSI-based MA", rgb(0xE2CC00))};
    // band_levels returns the levels and the fill as a pair, and std::tie assigns both fields at
    // once. The levels go in from upper to lower.
    std::tie(rsi.levels, rsi.fills) = band_levels(70, 50, 30, rgba(0x7E57C21A));
    list.push_back(std::move(rsi));

    BuiltinEntry stoch = row("stoch", "Stochastic", "Stoch", &stoch_factory, 1, 2, 1, kOscillators);
    // No source input is offered, since the study works on the high, low and close.
    stoch.inputs = {int_input("k", "%K Length", 14), int_input("k_smooth", "%K Smoothing", 1),
                    int_input("d", "%D Smoothing", 3)};
    stoch.plots = {plot("%K", blue), plot("%D", orange)};
    std::tie(stoch.levels, stoch.fills) = band_levels(80, 50, 20, rgba(0x2196F31A));
    list.push_back(std::move(stoch));

    BuiltinEntry srsi = row("stochrsi", "Stochastic RSI", "Stoch RSI", &stochrsi_factory, 1, 2, 1, kOscillators);
    srsi.inputs = {int_input("k", "K", 3), int_input("d", "D", 3), int_input("rsi_length", "RSI Length", 14),
                   int_input("stoch_length", "Stochastic Length", 14), source_input("source", "Source")};
    srsi.plots = {plot("K", blue), plot("D", orange)};
    std::tie(srsi.levels, srsi.fills) = band_levels(80, 50, 20, rgba(0x2196F31A));
    list.push_back(std::move(srsi));

    BuiltinEntry cci = row("cci", "Commodity Channel Index", "CCI", &cci_factory, 1, 2, 1, kOscillators);
    // The default source is given explicitly here, unlike in the other rows, which leave it to
    // source_input.
    cci.inputs = {int_input("length", "Length", 20), source_input("source", "Source", "hlc3")};
    cci.plots = {plot("CCI", blue)};
    std::tie(cci.levels, cci.fills) = band_levels(100, 0, -100, rgba(0x2196F31A));
    list.push_back(std::move(cci));

    BuiltinEntry mom = row("mom", "Momentum", "Mom", &mom_factory, 0, 0, 1, kOscillators);
    mom.inputs = {int_input("length", "Length", 10), source_input("source", "Source")};
    mom.plots = {plot("Momentum", blue)};
    mom.levels = {zero_line()};
    list.push_back(std::move(mom));

    BuiltinEntry roc = row("roc", "Rate Of Change", "ROC", &roc_factory, 1, 2, 1, kOscillators);
    roc.inputs = {int_input("length", "Length", 9), source_input("source", "Source")};
    roc.plots = {plot("ROC", blue)};
    roc.levels = {zero_line()};
    list.push_back(std::move(roc));

    BuiltinEntry willr = row("willr", "Williams %R", "%R", &willr_factory, 1, 2, 1, kOscillators);
    willr.inputs = {int_input("length", "Length", 14), source_input("source", "Source")};
    willr.plots = {plot("%R", rgb(0x7E57C2))};
    // The bands are negative because the values run from -100 to 0, so the upper level is the one
    // nearer zero, -20.
    std::tie(willr.levels, willr.fills) = band_levels(-20, -50, -80, rgba(0x7E57C21A));
    list.push_back(std::move(willr));

    add_osc_momentum_rows(list);
    add_osc_volatility_rows(list);
}

}  // namespace orv::series
