/*
 * Turns price and volume bars into volume-based indicator values, one bar at a time through step
 * or a whole stretch at once through step_run. The windowed and averaged studies override step_run
 * to gather their inputs into scratch buffers, compute the sums or averages over the whole run,
 * and then write the outputs bar by bar. Both paths advance the same member state, so bars must
 * arrive in order and each must be consumed once. The running totals carry one accumulator from
 * bar to bar instead. The factories read the settings by key, and the registration function at the
 * end ties those keys, the factories and the plots together.
 */
#include "series/builtins/volume.hpp"

#include <cmath>

#include "series/builtins/common.hpp"
#include "series/builtins/ma.hpp"

namespace orv::series {

using namespace rows;

// The close's place in the bar's range runs from -1 at the low to +1 at the high and scales the
// volume. With high 12, low 8, close 11 and volume 100 it is ((22 - 8) - 12) / 4 * 100 = 50.
double money_flow_volume(const Bar& b) {
    // A bar with no range has no close location, so it counts as zero flow; dividing would give
    // 0/0, a NaN that would reach the sums.
    if ((b.close == b.high && b.close == b.low) || b.high == b.low) return 0.0;
    return ((b.close + b.close - b.low) - b.high) / (b.high - b.low) * b.volume;
}

namespace {

// Each bar's typical price and volume give an up flow and a down flow, and the index comes from
// the window sums of the two. mfi_ holds both sums, and step and step_run both advance it.
class MfiStudy final : public ValueStudy<MfiStudy> {
public:
    explicit MfiStudy(std::size_t L) : mfi_(mfi_new(L)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        out.values[0] = mfi_update(mfi_, hlc3_of(b.high, b.low, b.close), b.volume);
    }
    // A run's flows come first, each bar's in turn as its step makes them,
    // then their sums worked out ahead: two chains of additions a bar
    // otherwise, side by side.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        // An empty run, or a window length that ahead_pays turns down, goes through the base
        // class's step_run. This must be decided before mfi_flows touches the state, or bars would
        // be counted twice.
        if (end <= i || !ahead_pays(mfi_.up.length)) {
            StudyBase::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t count = end - i;
        // i is an index into the whole series while run.bars starts at bar run.first, so the
        // difference is the offset: with first 100 and i 103, reading starts at run.bars + 3.
        const Bar* bars = run.bars + (i - run.first);
        up_.resize(count);
        down_.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            const Bar& b = bars[j];
            // mfi_flows takes the shared state, so this loop has to go through the bars in order
            // and call it once for each.
            const MoneyFlows f = mfi_flows(mfi_, hlc3_of(b.high, b.low, b.close), b.volume);
            up_[j] = f.up;
            down_[j] = f.down;
        }
        // The sums replace the flows in the same buffer, so the flows can't be read after this
        // call.
        sum_run(mfi_.up, scratch_, up_.data(), count, up_.data());
        sum_run(mfi_.down, scratch_, down_.data(), count, down_.data());
        // i is the caller's own index; it moves along with j and ends equal to end, which tells
        // the caller how far the run got.
        for (std::size_t j = 0; j < count; ++j, ++i) {
            // The output has to be moved to bar i before the write, or the value would land on
            // another bar.
            out.values.move_to(i);
            out.values[0] = mfi_of(up_[j], down_[j]);
        }
    }

private:
    MfiState mfi_;
    WindowAhead scratch_;
    RunScratch<double> up_, down_;  // scratch of step_run: the flows, then their sums
};

// Divides the window's sum of money-flow volume by the window's sum of volume, which weights each
// bar's close location by its volume.
class CmfStudy final : public ValueStudy<CmfStudy> {
public:
    explicit CmfStudy(std::size_t L) : mf_(sum_new(L)), vol_(sum_new(L)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        // The two sums keep separate states, so the order in which these arguments are evaluated
        // doesn't matter.
        out.values[0] = cmf_of(sum_update(mf_, money_flow_volume(ctx.bar)), sum_update(vol_, ctx.bar.volume));
    }
    // A run's money flows are made once, then both sums worked out ahead.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t count = end - i;
        const Bar* bars = run.bars + (i - run.first);
        mf_run_.resize(count);
        vol_run_.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            mf_run_[j] = money_flow_volume(bars[j]);
            vol_run_[j] = bars[j].volume;
        }
        sum_run(mf_, scratch_, mf_run_.data(), count, mf_run_.data());
        sum_run(vol_, scratch_, vol_run_.data(), count, vol_run_.data());
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = cmf_of(mf_run_[j], vol_run_[j]);
        }
    }

