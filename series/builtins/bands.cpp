/*
 * Turns bars into a centre line with a band on either side, or into one number taken from such a
 * band, and adds the rows that offer these studies to the catalogue. A factory reads the inputs
 * once and builds a study, which then takes bars in order, singly through `step` or many at a time
 * through `step_run`. `look_ahead` can be handed coming bars beforehand, so that window sums are
 * waiting in `ahead_` when the steps reach them. The index a study writes in `out.values` is the
 * index of the plot in its row, and fills name plots by that index too, so the three have to
 * change together.
 */
#include "series/builtins/bands.hpp"

#include <cmath>

#include "series/builtins/common.hpp"
#include "series/builtins/ma.hpp"

namespace orv::series {

using namespace rows;

namespace {

// Three studies in one, told apart by `mode_`: 0 writes basis, upper and lower, 1 writes where the
// value stands between the bands, and anything else writes the width as a percentage of the basis.
// All three share the same window and the same arithmetic in `bands`.
class BollingerStudy final : public ValueStudy<BollingerStudy> {
public:
    BollingerStudy(StdevState dev, MovingAverage basis, double mult, Source source, std::uint8_t mode)
        : dev_(std::move(dev)), basis_(std::move(basis)), mult_(mult), source_(source), mode_(mode) {}

    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        // A simple-average basis is the mean the deviation is taken about.
        const bool simple = basis_.kind == MaKind::Sma;
        // The NaN is a placeholder: for a simple basis `bands` takes the window's mean instead, so
        // the same average is not worked out twice. The other kinds carry state from bar to bar
        // and have to be updated here on each bar.
        const double basis_other = simple ? kNaN : ma_update(basis_, x, ctx.bar.volume);
        bands(x, basis_other, stdev_step(dev_, ahead_, x), out);
    }
    // Once the window is full, a run's means and variances are worked out
    // for the whole run side by side, with no bar testing the value they
    // were worked out for.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        // Tested once for the whole run: if the window is still filling at its start, the run goes
        // bar by bar to its end, even if the window fills on the way.
        if (!full()) {
            ValueStudy<BollingerStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        // Unsigned, so the check at the top has to come first: with i = 5 and end = 3 this would
        // wrap to a huge count.
        const std::size_t n = end - i;
        // `i` counts bars of the series while `run.bars` begins at bar `run.first`: with first =
        // 100 and i = 130 the run starts at run.bars[30].
        const Bar* bars = run.bars + (i - run.first);
        double* x = run_sources(run_, source_, bars, n);
        // When the work ahead is declined, nothing has been pushed here and `i` has not moved, so
        // the bar-by-bar run can start from the same place.
        if (!ahead_.start(dev_.sma.window, n, 2, [&](std::size_t j) { return x[j]; })) {
            ValueStudy<BollingerStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        stdev_ahead(ahead_, dev_.biased);
        const double* r = ahead_.results();
        const bool simple = basis_.kind == MaKind::Sma;
        // `i` is the caller's counter; it moves along with `j` and equals `end` when the loop is
        // done.
        for (std::size_t j = 0; j < n; ++j, ++i) {
            const double basis_other = simple ? kNaN : ma_update(basis_, x[j], bars[j].volume);
            // The results are known already, but the window must still take the value, or the next
            // step or run would start from old contents.
            window_push(dev_.sma.window, x[j]);
            out.values.move_to(i);
            bands(x[j], basis_other, Stdev{r[2 * j + 1], r[2 * j]}, out);
        }
        // These results belong to bars now behind us, and `step` reads the same `ahead_`, so they
        // must not stay for it to find.
        ahead_.drop();
    }

    void look_ahead(const Bar* bars, std::size_t count) override {
        if (full()) return;  // the runs work theirs out
        stdev_look_ahead(dev_, ahead_, count, [&](std::size_t j) { return source_value(source_, bars[j]); });
    }

private:
    // Whether the window is full and its sums pay to work out ahead.
    bool full() const { return stdev_window_full(dev_); }
    // The bar's outputs from its value, the basis of an average other than
    // the simple one, and the window's mean and variance.
    [[gnu::always_inline]] void bands(double x, double basis_other, const Stdev& dev, StepOutputs& out) {
        const bool simple = basis_.kind == MaKind::Sma;
        const double basis = simple ? dev.mean : basis_other;
        // With a mean of 100, a variance of 4 and a multiplier of 2, d is 4 and the bands are 104
        // and 96. A value of 103 then gives 0.875 in mode 1, and mode 2 gives 8.
        const double d = std::sqrt(dev.variance) * mult_;
        const double upper = basis + d;
        const double lower = basis - d;
        if (mode_ == 0) {
            out.values[0] = basis;
            out.values[1] = upper;
            out.values[2] = lower;
        } else if (mode_ == 1) {
            // 0 is the lower band and 1 the upper; a value outside the bands goes below 0 or above
            // 1 and is not clamped. A flat window has no width to divide by and gives NaN.
            const double w = upper - lower;
            out.values[0] = w == 0.0 ? kNaN : (x - lower) / w;
        } else {
            out.values[0] = basis == 0.0 ? kNaN : (upper - lower) / basis * 100.0;
        }
    }

    StdevState dev_;
    MovingAverage basis_;
    double mult_;
    Source source_;
    std::uint8_t mode_;
    WindowAhead ahead_;       // the mean and variance of the bars ahead, or of a run's
    RunScratch<double> run_;  // scratch of step_run: its values
};

// A moving average with a width added and taken away. The width is the average true range over `A`
// bars for style 0, the bar's own true range for style 1, and the high-low range smoothed over `L`
// bars for style 2.
class KeltnerStudy final : public ValueStudy<KeltnerStudy> {
public:
    KeltnerStudy(std::size_t L, std::size_t A, double mult, bool exp, Source source, std::uint8_t style)
        : sma_(sma_new(L)),
          ema_(ema_new(L)),
          atr_(atr_new(A)),
          range_(rma_new(L)),
          mult_(mult),
          exp_(exp),
          source_(source),
          style_(style) {}

    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        const double x = source_value(source_, b);
        // Only the average and the width the inputs pick are kept up.
        const double basis = exp_ ? ema_update(ema_, x) : sma_update(sma_, ahead_, x);
        const double r = b.high - b.low;
        // The first bar has no close before it, so its plain range stands in. Later a gap counts:
        // after a close of 15, a bar from 10 to 12 has a true range of 5, not 2.
        const double tr = std::isnan(prev_close_) ? r : true_range(b.high, b.low, prev_close_);
        // Stored after the true range is taken, since that needs the close of the bar before.
        prev_close_ = b.close;
        // Style 1 keeps this value; the two tests below replace it for styles 0 and 2.
        double width = tr;
        if (style_ == 0) width = atr_update(atr_, b.high, b.low, b.close);
        if (style_ == 2) width = ema_update(range_, b.high - b.low);
        out.values[0] = basis + width * mult_;
        out.values[1] = basis;
        out.values[2] = basis - width * mult_;
    }

