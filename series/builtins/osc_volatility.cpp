// Coppock, Bull Bear Power, Elder Force Index, Balance of Power and the
// volatility rows: ATR, historical volatility and the standard deviation.
#include <cmath>

#include "series/builtins/common.hpp"
#include "series/builtins/osc.hpp"

namespace orv::series {

using namespace rows;

namespace {

// Sums a short and a long percentage rate of change of the source and smooths the sum with a
// weighted average. Single bars and runs advance the same lags and average, so a run picks up
// where single steps left off.
class CoppockStudy final : public ValueStudy<CoppockStudy> {
public:
    CoppockStudy(std::size_t nl, std::size_t ns, std::size_t w, Source source)
        : long_(lag_new(nl)), short_(lag_new(ns)), avg_(wma_new(w)), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        out.values[0] = wma_update(avg_, rates(source_value(source_, ctx.bar)));
    }
    // A run's rates of change come first, each bar's in turn, then the
    // weighted sums worked out ahead.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        // The choice is made before rates is first called, since that moves the lags: stepping the
        // same bars after it would feed them each value twice.
        if (end <= i || !ahead_pays(avg_.length)) {
            StudyBase::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t count = end - i;
        // `i` counts from the same origin as run.first, so with first 100 and i 103 bars[0] is the
        // run's fourth bar.
        const Bar* bars = run.bars + (i - run.first);
        rates_run_.resize(count);
        for (std::size_t j = 0; j < count; ++j) rates_run_[j] = rates(source_value(source_, bars[j]));
        // The lambda reads the stored rates, as calling rates again would step both lags a second
        // time. The loop below has to pass the same values in the same order as they were looked
        // ahead at.
        wma_look_ahead(avg_, ahead_, count, [&](std::size_t j) { return rates_run_[j]; });
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = wma_update(avg_, ahead_, rates_run_[j]);
        }
    }

private:
    // The short and long rates of change of `x`, summed (the lags stepped).
    double rates(double x) {
        // Each call takes both lags one value on, so it has to be made exactly once per bar, in
        // bar order.
        const double pl = lag_update(long_, x);
        const double ps = lag_update(short_, x);
        // A lagged value of zero gives NaN in place of a division by zero, and a NaN in either
        // rate makes the sum NaN. With x 55, ps 50 and pl 44 the rates are 10 and 25, so the sum
        // is 35.
        const double rs = ps == 0.0 ? kNaN : (x - ps) / ps * 100.0;
        const double rl = pl == 0.0 ? kNaN : (x - pl) / pl * 100.0;
        return rs + rl;
    }

    LagState long_, short_;
    WmaState avg_;
    Source source_;
    WindowAhead ahead_;
    RunScratch<double> rates_run_;  // scratch of step_run
};

// Adds the distances of high and low from an exponential average of the closes that already takes
// in the current bar. With high 104, low 99 and an average of 100 that is 4 + -1 = 3.
class BbpStudy final : public ValueStudy<BbpStudy> {
public:
    explicit BbpStudy(std::size_t L) : avg_(ema_new(L)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double e = ema_update(avg_, ctx.bar.close);
        out.values[0] = (ctx.bar.high - e) + (ctx.bar.low - e);
    }
    // A run's average first, kept in a register over the run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // One buffer holds both arrays, the closes in the first n places and the averages in the
        // next n. The pointers are taken after the resize, so they fit the storage it leaves.
        run_.resize(2 * n);
        double* closes = run_.data();
        double* e = closes + n;
        for (std::size_t j = 0; j < n; ++j) closes[j] = bars[j].close;
        ema_run(avg_, closes, n, e);
        // `i` is the caller's own counter, passed by reference: advancing it with j leaves it at
        // end. The move_to comes before the write so that each value lands on its own bar.
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = (bars[j].high - e[j]) + (bars[j].low - e[j]);
        }
    }

private:
    EmaState avg_;
    RunScratch<double> run_;  // scratch of step_run
};

// Averages the change in close times the volume: a rise from 100 to 102 on a volume of 500 is a
// force of 1000, and a fall gives a negative one.
class EfiStudy final : public ValueStudy<EfiStudy> {
public:
    explicit EfiStudy(std::size_t L) : lag_(lag_new(1)), avg_(ema_new(L)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double pc = lag_update(lag_, ctx.bar.close);
        out.values[0] = ema_update(avg_, (ctx.bar.close - pc) * ctx.bar.volume);
    }
    // A run's forces first, then their average over the run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(2 * n);
        double* force = run_.data();
        double* e = force + n;
        for (std::size_t j = 0; j < n; ++j) {
            // The lag of one gives the close before this bar and takes in this one, so a run's
            // last close carries over to the next run or single step.
            const double pc = lag_update(lag_, bars[j].close);
            force[j] = (bars[j].close - pc) * bars[j].volume;
        }
        ema_run(avg_, force, n, e);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = e[j];
        }
    }

