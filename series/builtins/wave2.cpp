#include "series/builtins/wave2.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "series/builtins/common.hpp"
#include "series/builtins/ma.hpp"
#include "series/lanes.hpp"

namespace orv::series {

using namespace rows;

double window_swma4(const RollingWindow& w) {
    if (w.len < 4) return kNaN;
    double x[4];
    int i = 0;
    w.for_each_newest(4, [&](double v) { x[i++] = v; });
    return swma4_of(x[0], x[1], x[2], x[3]);
}

namespace {

class ChaikinOscStudy final : public ValueStudy<ChaikinOscStudy> {
public:
    ChaikinOscStudy(std::size_t s, std::size_t l) : fast_(ema_new(s)), slow_(ema_new(l)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        double mfv = 0.0;
        if (!((b.close == b.high && b.close == b.low) || b.high == b.low)) {
            mfv = (2.0 * b.close - b.low - b.high) / (b.high - b.low) * b.volume;
        }
        if (!std::isnan(mfv)) total_ += mfv;
        out.values[0] = ema_update(fast_, total_) - ema_update(slow_, total_);
    }

private:
    EmaState fast_, slow_;
    double total_ = 0.0;
};

class KvoStudy final : public ValueStudy<KvoStudy> {
public:
    KvoStudy(std::size_t f, std::size_t s, std::size_t g) : fast_(ema_new(f)), slow_(ema_new(s)), signal_(ema_new(g)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        const double t = hlc3_of(b.high, b.low, b.close);
        // Which way the typical price moved is as good as random from bar to bar.
        const double sv = pick((t - prev_tp_) >= 0.0, b.volume, -b.volume);
        prev_tp_ = t;
        const double kvo = ema_update(fast_, sv) - ema_update(slow_, sv);
        out.values[0] = kvo;
        out.values[1] = ema_update(signal_, kvo);
    }

private:
    EmaState fast_, slow_, signal_;
    double prev_tp_ = kNaN;
};

class NetVolumeStudy final : public ValueStudy<NetVolumeStudy> {
public:
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double d = ctx.bar.close - prev_close_;
        prev_close_ = ctx.bar.close;
        // Picked by masks: the way the close moved is as good as random from bar to bar.
        out.values[0] = pick(d > 0.0, ctx.bar.volume, pick(d < 0.0, -ctx.bar.volume, 0.0));
    }

private:
    double prev_close_ = kNaN;
};

// 1 where y is below x, else 0 (a NaN on either side is never below), lane
// by lane (lanes.hpp).
[[gnu::always_inline]] inline double one_if_below(double y, double x) { return y < x ? 1.0 : 0.0; }
[[gnu::always_inline]] inline lanes::Pair one_if_below(lanes::Pair y, lanes::Pair x) {
    const lanes::Pair one = {1.0, 1.0};
    return lanes::Pair((y < x) & lanes::PairMask(one));
}
[[gnu::always_inline]] inline lanes::Lanes one_if_below(const lanes::Lanes& y, const lanes::Lanes& x) {
    return lanes::Lanes{one_if_below(y.a, x.a), one_if_below(y.b, x.b), one_if_below(y.c, x.c), one_if_below(y.d, x.d)};
}
[[gnu::always_inline]] inline lanes::Lanes4 one_if_below(const lanes::Lanes4& y, const lanes::Lanes4& x) {
    const lanes::QuadMask one = lanes::QuadMask(lanes::Quad{1.0, 1.0, 1.0, 1.0});
    return lanes::Lanes4{lanes::Quad((y.a < x.a) & one), lanes::Quad((y.b < x.b) & one), lanes::Quad((y.c < x.c) & one),
                         lanes::Quad((y.d < x.d) & one)};
}

// The Connors index of bar j from its two RSIs, its rate r[j] and the count
// below of that rate among the n before, as CrsiStudy's emit gives it.
[[gnu::always_inline]] inline double crsi_of(double rsi1, double rsi2, double r, double below, double n) {
    const double rank = std::isnan(r) ? kNaN : 100.0 * below / n;
    return (rsi1 + rsi2 + rank) / 3.0;
}

#if defined(__x86_64__)
// crsi_of four at a time, each lane the same operations in the same order.
[[gnu::target("avx2")]] void crsi_four_wide(const double* rsi1, const double* rsi2, const double* r,
                                            const double* below, std::size_t count, double n, double* out) {
    const __m256d hundred = _mm256_set1_pd(100.0);
    const __m256d three = _mm256_set1_pd(3.0);
    const __m256d ns = _mm256_set1_pd(n);
    const __m256d nan = _mm256_set1_pd(kNaN);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256d rate = _mm256_loadu_pd(r + j);
        const __m256d counted = _mm256_div_pd(_mm256_mul_pd(hundred, _mm256_loadu_pd(below + j)), ns);
        const __m256d rank = _mm256_blendv_pd(counted, nan, _mm256_cmp_pd(rate, rate, _CMP_UNORD_Q));
        const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(rsi1 + j), _mm256_loadu_pd(rsi2 + j)), rank);
        _mm256_storeu_pd(out + j, _mm256_div_pd(sum, three));
    }
    for (; j < count; ++j) out[j] = crsi_of(rsi1[j], rsi2[j], r[j], below[j], n);
}
#endif

