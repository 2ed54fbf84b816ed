/*
 * Computes the built-in trend and directional studies from bars and lists them as catalogue rows.
 * A row names a factory, which reads the inputs by key and builds the study; step then takes one
 * bar and writes values whose indexes follow the order of that row's plots. All but the SAR and
 * Supertrend studies also override step_run, which works bars i to end in columns and writes the
 * results bar by bar. Both paths advance the same state members, so bars must come in order and
 * once each, and a change to one path's arithmetic must be made in the other. Plot offsets stay in
 * the rows; the studies compute unshifted values.
 */
#include "series/builtins/trend.hpp"

#include <cmath>
#include <limits>

#include "series/builtins/common.hpp"
#include "series/civil_date.hpp"

namespace orv::series {

using namespace rows;

namespace {

// Keeps three high/low windows in one tracker and turns their midpoints into the cloud's lines.
// Beside its five values it gives one fill flag per bar, hence the fill-flag slot in its base. The
// displacement input never reaches it, so the spans and the close are written at the bar they were
// computed from.
class IchimokuStudy final : public StudyBase<IchimokuStudy, slots::kFillFlags> {
public:
    IchimokuStudy(std::size_t conv, std::size_t base, std::size_t span_b) : high_low_({conv, base, span_b}) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        // The bar goes in before the extremes are read, so all three windows include the current
        // bar.
        high_low_.push(ctx.bar.high, ctx.bar.low);
        // Gathered into arrays so that lines() sees the same layout as in step_run, with the three
        // windows' values side by side.
        const double H[3] = {high_low_.high(0), high_low_.high(1), high_low_.high(2)};
        const double L[3] = {high_low_.low(0), high_low_.low(1), high_low_.low(2)};
        out.fill_flags[0] = lines(ctx.bar, H, L, out);
    }
    // A run's window extremes are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        // Unsigned, so without the guard above an end below i would wrap to a huge count.
        const std::size_t n = end - i;
        // i is an absolute bar index while run.bars starts at bar run.first: with first 100 and i
        // 103, the run begins at run.bars[3].
        const Bar* bars = run.bars + (i - run.first);
        // The 8 counts the columns of n carved out below: highs, lows, three window highs per bar
        // and three window lows per bar. Adding a column means raising it.
        double* highs = run_highs_lows(run_, bars, n, 8);
        double* lows = highs + n;
        double* H = lows + n;
        // H holds three entries per bar, so L starts 3 * n later. Bar j's windows are at H[3 * j]
        // to H[3 * j + 2], and likewise in L.
        double* L = H + 3 * n;
        high_low_.push_run(highs, lows, n, H, L);
        flags_.resize(n);
        // Kept because the loop advances i to end, while the flags must be stored from the run's
        // first bar.
        const std::size_t first = i;
        for (std::size_t j = 0; j < n; ++j, ++i) {
            // Points the outputs at bar i; it has to come before lines() writes, or the values
            // would land on another bar.
            out.values.move_to(i);
            flags_[j] = lines(bars[j], H + 3 * j, L + 3 * j, out);
        }
        store_run_flags(outputs.fill_flags, 0, flags_.data(), n, first, run.count);
    }

private:
    // The lines from the highest highs and lowest lows of the three windows;
    // gives the cloud's flag.
    static std::uint8_t lines(const Bar& b, const double* H, const double* L, StepOutputs& out) {
        // Each line is the midpoint of its window. With a conversion window of 90 to 110 and a
        // base window of 80 to 112 the lines are 100 and 96, and span A is their mean, 98.
        const double conversion = (L[0] + H[0]) * 0.5;
        const double base = (L[1] + H[1]) * 0.5;
        const double span_a = (conversion + base) * 0.5;
        const double span_b = (L[2] + H[2]) * 0.5;
        out.values[0] = conversion;
        out.values[1] = base;
        out.values[2] = b.close;
        out.values[3] = span_a;
        out.values[4] = span_b;
        // The flag indexes the fill's colour slots, 0 for Up and 1 for Down. Equal spans give 1,
        // and so does a NaN span, since the comparison is then false.
        return span_a > span_b ? 0 : 1;
    }

    RollingHighLow high_low_;         // conversion, base and span B lines' windows
    RunScratch<double> run_;          // scratch of step_run
    RunScratch<std::uint8_t> flags_;  // scratch of step_run
};

// Holds the running SAR state and gives one value per bar. Each update builds on the last, so a
// skipped or repeated bar would alter the values after it.
class PsarStudy final : public ValueStudy<PsarStudy> {
public:
    explicit PsarStudy(SarState s) : sar_(std::move(s)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        out.values[0] = sar_update(sar_, ctx.bar.high, ctx.bar.low, ctx.bar.close);
    }

private:
    SarState sar_;
};

// Splits one Supertrend line over two plots by direction, so that each side has its own colour. A
// third value, the middle of the bar's body, serves as the other edge of both fills.
class SupertrendStudy final : public ValueStudy<SupertrendStudy> {
public:
    explicit SupertrendStudy(SupertrendState s) : st_(std::move(s)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        // Updated before the first-bar check, so the state takes in bar 0 even though nothing is
        // written for it.
        const Supertrend r = supertrend_update(st_, b.high, b.low, b.close);
        if (ctx.index == 0) return;
        // Just one of the two values is written per bar and the other is left alone. A negative
        // direction goes to the Up Trend plot, anything else to Down Trend.
        if (r.direction < 0.0) {
            out.values[0] = r.value;
        } else {
            out.values[1] = r.value;
        }
        out.values[2] = (b.open + b.close) * 0.5;
    }

private:
    SupertrendState st_;
};