private:
    LagState lag_;
    EmaState avg_;
    RunScratch<double> run_;  // scratch of step_run
};

// Keeps no state between bars. Open 10, close 11, high 12 and low 8 give 1 / 4 = 0.25, and a bar
// whose high equals its low gives NaN.
class BopStudy final : public ValueStudy<BopStudy> {
public:
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double r = ctx.bar.high - ctx.bar.low;
        out.values[0] = r == 0.0 ? kNaN : (ctx.bar.close - ctx.bar.open) / r;
    }
};

// Averages true ranges with a moving average handed in ready made, so the kind of smoothing is
// picked outside the class.
class AtrStudy final : public ValueStudy<AtrStudy> {
public:
    explicit AtrStudy(MovingAverage avg) : avg_(std::move(avg)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        // Without a previous close, as on the first bar, the range is just high minus low: 12 and
        // 10 give 2. A NaN close has the same effect on the bar after it.
        const double tr = std::isnan(prev_close_) ? b.high - b.low : true_range(b.high, b.low, prev_close_);
        // Replaced only after the true range has read it, or each bar would be measured against
        // its own close.
        prev_close_ = b.close;
        out.values[0] = ma_update(avg_, tr, b.volume);
    }
    // A run's true ranges first, then their average over the run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(3 * n);
        double* tr = run_.data();
        double* volumes = tr + n;
        double* avg = volumes + n;
        for (std::size_t j = 0; j < n; ++j) {
            const Bar& b = bars[j];
            tr[j] = std::isnan(prev_close_) ? b.high - b.low : true_range(b.high, b.low, prev_close_);
            prev_close_ = b.close;
            volumes[j] = b.volume;
        }
        ma_run(avg_, ahead_, tr, volumes, n, avg);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = avg[j];
        }
    }

private:
    MovingAverage avg_;
    // NaN stands for no close yet; a zero here would pass the isnan test and be taken for a real
    // price.
    double prev_close_ = kNaN;
    WindowAhead ahead_;       // scratch of step_run
    RunScratch<double> run_;  // scratch of step_run
};

// Scales the deviation of the closes' log returns to percent and to a year. On daily bars a
// deviation of 0.02 gives 0.02 * 100 * sqrt(365), about 38.2.
class HvStudy final : public ValueStudy<HvStudy> {
public:
    explicit HvStudy(std::size_t L) : dev_(stdev_new(L, true)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double variance = stdev_step(dev_, next_return(ctx.bar.close)).variance;
        out.values[0] = std::sqrt(variance) * 100.0 * annual(ctx.tf_unit, ctx.tf_count);
    }

    // A run's returns come first, each bar's in turn, then the variances
    // worked out ahead from them.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t count = end - i;
        const Bar* bars = run.bars + (i - run.first);
        returns_.resize(count);
        for (std::size_t j = 0; j < count; ++j) returns_[j] = next_return(bars[j].close);
        // The stored returns serve both here and in the loop below: calling next_return again
        // would set the run's first bar against its last close.
        stdev_look_ahead(dev_, ahead_, count, [&](std::size_t j) { return returns_[j]; });
        // Every bar of a run has the run's interval.
        const double factor = annual(run.tf_unit, run.tf_count);
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = std::sqrt(stdev_step(dev_, ahead_, returns_[j]).variance) * 100.0 * factor;
        }
    }

private:
    // The log return of `close` from the last close, which it then becomes.
    double next_return(double close) {
        const double pc = prev_close_;
        prev_close_ = close;
        // The first bar divides by NaN and so returns NaN, and a previous close of zero is turned
        // into NaN as well. From 100 to 105 the result is log(1.05), about 0.0488.
        return std::log(pc == 0.0 ? kNaN : close / pc);
    }
    // What a deviation of returns is scaled by to a year's, in percent.
    static double annual(TimeUnit unit, std::uint32_t tf_count) {
        // Second, minute and hour bars of any count and one-day bars use a period of 1. Everything
        // else, two-day bars included, uses 7, for a factor of about 7.22 in place of 19.1.
        const bool daily_or_less = unit == TimeUnit::Second || unit == TimeUnit::Minute || unit == TimeUnit::Hour ||
                                   (unit == TimeUnit::Day && tf_count == 1);
        const double period = daily_or_less ? 1.0 : 7.0;
        return std::sqrt(365.0 / period);
    }

    StdevState dev_;
    double prev_close_ = kNaN;
    WindowAhead ahead_;
    RunScratch<double> returns_;  // scratch of step_run
};

