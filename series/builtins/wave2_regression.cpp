// Standard error and its bands, the median channel, majority rule, SMI, trend
// strength, Woodies CCI and the volatility stop.
#include <algorithm>
#include <cmath>
#include <optional>

#include "series/builtins/common.hpp"
#include "series/builtins/wave2.hpp"
#include "series/lanes.hpp"

namespace orv::series {

using namespace rows;

namespace {

struct StdErrBands {
    SmaState middle, upper, lower;
    double mult;
};

// The regression line's last value and its standard error over the window
// ending at `newest`; NaN for both when a value is missing. Written over T
// (lanes.hpp) for the bars ahead, and taken with double by a bar on its own.
template <class T>
void regression_of(const double* newest, std::size_t l, double sxx, T& line, T& se) {
    using lanes::load;
    using lanes::splat;
    const double* oldest = newest - (l - 1);
    T sum = splat<T>(-0.0);
    auto missing = lanes::no_lanes<T>();
    for (std::size_t k = 0; k < l; ++k) {
        const T y = load<T>(oldest + k);
        missing = missing | lanes::is_nan(y);
        sum = sum + y;
    }
    const double n = double(l);
    const T mean = sum / n;
    const double xm = 0.5 * (n - 1.0);
    T sxy = splat<T>(-0.0);
    double i = 0.0;
    for (std::size_t k = 0; k < l; ++k) {
        sxy = sxy + (load<T>(oldest + k) - mean) * (i - xm);
        i += 1.0;
    }
    const T slope = sxy / sxx;
    const T intercept = mean - xm * slope;
    T sse = splat<T>(-0.0);
    i = 0.0;
    for (std::size_t k = 0; k < l; ++k) {
        const T r = load<T>(oldest + k) - (i * slope + intercept);
        sse = sse + r * r;
        i += 1.0;
    }
    line = lanes::select(missing, splat<T>(kNaN), intercept + (n - 1.0) * slope);
    se = lanes::select(missing, splat<T>(kNaN), lanes::sqrt_of(sse / (n - 2.0)));
}

class StdErrStudy final : public ValueStudy<StdErrStudy> {
public:
    StdErrStudy(std::size_t L, Source source, std::optional<StdErrBands> bands)
        : window_(window_new(L)), bands_(std::move(bands)), l_(L), source_(source), scratch_(L) {
        // The spread of the bar positions depends on the length alone.
        const double xm = 0.5 * (double(l_) - 1.0);
        double i = 0.0;
        for (std::size_t k = 0; k < l_; ++k) {
            sxx_ += (i - xm) * (i - xm);
            i += 1.0;
        }
    }
    void step(const BarCtx& ctx, StepOutputs& out) override {
        double line, se;
        regression_step(source_value(source_, ctx.bar), line, se);
        if (!bands_) {
            out.values[0] = se;
            return;
        }
        out.values[0] = sma_update(bands_->middle, line);
        out.values[1] = sma_update(bands_->upper, upper_of(line, se));
        out.values[2] = sma_update(bands_->lower, lower_of(line, se));
    }
    // The bands of a run are smoothed for the whole run at once, side by
    // side, from the line and its error of each of its bars.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        if (!bands_) {
            for (std::size_t j = 0; j < n; ++j, ++i) {
                double line, se;
                regression_step(source_value(source_, bars[j]), line, se);
                out.values.move_to(i);
                out.values[0] = se;
            }
            return;
        }
        run_.resize(6 * n);
        double* lines = run_.data();
        double* uppers = lines + n;
        double* lowers = uppers + n;
        for (std::size_t j = 0; j < n; ++j) {
            double se;
            regression_step(source_value(source_, bars[j]), lines[j], se);
            uppers[j] = upper_of(lines[j], se);
            lowers[j] = lower_of(lines[j], se);
        }
        double* middle = lowers + n;
        double* upper = middle + n;
        double* lower = upper + n;
        sma_run(bands_->middle, smooth_ahead_, lines, n, middle);
        sma_run(bands_->upper, smooth_ahead_, uppers, n, upper);
        sma_run(bands_->lower, smooth_ahead_, lowers, n, lower);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = middle[j];
            out.values[1] = upper[j];
            out.values[2] = lower[j];
        }
    }
    void look_ahead(const Bar* bars, std::size_t count) override {
        if (!ahead_pays(3 * l_) ||
            !ahead_.start(window_, count, 2, [&](std::size_t j) { return source_value(source_, bars[j]); }))
            return;
        lanes::each_group(count, [&](auto one, std::size_t j) {
            decltype(one) line, se;
            regression_of(ahead_.run() + ahead_.kept() + j, l_, sxx_, line, se);
            lanes::scatter(ahead_.results() + 2 * j, 2, line);
            lanes::scatter(ahead_.results() + 2 * j + 1, 2, se);
        });
    }