private:
    // A window without volume gives NaN instead of a division by zero. A flow sum of 50 over a
    // volume sum of 200 gives 0.25.
    static double cmf_of(double a, double v) { return v == 0.0 ? kNaN : a / v; }

    SumState mf_;
    SumState vol_;
    WindowAhead scratch_;
    RunScratch<double> mf_run_, vol_run_;  // scratch of step_run: the values, then their sums
};

// The gap between a short and a long average of volume, as a percentage of the long one: averages
// of 120 and 100 give 20. A long average of zero gives NaN.
class VoscStudy final : public ValueStudy<VoscStudy> {
public:
    VoscStudy(std::size_t S, std::size_t G) : short_(ema_new(S)), long_(ema_new(G)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double s = ema_update(short_, ctx.bar.volume);
        const double l = ema_update(long_, ctx.bar.volume);
        out.values[0] = l == 0.0 ? kNaN : (s - l) / l * 100.0;
    }
    // A run's two averages come first, side by side over the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // One buffer holds three columns of n values: volumes, short averages, long averages. With
        // n = 4 they start at 0, 4 and 8. The pointers are taken after the resize, since resizing
        // may move the storage.
        run_.resize(3 * n);
        double* volumes = run_.data();
        double* s = volumes + n;
        double* l = s + n;
        for (std::size_t j = 0; j < n; ++j) volumes[j] = bars[j].volume;
        ema_run_pair(short_, volumes, s, long_, volumes, l, n);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = l[j] == 0.0 ? kNaN : (s[j] - l[j]) / l[j] * 100.0;
        }
    }

private:
    EmaState short_;
    EmaState long_;
    RunScratch<double> run_;  // scratch of step_run
};

// Averages a per-bar raw value that raw() makes from the midpoint's move, the bar's range and its
// volume.
class EomStudy final : public ValueStudy<EomStudy> {
public:
    EomStudy(std::size_t L, double divisor) : lag_(lag_new(1)), avg_(sma_new(L)), divisor_(divisor) {}
    void step(const BarCtx& ctx, StepOutputs& out) override { out.values[0] = sma_update(avg_, raw(ctx.bar)); }
    // A run's raw values come first, each bar's in turn, then their
    // averages, the sums worked out ahead.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t count = end - i;
        const Bar* bars = run.bars + (i - run.first);
        raw_run_.resize(count);
        // raw steps the lag, so it must run once for each bar and in order; a repeated or skipped
        // call would measure the next midpoint's move from the wrong bar.
        for (std::size_t j = 0; j < count; ++j) raw_run_[j] = raw(bars[j]);
        sma_run(avg_, scratch_, raw_run_.data(), count, raw_run_.data());
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = raw_run_[j];
        }
    }

private:
    // The bar's ease of movement before averaging (the lag stepped).
    double raw(const Bar& b) {
        const double hl2 = hl2_of(b.high, b.low);
        // The lag is stepped before the volume is looked at, so a bar without volume still serves
        // as the previous midpoint for the next one.
        const double p = lag_update(lag_, hl2);
        // With a previous midpoint of 10, high 12, low 10, volume 5000 and divisor 10000, the
        // result is 2 * (1 * 10000) / 5000 = 4. Despite its name the divisor multiplies, scaling
        // up what would be a tiny quotient.
        return b.volume == 0.0 ? kNaN : (b.high - b.low) * ((hl2 - p) * divisor_) / b.volume;
    }

    LagState lag_;
    SmaState avg_;
    double divisor_;
    WindowAhead scratch_;
    RunScratch<double> raw_run_;  // scratch of step_run: the raw values, then their averages
};