    void look_ahead(const Bar* bars, std::size_t count) override {
        // The exponential average in `step` does not read `ahead_`, so there is nothing to prepare
        // for it.
        if (!exp_) sma_look_ahead(sma_, ahead_, count, [&](std::size_t j) { return source_value(source_, bars[j]); });
    }

private:
    SmaState sma_;
    EmaState ema_;
    AtrState atr_;
    // Made by `rma_new` but advanced by `ema_update`, as both kinds of average share this state
    // type.
    EmaState range_;
    WindowAhead ahead_;
    double prev_close_ = kNaN;
    double mult_;
    bool exp_;
    Source source_;
    std::uint8_t style_;
};

class DonchianStudy final : public ValueStudy<DonchianStudy> {
public:
    // The windows take a list of lengths; this study asks for one, which is why `step` reads index
    // 0.
    explicit DonchianStudy(std::size_t L) : high_low_({L}) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        // Pushed before the extremes are read, so a bar's own high and low count in its channel
        // and a new high lifts the upper line on that same bar.
        high_low_.push(ctx.bar.high, ctx.bar.low);
        const double lo = high_low_.low(0);
        const double hi = high_low_.high(0);
        out.values[0] = (lo + hi) * 0.5;
        out.values[1] = hi;
        out.values[2] = lo;
    }
    // A run's window extremes are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // H and L point into `run_`, which holds four rows of `n` values: highs, lows and the two
        // results. Nothing may resize it before the loop ends.
        const auto [H, L] = run_extremes(high_low_, run_, bars, n);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = (L[j] + H[j]) * 0.5;
            out.values[1] = H[j];
            out.values[2] = L[j];
        }
    }