// What restarts the running sums. Session relies on the new-session flags that come with the bars;
// the other anchors compare period keys worked out from the bar's time.
enum class VwapAnchor : std::uint8_t { Session, Week, Month, Quarter, Year };

// Maps a bar's time to a number that stays the same within one week, month, quarter or year and
// changes at its boundary. Only equality with the previous bar's key matters, so keys of different
// anchors must not be compared.
std::int64_t vwap_period_key(VwapAnchor anchor, std::int64_t t) {
    // Times without a civil date all share key 0, so a stretch of such bars counts as a single
    // period.
    if (!has_civil_date(t)) return 0;
    const std::int64_t d = floor_days(t);
    if (anchor == VwapAnchor::Week) {
        // The shift by 3 makes weeks start at days -3, 4, 11 and so on, which are Mondays if day 0
        // is Thursday 1970-01-01. Days -3 to 3 give key 0 and day 4 gives 7 / 7 = 1.
        const std::int64_t x = d + 3;
        // C++ division rounds toward zero, which would merge the weeks on either side of 0. The
        // negative branch rounds down instead: x = -1 and x = -7 both give -1, and x = -8 gives
        // -2.
        return x >= 0 ? x / 7 : -((-x + 6) / 7);
    }
    const CivilDate c = civil_from_days(d);
    // Months run on without a gap over the new year: December 2024 is 2024 * 12 + 12 = 24300 and
    // January 2025 is 24301.
    if (anchor == VwapAnchor::Month) return std::int64_t(c.year) * 12 + c.month;
    // Months 1 to 3 give quarter 0 and months 10 to 12 give quarter 3, so May 2024 is 2024 * 4 + 1
    // = 8097.
    if (anchor == VwapAnchor::Quarter) return std::int64_t(c.year) * 4 + (c.month - 1) / 3;
    return c.year;
}

// Averages price by volume since the last anchor from three running sums: volume, price times
// volume, and squared price times volume. The public fields are settings that vwap_factory fills
// in before the first bar; changing the source or anchor later would mix two kinds of data in the
// same sums.
class VwapStudy final : public ValueStudy<VwapStudy> {
public:
    // Entry k of band_on and mult drives the band pair in values 2k + 1 (upper) and 2k + 2
    // (lower).
    bool band_on[3] = {false, false, false};
    double mult[3] = {0.0, 0.0, 0.0};
    bool hide_daily = false;
    bool percentage = false;
    Source source = Source::Close;
    VwapAnchor anchor = VwapAnchor::Session;

    void step(const BarCtx& ctx, StepOutputs& out) override {
        bool new_period;
        if (anchor == VwapAnchor::Session) {
            new_period = ctx.new_session;
        } else {
            const std::int64_t key = vwap_period_key(anchor, ctx.bar.time);
            new_period = key != key_;
            key_ = key;
        }
        // The sums are cleared before the bar is added, so the first bar of a period counts toward
        // the new period and not the old one.
        if (ctx.index == 0 || new_period) {
            sum_pv_ = 0.0;
            sum_v_ = 0.0;
            sum_ppv_ = 0.0;
        }
        const double p = source_value(source, ctx.bar);
        const double v = ctx.bar.volume;
        // A bar without a price or volume leaves the sums as they were, and the line repeats its
        // last value. Adding a NaN would turn every later value to NaN until the next reset.
        if (!std::isnan(p) && !std::isnan(v)) {
            sum_v_ += v;
            sum_pv_ += p * v;
            sum_ppv_ += (p * p) * v;
        }
        // With no volume yet in the period there is no average; NaN also avoids the 0 / 0
        // division.
        const double vwap = sum_v_ == 0.0 ? kNaN : sum_pv_ / sum_v_;
        const double m2 = sum_v_ == 0.0 ? kNaN : sum_ppv_ / sum_v_;
        const auto unit = ctx.tf_unit;
        // Checked after the sums are updated, so hiding affects only the output and leaves the
        // state as it would be otherwise. No value is written for the bar.
        if (hide_daily && (unit == TimeUnit::Day || unit == TimeUnit::Week || unit == TimeUnit::Month)) return;
        lines(vwap, m2, out);
    }
    // A bar's line and bands from its average and its mean square.
    void lines(double vwap, double m2, StepOutputs& out) const {
        out.values[0] = vwap;
        double w;
        // In percentage mode the multiplier is a percent of the average: at 50 with multiplier 2,
        // w is 0.5 and the bands are 51 and 49.
        if (percentage) {
            w = 0.01 * vwap;
        } else {
            // Volume-weighted variance as mean square less squared mean. Prices 10 and 12 with
            // equal volume give an average of 11 and a mean square of 122, so diff is 1 and w is
            // 1.
            const double diff = m2 - vwap * vwap;
            // Rounding can push the variance of nearly equal prices just below 0, where the root
            // would be NaN, so it is held at 0. A NaN diff also becomes 0 here, but the bands stay
            // NaN through vwap itself.
            w = std::sqrt(diff > 0.0 ? diff : 0.0);
        }
        for (int k = 0; k < 3; ++k) {
            if (!band_on[k]) continue;
            out.values[2 * k + 1] = vwap + mult[k] * w;
            out.values[2 * k + 2] = vwap - mult[k] * w;
        }
    }
    // A run's sums come first, bar by bar; then each bar's lines, whose
    // divisions and roots depend on no other bar's and so overlap.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // Three columns of n, holding each bar's volume, price-volume and squared-price-volume
        // sums. The pointers are taken after the resize, as it may move the storage.
        run_.resize(3 * n);
        double* sv = run_.data();
        double* spv = sv + n;
        double* sppv = spv + n;
        for (std::size_t j = 0; j < n; ++j) {
            const Bar& b = bars[j];
            const std::uint64_t index = i + j;
            bool new_period;
            if (anchor == VwapAnchor::Session) {
                const std::uint64_t k = index - run.first;
                // Flags are counted from run.first, and only the first run.flagged bars have one;
                // a bar past them does not start a session.
                new_period = k < run.flagged && run.flags[k] != 0;
            } else {
                const std::int64_t key = vwap_period_key(anchor, b.time);
                new_period = key != key_;
                key_ = key;
            }
            if (index == 0 || new_period) {
                sum_pv_ = 0.0;
                sum_v_ = 0.0;
                sum_ppv_ = 0.0;
            }
            const double p = source_value(source, b);
            const double v = b.volume;
            if (!std::isnan(p) && !std::isnan(v)) {
                sum_v_ += v;
                sum_pv_ += p * v;
                sum_ppv_ += (p * p) * v;
            }
            // The sums are copied per bar because a later bar of the same run may reset them,
            // while the lines are drawn in a second pass.
            sv[j] = sum_v_;
            spv[j] = sum_pv_;
            sppv[j] = sum_ppv_;
        }
        const auto unit = run.tf_unit;
        if (hide_daily && (unit == TimeUnit::Day || unit == TimeUnit::Week || unit == TimeUnit::Month)) {
            // The caller's index must still move past the run, which the skipped loop below would
            // otherwise have done.
            i = end;
            return;
        }
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            const double vwap = sv[j] == 0.0 ? kNaN : spv[j] / sv[j];
            const double m2 = sv[j] == 0.0 ? kNaN : sppv[j] / sv[j];
            lines(vwap, m2, out);
        }
    }