// Passes the volume through, adds its moving average, and flags a bar 1 when its close is below
// the reference, which is the previous close or the bar's own open. An equal close is flagged 0.
class VolumeStudy final : public StudyBase<VolumeStudy, slots::kPlotFlags> {
public:
    VolumeStudy(std::size_t M, bool prev_close) : avg_(sma_new(M)), by_prev_close_(prev_close) {}
    void step(const BarCtx& ctx, StepOutputs& out) override { finish(ctx.bar, sma_update(avg_, ctx.bar.volume), out); }
    // A run's averages are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(2 * n);
        double* volumes = run_.data();
        double* avg = volumes + n;
        for (std::size_t j = 0; j < n; ++j) volumes[j] = bars[j].volume;
        sma_run(avg_, ahead_, volumes, n, avg);
        flags_.resize(n);
        // Kept because i has moved to the end of the run by the time the flags are stored, and
        // they must be stored from the run's first bar.
        const std::size_t first = i;
        for (std::size_t j = 0; j < n; ++j, ++i) {
            const Bar& b = bars[j];
            // The reference must be read before prev_close_ is overwritten, or the bar would be
            // compared with itself. finish keeps the same order and the same rule, so a change to
            // one belongs in the other.
            const double ref = by_prev_close_ ? prev_close_ : b.open;
            prev_close_ = b.close;
            out.values.move_to(i);
            out.values[0] = b.volume;
            out.values[1] = avg[j];
            flags_[j] = ref > b.close ? 1 : 0;
        }
        // Whether a bar fell is as good as random from bar to bar.
        store_run_flags(outputs.plot_flags, 0, flags_.data(), n, first, run.count);
    }

private:
    void finish(const Bar& b, double avg, StepOutputs& out) {
        const double ref = by_prev_close_ ? prev_close_ : b.open;
        prev_close_ = b.close;
        out.values[0] = b.volume;
        out.plot_flags[0] = ref > b.close ? 1 : 0;
        out.values[1] = avg;
    }

    SmaState avg_;
    WindowAhead ahead_;  // scratch of step_run
    // While this is NaN the comparison is false, so the first bar gets flag 0 when coloring by
    // previous close.
    double prev_close_ = kNaN;
    bool by_prev_close_;
    RunScratch<double> run_;          // scratch of step_run
    RunScratch<std::uint8_t> flags_;  // scratch of step_run
};

// Adds the bar's volume when the source rises, subtracts it when it falls and adds nothing when it
// is unchanged. Closes of 10, 11, 11, 9 with volumes 100, 200, 300, 50 give totals of 0, 200, 200,
// 150.
class ObvStudy final : public ValueStudy<ObvStudy> {
public:
    explicit ObvStudy(Source s) : lag_(lag_new(1)), source_(s) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        const double change = x - lag_update(lag_, x);
        double signed_volume = kNaN;
        // A NaN change has no direction; without this test both comparisons would be false and it
        // would pass for an unchanged price.
        if (!std::isnan(change)) {
            const double sign = change > 0.0 ? 1.0 : change < 0.0 ? -1.0 : 0.0;
            signed_volume = sign * ctx.bar.volume;
        }
        // NaN is kept out because a single one added to the total would make every later value
        // NaN. Such a bar repeats the last total.
        if (!std::isnan(signed_volume)) total_ += signed_volume;
        out.values[0] = total_;
    }

private:
    LagState lag_;
    double total_ = 0.0;
    Source source_;
};

// Accumulates money-flow volume from the first bar on with no window, so its level depends on
// where the series starts.
class AdStudy final : public ValueStudy<AdStudy> {
public:
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double mfv = money_flow_volume(ctx.bar);
        if (!std::isnan(mfv)) total_ += mfv;
        out.values[0] = total_;
    }

private:
    double total_ = 0.0;
};

// Adds volume scaled by the close's fractional change: a close going from 100 to 102 on a volume
// of 500 adds 0.02 * 500 = 10.
class PvtStudy final : public ValueStudy<PvtStudy> {
public:
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double pc = prev_close_;
        // The first bar, with no previous close, and a bar after a zero close both give a NaN
        // rate, and the total stays as it was.
        const double rate = pc == 0.0 ? kNaN : (ctx.bar.close - pc) / pc;
        // Updated even when the bar adds nothing, so the next change is measured from this close.
        prev_close_ = ctx.bar.close;
        const double inc = rate * ctx.bar.volume;
        if (!std::isnan(inc)) total_ += inc;
        out.values[0] = total_;
    }

private:
    double prev_close_ = kNaN;
    double total_ = 0.0;
};

}  // namespace