private:
    // The line and its error of the window the bar's value x ends.
    [[gnu::always_inline]] void regression_step(double x, double& line, double& se) {
        window_push(window_, x);
        line = kNaN;
        se = kNaN;
        if (const double* r = ahead_.take(x)) {
            line = r[0];
            se = r[1];
        } else if (window_.len >= l_) {
            window_.for_each_oldest(l_, [&, k = std::size_t(0)](double v) mutable { scratch_[k++] = v; });
            regression_of(scratch_.data() + (l_ - 1), l_, sxx_, line, se);
        }
    }

    double upper_of(double line, double se) const { return line + bands_->mult * se; }
    double lower_of(double line, double se) const { return line - bands_->mult * se; }

    RollingWindow window_;
    std::optional<StdErrBands> bands_;
    std::size_t l_;
    Source source_;
    double sxx_ = -0.0;
    WindowAhead ahead_;            // the line and its error for the bars ahead
    WindowAhead smooth_ahead_;     // scratch of sma_run
    std::vector<double> scratch_;  // the window oldest first, for a bar on its own
    RunScratch<double> run_;       // scratch of step_run
};

// Which lanes of y are below x (lanes.hpp).
[[gnu::always_inline]] inline bool below(double y, double x) { return y < x; }
[[gnu::always_inline]] inline lanes::Mask below(const lanes::Lanes& y, const lanes::Lanes& x) {
    return lanes::Mask{y.a < x.a, y.b < x.b, y.c < x.c, y.d < x.d};
}
[[gnu::always_inline]] inline lanes::Mask4 below(const lanes::Lanes4& y, const lanes::Lanes4& x) {
    return lanes::Mask4{y.a < x.a, y.b < x.b, y.c < x.c, y.d < x.d};
}

// The median of three values v0, v1, v2 (newest first, none NaN) as
// median_of_few's adjacent swaps give it, each swap a pick.
template <class T>
[[gnu::always_inline]] inline T median_of_three(T v0, T v1, T v2) {
    auto order = [](T& lo, T& hi) {
        const auto swap = below(hi, lo);
        const T l = lanes::select(swap, hi, lo);
        hi = lanes::select(swap, lo, hi);
        lo = l;
    };
    order(v0, v1);
    order(v1, v2);
    order(v0, v1);
    return v1;
}

// The median of the newest l values of a window (l at most 3, held), NaNs
// passed over; NaN for none. As the sort of MedianStudy gives it, without a
// call: its sort of so few is stable, and so is this one of adjacent swaps.
template <class ForEachNewest>
double median_of_few(ForEachNewest&& for_each_newest) {
    double v[3];
    std::size_t m = 0;
    for_each_newest([&](double x) {
        if (!std::isnan(x)) v[m++] = x;
    });
    auto order = [&](std::size_t i) {
        const double lo = v[i + 1] < v[i] ? v[i + 1] : v[i];
        const double hi = v[i + 1] < v[i] ? v[i] : v[i + 1];
        v[i] = lo;
        v[i + 1] = hi;
    };
    if (m == 3) {
        order(0);
        order(1);
        order(0);
        return v[1];
    }
    if (m == 2) {
        order(0);
        return v[0];
    }
    return m == 1 ? v[0] : kNaN;
}