private:
    RunScratch<double> run_;  // scratch of step_run
    double sum_pv_ = 0.0;
    double sum_v_ = 0.0;
    double sum_ppv_ = 0.0;
    // A start value that no period key takes, so the first bar always counts as a new period.
    std::int64_t key_ = std::numeric_limits<std::int64_t>::min();
};

// Smooths the bar's midpoint (high + low) / 2 with three averages that differ only in length. They
// are created by rma_new but stepped by the ema functions, as both kinds share EmaState. The
// forward shifts belong to the row's plots.
class AlligatorStudy final : public ValueStudy<AlligatorStudy> {
public:
    AlligatorStudy(std::size_t jaw, std::size_t teeth, std::size_t lips)
        : jaw_(rma_new(jaw)), teeth_(rma_new(teeth)), lips_(rma_new(lips)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double m = hl2_of(ctx.bar.high, ctx.bar.low);
        out.values[0] = ema_update(jaw_, m);
        out.values[1] = ema_update(teeth_, m);
        out.values[2] = ema_update(lips_, m);
    }
    // A run's three averages come first, side by side over the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(4 * n);
        double* m = run_.data();
        double* jaw = m + n;
        double* teeth = jaw + n;
        double* lips = teeth + n;
        for (std::size_t j = 0; j < n; ++j) m[j] = hl2_of(bars[j].high, bars[j].low);
        // The arguments go in threes: state, input column, output column. All three averages read
        // m here, unlike in TrixStudy, where each reads the one before.
        ema_run_three(jaw_, m, jaw, teeth_, m, teeth, lips_, m, lips, n);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = jaw[j];
            out.values[1] = teeth[j];
            out.values[2] = lips[j];
        }
    }

private:
    EmaState jaw_, teeth_, lips_;
    RunScratch<double> run_;  // scratch of step_run
};

// ---------------------------------------------------------------------------
// Directional group

class DmiStudy final : public ValueStudy<DmiStudy> {
public:
    // One class serves two rows: with adx_only set it writes value 0 alone, matching the single
    // plot of the adx row, and otherwise +DI and -DI follow as values 1 and 2.
    DmiStudy(DmiState s, bool adx_only) : dmi_(std::move(s)), adx_only_(adx_only) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Dmi d = dmi_update(dmi_, ctx.bar.high, ctx.bar.low, ctx.bar.close);
        out.values[0] = d.adx;
        if (adx_only_) return;
        out.values[1] = d.plus_di;
        out.values[2] = d.minus_di;
    }
    // A run's moves and ranges come first, then each average over the run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        run_.resize(3 * n);
        double* plus = run_.data();
        double* minus = plus + n;
        double* adx = minus + n;
        // Fills all three columns and advances dmi_ over the run, whichever row is served;
        // adx_only_ matters only when the values are written.
        dmi_run(dmi_, scratch_, run.bars + (i - run.first), n, plus, minus, adx);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = adx[j];
            if (adx_only_) continue;
            out.values[1] = plus[j];
            out.values[2] = minus[j];
        }
    }