std::unique_ptr<Study> mfi_factory(const Inputs& in) { return std::make_unique<MfiStudy>(read::length(in, "length")); }
std::unique_ptr<Study> cmf_factory(const Inputs& in) { return std::make_unique<CmfStudy>(read::length(in, "length")); }
std::unique_ptr<Study> vosc_factory(const Inputs& in) {
    return std::make_unique<VoscStudy>(read::length(in, "short"), read::length(in, "long"));
}
std::unique_ptr<Study> eom_factory(const Inputs& in) {
    return std::make_unique<EomStudy>(read::length(in, "length"), double(study_input_int(in, "divisor")));
}
std::unique_ptr<Study> volume_factory(const Inputs& in) {
    return std::make_unique<VolumeStudy>(read::length(in, "ma_length"), read::flag(in, "prev_close"));
}
std::unique_ptr<Study> obv_factory(const Inputs& in) { return std::make_unique<ObvStudy>(read::source(in)); }
std::unique_ptr<Study> ad_factory(const Inputs&) { return std::make_unique<AdStudy>(); }
std::unique_ptr<Study> pvt_factory(const Inputs&) { return std::make_unique<PvtStudy>(); }

// Each entry's input keys must match the strings its factory reads, and its plots must stand in
// the order the study writes out.values. An entry is moved into the list once filled, so it must
// be complete by then.
void add_volume_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);

    BuiltinEntry mfi = row("mfi", "Money Flow Index", "MFI", &mfi_factory, 1, 2, 1, kVolume);
    mfi.inputs = {int_input("length", "Length", 14)};
    mfi.plots = {plot("MF", rgb(0x7E57C2))};
    std::tie(mfi.levels, mfi.fills) = band_levels(80, 50, 20, rgba(0x7E57C21A));
    list.push_back(std::move(mfi));

    BuiltinEntry cmf = row("cmf", "Chaikin Money Flow", "CMF", &cmf_factory, 1, 3, 1, kVolume);
    cmf.inputs = {int_input("length", "Length", 20)};
    cmf.plots = {plot("MF", rgb(0x43A047))};
    cmf.levels = {level("Zero", 0.0, rgb(0x787B86))};
    list.push_back(std::move(cmf));

    BuiltinEntry vosc = row("vosc", "Volume Oscillator", "Volume Osc", &vosc_factory, 1, 2, 1, kVolume);
    vosc.inputs = {int_input("short", "Short Length", 5), int_input("long", "Long Length", 10)};
    vosc.plots = {plot("Volume Osc", blue)};
    vosc.levels = {zero_line()};
    list.push_back(std::move(vosc));

    BuiltinEntry eom = row("eom", "Ease of Movement", "EOM", &eom_factory, 1, 4, 1, kVolume);
    eom.inputs = {int_input("length", "Length", 14), int_input("divisor", "Divisor", 10000, 1, 1000000000)};
    eom.plots = {plot("EOM", rgb(0x43A047))};
    list.push_back(std::move(eom));

    BuiltinEntry vol = row("volume", "Volume", "Vol", &volume_factory, 2, 0, 2, kVolume);
    vol.inputs = {bool_input("prev_close", "Color based on previous close", false),
                  int_input("ma_length", "MA Length", 20)};
    // The color slots follow the flag VolumeStudy writes: 0 for growing, 1 for falling. The
    // average is the second plot because it is written to values[1].
    vol.plots = {plot("Volume", {ColorSlot{"Growing", rgba(0x08998180)}, ColorSlot{"Falling", rgba(0xF2364580)}})
                     .style(PlotStyle::Columns),
                 plot("Volume MA", blue).hidden()};
    list.push_back(std::move(vol));

    BuiltinEntry obv = row("obv", "On Balance Volume", "OBV", &obv_factory, 2, 0, 1, kVolume);
    obv.inputs = {source_input("source", "Source")};
    obv.plots = {plot("OnBalanceVolume", blue)};
    list.push_back(std::move(obv));

    BuiltinEntry ad = row("ad", "Accumulation/Distribution", "Accum/Dist", &ad_factory, 2, 0, 1, kVolume);
    ad.plots = {plot("Accumulation/Distribution", rgb(0x999915))};
    list.push_back(std::move(ad));

    BuiltinEntry pvt = row("pvt", "Price Volume Trend", "PVT", &pvt_factory, 2, 0, 1, kVolume);
    pvt.plots = {plot("PVT", blue)};
    list.push_back(std::move(pvt));
}

}  // namespace orv::series