void crsi_run(const double* rsi1, const double* rsi2, const double* r, const double* below, std::size_t count, double n,
              double* out) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        crsi_four_wide(rsi1, rsi2, r, below, count, n, out);
        return;
    }
#endif
    for (std::size_t j = 0; j < count; ++j) out[j] = crsi_of(rsi1[j], rsi2[j], r[j], below[j], n);
}

class CrsiStudy final : public ValueStudy<CrsiStudy> {
public:
    CrsiStudy(std::size_t lenrsi, std::size_t lenupdown, std::size_t lenroc)
        : price_rsi_(rsi_new(lenrsi)),
          streak_rsi_(rsi_new(lenupdown)),
          lag_(lag_new(1)),
          roc_(window_new(lenroc + 1)),
          n_(lenroc) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        emit(
            ctx.bar.close, [&](double r) { return ranks_ahead_.take(r); }, out);
    }
    // Once the rates' window is full, a run's counts are worked out for the
    // whole run side by side, with no bar testing the rate they were worked
    // out for.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        if (!full()) {
            ValueStudy<CrsiStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        rates_of(bars, n);
        ranks_ahead_.start(roc_, n, 1, [&](std::size_t j) { return rocs_[j]; });
        ranks_of(n);
        const double* below = ranks_ahead_.results();
        // The indexes' divisions wait for the whole run and go four at a time.
        run_.resize(3 * n);
        double* rsi1 = run_.data();
        double* rsi2 = rsi1 + n;
        double* index = rsi2 + n;
        for (std::size_t j = 0; j < n; ++j) {
            const double c = bars[j].close;
            rsis(c, rsi1[j], rsi2[j]);
            lag_update(lag_, c);
            window_push(roc_, rocs_[j]);
        }
        crsi_run(rsi1, rsi2, rocs_.data(), below, n, double(n_), index);
        ranks_ahead_.drop();
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = index[j];
        }
    }

    // The counts of the ranks of the bars ahead, side by side: each bar's
    // rate of change against its window's, as window_count_below counts.
    void look_ahead(const Bar* bars, std::size_t count) override {
        if (full()) return;  // the runs work theirs out
        rates_of(bars, count);
        if (!ahead_pays(n_ + 1) || !ranks_ahead_.start(roc_, count, 1, [&](std::size_t j) { return rocs_[j]; })) return;
        ranks_of(count);
    }