private:
    DmiState dmi_;
    bool adx_only_;
    RunScratch<double> run_, scratch_;  // scratch of step_run
};

// Tells how recent the highest high and lowest low are, on a scale from 100 (this bar) to 0 (L
// bars back). The windows return how many bars back the extreme lies, and a table turns that into
// the line's value.
class AroonStudy final : public ValueStudy<AroonStudy> {
public:
    // The windows span L + 1 bars because an extreme may lie 0 to L bars back, which is also why
    // the table needs L + 1 entries.
    explicit AroonStudy(std::size_t L) : hi_(L + 1, true), lo_(L + 1, false), l_(double(L)) {
        // An extreme is 0 to L bars back: each line's value, divided once.
        lines_.resize(L + 1);
        for (std::size_t k = 0; k <= L; ++k) lines_[k] = line_of(double(k));
    }
    void step(const BarCtx& ctx, StepOutputs& out) override {
        // C++ does not fix which push runs first, which is harmless as the two windows share no
        // state.
        finish(hi_.push(ctx.bar.high), lo_.push(ctx.bar.low), out);
    }
    // A run's positions of the extremes are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // Four columns of n: highs, lows, and the bars back to each extreme.
        double* highs = run_highs_lows(run_, bars, n, 4);
        double* lows = highs + n;
        double* bh = lows + n;
        double* bl = bh + n;
        hi_.push_run(highs, n, bh);
        lo_.push_run(lows, n, bl);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            finish(bh[j], bl[j], out);
        }
    }

private:
    // With length 14, an extreme on this bar gives 100, one 7 bars back gives 50 and one 14 bars
    // back gives 0.
    double line_of(double back) const { return ((l_ - back) * 100.0) / l_; }
    // NaN is caught before the cast, since converting it to an integer is undefined. Any other
    // value must be a whole number from 0 to L to stay inside the table.
    double line(double back) const { return std::isnan(back) ? kNaN : lines_[std::size_t(back)]; }
    void finish(double bh, double bl, StepOutputs& out) const {
        out.values[0] = line(bh);
        out.values[1] = line(bl);
    }

    RollingExtremeBack hi_, lo_;  // over the length and the bar before it
    double l_;
    std::vector<double> lines_;  // line_of(k) for k bars back
    RunScratch<double> run_;     // scratch of step_run
};

// Compares upward and downward movement by dividing the sum of each over L bars by the sum of true
// ranges over the same bars. Both ratios therefore share one denominator.
class VortexStudy final : public ValueStudy<VortexStudy> {
public:
    // An average of length 1 is the true range itself, so atr_new(1) serves as a true-range source
    // that remembers the last close.
    explicit VortexStudy(std::size_t L) : up_(sum_new(L)), down_(sum_new(L)), tr_(atr_new(1)), tr_sum_(sum_new(L)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        // moves() replaces the remembered high and low, so it may run only once per bar; calling
        // it again would compare the bar with itself.
        const Moves m = moves(b);
        const double su = sum_update(up_, m.up);
        const double sd = sum_update(down_, m.down);
        const double st = sum_update(tr_sum_, atr_update(tr_, b.high, b.low, b.close));
        finish(su, sd, st, out);
    }
    // A run goes state by state: the moves and true ranges (each bar's in
    // turn), then their three sums, each worked out ahead.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // Four columns of n: up moves, down moves, true ranges, and at tr + n the work column that
        // atr_run needs.
        run_.resize(4 * n);
        double* up = run_.data();
        double* down = up + n;
        double* tr = down + n;
        for (std::size_t j = 0; j < n; ++j) {
            const Moves m = moves(bars[j]);
            up[j] = m.up;
            down[j] = m.down;
        }
        atr_run(tr_, bars, n, tr + n, tr);
        // Each sum overwrites its own input column, so from here on up, down and tr hold window
        // sums and no longer single-bar values.
        sum_run(up_, scratch_, up, n, up);
        sum_run(down_, scratch_, down, n, down);
        sum_run(tr_sum_, scratch_, tr, n, tr);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            finish(up[j], down[j], tr[j], out);
        }
    }

private:
    struct Moves {
        double up, down;
    };
    // The bar's moves from the last bar's low and high, which it then holds.
    Moves moves(const Bar& b) {
        // After a bar with high 10 and low 8, a bar with high 12 and low 9 has an up move of |12 -
        // 8| = 4 and a down move of |9 - 10| = 1.
        const Moves m{std::fabs(b.high - prev_low_), std::fabs(b.low - prev_high_)};
        prev_high_ = b.high;
        prev_low_ = b.low;
        return m;
    }
    static void finish(double su, double sd, double st, StepOutputs& out) {
        // With no range in the whole window the ratios are undefined, and both values are left
        // unwritten. A NaN sum passes this test and gives NaN ratios.
        if (st == 0.0) return;
        out.values[0] = su / st;
        out.values[1] = sd / st;
    }

    SumState up_, down_;
    AtrState tr_;
    SumState tr_sum_;
    // NaN until the first bar is seen, so that bar's moves are NaN and not distances from an
    // arbitrary price.
    double prev_high_ = kNaN;
    double prev_low_ = kNaN;
    WindowAhead scratch_;
    RunScratch<double> run_;  // scratch of step_run
};