private:
    RollingHighLow high_low_;  // the channel's highest high and lowest low
    RunScratch<double> run_;   // scratch of step_run
};

class EnvelopeStudy final : public ValueStudy<EnvelopeStudy> {
public:
    EnvelopeStudy(std::size_t L, double k, bool exp, Source source)
        : sma_(sma_new(L)), ema_(ema_new(L)), k_(k), exp_(exp), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        // Only the average the inputs pick is kept up.
        const double basis = exp_ ? ema_update(ema_, x) : sma_update(sma_, ahead_, x);
        out.values[0] = basis;
        // The band is a fixed share of the basis: with k_ = 0.1 and a basis of 200 the lines are
        // 220 and 180. A negative basis puts the "upper" line below the other.
        out.values[1] = (1.0 + k_) * basis;
        out.values[2] = basis * (1.0 - k_);
    }
    void look_ahead(const Bar* bars, std::size_t count) override {
        if (!exp_) sma_look_ahead(sma_, ahead_, count, [&](std::size_t j) { return source_value(source_, bars[j]); });
    }

private:
    SmaState sma_;
    EmaState ema_;
    double k_;
    bool exp_;
    Source source_;
    WindowAhead ahead_;
};

}  // namespace

std::unique_ptr<Study> bollinger_new(const Inputs& in, std::uint8_t mode) {
    const std::size_t L = read::length(in, "length");
    // Mode 0 alone has an "ma" input in its row; the other two rows declare none, so their basis
    // is fixed here instead of being read.
    const std::string type = mode == 0 ? read::text(in, "ma") : std::string("SMA");
    return std::make_unique<BollingerStudy>(stdev_new(L, true), ma_new_by_name(type, L), read::real(in, "mult"),
                                            read::source(in), mode);
}

std::unique_ptr<Study> bb_factory(const Inputs& in) { return bollinger_new(in, 0); }
std::unique_ptr<Study> bbpb_factory(const Inputs& in) { return bollinger_new(in, 1); }
std::unique_ptr<Study> bbw_factory(const Inputs& in) { return bollinger_new(in, 2); }

std::unique_ptr<Study> kc_factory(const Inputs& in) {
    const std::string style = read::text(in, "style");
    // The texts must match the options of the "style" input in the `kc` row; any other text falls
    // to 0, the average true range.
    const std::uint8_t s = style == "True Range" ? 1 : style == "Range" ? 2 : 0;
    return std::make_unique<KeltnerStudy>(read::length(in, "length"), read::length(in, "atr_length"),
                                          read::real(in, "mult"), read::flag(in, "exp"), read::source(in), s);
}

std::unique_ptr<Study> dc_factory(const Inputs& in) {
    return std::make_unique<DonchianStudy>(read::length(in, "length"));
}

std::unique_ptr<Study> env_factory(const Inputs& in) {
    // The input is a percentage and the study wants a share, so 10 becomes 0.1.
    return std::make_unique<EnvelopeStudy>(read::length(in, "length"), read::real(in, "percent") / 100.0,
                                           read::flag(in, "exp"), read::source(in));
}