private:
    // The rate of change from the previous close p, in percent.
    static double roc_of(double c, double p) { return (p == 0.0 || std::isnan(p)) ? kNaN : (c - p) / p * 100.0; }

    // Whether the rates' window is full and its counts pay to work out ahead.
    bool full() const { return ahead_pays(n_ + 1) && roc_.len == roc_.max_len; }
    // The rates of the next `count` bars into rocs_.
    void rates_of(const Bar* bars, std::size_t count) {
        rocs_.resize(count);
        double prev = window_get(lag_.window, 0);
        for (std::size_t j = 0; j < count; ++j) {
            rocs_[j] = roc_of(bars[j].close, prev);
            prev = bars[j].close;
        }
    }
    // The counts below of the `count` bars ranks_ahead_ holds.
    void ranks_of(std::size_t count) {
        const double* run = ranks_ahead_.run() + ranks_ahead_.kept();
        lanes::each_group(count, [&](auto one, std::size_t j) {
            using T = decltype(one);
            const T x = lanes::load<T>(run + j);
            T below = lanes::splat<T>(0.0);
            for (std::size_t k = 0; k <= n_; ++k) below = below + one_if_below(lanes::load<T>(run + j - k), x);
            lanes::scatter(ranks_ahead_.results() + j, 1, below);
        });
    }
    // The bar's index from its close, with the count below of its rate where
    // `counted` gives it worked out ahead (else null).
    template <class Counted>
    [[gnu::always_inline]] void emit(double c, Counted&& counted, StepOutputs& out) {
        double rsi1, rsi2;
        rsis(c, rsi1, rsi2);
        const double r = roc_of(c, lag_update(lag_, c));
        window_push(roc_, r);
        const double* below = counted(r);
        double rank = kNaN;
        if (!std::isnan(r) && roc_.push_count > n_) {
            // Connors' percent rank counts only the earlier values strictly
            // below; the newest is r itself, never below itself, so the count
            // can run over all of them.
            rank = 100.0 * (below ? below[0] : double(window_count_below(roc_, n_ + 1, r))) / double(n_);
        }
        out.values[0] = (rsi1 + rsi2 + rank) / 3.0;
    }
    // The close's RSI and its streak's.
    [[gnu::always_inline]] void rsis(double c, double& rsi1, double& rsi2) {
        rsi1 = rsi_update(price_rsi_, c);
        // The streak goes on or turns as the close moves, as good as at
        // random from bar to bar: every way worked out and picked by masks.
        const double rise = pick(streak_ <= 0.0, 1.0, streak_ + 1.0);
        const double fall = pick(streak_ >= 0.0, -1.0, streak_ - 1.0);
        streak_ = pick(c > prev_close_, rise, pick(c == prev_close_, 0.0, fall));
        prev_close_ = c;
        rsi2 = rsi_update(streak_rsi_, streak_);
    }

    RsiState price_rsi_, streak_rsi_;
    LagState lag_;
    RollingWindow roc_;
    double prev_close_ = kNaN;
    double streak_ = 0.0;
    std::size_t n_;
    WindowAhead ranks_ahead_;   // how many of its window's values each bar ahead's rate is above
    std::vector<double> rocs_;  // scratch: the rates of the bars ahead
    RunScratch<double> run_;    // scratch of step_run: its RSIs and indexes
};

// The newest four values of a series, newest first, for its swma4_of.
struct Newest4 {
    std::array<double, 4> x{kNaN, kNaN, kNaN, kNaN};
    std::uint64_t pushes = 0;

    void push(double v) {
        x = {v, x[0], x[1], x[2]};
        ++pushes;
    }
    // window_swma4 of a window of four that took the same pushes.
    double swma4() const { return pushes < 4 ? kNaN : swma4_of(x[0], x[1], x[2], x[3]); }
};

// The moves of the bars ahead, each with the vigor index and its signal it
// gives. A copy holds none, as WindowAhead's copies do.
struct RvgiAhead {
    RvgiAhead() = default;
    RvgiAhead(const RvgiAhead&) {}
    RvgiAhead& operator=(const RvgiAhead&) {
        count = next = 0;
        return *this;
    }

    // Per bar j: the close-open and high-low move it was worked out for and
    // the index, at 3 + j after the three before (the weighting's), and the
    // weightings and the index's signal at j.
    std::vector<double> co, hl, co_swma, hl_swma, rvgi, signal;
    std::size_t count = 0;
    std::size_t next = 0;
};