// Sets the path travelled over L bars, the sum of true ranges, against the net span from highest
// high to lowest low, on a logarithmic scale. Sideways markets retrace their path and score high;
// straight trends score low.
class ChopStudy final : public ValueStudy<ChopStudy> {
public:
    explicit ChopStudy(std::size_t L)
        : tr_(atr_new(1)), tr_sum_(sum_new(L)), high_low_({L}), log_l_(std::log10(double(L))) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        const double s = sum_update(tr_sum_, atr_update(tr_, b.high, b.low, b.close));
        high_low_.push(b.high, b.low);
        out.values[0] = chop_of(s, high_low_.high(0), high_low_.low(0));
    }
    // A run goes state by state: the true ranges (each bar's average of one
    // in turn), their sums and the window extremes, each worked out ahead.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(5 * n);
        double* tr = run_.data();
        double* highs = tr + n;
        double* lows = highs + n;
        double* H = lows + n;
        double* L = H + n;
        // The ranges go through H on their way to their averages of one.
        atr_run(tr_, bars, n, H, tr);
        for (std::size_t j = 0; j < n; ++j) {
            highs[j] = bars[j].high;
            lows[j] = bars[j].low;
        }
        sum_run(tr_sum_, scratch_, tr, n, tr);
        // Has to follow atr_run, which used H as work space; from here H and L hold the window
        // extremes.
        high_low_.push_run(highs, lows, n, H, L);
        // The ratios' divisions side by side, then each bar's logarithm.
        double* range = highs;
        // The highs and lows columns are no longer needed once the extremes are out, so they are
        // reused for the spans and the ratios.
        double* ratio = lows;
        for (std::size_t j = 0; j < n; ++j) range[j] = H[j] - L[j];
        quotient_run(tr, range, n, ratio);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = chop_of_ratio(ratio[j]);
        }
    }

private:
    double chop_of(double s, double H, double L) const {
        const double range = H - L;
        // A flat window has no span to divide by, so the result is NaN.
        return chop_of_ratio(range == 0.0 ? kNaN : s / range);
    }
    // Dividing by the logarithm of the length scales the result: with length 10, a ratio of 1
    // gives 0 and a ratio of 10 gives 100.
    double chop_of_ratio(double ratio) const { return (std::log10(ratio) * 100.0) / log_l_; }

    AtrState tr_;
    SumState tr_sum_;
    RollingHighLow high_low_;
    double log_l_;  // the same for every bar
    WindowAhead scratch_;
    RunScratch<double> run_;  // scratch of step_run
};

// Looks for widening ranges: the 9-bar average of high minus low is divided by its own 9-bar
// average, and the ratios are summed over L bars. While ranges are steady each ratio is near 1, so
// with length 10 the sum sits near 10.
class MassStudy final : public ValueStudy<MassStudy> {
public:
    explicit MassStudy(std::size_t L) : e1_(ema_new(9)), e2_(ema_new(9)), sum_(sum_new(L)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override { out.values[0] = sum_update(sum_, ratio(ctx.bar)); }
    // A run's ratios come first, each bar's in turn, then their sums worked
    // out ahead.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t count = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // Four columns of n. The ratios take the first, so that ratios_.data() can later be summed
        // in place; the range and the two averages follow.
        ratios_.resize(4 * count);
        double* range = ratios_.data() + count;
        double* e1 = range + count;
        double* e2 = e1 + count;
        for (std::size_t j = 0; j < count; ++j) range[j] = bars[j].high - bars[j].low;
        // The double average takes each bar's single one in the same pass, then the ratios.
        ema_run_pair(e1_, range, e1, e2_, e1, e2, count);
        // The same zero rule as in ratio(), which serves the per-bar path; the two must stay
        // alike.
        for (std::size_t j = 0; j < count; ++j) ratios_[j] = e2[j] == 0.0 ? kNaN : e1[j] / e2[j];
        sum_run(sum_, scratch_, ratios_.data(), count, ratios_.data());
        for (std::size_t j = 0; j < count; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = ratios_[j];
        }
    }

private:
    // The single over the double average of the range (both stepped).
    double ratio(const Bar& b) {
        // Both averages are advanced here, so this must be called once per bar, and the second has
        // to take the first one's new value.
        const double e1 = ema_update(e1_, b.high - b.low);
        const double e2 = ema_update(e2_, e1);
        return e2 == 0.0 ? kNaN : e1 / e2;
    }

    EmaState e1_, e2_;
    SumState sum_;
    WindowAhead scratch_;
    RunScratch<double> ratios_;  // scratch of step_run: the ratios, then their sums
};

// Removes the trend by comparing price with an average taken some bars apart. Both lags are half
// the length plus one, in whole bars: length 21 gives 21 / 2 + 1 = 11.
class DpoStudy final : public ValueStudy<DpoStudy> {
public:
    DpoStudy(std::size_t L, bool centered)
        : sma_(sma_new(L)), price_lag_(lag_new(L / 2 + 1)), avg_lag_(lag_new(L / 2 + 1)), centered_(centered) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double c = ctx.bar.close;
        out.values[0] = finish(c, sma_update(sma_, c));
    }
    // A run's averages are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(2 * n);
        double* closes = run_.data();
        double* avg = closes + n;
        for (std::size_t j = 0; j < n; ++j) closes[j] = bars[j].close;
        sma_run(sma_, scratch_, closes, n, avg);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = finish(closes[j], avg[j]);
        }
    }