// The catalogue sorts its list by name afterwards, so the order here counts only between rows
// whose names compare equal. The input keys must be the ones the factories read.
void add_bands_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);
    const Rgba band_fill = rgba(0x2196F30D);

    BuiltinEntry bb = row("bb", "Bollinger Bands", "BB", &bb_factory, 0, 0, 0, kBands);
    bb.inputs = {int_input("length", "Length", 20),
                 choice_input("ma", "Basis MA Type", "SMA", {"SMA", "EMA", "SMMA (RMA)", "WMA", "VWMA"}),
                 source_input("source", "Source"), float_input("mult", "StdDev", 2.0, 0.001, 50.0, 0.1),
                 int_input("offset", "Offset", 0, -500, 500)};
    // `bollinger_new` does not read "offset"; the plots refer to that input by its key, and the
    // computed values are the same whatever it is.
    bb.plots = {plot("Basis", blue).offset_by("offset"), plot("Upper", rgb(0xF23645)).offset_by("offset"),
                plot("Lower", rgb(0x089981)).offset_by("offset")};
    bb.fills = {fill_plots(1, 2, band_fill)};
    list.push_back(std::move(bb));

    BuiltinEntry bbpb = row("bbpb", "Bollinger Bands %B", "BB %B", &bbpb_factory, 1, 2, 1, kBands);
    bbpb.inputs = {int_input("length", "Length", 20), source_input("source", "Source"),
                   float_input("mult", "StdDev", 2.0, 0.001, 50.0, 0.1)};
    bbpb.plots = {plot("Bollinger Bands %B", rgb(0x22AB94))};
    bbpb.levels = {level("Overbought", 1.0, rgb(0x787B86)), level("Middle Band", 0.5, rgba(0x787B8680)),
                   level("Oversold", 0.0, rgb(0x787B86))};
    // 0 and 2 are positions in `levels`, not values: the fill runs between Overbought at 1.0 and
    // Oversold at 0.0.
    bbpb.fills = {fill_levels(0, 2, rgba(0x26A69A1A))};
    list.push_back(std::move(bbpb));

    BuiltinEntry bbw = row("bbw", "Bollinger BandWidth", "BBW", &bbw_factory, 1, 2, 1, kBands);
    bbw.inputs = {int_input("length", "Length", 20), source_input("source", "Source"),
                  float_input("mult", "StdDev", 2.0, 0.001, 50.0, 0.1)};
    bbw.plots = {plot("Bollinger BandWidth", blue)};
    list.push_back(std::move(bbw));

    BuiltinEntry kc = row("kc", "Keltner Channels", "KC", &kc_factory, 0, 0, 0, kBands);
    kc.inputs = {
        int_input("length", "Length", 20),
        float_input("mult", "Multiplier", 2.0, 0.01, 50.0, 0.1),
        source_input("source", "Source"),
        bool_input("exp", "Use Exponential MA", true),
        choice_input("style", "Bands Style", "Average True Range", {"Average True Range", "True Range", "Range"}),
        int_input("atr_length", "ATR Length", 10)};
    kc.plots = {plot("Upper", blue), plot("Basis", blue), plot("Lower", blue)};
    // Upper is the first plot here, so the outer lines are 0 and 2, where the other rows with a
    // basis first use 1 and 2.
    kc.fills = {fill_plots(0, 2, band_fill)};
    list.push_back(std::move(kc));

    BuiltinEntry dc = row("dc", "Donchian Channels", "DC", &dc_factory, 0, 0, 0, kBands);
    dc.inputs = {int_input("length", "Length", 20), int_input("offset", "Offset", 0, -500, 500)};
    dc.plots = {plot("Basis", rgb(0xFF6D00)).offset_by("offset"), plot("Upper", blue).offset_by("offset"),
                plot("Lower", blue).offset_by("offset")};
    dc.fills = {fill_plots(1, 2, band_fill)};
    list.push_back(std::move(dc));

    BuiltinEntry env = row("env", "Envelope", "Env", &env_factory, 0, 0, 0, kBands);
    // At the limit of 100 percent the lower line lies at zero.
    env.inputs = {int_input("length", "Length", 20), float_input("percent", "Percent", 10.0, 0.0, 100.0, 0.1),
                  source_input("source", "Source"), bool_input("exp", "Exponential", false)};
    env.plots = {plot("Basis", rgb(0xFF6D00)), plot("Upper", blue), plot("Lower", blue)};
    env.fills = {fill_plots(1, 2, band_fill)};
    list.push_back(std::move(env));
}

}  // namespace orv::series