class RvgiStudy final : public ValueStudy<RvgiStudy> {
public:
    explicit RvgiStudy(std::size_t L) : num_(sum_new(L)), den_(sum_new(L)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double co = ctx.bar.close - ctx.bar.open;
        const double hl = ctx.bar.high - ctx.bar.low;
        co_.push(co);
        hl_.push(hl);
        double rvgi, signal;
        if (taken_ahead(co, hl)) {
            const std::size_t j = ahead_.next++;
            window_push(num_.window, ahead_.co_swma[j]);
            window_push(den_.window, ahead_.hl_swma[j]);
            rvgi = ahead_.rvgi[3 + j];
            rvgi_.push(rvgi);
            signal = ahead_.signal[j];
        } else {
            const double num = sum_update(num_, co_.swma4());
            const double den = sum_update(den_, hl_.swma4());
            rvgi = den == 0.0 ? kNaN : num / den;
            rvgi_.push(rvgi);
            signal = rvgi_.swma4();
        }
        out.values[0] = rvgi;
        out.values[1] = signal;
    }

    // Works out the bars ahead column by column, each as the step above:
    // the weightings side by side, their sums by sums_ahead, then the index
    // and its weighting.
    void look_ahead(const Bar* bars, std::size_t count) override {
        ahead_.count = ahead_.next = 0;
        // Every bar ahead has its four moves.
        if (co_.pushes < 3 || count == 0) return;
        RvgiAhead& a = ahead_;
        for (auto* v : {&a.co, &a.hl, &a.rvgi}) v->resize(count + 3);
        for (auto* v : {&a.co_swma, &a.hl_swma, &a.signal}) v->resize(count);
        for (std::size_t k = 0; k < 3; ++k) {
            a.co[k] = co_.x[2 - k];
            a.hl[k] = hl_.x[2 - k];
            a.rvgi[k] = rvgi_.x[2 - k];
        }
        for (std::size_t j = 0; j < count; ++j) {
            a.co[3 + j] = bars[j].close - bars[j].open;
            a.hl[3 + j] = bars[j].high - bars[j].low;
        }
        weigh(a.co.data(), a.co_swma.data(), count);
        weigh(a.hl.data(), a.hl_swma.data(), count);
        sum_look_ahead(num_, num_ahead_, count, [&](std::size_t j) { return a.co_swma[j]; });
        sum_look_ahead(den_, den_ahead_, count, [&](std::size_t j) { return a.hl_swma[j]; });
        if (num_ahead_.count() == count && den_ahead_.count() == count) {
            const double* num = num_ahead_.results();
            const double* den = den_ahead_.results();
            for (std::size_t j = 0; j < count; ++j) a.rvgi[3 + j] = den[j] == 0.0 ? kNaN : num[j] / den[j];
            weigh(a.rvgi.data(), a.signal.data(), count);
            a.count = count;
        }
        num_ahead_.drop();
        den_ahead_.drop();
    }

private:
    // swma4_of of run[j + 3] back to run[j] into out[j], for j below count.
    static void weigh(const double* run, double* out, std::size_t count) {
        lanes::each_group(count, [&](auto one, std::size_t j) {
            using T = decltype(one);
            const double* p = run + 3 + j;
            const T w =
                swma4_of(lanes::load<T>(p), lanes::load<T>(p - 1), lanes::load<T>(p - 2), lanes::load<T>(p - 3));
            lanes::scatter(out + j, 1, w);
        });
    }

    bool taken_ahead(double co, double hl) {
        if (ahead_.next >= ahead_.count) return false;
        const std::size_t j = ahead_.next;
        if (std::bit_cast<std::uint64_t>(ahead_.co[3 + j]) == std::bit_cast<std::uint64_t>(co) &&
            std::bit_cast<std::uint64_t>(ahead_.hl[3 + j]) == std::bit_cast<std::uint64_t>(hl))
            return true;
        ahead_.count = ahead_.next = 0;
        return false;
    }

    Newest4 co_, hl_;
    SumState num_, den_;
    Newest4 rvgi_;
    RvgiAhead ahead_;
    WindowAhead num_ahead_, den_ahead_;  // scratch of the look-ahead
};