// Gives the deviation in the source's own units, with no scaling to percent or a year. It has no
// step_run of its own: look_ahead prepares ahead_, and step draws on it.
class StdevStudy final : public ValueStudy<StdevStudy> {
public:
    StdevStudy(std::size_t L, Source source) : dev_(stdev_new(L, true)), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        out.values[0] = std::sqrt(stdev_step(dev_, ahead_, source_value(source_, ctx.bar)).variance);
    }
    void look_ahead(const Bar* bars, std::size_t count) override {
        // Reading the source here and again in step moves no state of this class, so unlike the
        // Coppock rates the values need no storing.
        stdev_look_ahead(dev_, ahead_, count, [&](std::size_t j) { return source_value(source_, bars[j]); });
    }

private:
    StdevState dev_;
    Source source_;
    WindowAhead ahead_;
};

}  // namespace

std::unique_ptr<Study> coppock_factory(const Inputs& in) {
    // The three lengths share a type, so a swapped pair would still compile: the order has to
    // follow the constructor, long, short, then average.
    return std::make_unique<CoppockStudy>(read::length(in, "long_roc"), read::length(in, "short_roc"),
                                          read::length(in, "wma"), read::source(in));
}
std::unique_ptr<Study> bbp_factory(const Inputs& in) { return std::make_unique<BbpStudy>(read::length(in, "length")); }
std::unique_ptr<Study> efi_factory(const Inputs& in) { return std::make_unique<EfiStudy>(read::length(in, "length")); }
std::unique_ptr<Study> bop_factory(const Inputs&) { return std::make_unique<BopStudy>(); }
std::unique_ptr<Study> atr_factory(const Inputs& in) {
    // The smoothing arrives as text, so the choices offered in the atr row have to be names that
    // ma_new_by_name takes.
    return std::make_unique<AtrStudy>(ma_new_by_name(read::text(in, "smoothing"), read::length(in, "length")));
}
std::unique_ptr<Study> hv_factory(const Inputs& in) { return std::make_unique<HvStudy>(read::length(in, "length")); }
std::unique_ptr<Study> stdev_factory(const Inputs& in) {
    return std::make_unique<StdevStudy>(read::length(in, "length"), read::source(in));
}

// Lengths and the smoothing are looked up by key in the factories, so a key renamed in a row here
// has to be renamed there too; the order of a row's inputs does not matter to them.
void add_osc_volatility_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);

    BuiltinEntry coppock = row("coppock", "Coppock Curve", "Coppock Curve", &coppock_factory, 1, 2, 1, kOscillators);
    coppock.inputs = {int_input("wma", "WMA Length", 10), int_input("long_roc", "Long RoC Length", 14),
                      int_input("short_roc", "Short RoC Length", 11), source_input("source", "Source")};
    coppock.plots = {plot("Coppock Curve", blue)};
    list.push_back(std::move(coppock));

    BuiltinEntry bbp = row("bbp", "Bull Bear Power", "BBP", &bbp_factory, 0, 0, 1, kOscillators);
    bbp.inputs = {int_input("length", "Length", 13)};
    bbp.plots = {plot("BBPower", blue).style(PlotStyle::Columns)};
    list.push_back(std::move(bbp));

    BuiltinEntry efi = row("efi", "Elder Force Index", "EFI", &efi_factory, 2, 0, 1, kOscillators);
    efi.inputs = {int_input("length", "Length", 13)};
    efi.plots = {plot("Elder Force Index", rgb(0xF23645))};
    efi.levels = {zero_line()};
    list.push_back(std::move(efi));

    BuiltinEntry bop = row("bop", "Balance of Power", "BOP", &bop_factory, 1, 2, 1, kOscillators);
    bop.plots = {plot("BOP", rgb(0xF23645))};
    list.push_back(std::move(bop));

    BuiltinEntry atr = row("atr", "Average True Range", "ATR", &atr_factory, 0, 0, 1, kVolatility);
    atr.inputs = {int_input("length", "Length", 14),
                  choice_input("smoothing", "Smoothing", "RMA", {"RMA", "SMA", "EMA", "WMA"})};
    atr.plots = {plot("ATR", rgb(0xB71C1C))};
    list.push_back(std::move(atr));

    BuiltinEntry hv = row("hv", "Historical Volatility", "HV", &hv_factory, 1, 2, 1, kVolatility);
    hv.inputs = {int_input("length", "Length", 10)};
    hv.plots = {plot("HV", blue)};
    list.push_back(std::move(hv));

    BuiltinEntry stdev = row("stdev", "Standard Deviation", "StDev", &stdev_factory, 0, 0, 1, kVolatility);
    stdev.inputs = {int_input("length", "Length", 20), source_input("source", "Source")};
    stdev.plots = {plot("StDev", blue)};
    list.push_back(std::move(stdev));
}

}  // namespace orv::series