class MedianStudy final : public StudyBase<MedianStudy, slots::kPlotFlags | slots::kFillFlags> {
public:
    MedianStudy(std::size_t L, std::size_t A, double mult, Source source)
        : window_(window_new(L)), atr_(atr_new(A)), ema_(ema_new(L)), l_(L), mult_(mult), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        const double x = source_value(source_, b);
        window_push(window_, x);
        double median = kNaN;
        if (const double* r = ahead_.take(x)) {
            median = r[0];
        } else if (window_.len >= l_ && l_ <= 3) {
            median = median_of_few([&](auto&& f) { window_.for_each_newest(l_, f); });
        } else if (window_.len >= l_) {
            scratch_.clear();
            window_.for_each_newest(l_, [&](double v) {
                if (!std::isnan(v)) scratch_.push_back(v);
            });
            if (!scratch_.empty()) {
                std::sort(scratch_.begin(), scratch_.end());
                const std::size_t m = scratch_.size();
                median = scratch_[(m + 1) / 2 - 1];
            }
        }
        emit(b, median, out);
    }
    // Once the window of three is full, a run's medians are worked out for
    // the whole run side by side, with no bar testing the value they were
    // worked out for.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        using Base = StudyBase<MedianStudy, slots::kPlotFlags | slots::kFillFlags>;
        if (end <= i) return;  // an empty run
        if (!full()) {
            Base::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        ahead_.start(window_, n, 1, [&](std::size_t j) { return source_value(source_, bars[j]); });
        medians_of(n);
        const double* x = ahead_.run() + ahead_.kept();
        const double* medians = ahead_.results();
        // The flags, which turn as good as at random, are stored in one go.
        flags_.resize(n);
        const std::size_t first = i;
        for (std::size_t j = 0; j < n; ++j, ++i) {
            window_push(window_, x[j]);
            out.values.move_to(i);
            flags_[j] = values(bars[j], medians[j], out);
        }
        ahead_.drop();
        for (std::size_t k = 0; k < 3; ++k) store_run_flags(outputs.plot_flags, k, flags_.data(), n, first, run.count);
        store_run_flags(outputs.fill_flags, 0, flags_.data(), n, first, run.count);
    }
    // The medians of three of the bars ahead, side by side: the swaps of a
    // bar on its own were guessed wrong about every other bar. A window with
    // a NaN takes the bar's own way.
    void look_ahead(const Bar* bars, std::size_t count) override {
        if (full()) return;  // the runs work theirs out
        if (l_ != 3 || !ahead_.start(window_, count, 1, [&](std::size_t j) { return source_value(source_, bars[j]); }))
            return;
        medians_of(count);
    }

private:
    bool full() const { return l_ == 3 && window_.max_len == 3 && window_.len == 3; }
    // The bar's outputs from its median.
    [[gnu::always_inline]] void emit(const Bar& b, double median, StepOutputs& out) {
        const std::uint8_t flag = values(b, median, out);
        out.plot_flags[0] = flag;
        out.plot_flags[1] = flag;
        out.plot_flags[2] = flag;
        out.fill_flags[0] = flag;
    }
    // The bar's values from its median, giving its plots' and fill's flag.
    [[gnu::always_inline]] std::uint8_t values(const Bar& b, double median, StepOutputs& out) {
        const double atr = atr_update(atr_, b.high, b.low, b.close);
        const double ema = ema_update(ema_, median);
        out.values[0] = median + mult_ * atr;
        out.values[1] = median;
        out.values[2] = median - mult_ * atr;
        out.values[3] = ema;
        return median > ema ? 0 : 1;
    }
    // The medians of the `count` bars ahead_ holds.
    void medians_of(std::size_t count) {
        const double* run = ahead_.run() + ahead_.kept();
        double* medians = ahead_.results();
        lanes::each_group(count, [&](auto one, std::size_t j) {
            using T = decltype(one);
            const T m =
                median_of_three(lanes::load<T>(run + j), lanes::load<T>(run + j - 1), lanes::load<T>(run + j - 2));
            lanes::scatter(medians + j, 1, m);
        });
        for (std::size_t j = 0; j < count; ++j) {
            if (!(std::isnan(run[j]) || std::isnan(run[j - 1]) || std::isnan(run[j - 2]))) continue;
            medians[j] = median_of_few([&](auto&& f) {
                for (std::size_t k = 0; k < 3; ++k) f(run[j - k]);
            });
        }
    }

    RollingWindow window_;
    AtrState atr_;
    EmaState ema_;
    std::size_t l_;
    double mult_;
    Source source_;
    std::vector<double> scratch_;
    WindowAhead ahead_;               // the medians of the bars ahead
    RunScratch<std::uint8_t> flags_;  // scratch of step_run
};