class RviStudy final : public ValueStudy<RviStudy> {
public:
    RviStudy(std::size_t L, std::size_t smooth, Source source)
        : dev_(stdev_new(L, true)), up_(ema_new(smooth)), down_(ema_new(smooth)), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        emit(x, std::sqrt(stdev_step(dev_, ahead_, x).variance), out);
    }
    // Once the window is full, a run's variances are worked out for the
    // whole run side by side, with no bar testing the value they were
    // worked out for.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        if (!full()) {
            ValueStudy<RviStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        double* x = run_sources(run_, source_, bars, n);
        ahead_.start(dev_.sma.window, n, 2, [&](std::size_t j) { return x[j]; });
        stdev_ahead(ahead_, dev_.biased);
        const double* r = ahead_.results();
        for (std::size_t j = 0; j < n; ++j, ++i) {
            window_push(dev_.sma.window, x[j]);
            out.values.move_to(i);
            emit(x[j], std::sqrt(r[2 * j + 1]), out);
        }
        ahead_.drop();
    }

    void look_ahead(const Bar* bars, std::size_t count) override {
        if (full()) return;  // the runs work theirs out
        stdev_look_ahead(dev_, ahead_, count, [&](std::size_t j) { return source_value(source_, bars[j]); });
    }

private:
    // Whether the window is full and its sums pay to work out ahead, as stdev_look_ahead asks.
    bool full() const { return stdev_window_full(dev_); }
    // The bar's index from its value and its window's deviation.
    [[gnu::always_inline]] void emit(double x, double sigma, StepOutputs& out) {
        const double d = x - prev_;
        prev_ = x;
        double up, down;
        if (std::isnan(d)) {
            up = down = sigma;
        } else {
            up = d <= 0.0 ? 0.0 : sigma;
            down = d > 0.0 ? 0.0 : sigma;
        }
        const double U = ema_update(up_, up);
        const double D = ema_update(down_, down);
        out.values[0] = (U + D) == 0.0 ? kNaN : U / (U + D) * 100.0;
    }

    StdevState dev_;
    EmaState up_, down_;
    double prev_ = kNaN;
    Source source_;
    WindowAhead ahead_;       // the means and variances of the bars ahead, or of a run's
    RunScratch<double> run_;  // scratch of step_run: its values
};

class SmiErgodicStudy final : public ValueStudy<SmiErgodicStudy> {
public:
    SmiErgodicStudy(std::size_t lng, std::size_t shrt, std::size_t signal, bool osc)
        : lag_(lag_new(1)),
          e1_(ema_new(lng)),
          e2_(ema_new(shrt)),
          a1_(ema_new(lng)),
          a2_(ema_new(shrt)),
          signal_(ema_new(signal)),
          osc_(osc) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double c = ctx.bar.close - lag_update(lag_, ctx.bar.close);
        const double e2 = ema_update(e2_, ema_update(e1_, c));
        const double a2 = ema_update(a2_, ema_update(a1_, std::fabs(c)));
        const double smi = a2 == 0.0 ? kNaN : e2 / a2;
        const double signal = ema_update(signal_, smi);
        if (osc_) {
            out.values[0] = smi - signal;
        } else {
            out.values[0] = smi;
            out.values[1] = signal;
        }
    }

private:
    LagState lag_;
    EmaState e1_, e2_, a1_, a2_, signal_;
    bool osc_;
};

}  // namespace

std::unique_ptr<Study> chaikin_osc_factory(const Inputs& in) {
    return std::make_unique<ChaikinOscStudy>(read::length(in, "short"), read::length(in, "long"));
}
std::unique_ptr<Study> crsi_factory(const Inputs& in) {
    return std::make_unique<CrsiStudy>(read::length(in, "lenrsi"), read::length(in, "lenupdown"),
                                       read::length(in, "lenroc"));
}
std::unique_ptr<Study> kvo_factory(const Inputs& in) {
    return std::make_unique<KvoStudy>(read::length(in, "fast"), read::length(in, "slow"), read::length(in, "signal"));
}
std::unique_ptr<Study> net_volume_factory(const Inputs&) { return std::make_unique<NetVolumeStudy>(); }
std::unique_ptr<Study> rvgi_factory(const Inputs& in) {
    return std::make_unique<RvgiStudy>(read::length(in, "length"));
}
std::unique_ptr<Study> rvi_factory(const Inputs& in) {
    return std::make_unique<RviStudy>(read::length(in, "length"), read::length(in, "ema"), read::source(in));
}
std::unique_ptr<Study> smi_ergodic_new(const Inputs& in, bool oscillator) {
    return std::make_unique<SmiErgodicStudy>(read::length(in, "long"), read::length(in, "short"),
                                             read::length(in, "signal"), oscillator);
}
std::unique_ptr<Study> smi_ergodic_factory(const Inputs& in) { return smi_ergodic_new(in, false); }
std::unique_ptr<Study> smi_ergodic_osc_factory(const Inputs& in) { return smi_ergodic_new(in, true); }