private:
    // The oscillator from the close and its average (the lags stepped).
    double finish(double c, double a) {
        // Both lags are stepped on every bar whichever mode is on, so finish() must be called
        // exactly once per bar and in order.
        const double b = lag_update(price_lag_, c);
        const double s = lag_update(avg_lag_, a);
        // Centred mode sets the close of 11 bars ago (length 21) against the current average; the
        // other mode sets the current close against the average of 11 bars ago.
        return centered_ ? b - a : c - s;
    }

    SmaState sma_;
    LagState price_lag_, avg_lag_;
    bool centered_;
    WindowAhead scratch_;
    RunScratch<double> run_;  // scratch of step_run
};

// Gives the one-bar change of a triple-smoothed logarithm of the close. Working on logarithms
// makes the result a relative change, comparable between cheap and expensive instruments.
class TrixStudy final : public ValueStudy<TrixStudy> {
public:
    explicit TrixStudy(std::size_t L) : e1_(ema_new(L)), e2_(ema_new(L)), e3_(ema_new(L)), lag_(lag_new(1)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = std::log(ctx.bar.close);
        const double e3 = ema_update(e3_, ema_update(e2_, ema_update(e1_, x)));
        const double p = lag_update(lag_, e3);
        // A step in the log from 4.6000 to 4.6005 gives 5; for small moves the unit is about a
        // hundredth of a percent.
        out.values[0] = (e3 - p) * 10000.0;
    }
    // A run's three averages come first, each bar's in one pass, each
    // taking the one before it.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(4 * n);
        double* x = run_.data();
        double* e1 = x + n;
        double* e2 = e1 + n;
        double* e3 = e2 + n;
        for (std::size_t j = 0; j < n; ++j) x[j] = std::log(bars[j].close);
        // Each average's output column is the next one's input, e1 into e2 and e2 into e3, so the
        // order of the argument groups matters.
        ema_run_three(e1_, x, e1, e2_, e1, e2, e3_, e2, e3, n);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            // The lag is stepped here in the output loop, bar by bar, and carries the last e3 over
            // to the next run or step.
            const double p = lag_update(lag_, e3[j]);
            out.values[0] = (e3[j] - p) * 10000.0;
        }
    }

private:
    EmaState e1_, e2_, e3_;
    LagState lag_;
    RunScratch<double> run_;  // scratch of step_run
};

}  // namespace

// The keys read by this and the other factories must match those of the row's inputs in
// add_trend_rows. The row's displacement is not read here, since only its plots use it.
std::unique_ptr<Study> ichimoku_factory(const Inputs& in) {
    return std::make_unique<IchimokuStudy>(read::length(in, "conversion"), read::length(in, "base"),
                                           read::length(in, "span_b"));
}

std::unique_ptr<Study> psar_factory(const Inputs& in) {
    return std::make_unique<PsarStudy>(
        sar_new(read::real(in, "start"), read::real(in, "increment"), read::real(in, "maximum")));
}

std::unique_ptr<Study> supertrend_factory(const Inputs& in) {
    return std::make_unique<SupertrendStudy>(supertrend_new(read::length(in, "atr_period"), read::real(in, "factor")));
}

std::unique_ptr<Study> vwap_factory(const Inputs& in) {
    auto s = std::make_unique<VwapStudy>();
    s->source = read::source(in);
    const std::string anchor = read::text(in, "anchor");
    // The strings must match the anchor choices in the vwap row; any other text falls back to
    // Session.
    s->anchor = anchor == "Week"      ? VwapAnchor::Week
                : anchor == "Month"   ? VwapAnchor::Month
                : anchor == "Quarter" ? VwapAnchor::Quarter
                : anchor == "Year"    ? VwapAnchor::Year
                                      : VwapAnchor::Session;
    s->hide_daily = read::flag(in, "hide_daily");
    // Any text other than Percentage selects the standard-deviation bands.
    s->percentage = read::text(in, "mode") == "Percentage";
    s->band_on[0] = read::flag(in, "band1");
    s->band_on[1] = read::flag(in, "band2");
    s->band_on[2] = read::flag(in, "band3");
    s->mult[0] = read::real(in, "mult1");
    s->mult[1] = read::real(in, "mult2");
    s->mult[2] = read::real(in, "mult3");
    return s;
}

std::unique_ptr<Study> alligator_factory(const Inputs& in) {
    return std::make_unique<AlligatorStudy>(read::length(in, "jaw"), read::length(in, "teeth"),
                                            read::length(in, "lips"));
}