class MajorityRuleStudy final : public ValueStudy<MajorityRuleStudy> {
public:
    MajorityRuleStudy(std::size_t L, Source source) : sum_(sum_new(L)), l_(L), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        const double up = prev_ < x ? 1.0 : 0.0;
        prev_ = x;
        out.values[0] = sum_update(sum_, up) * 100.0 / double(l_);
    }

private:
    SumState sum_;
    double prev_ = kNaN;
    std::size_t l_;
    Source source_;
};

class SmiStudy final : public ValueStudy<SmiStudy> {
public:
    SmiStudy(std::size_t k, std::size_t d, std::size_t e)
        : high_low_({k}),
          rel1_(ema_new(d)),
          rel2_(ema_new(d)),
          range1_(ema_new(d)),
          range2_(ema_new(d)),
          signal_(ema_new(e)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        high_low_.push(ctx.bar.high, ctx.bar.low);
        smooth(ctx.bar.close, high_low_.high(0), high_low_.low(0), out);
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
            smooth(bars[j].close, H[j], L[j], out);
        }
    }

private:
    // The bar's index and its signal from its close and its window's extremes.
    [[gnu::always_inline]] void smooth(double close, double hh, double ll, StepOutputs& out) {
        const double rel = (hh + ll) * -0.5 + close;
        const double range = hh - ll;
        const double e2 = ema_update(rel2_, ema_update(rel1_, rel));
        const double r2 = ema_update(range2_, ema_update(range1_, range));
        double smi;
        if (std::isnan(r2)) {
            smi = kNaN;
        } else if (r2 == 0.0) {
            smi = 0.0;
        } else {
            smi = e2 / (0.5 * r2) * 100.0;
        }
        out.values[0] = smi;
        out.values[1] = ema_update(signal_, smi);
    }

    RollingHighLow high_low_;
    EmaState rel1_, rel2_, range1_, range2_, signal_;
    RunScratch<double> run_;  // scratch of step_run
};

// The correlation of the closes with the bar numbers over the windows ending
// at `closes` and `indices` (their values before them): the covariance and
// the two variances, each summed newest first. Written over T (lanes.hpp).
template <class T>
void trend_sums(const double* closes, const double* indices, std::size_t l, T& cov, T& vc, T& vt) {
    using lanes::load;
    using lanes::splat;
    T sc = splat<T>(-0.0), st = splat<T>(-0.0);
    for (std::size_t k = 0; k < l; ++k) sc = sc + load<T>(closes - k);
    for (std::size_t k = 0; k < l; ++k) st = st + load<T>(indices - k);
    const double n = double(l);
    const T mc = sc / n;
    const T mt = st / n;
    cov = vc = vt = splat<T>(-0.0);
    for (std::size_t k = 0; k < l; ++k) {
        const T dt = load<T>(indices - k) - mt;
        const T dc = load<T>(closes - k) - mc;
        cov = cov + dt * dc;
        vc = vc + dc * dc;
        vt = vt + dt * dt;
    }
}