void add_wave2_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);

    BuiltinEntry cho = row("chaikin_osc", "Chaikin Oscillator", "Chaikin Osc", &chaikin_osc_factory, 1, 2, 1, kVolume);
    cho.inputs = {int_input("short", "Fast Length", 3), int_input("long", "Slow Length", 10)};
    cho.plots = {plot("Chaikin Oscillator", rgb(0xEC407A))};
    cho.levels = {zero_line()};
    list.push_back(std::move(cho));

    BuiltinEntry crsi = row("crsi", "Connors RSI", "CRSI", &crsi_factory, 1, 2, 1, kOscillators);
    crsi.inputs = {int_input("lenrsi", "RSI Length", 3), int_input("lenupdown", "UpDown Length", 2),
                   int_input("lenroc", "ROC Length", 100)};
    crsi.plots = {plot("CRSI", blue)};
    std::tie(crsi.levels, crsi.fills) = band_levels(70, 50, 30, rgba(0x7E57C21A));
    list.push_back(std::move(crsi));

    BuiltinEntry kvo = row("kvo", "Klinger Oscillator", "KVO", &kvo_factory, 1, 2, 1, kVolume);
    kvo.inputs = {int_input("fast", "Fast Length", 34), int_input("slow", "Slow Length", 55),
                  int_input("signal", "Signal Length", 13)};
    kvo.plots = {plot("Klinger Oscillator", blue), plot("Signal", rgb(0x43A047))};
    kvo.levels = {zero_line()};
    list.push_back(std::move(kvo));

    BuiltinEntry nv = row("net_volume", "Net Volume", "Net Volume", &net_volume_factory, 1, 2, 1, kVolume);
    nv.plots = {plot("Net Volume", blue)};
    nv.levels = {zero_line()};
    list.push_back(std::move(nv));

    BuiltinEntry rvgi = row("rvgi", "Relative Vigor Index", "RVGI", &rvgi_factory, 1, 2, 1, kOscillators);
    rvgi.inputs = {int_input("length", "Length", 10)};
    rvgi.plots = {plot("RVGI", rgb(0x008000)), plot("Signal", rgb(0xFF0000))};
    list.push_back(std::move(rvgi));

    BuiltinEntry rvi = row("rvi", "Relative Volatility Index", "RVI", &rvi_factory, 1, 2, 1, kVolatility);
    rvi.inputs = {int_input("length", "Length", 10), source_input("source", "Source"),
                  int_input("ema", "Smoothing Length", 14)};
    rvi.plots = {plot("RVI", rgb(0x7E57C2))};
    std::tie(rvi.levels, rvi.fills) = band_levels(80, 50, 20, rgba(0x7E57C21A));
    list.push_back(std::move(rvi));

    BuiltinEntry smii =
        row("smi_ergodic", "SMI Ergodic Indicator", "SMII", &smi_ergodic_factory, 1, 2, 1, kOscillators);
    smii.inputs = {int_input("long", "Long Length", 20), int_input("short", "Short Length", 5),
                   int_input("signal", "Signal Line Length", 5)};
    smii.plots = {plot("SMI", blue), plot("Signal", rgb(0xFF6D00))};
    smii.levels = {zero_line()};
    BuiltinEntry smio =
        row("smi_ergodic_osc", "SMI Ergodic Oscillator", "SMIO", &smi_ergodic_osc_factory, 1, 2, 1, kOscillators);
    smio.inputs = smii.inputs;
    smio.plots = {plot("SMI Ergodic Oscillator", rgb(0xFF5252)).style(PlotStyle::Histogram)};
    smio.levels = {zero_line()};
    list.push_back(std::move(smii));
    list.push_back(std::move(smio));

    add_wave2_ribbon_rows(list);
    add_wave2_regression_rows(list);
    add_wave2_calendar_rows(list);
}

}  // namespace orv::series