// Differs from dmi_factory only in the last flag, so the ADX line is the same in both rows for
// equal inputs.
std::unique_ptr<Study> adx_factory(const Inputs& in) {
    return std::make_unique<DmiStudy>(dmi_new(read::length(in, "di_length"), read::length(in, "adx_smoothing")), true);
}
std::unique_ptr<Study> dmi_factory(const Inputs& in) {
    return std::make_unique<DmiStudy>(dmi_new(read::length(in, "di_length"), read::length(in, "adx_smoothing")), false);
}
std::unique_ptr<Study> aroon_factory(const Inputs& in) {
    return std::make_unique<AroonStudy>(read::length(in, "length"));
}
std::unique_ptr<Study> vortex_factory(const Inputs& in) {
    return std::make_unique<VortexStudy>(read::length(in, "period"));
}
std::unique_ptr<Study> chop_factory(const Inputs& in) {
    return std::make_unique<ChopStudy>(read::length(in, "length"));
}
std::unique_ptr<Study> mass_factory(const Inputs& in) {
    return std::make_unique<MassStudy>(read::length(in, "length"));
}
std::unique_ptr<Study> dpo_factory(const Inputs& in) {
    return std::make_unique<DpoStudy>(read::length(in, "period"), read::flag(in, "centered"));
}
std::unique_ptr<Study> trix_factory(const Inputs& in) {
    return std::make_unique<TrixStudy>(read::length(in, "length"));
}