class TrendStrengthStudy final : public ValueStudy<TrendStrengthStudy> {
public:
    explicit TrendStrengthStudy(std::size_t L) : closes_(window_new(L)), indices_(window_new(L)), l_(L), c_(L), t_(L) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double close = ctx.bar.close;
        const double index = double(ctx.index);
        window_push(closes_, close);
        window_push(indices_, index);
        const double* r = closes_ahead_.take(close);
        const double* t = indices_ahead_.take(index);
        if (closes_.len < l_ || indices_.len < l_) return;
        double cov, vc, vt;
        if (r && t) {
            cov = r[0];
            vc = r[1];
            vt = r[2];
        } else {
            closes_.for_each_oldest(l_, [&, k = std::size_t(0)](double v) mutable { c_[k++] = v; });
            indices_.for_each_oldest(l_, [&, k = std::size_t(0)](double v) mutable { t_[k++] = v; });
            trend_sums(c_.data() + (l_ - 1), t_.data() + (l_ - 1), l_, cov, vc, vt);
        }
        const double q = vc * vt;
        out.values[0] = q == 0.0 ? kNaN : cov / std::sqrt(q);
    }
    // Once both windows are full, a run's sums are worked out for the whole
    // run side by side, with no bar testing the values they were worked out for.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        if (!full()) {
            ValueStudy<TrendStrengthStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        const std::size_t first = i;
        closes_ahead_.start(closes_, n, 3, [&](std::size_t j) { return bars[j].close; });
        indices_ahead_.start(indices_, n, 1, [&](std::size_t j) { return double(first + j); });
        sums_of_run(n);
        const double* r = closes_ahead_.results();
        const double* closes = closes_ahead_.run() + closes_ahead_.kept();
        const double* indices = indices_ahead_.run() + indices_ahead_.kept();
        for (std::size_t j = 0; j < n; ++j, ++i) {
            window_push(closes_, closes[j]);
            window_push(indices_, indices[j]);
            out.values.move_to(i);
            const double q = r[3 * j + 1] * r[3 * j + 2];
            out.values[0] = q == 0.0 ? kNaN : r[3 * j] / std::sqrt(q);
        }
        closes_ahead_.drop();
        indices_ahead_.drop();
    }
    void look_ahead(const Bar* bars, std::size_t count) override {
        if (full()) return;  // the runs work theirs out
        // The bars ahead are numbered on from the newest one's number.
        const double last = window_get(indices_, 0);
        if (!ahead_pays(5 * l_) ||
            !closes_ahead_.start(closes_, count, 3, [&](std::size_t j) { return bars[j].close; }) ||
            !indices_ahead_.start(indices_, count, 1, [&](std::size_t j) { return last + double(j + 1); })) {
            closes_ahead_.drop();
            indices_ahead_.drop();
            return;
        }
        sums_of_run(count);
    }

private:
    // Whether both windows are full and their sums pay to work out ahead.
    bool full() const {
        return ahead_pays(5 * l_) && closes_.len == closes_.max_len && indices_.len == indices_.max_len;
    }
    // The sums of the `count` bars the two look-aheads hold, side by side.
    void sums_of_run(std::size_t count) {
        lanes::each_group(count, [&](auto one, std::size_t j) {
            decltype(one) cov, vc, vt;
            trend_sums(closes_ahead_.run() + closes_ahead_.kept() + j, indices_ahead_.run() + indices_ahead_.kept() + j,
                       l_, cov, vc, vt);
            double* out = closes_ahead_.results() + 3 * j;
            lanes::scatter(out, 3, cov);
            lanes::scatter(out + 1, 3, vc);
            lanes::scatter(out + 2, 3, vt);
        });
    }

    RollingWindow closes_, indices_;
    std::size_t l_;
    std::vector<double> c_, t_;  // scratch: the windows oldest first, for a bar on its own
    WindowAhead closes_ahead_, indices_ahead_;
};

class WoodiesCciStudy final : public StudyBase<WoodiesCciStudy, slots::kPlotFlags> {
public:
    WoodiesCciStudy(std::size_t c, std::size_t t) : cci_(cci_new(c)), turbo_(cci_new(t)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double tp = typical(ctx.bar);
        emit(cci_update(cci_, cci_ahead_, tp), cci_update(turbo_, turbo_ahead_, tp), out);
    }
    // Once both windows are full, a run's means and deviations are worked
    // out for the whole run side by side, with no bar testing the value they
    // were worked out for.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        if (!full(cci_) || !full(turbo_)) {
            StudyBase<WoodiesCciStudy, slots::kPlotFlags>::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(n);
        double* tp = run_.data();
        for (std::size_t j = 0; j < n; ++j) tp[j] = typical(bars[j]);
        auto next = [&](std::size_t j) { return tp[j]; };
        cci_ahead_.start(cci_.dev.sma.window, n, 2, next);
        turbo_ahead_.start(turbo_.dev.sma.window, n, 2, next);
        dev_ahead(cci_ahead_);
        dev_ahead(turbo_ahead_);
        const double* c = cci_ahead_.results();
        const double* t = turbo_ahead_.results();
        // The flags, which turn as good as at random, are stored in one go.
        flags_.resize(n);
        const std::size_t first = i;
        for (std::size_t j = 0; j < n; ++j, ++i) {
            window_push(cci_.dev.sma.window, tp[j]);
            window_push(turbo_.dev.sma.window, tp[j]);
            out.values.move_to(i);
            flags_[j] =
                values(cci_of(tp[j], Dev{c[2 * j + 1], c[2 * j]}), cci_of(tp[j], Dev{t[2 * j + 1], t[2 * j]}), out);
        }
        cci_ahead_.drop();
        turbo_ahead_.drop();
        store_run_flags(outputs.plot_flags, 0, flags_.data(), n, first, run.count);
    }
    void look_ahead(const Bar* bars, std::size_t count) override {
        if (full(cci_) && full(turbo_)) return;  // the runs work theirs out
        auto next = [&](std::size_t j) { return typical(bars[j]); };
        cci_look_ahead(cci_, cci_ahead_, count, next);
        cci_look_ahead(turbo_, turbo_ahead_, count, next);
    }

private:
    static double typical(const Bar& b) { return hlc3_of(b.high, b.low, b.close); }
    // Whether the window is full and its sums pay to work out ahead, as cci_look_ahead asks.
    static bool full(const CciState& s) {
        const RollingWindow& w = s.dev.sma.window;
        return ahead_pays(2 * s.dev.length) && w.max_len == s.dev.length && w.len == s.dev.length;
    }
    [[gnu::always_inline]] static void emit(double cci, double turbo, StepOutputs& out) {
        out.plot_flags[0] = values(cci, turbo, out);
    }
    // The bar's values, giving its first plot's flag.
    [[gnu::always_inline]] static std::uint8_t values(double cci, double turbo, StepOutputs& out) {
        out.values[0] = cci;
        out.values[1] = turbo;
        out.values[2] = cci;
        return cci >= 0.0 ? 0 : 1;
    }

    CciState cci_, turbo_;
    WindowAhead cci_ahead_, turbo_ahead_;  // the means and deviations of the bars ahead, or of a run's
    RunScratch<double> run_;               // scratch of step_run: its typical prices
    RunScratch<std::uint8_t> flags_;       // scratch of step_run
};

class VolatilityStopStudy final : public StudyBase<VolatilityStopStudy, slots::kPlotFlags> {
public:
    VolatilityStopStudy(std::size_t L, double factor, Source source)
        : atr_(atr_new(L)), mult_(factor), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override { out.plot_flags[0] = stop(ctx.bar, out); }
    // A run's flags are stored in one go.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        flags_.resize(n);
        const std::size_t first = i;
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            flags_[j] = stop(bars[j], out);
        }
        store_run_flags(outputs.plot_flags, 0, flags_.data(), n, first, run.count);
    }