// Appends one entry per study to the list. The order of a row's plots is a contract with its
// study, as values[k] feeds plot k, and the fills refer to plots by that index too; reordering
// plots means changing both. Each entry is moved into the list, so it must be complete by then.
void add_trend_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);

    BuiltinEntry ichi = row("ichimoku", "Ichimoku Cloud", "Ichimoku", &ichimoku_factory, 0, 0, 0, kTrend);
    ichi.inputs = {int_input("conversion", "Conversion Line Length", 9), int_input("base", "Base Line Length", 26),
                   int_input("span_b", "Leading Span B Length", 52), int_input("displacement", "Lagging Span", 26)};
    ichi.plots = {plot("Conversion Line", blue), plot("Base Line", rgb(0xB71C1C)),
                  plot("Lagging Span", rgb(0x43A047)).offset_by("displacement", -1, 1),
                  plot("Leading Span A", rgb(0xA5D6A7)).offset_by("displacement", 1, -1),
                  plot("Leading Span B", rgb(0xEF9A9A)).offset_by("displacement", 1, -1)};
    // Fills between plots 3 and 4, the two spans. The slot order has to agree with the flag from
    // IchimokuStudy::lines, where 0 is Up.
    ichi.fills = {
        fill_plots(3, 4, {ColorSlot{"Up", rgba(0x43A0471A)}, ColorSlot{"Down", rgba(0xF443361A)}}, "Plots Background")};
    list.push_back(std::move(ichi));

    BuiltinEntry psar = row("psar", "Parabolic SAR", "SAR", &psar_factory, 0, 0, 0, kTrend);
    psar.inputs = {float_input("start", "Start", 0.02, 0.0, 10.0, 0.01),
                   float_input("increment", "Increment", 0.02, 0.0, 10.0, 0.01),
                   float_input("maximum", "Max value", 0.2, 0.0, 10.0, 0.01)};
    psar.plots = {plot("ParabolicSAR", blue).style(PlotStyle::Cross)};
    list.push_back(std::move(psar));

    BuiltinEntry st = row("supertrend", "Supertrend", "Supertrend", &supertrend_factory, 0, 0, 0, kTrend);
    st.inputs = {int_input("atr_period", "ATR Length", 10), float_input("factor", "Factor", 3.0, 0.01, 100.0, 0.01)};
    st.plots = {plot("Up Trend", rgb(0x089981)).style(PlotStyle::LineBr),
                plot("Down Trend", rgb(0xF23645)).style(PlotStyle::LineBr),
                plot("Body Middle", rgb(0x787B86)).hidden()};
    // Each fill runs from the hidden body middle, plot 2, to one of the trend lines, which is why
    // that plot exists without being drawn.
    st.fills = {fill_plots(2, 0, rgba(0x0899811A), "Uptrend Highlighter"),
                fill_plots(2, 1, rgba(0xF236451A), "Downtrend Highlighter")};
    list.push_back(std::move(st));

    BuiltinEntry vwap = row("vwap", "VWAP", "VWAP", &vwap_factory, 0, 0, 0, kTrend);
    const std::string vs = "VWAP Settings";
    const std::string bs = "Bands Settings";
    vwap.inputs = {
        grouped(bool_input("hide_daily", "Hide VWAP on 1D or Above", true), vs),
        grouped(choice_input("anchor", "Anchor Period", "Session", {"Session", "Week", "Month", "Quarter", "Year"}),
                vs),
        grouped(source_input("source", "Source", "hlc3"), vs),
        grouped(int_input("offset", "Offset", 0, -500, 500), vs),
        grouped(
            choice_input("mode", "Bands Calculation Mode", "Standard Deviation", {"Standard Deviation", "Percentage"}),
            bs),
        grouped(bool_input("band1", "Bands Multiplier #1", true), bs),
        grouped(float_input("mult1", "Multiplier #1", 1.0, 0.0, 100.0, 0.5), bs),
        grouped(bool_input("band2", "Bands Multiplier #2", false), bs),
        grouped(float_input("mult2", "Multiplier #2", 2.0, 0.0, 100.0, 0.5), bs),
        grouped(bool_input("band3", "Bands Multiplier #3", false), bs),
        grouped(float_input("mult3", "Multiplier #3", 3.0, 0.0, 100.0, 0.5), bs)};
    // All seven plots take the same offset input, so the bands stay aligned with the line. The
    // study writes the line first and then each upper and lower pair.
    vwap.plots = {plot("VWAP", blue).offset_by("offset"),
                  plot("Upper Band #1", rgb(0x4CAF50)).offset_by("offset"),
                  plot("Lower Band #1", rgb(0x4CAF50)).offset_by("offset"),
                  plot("Upper Band #2", rgb(0x808000)).offset_by("offset"),
                  plot("Lower Band #2", rgb(0x808000)).offset_by("offset"),
                  plot("Upper Band #3", rgb(0x00897B)).offset_by("offset"),
                  plot("Lower Band #3", rgb(0x00897B)).offset_by("offset")};
    // The pairs 1-2, 3-4 and 5-6 are the value indexes that VwapStudy::lines writes for bands 0, 1
    // and 2.
    vwap.fills = {fill_plots(1, 2, rgba(0x4CAF500D), "Bands Fill #1"),
                  fill_plots(3, 4, rgba(0x8080000D), "Bands Fill #2"),
                  fill_plots(5, 6, rgba(0x00897B0D), "Bands Fill #3")};
    list.push_back(std::move(vwap));

    BuiltinEntry gator = row("alligator", "Williams Alligator", "Alligator", &alligator_factory, 0, 0, 0, kTrend);
    gator.inputs = {int_input("jaw", "Jaw Length", 13),
                    int_input("teeth", "Teeth Length", 8),
                    int_input("lips", "Lips Length", 5),
                    int_input("jaw_offset", "Jaw Offset", 8, -500, 500),
                    int_input("teeth_offset", "Teeth Offset", 5, -500, 500),
                    int_input("lips_offset", "Lips Offset", 3, -500, 500)};
    // Each line has its own offset input; AlligatorStudy itself writes all three at the current
    // bar.
    gator.plots = {plot("Jaw", blue).offset_by("jaw_offset"), plot("Teeth", rgb(0xE91E63)).offset_by("teeth_offset"),
                   plot("Lips", rgb(0x66BB6A)).offset_by("lips_offset")};
    list.push_back(std::move(gator));

    BuiltinEntry adx = row("adx", "Average Directional Index", "ADX", &adx_factory, 1, 2, 1, kTrend);
    adx.inputs = {int_input("adx_smoothing", "ADX Smoothing", 14), int_input("di_length", "DI Length", 14)};
    adx.plots = {plot("ADX", rgb(0xF50057))};
    list.push_back(std::move(adx));

    BuiltinEntry dmi = row("dmi", "Directional Movement Index", "DMI", &dmi_factory, 1, 2, 1, kTrend);
    dmi.inputs = {int_input("adx_smoothing", "ADX Smoothing", 14), int_input("di_length", "DI Length", 14)};
    // ADX comes first here as well, so that value 0 means the same in the adx and dmi rows.
    dmi.plots = {plot("ADX", rgb(0xF50057)), plot("+DI", blue), plot("-DI", rgb(0xFF6D00))};
    list.push_back(std::move(dmi));

    BuiltinEntry aroon = row("aroon", "Aroon", "Aroon", &aroon_factory, 1, 2, 1, kTrend);
    aroon.inputs = {int_input("length", "Length", 14)};
    aroon.plots = {plot("Aroon Up", rgb(0xFB8C00)), plot("Aroon Down", blue)};
    list.push_back(std::move(aroon));

    BuiltinEntry vortex = row("vortex", "Vortex Indicator", "VI", &vortex_factory, 1, 4, 1, kTrend);
    vortex.inputs = {int_input("period", "Length", 14, 2, 5000)};
    vortex.plots = {plot("VI +", blue), plot("VI -", rgb(0xE91E63))};
    list.push_back(std::move(vortex));

    BuiltinEntry chop = row("chop", "Choppiness Index", "CHOP", &chop_factory, 1, 2, 1, kTrend);
    chop.inputs = {int_input("length", "Length", 14), int_input("offset", "Offset", 0, -500, 500)};
    chop.plots = {plot("CHOP", blue).offset_by("offset")};
    chop.levels = {level("Upper Band", 61.8, rgb(0x787B86)), level("Lower Band", 38.2, rgb(0x787B86))};
    // The indexes refer to this row's levels, not its plots: the area between 61.8 and 38.2 is
    // shaded.
    chop.fills = {fill_levels(0, 1, rgba(0x2196F31A))};
    list.push_back(std::move(chop));

    BuiltinEntry mass = row("mass", "Mass Index", "Mass Index", &mass_factory, 1, 4, 1, kTrend);
    mass.inputs = {int_input("length", "Length", 10)};
    mass.plots = {plot("Mass Index", blue)};
    list.push_back(std::move(mass));

    BuiltinEntry dpo = row("dpo", "Detrended Price Oscillator", "DPO", &dpo_factory, 0, 0, 1, kTrend);
    dpo.inputs = {int_input("period", "Length", 21), bool_input("centered", "Centered", false)};
    dpo.plots = {plot("Detrended Price Oscillator", rgb(0x43A047))};
    dpo.levels = {zero_line()};
    list.push_back(std::move(dpo));

    BuiltinEntry trix = row("trix", "TRIX", "TRIX", &trix_factory, 1, 4, 1, kTrend);
    trix.inputs = {int_input("length", "Length", 18)};
    trix.plots = {plot("TRIX", rgb(0xF23645))};
    trix.levels = {zero_line()};
    list.push_back(std::move(trix));
}

}  // namespace orv::series