private:
    // The bar's stop, giving its plot's flag.
    [[gnu::always_inline]] std::uint8_t stop(const Bar& b, StepOutputs& out) {
        const double x = source_value(source_, b);
        if (!started_) {
            max_ = x;
            min_ = x;
            uptrend_ = true;
            started_ = true;
            stop_ = kNaN;
        }
        const double tr = std::isnan(prev_close_) ? kNaN : true_range(b.high, b.low, prev_close_);
        prev_close_ = b.close;
        double a = atr_update(atr_, b.high, b.low, b.close) * mult_;
        if (std::isnan(a)) a = tr;
        max_ = (std::isnan(max_) || std::isnan(x)) ? kNaN : std::max(max_, x);
        min_ = (std::isnan(min_) || std::isnan(x)) ? kNaN : std::min(min_, x);
        double candidate;
        if (uptrend_) {
            const double c = max_ - a;
            candidate = (std::isnan(stop_) || std::isnan(c)) ? kNaN : std::max(stop_, c);
        } else {
            const double c = min_ + a;
            candidate = (std::isnan(stop_) || std::isnan(c)) ? kNaN : std::min(stop_, c);
        }
        stop_ = std::isnan(candidate) ? x : candidate;
        const bool up = x - stop_ >= 0.0;
        uptrend_ = up;
        const bool prev_up = prev_uptrend_ == 2 ? true : prev_uptrend_ == 1;
        if (up != prev_up) {
            max_ = x;
            min_ = x;
            stop_ = up ? x - a : x + a;
        }
        prev_uptrend_ = up ? 1 : 0;
        out.values[0] = stop_;
        return up ? 0 : 1;
    }

    AtrState atr_;
    double prev_close_ = kNaN;
    double mult_;
    double max_ = kNaN;
    double min_ = kNaN;
    double stop_ = kNaN;
    bool uptrend_ = true;
    bool started_ = false;
    std::uint8_t prev_uptrend_ = 2;
    Source source_;
    RunScratch<std::uint8_t> flags_;  // scratch of step_run
};

}  // namespace

std::unique_ptr<Study> stderr_factory(const Inputs& in) {
    return std::make_unique<StdErrStudy>(read::length(in, "length", 3), read::source(in), std::nullopt);
}

std::unique_ptr<Study> stderr_bands_factory(const Inputs& in) {
    const std::size_t S = read::length(in, "smooth");
    return std::make_unique<StdErrStudy>(read::length(in, "length", 3), read::source(in),
                                         StdErrBands{sma_new(S), sma_new(S), sma_new(S), read::real(in, "mult")});
}

std::unique_ptr<Study> median_factory(const Inputs& in) {
    return std::make_unique<MedianStudy>(read::length(in, "length"), read::length(in, "atr_length"),
                                         read::real(in, "mult"), read::source(in));
}

std::unique_ptr<Study> majority_rule_factory(const Inputs& in) {
    return std::make_unique<MajorityRuleStudy>(read::length(in, "length"), read::source(in));
}

std::unique_ptr<Study> smi_factory(const Inputs& in) {
    return std::make_unique<SmiStudy>(read::length(in, "k"), read::length(in, "d"), read::length(in, "ema"));
}

std::unique_ptr<Study> trend_strength_factory(const Inputs& in) {
    return std::make_unique<TrendStrengthStudy>(read::length(in, "length", 2));
}

std::unique_ptr<Study> woodies_cci_factory(const Inputs& in) {
    return std::make_unique<WoodiesCciStudy>(read::length(in, "cci"), read::length(in, "turbo"));
}

std::unique_ptr<Study> volatility_stop_factory(const Inputs& in) {
    return std::make_unique<VolatilityStopStudy>(read::length(in, "length"), read::real(in, "factor"),
                                                 read::source(in));
}

void add_wave2_regression_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);
    const Rgba red = rgb(0xF23645);
    const Rgba grey = rgb(0x787B86);

    BuiltinEntry se = row("stderr", "Standard Error", "StdErr", &stderr_factory, 1, 2, 1, kVolatility);
    se.inputs = {int_input("length", "Length", 21), source_input("source", "Source")};
    se.plots = {plot("Standard Error", blue)};
    list.push_back(std::move(se));

    BuiltinEntry seb = row("stderr_bands", "Standard Error Bands", "SEB", &stderr_bands_factory, 0, 0, 0, kVolatility);
    seb.inputs = {int_input("length", "Length", 21), source_input("source", "Source"),
                  float_input("mult", "Multiplier", 2.0, 0.01, 100.0, 0.1),
                  int_input("smooth", "Smoothing", 3, 1, 500)};
    seb.plots = {plot("Middle", blue), plot("Upper", red), plot("Lower", red)};
    seb.fills = {fill_plots(1, 2, rgba(0x2196F31A))};
    list.push_back(std::move(seb));

    const std::vector<ColorSlot> up_down = {ColorSlot{"Up", rgb(0x089981)}, ColorSlot{"Down", red}};
    BuiltinEntry med = row("median", "Median", "Median", &median_factory, 0, 0, 0, kBands);
    med.inputs = {source_input("source", "Source", "hl2"), int_input("length", "Median Length", 3),
                  int_input("atr_length", "ATR Length", 14),
                  float_input("mult", "ATR Multiplier", 2.0, 0.0, 1000.0, 0.1)};
    med.plots = {plot("Upper", up_down), plot("Median", up_down).width(2), plot("Lower", up_down),
                 plot("Median EMA", blue).hidden()};
    med.fills = {fill_plots(0, 2, {ColorSlot{"Up", rgba(0x0899811A)}, ColorSlot{"Down", rgba(0xF236451A)}})};
    list.push_back(std::move(med));

    BuiltinEntry mr = row("majority_rule", "Majority Rule", "MR", &majority_rule_factory, 1, 2, 1, kOscillators);
    mr.inputs = {source_input("source", "Source"), int_input("length", "Length", 14)};
    mr.plots = {plot("MR", blue)};
    mr.levels = {level("Middle", 50.0, rgba(0x787B8680))};
    list.push_back(std::move(mr));

    BuiltinEntry smi = row("smi", "Stochastic Momentum Index", "SMI", &smi_factory, 1, 2, 1, kOscillators);
    smi.inputs = {int_input("k", "%K Length", 10), int_input("d", "%D Length", 3), int_input("ema", "EMA Length", 10)};
    smi.plots = {plot("SMI", blue), plot("SMI-based EMA", rgb(0xFF6D00))};
    smi.levels = {level("Upper Band", 40.0, grey), level("Lower Band", -40.0, grey)};
    smi.fills = {fill_levels(0, 1, rgba(0x2196F31A))};
    list.push_back(std::move(smi));

    BuiltinEntry ts = row("trend_strength", "Trend Strength Index", "TSI", &trend_strength_factory, 1, 2, 1, kTrend);
    ts.inputs = {int_input("length", "Length", 14)};
    ts.plots = {plot("Trend Strength Index", blue)};
    ts.levels = {zero_line()};
    list.push_back(std::move(ts));

    BuiltinEntry wc = row("woodies_cci", "Woodies CCI", "Woodies CCI", &woodies_cci_factory, 1, 2, 1, kOscillators);
    wc.inputs = {int_input("cci", "CCI Length", 14), int_input("turbo", "CCI Turbo Length", 6)};
    wc.plots = {plot("CCI Histogram", {ColorSlot{"Positive", rgb(0x26A69A)}, ColorSlot{"Negative", rgb(0xEF5350)}})
                    .style(PlotStyle::Histogram),
                plot("CCI Turbo", rgb(0xFF6D00)), plot("CCI", blue)};
    wc.levels = {level("Zero", 0.0, rgba(0x787B8680)), level("100", 100.0, grey), level("-100", -100.0, grey),
                 level("200", 200.0, grey), level("-200", -200.0, grey)};
    list.push_back(std::move(wc));

    BuiltinEntry vs =
        row("volatility_stop", "Volatility Stop", "VStop", &volatility_stop_factory, 0, 0, 0, kVolatility);
    vs.inputs = {int_input("length", "Length", 20), source_input("source", "Source"),
                 float_input("factor", "Multiplier", 2.0, 0.01, 100.0, 0.1)};
    vs.plots = {plot("Volatility Stop", {ColorSlot{"Uptrend", rgb(0x22AB94)}, ColorSlot{"Downtrend", red}})
                    .style(PlotStyle::Cross)};
    list.push_back(std::move(vs));
}

}  // namespace orv::series
