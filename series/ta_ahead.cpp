#include "series/ta_ahead.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "series/lanes.hpp"

namespace orv::series {

void WindowAhead::begin(const RollingWindow& w, std::size_t count, std::size_t per_bar) {
    kept_ = w.max_len - 1;
    count_ = count;
    per_bar_ = per_bar;
    next_ = 0;
    run_.resize(kept_ + count);
    std::size_t at = 0;
    w.for_each_oldest(kept_, [&](double v) { run_[at++] = v; });
    results_.resize(count * per_bar);
}

namespace {

using lanes::splat;

// Bar j's newest value, the values before it below.
const double* newest(const WindowAhead& a, std::size_t j) { return a.run() + a.kept() + j; }

// window_sum over the newest n values, newest first from -0.0.
template <class T>
[[gnu::always_inline]] inline T sum_of(const double* from, std::size_t n) {
    T s = splat<T>(-0.0);
    for (std::size_t k = 0; k < n; ++k) s = s + lanes::load<T>(from - k);
    return lanes::one_nan(s);
}

}  // namespace

void sums_ahead(WindowAhead& a, const std::size_t* lengths, std::size_t count, std::size_t first) {
    lanes::each_group(a.count(), [&](auto one, std::size_t j) {
        using T = decltype(one);
        const double* from = newest(a, j);
        double* out = a.results() + a.per_bar() * j + first;
        T s = splat<T>(-0.0);
        std::size_t k = 0;
        for (std::size_t r = 0; r < count; ++r) {
            for (; k < lengths[r]; ++k) s = s + lanes::load<T>(from - k);
            lanes::scatter(out + r, a.per_bar(), lanes::one_nan(s));
        }
    });
}

void stdev_ahead(WindowAhead& a, bool biased, std::size_t first) {
    const std::size_t n = a.kept() + 1;
    const double div = biased ? double(n) : double(n > 1 ? n - 1 : 1);
    lanes::each_group(a.count(), [&](auto one, std::size_t j) {
        using T = decltype(one);
        const double* from = newest(a, j);
        const T mean = sum_of<T>(from, n) / double(n);
        T s = splat<T>(-0.0);
        for (std::size_t k = 0; k < n; ++k) {
            const T d = lanes::zero_within(lanes::load<T>(from - k) - mean, 1e-10);
            s = s + d * d;
        }
        double* out = a.results() + a.per_bar() * j + first;
        lanes::scatter(out, a.per_bar(), mean);
        lanes::scatter(out + 1, a.per_bar(), lanes::one_nan(s) / div);
    });
}

void dev_ahead(WindowAhead& a, std::size_t first) {
    const std::size_t n = a.kept() + 1;
    lanes::each_group(a.count(), [&](auto one, std::size_t j) {
        using T = decltype(one);
        const double* from = newest(a, j);
        const T mean = sum_of<T>(from, n) / double(n);
        T s = splat<T>(-0.0);
        for (std::size_t k = 0; k < n; ++k) s = s + lanes::abs_of(lanes::load<T>(from - k) - mean);
        double* out = a.results() + a.per_bar() * j + first;
        lanes::scatter(out, a.per_bar(), mean);
        lanes::scatter(out + 1, a.per_bar(), lanes::one_nan(s) / double(n));
    });
}

void wma_ahead(WindowAhead& a, std::size_t first) {
    const std::size_t n = a.kept() + 1;
    lanes::each_group(a.count(), [&](auto one, std::size_t j) {
        using T = decltype(one);
        const double* from = newest(a, j);
        T s = splat<T>(-0.0);
        for (std::size_t k = 0; k < n; ++k) s = s + double(n - k) * lanes::load<T>(from - k);
        lanes::scatter(a.results() + a.per_bar() * j + first, a.per_bar(), lanes::one_nan(s));
    });
}

void linreg_ahead(WindowAhead& a, std::size_t first) {
    const std::size_t n = a.kept() + 1;
    // The positions' sums depend on the length alone, summed as the update sums them.
    double sx = 0.0, sxx = 0.0;
    for (double x = 0.0; x < double(n); x += 1.0) {
        sx += x;
        sxx += x * x;
    }
    lanes::each_group(a.count(), [&](auto one, std::size_t j) {
        using T = decltype(one);
        const double* oldest = newest(a, j) - (n - 1);
        T sy = splat<T>(0.0);
        T sxy = splat<T>(0.0);
        double x = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const T y = lanes::load<T>(oldest + k);
            sy = sy + y;
            sxy = sxy + y * x;
            x += 1.0;
        }
        double* out = a.results() + a.per_bar() * j + first;
        lanes::scatter(out, a.per_bar(), lanes::one_nan(sy));
        lanes::scatter(out + 1, a.per_bar(), lanes::one_nan(sxy));
        lanes::scatter(out + 2, a.per_bar(), splat<T>(sx));
        lanes::scatter(out + 3, a.per_bar(), splat<T>(sxx));
    });
}

namespace {

// The run's sums ahead in `a`, when the window is full. With no bar to test
// against a guess they pay from one value a window on (an average of one
// too), where a bar's own update tests its value first (ahead_pays).
bool run_sums(RollingWindow& w, std::size_t length, WindowAhead& a, const double* x, std::size_t n) {
    if (n == 0 || length == 0 || w.max_len != length) return false;
    if (!a.start(w, n, 1, [&](std::size_t j) { return x[j]; })) return false;
    sums_ahead(a, &length, 1);
    return true;
}

// out[j] = x[j] / d for j below n.
void divide_run(const double* x, double d, double* out, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) out[j] = x[j] / d;
}

#if defined(__x86_64__)
// The same four at a time on processors with AVX2: a division a lane,
// rounded as the one of a bar on its own.
[[gnu::target("avx2")]] void divide_run_four_wide(const double* x, double d, double* out, std::size_t n) {
    const lanes::Quad ds{d, d, d, d};
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        lanes::Quad v;
        std::memcpy(&v, x + j, sizeof v);
        v = v / ds;
        std::memcpy(out + j, &v, sizeof v);
    }
    divide_run(x + j, d, out + j, n - j);
}
#endif

void divide_run_widest(const double* x, double d, double* out, std::size_t n) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        divide_run_four_wide(x, d, out, n);
        return;
    }
#endif
    divide_run(x, d, out, n);
}

}  // namespace

void sma_run(SmaState& s, WindowAhead& a, const double* x, std::size_t n, double* out) {
    if (run_sums(s.window, s.length, a, x, n)) {
        // x may be out: the window takes the values first.
        window_push_run(s.window, x, n);
        divide_run_widest(a.results(), double(s.length), out, n);
        a.drop();
        return;
    }
    for (std::size_t j = 0; j < n; ++j) out[j] = sma_update(s, x[j]);
}

void sum_run(SumState& s, WindowAhead& a, const double* x, std::size_t n, double* out) {
    if (run_sums(s.window, s.length, a, x, n)) {
        window_push_run(s.window, x, n);
        std::memcpy(out, a.results(), n * sizeof(double));
        a.drop();
        return;
    }
    for (std::size_t j = 0; j < n; ++j) out[j] = sum_update(s, x[j]);
}

namespace {

// ema_run of K averages side by side, each over its own values: one bar's
// K updates come in one pass, so the chains of their additions run
// interleaved rather than one run after another.
template <std::size_t K>
[[gnu::always_inline]] inline void ema_runs(EmaState* const (&s)[K], const double* const (&x)[K],
                                            double* const (&out)[K], std::size_t n) {
    double prev[K], alpha[K];
    std::size_t pushed[K];  // the values before it are in the window
    for (std::size_t k = 0; k < K; ++k) {
        prev[k] = s[k]->prev;
        alpha[k] = s[k]->alpha;
        pushed[k] = 0;
    }
    for (std::size_t j = 0; j < n; ++j) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < K; ++k) {
            if (std::isnan(prev[k])) [[unlikely]] {
                // A start (again) takes the window's mean, this bar's value in it.
                window_push_run(s[k]->window, x[k] + pushed[k], j + 1 - pushed[k]);
                pushed[k] = j + 1;
                prev[k] = detail::ema_seed(*s[k]);
            } else {
                prev[k] = prev[k] * (1.0 - alpha[k]) + x[k][j] * alpha[k];
            }
            out[k][j] = prev[k];
        }
    }
    for (std::size_t k = 0; k < K; ++k) {
        window_push_run(s[k]->window, x[k] + pushed[k], n - pushed[k]);
        s[k]->prev = prev[k];
    }
}

}  // namespace

void ema_run(EmaState& s, const double* x, std::size_t n, double* out) { ema_runs<1>({&s}, {x}, {out}, n); }

void ema_run_pair(EmaState& a, const double* xa, double* outa, EmaState& b, const double* xb, double* outb,
                  std::size_t n) {
    ema_runs<2>({&a, &b}, {xa, xb}, {outa, outb}, n);
}

void ema_run_three(EmaState& a, const double* xa, double* outa, EmaState& b, const double* xb, double* outb,
                   EmaState& c, const double* xc, double* outc, std::size_t n) {
    ema_runs<3>({&a, &b, &c}, {xa, xb, xc}, {outa, outb, outc}, n);
}

void lag_run(LagState& s, const double* x, std::size_t n, double* out) {
    const std::size_t L = s.length;
    // Bar j's value L pushes back: from the window for the bars before the
    // run (the newest of its values 0 back), then from the run itself.
    const std::size_t held = std::min(L, n);
    for (std::size_t j = 0; j < held; ++j) out[j] = window_get(s.window, L - 1 - j);
    for (std::size_t j = held; j < n; ++j) out[j] = x[j - L];
    window_push_run(s.window, x, n);
}

namespace {

void rate_of_change_plain(const double* c, const double* p, std::size_t n, double* out) {
    for (std::size_t j = 0; j < n; ++j) out[j] = p[j] == 0.0 ? kNaN : (c[j] - p[j]) / p[j] * 100.0;
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void rate_of_change_four_wide(const double* c, const double* p, std::size_t n, double* out) {
    const lanes::Quad zero{0.0, 0.0, 0.0, 0.0};
    const lanes::Quad hundred{100.0, 100.0, 100.0, 100.0};
    const lanes::Quad none{kNaN, kNaN, kNaN, kNaN};
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        lanes::Quad a, b;
        std::memcpy(&a, c + j, sizeof a);
        std::memcpy(&b, p + j, sizeof b);
        const lanes::Quad r = (b == zero) ? none : (a - b) / b * hundred;
        std::memcpy(out + j, &r, sizeof r);
    }
    rate_of_change_plain(c + j, p + j, n - j, out + j);
}
#endif

void quotient_plain(const double* a, const double* b, std::size_t n, double* out) {
    for (std::size_t j = 0; j < n; ++j) out[j] = b[j] == 0.0 ? kNaN : a[j] / b[j];
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void quotient_four_wide(const double* a, const double* b, std::size_t n, double* out) {
    const lanes::Quad zero{0.0, 0.0, 0.0, 0.0};
    const lanes::Quad none{kNaN, kNaN, kNaN, kNaN};
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        lanes::Quad x, y;
        std::memcpy(&x, a + j, sizeof x);
        std::memcpy(&y, b + j, sizeof y);
        const lanes::Quad r = (y == zero) ? none : x / y;
        std::memcpy(out + j, &r, sizeof r);
    }
    quotient_plain(a + j, b + j, n - j, out + j);
}
#endif

}  // namespace

void quotient_run(const double* a, const double* b, std::size_t n, double* out) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        quotient_four_wide(a, b, n, out);
        return;
    }
#endif
    quotient_plain(a, b, n, out);
}

void rate_of_change_run(const double* c, const double* p, std::size_t n, double* out) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        rate_of_change_four_wide(c, p, n, out);
        return;
    }
#endif
    rate_of_change_plain(c, p, n, out);
}

void atr_run(AtrState& s, const Bar* bars, std::size_t n, double* tr, double* out) {
    double pc = s.prev_close;
    for (std::size_t j = 0; j < n; ++j) {
        const Bar& b = bars[j];
        if (!std::isnan(pc)) {
            tr[j] = true_range(b.high, b.low, pc);
        } else {
            tr[j] = s.first_bar_range ? b.high - b.low : kNaN;
        }
        pc = b.close;
    }
    s.prev_close = pc;
    ema_run(s.avg, tr, n, out);
}

void ma_run(MovingAverage& m, WindowAhead& a, const double* x, const double* volume, std::size_t n, double* out) {
    switch (m.kind) {
        case MaKind::Sma: sma_run(std::get<SmaState>(m.state), a, x, n, out); return;
        case MaKind::Ema:
        case MaKind::Rma: ema_run(std::get<EmaState>(m.state), x, n, out); return;
        default: break;
    }
    for (std::size_t j = 0; j < n; ++j) out[j] = ma_update(m, x[j], volume[j]);
}

namespace {

// The gains and losses of x[j] from x[j - 1] (of x[0] from `prev`), from
// `from` on: NaN where the change is.
void rsi_moves_plain(const double* x, double prev, std::size_t from, std::size_t n, double* gains, double* losses) {
    for (std::size_t j = from; j < n; ++j) {
        const RsiMove m = rsi_move(x[j] - (j == 0 ? prev : x[j - 1]));
        gains[j] = m.gain;
        losses[j] = m.loss;
    }
}

// The index from the two averages, from `from` on.
void rsi_of_plain(const double* ups, const double* downs, std::size_t from, std::size_t n, double* out) {
    for (std::size_t j = from; j < n; ++j) out[j] = rsi_index(ups[j], downs[j]);
}

#if defined(__x86_64__)
// The same four at a time on processors with AVX2: each lane's operations
// and picks those of a bar on its own (a negation flips the sign bit only,
// std::max(c, 0.0) is c unless c < 0).
[[gnu::target("avx2")]] void rsi_moves_four_wide(const double* x, double prev, std::size_t n, double* gains,
                                                 double* losses) {
    const lanes::Quad zero{0.0, 0.0, 0.0, 0.0};
    const lanes::Quad none{kNaN, kNaN, kNaN, kNaN};
    std::size_t j = 1;
    rsi_moves_plain(x, prev, 0, std::min<std::size_t>(n, 1), gains, losses);
    for (; j + 4 <= n; j += 4) {
        lanes::Quad now, before;
        std::memcpy(&now, x + j, sizeof now);
        std::memcpy(&before, x + j - 1, sizeof before);
        const lanes::Quad c = now - before;
        const lanes::Quad m = -c;
        const lanes::QuadMask nan = c != c;
        const lanes::Quad g = nan ? none : (c < zero ? zero : c);
        const lanes::Quad l = nan ? none : (m < zero ? zero : m);
        std::memcpy(gains + j, &g, sizeof g);
        std::memcpy(losses + j, &l, sizeof l);
    }
    rsi_moves_plain(x, prev, j, n, gains, losses);
}

[[gnu::target("avx2")]] void rsi_of_four_wide(const double* ups, const double* downs, std::size_t n, double* out) {
    const lanes::Quad zero{0.0, 0.0, 0.0, 0.0};
    const lanes::Quad one{1.0, 1.0, 1.0, 1.0};
    const lanes::Quad hundred{100.0, 100.0, 100.0, 100.0};
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        lanes::Quad up, down;
        std::memcpy(&up, ups + j, sizeof up);
        std::memcpy(&down, downs + j, sizeof down);
        const lanes::Quad r = hundred - hundred / (up / down + one);
        const lanes::Quad v = down == zero ? hundred : (up == zero ? zero : r);
        std::memcpy(out + j, &v, sizeof v);
    }
    rsi_of_plain(ups, downs, j, n, out);
}
#endif

// rsi_moves_plain and rsi_of_plain from 0 on, on the widest lanes the processor has.
void rsi_moves(const double* x, double prev, std::size_t n, double* gains, double* losses) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        rsi_moves_four_wide(x, prev, n, gains, losses);
        return;
    }
#endif
    rsi_moves_plain(x, prev, 0, n, gains, losses);
}

void rsi_of(const double* ups, const double* downs, std::size_t n, double* out) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        rsi_of_four_wide(ups, downs, n, out);
        return;
    }
#endif
    rsi_of_plain(ups, downs, 0, n, out);
}

}  // namespace

void rsi_run(RsiState& s, std::vector<double>& scratch, const double* x, std::size_t n, double* out) {
    if (n == 0) return;
    scratch.resize(4 * n);
    double* gains = scratch.data();
    double* losses = gains + n;
    double* ups = losses + n;
    double* downs = ups + n;
    // The lag of one gives the value pushed before, NaN before the first.
    rsi_moves(x, window_get(s.lag.window, 0), n, gains, losses);
    window_push_run(s.lag.window, x, n);
    ema_run_pair(s.up, gains, ups, s.down, losses, downs, n);
    // x may be out: its values are in the window and the moves by now.
    rsi_of(ups, downs, n, out);
}

namespace {

// a[j] * 100 / b[j] into out[j], four at a time on AVX2.
void percent_of_plain(const double* a, const double* b, std::size_t from, std::size_t n, double* out) {
    for (std::size_t j = from; j < n; ++j) out[j] = a[j] * 100.0 / b[j];
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void percent_of_four_wide(const double* a, const double* b, std::size_t n, double* out) {
    const lanes::Quad hundred{100.0, 100.0, 100.0, 100.0};
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        lanes::Quad x, y;
        std::memcpy(&x, a + j, sizeof x);
        std::memcpy(&y, b + j, sizeof y);
        const lanes::Quad r = x * hundred / y;
        std::memcpy(out + j, &r, sizeof r);
    }
    percent_of_plain(a, b, j, n, out);
}
#endif

void percent_of_run(const double* a, const double* b, std::size_t n, double* out) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        percent_of_four_wide(a, b, n, out);
        return;
    }
#endif
    percent_of_plain(a, b, 0, n, out);
}

}  // namespace

void dmi_run(DmiState& s, std::vector<double>& scratch, const Bar* bars, std::size_t n, double* plus_di,
             double* minus_di, double* adx) {
    if (n == 0) return;
    scratch.resize(8 * n);
    double* highs = scratch.data();
    double* lows = highs + n;
    double* pdm = lows + n;
    double* mdm = pdm + n;
    double* trs = mdm + n;
    double* tr = trs + n;
    double* p = tr + n;
    double* m = p + n;
    // The lags of one give the values pushed before, NaN before the first.
    double ph = window_get(s.high_lag.window, 0);
    double pl = window_get(s.low_lag.window, 0);
    double pc = s.prev_close;
    for (std::size_t j = 0; j < n; ++j) {
        const double high = bars[j].high;
        const double low = bars[j].low;
        const double close = bars[j].close;
        highs[j] = high;
        lows[j] = low;
        const double up = high - ph;
        const double down = pl - low;
        double plus = pick((up > 0.0) & (up > down), up, 0.0);
        if (std::isnan(up)) plus = kNaN;
        double minus = pick((down > up) & (down > 0.0), down, 0.0);
        if (std::isnan(low - pl)) minus = kNaN;
        pdm[j] = plus;
        mdm[j] = minus;
        if (!std::isnan(pc)) {
            trs[j] = true_range(high, low, pc);
        } else {
            trs[j] = s.first_bar_range ? high - low : kNaN;
        }
        ph = high;
        pl = low;
        pc = close;
    }
    s.prev_close = pc;
    window_push_run(s.high_lag.window, highs, n);
    window_push_run(s.low_lag.window, lows, n);
    ema_run_three(s.tr, trs, tr, s.plus_dm, pdm, p, s.minus_dm, mdm, m, n);
    // The indices' divisions side by side, then the last index standing in
    // for a NaN one bar by bar, then the divisions of the spread.
    percent_of_run(p, tr, n, plus_di);
    percent_of_run(m, tr, n, minus_di);
    double* spread = highs;
    double* total = lows;
    double last_plus = s.last_plus_di;
    double last_minus = s.last_minus_di;
    for (std::size_t j = 0; j < n; ++j) {
        double pdi = plus_di[j];
        if (std::isnan(pdi)) {
            pdi = last_plus;
        } else {
            last_plus = pdi;
        }
        double mdi = minus_di[j];
        if (std::isnan(mdi)) {
            mdi = last_minus;
        } else {
            last_minus = mdi;
        }
        const double sum = pdi + mdi;
        spread[j] = std::fabs(pdi - mdi);
        total[j] = sum == 0.0 ? 1.0 : sum;
        plus_di[j] = pdi;
        minus_di[j] = mdi;
    }
    s.last_plus_di = last_plus;
    s.last_minus_di = last_minus;
    // The totals are never 0: quotient_run divides them all.
    double* dx = pdm;
    quotient_run(spread, total, n, dx);
    ema_run(s.adx, dx, n, adx);
    for (std::size_t j = 0; j < n; ++j) adx[j] = adx[j] * 100.0;
}

double wma_update(WmaState& s, WindowAhead& a, double value) {
    if (const double* r = a.take(value)) {
        window_push(s.window, value);
        return r[0] / wma_divisor(s.length);
    }
    return wma_update(s, value);
}

double linreg_update(LinregState& s, WindowAhead& a, double value) {
    if (const double* r = a.take(value)) {
        window_push(s.window, value);
        return linreg_of(s, r[2], r[0], r[1], r[3]);
    }
    return linreg_update(s, value);
}

Stdev stdev_step(StdevState& s, WindowAhead& a, double value) {
    if (const double* r = a.take(value)) {
        window_push(s.sma.window, value);
        return Stdev{r[1], r[0]};
    }
    return stdev_step(s, value);
}

double cci_update(CciState& s, WindowAhead& a, double value) {
    if (const double* r = a.take(value)) {
        window_push(s.dev.sma.window, value);
        return cci_of(value, Dev{r[1], r[0]});
    }
    return cci_update(s, value);
}

namespace {

// Of a newer and an older extreme, the one that stands: the older only when
// it outranks the newer, a NaN counting as no value.
template <bool IsMax>
[[gnu::always_inline]] inline double standing(double newer, double older) {
    const bool older_wins = !std::isnan(older) && (std::isnan(newer) || (IsMax ? older > newer : older < newer));
    return older_wins ? older : newer;
}

// The extreme of the newest `length` values of a window, NaN until as many came.
template <bool IsMax>
double window_extreme(const RollingWindow& w, std::size_t length) {
    if (w.push_count < length) return kNaN;
    double e = kNaN;
    w.for_each_newest(length, [&](double v) { e = standing<IsMax>(e, v); });
    return e;
}

// standing() of newer[i] and older[i] into out[i], for i below n.
template <bool IsMax>
void standing_run(const double* newer, const double* older, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = standing<IsMax>(newer[i], older[i]);
}

#if defined(__x86_64__)
// The same four at a time, on processors with AVX2: the comparisons and the
// pick of one of the two values, with no arithmetic, so the same values.
template <bool IsMax>
[[gnu::target("avx2")]] void standing_run_four_wide(const double* newer, const double* older, double* out,
                                                    std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        lanes::Quad a, b;
        std::memcpy(&a, newer + i, sizeof a);
        std::memcpy(&b, older + i, sizeof b);
        const lanes::QuadMask older_wins = (b == b) & ((a != a) | (IsMax ? b > a : b < a));
        const lanes::Quad r = older_wins ? b : a;
        std::memcpy(out + i, &r, sizeof r);
    }
    for (; i < n; ++i) out[i] = standing<IsMax>(newer[i], older[i]);
}
#endif

// standing_run on the widest lanes the processor has.
template <bool IsMax>
void standing_run_widest(const double* newer, const double* older, double* out, std::size_t n) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        standing_run_four_wide<IsMax>(newer, older, out, n);
        return;
    }
#endif
    standing_run<IsMax>(newer, older, out, n);
}

// spans[k][t]: the extreme of values t - 2^k + 1 to t of the run, from t =
// 2^k - 1 on; a window of L values ending at t is the span of the largest
// 2^k <= L ending there and the one ending L - 2^k values before, the newer first.
template <bool IsMax>
void extremes_of_run(WindowAhead& a, const std::array<std::size_t, 3>& lengths, std::size_t windows,
                     std::vector<std::vector<double>>& spans) {
    const std::size_t m = a.kept() + a.count();
    std::size_t longest = 1;
    for (std::size_t i = 0; i < windows; ++i) longest = std::max(longest, lengths[i]);
    if (spans.empty()) spans.emplace_back();
    spans[0].assign(a.run(), a.run() + m);
    std::size_t k = 1;
    for (; (std::size_t(1) << k) <= longest; ++k) {
        const std::size_t half = std::size_t(1) << (k - 1);
        if (spans.size() <= k) spans.emplace_back();
        const std::vector<double>& prev = spans[k - 1];
        std::vector<double>& next = spans[k];
        next.resize(m);
        if (half < m) standing_run_widest<IsMax>(prev.data() + half, prev.data(), next.data() + half, m - half);
    }
    if (spans.size() <= k) spans.emplace_back();  // room for one window's extremes
    double* out = a.results();
    for (std::size_t i = 0; i < windows; ++i) {
        const std::size_t L = lengths[i];
        std::size_t level = 0;
        while ((std::size_t(2) << level) <= L) ++level;
        const double* e = spans[level].data();
        const std::size_t before = L - (std::size_t(1) << level);
        if (windows == 1) {
            standing_run_widest<IsMax>(e + a.kept(), e + a.kept() - before, out, a.count());
            continue;
        }
        // Worked out side by side into the first level not in use, then
        // spread out to each bar's results.
        std::vector<double>& window = spans[k];
        window.resize(a.count());
        standing_run_widest<IsMax>(e + a.kept(), e + a.kept() - before, window.data(), a.count());
        for (std::size_t j = 0; j < a.count(); ++j) out[windows * j + i] = window[j];
    }
}

}  // namespace

RollingHighLow::RollingHighLow(std::initializer_list<std::size_t> lengths) {
    std::size_t longest = 1;
    for (std::size_t L : lengths) {
        if (windows_ == lengths_.size()) break;
        lengths_[windows_++] = std::max<std::size_t>(L, 1);
        longest = std::max(longest, std::max<std::size_t>(L, 1));
    }
    highs_ = window_new(longest);
    lows_ = window_new(longest);
}

void RollingHighLow::push(double high, double low) {
    const double* hi = highs_ahead_.take(high);
    const double* lo = lows_ahead_.take(low);
    window_push(highs_, high);
    window_push(lows_, low);
    for (std::size_t i = 0; i < windows_; ++i) {
        highs_now_[i] = hi ? hi[i] : window_extreme<true>(highs_, lengths_[i]);
        lows_now_[i] = lo ? lo[i] : window_extreme<false>(lows_, lengths_[i]);
    }
}

void RollingHighLow::push_run(const double* highs, const double* lows, std::size_t n, double* out_highs,
                              double* out_lows) {
    if (n == 0) return;
    highs_ahead_.drop();
    lows_ahead_.drop();
    auto one_side = [&](RollingWindow& w, WindowAhead& a, const double* x, double* out, std::array<double, 3>& now,
                        bool is_max) {
        const std::size_t per_bar = windows_;
        if (a.start(w, n, per_bar, [&](std::size_t j) { return x[j]; })) {
            extremes_ahead(a, is_max);
            window_push_run(w, x, n);
            std::memcpy(out, a.results(), n * per_bar * sizeof(double));
            a.drop();
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                window_push(w, x[j]);
                for (std::size_t i = 0; i < per_bar; ++i)
                    out[per_bar * j + i] =
                        is_max ? window_extreme<true>(w, lengths_[i]) : window_extreme<false>(w, lengths_[i]);
            }
        }
        for (std::size_t i = 0; i < per_bar; ++i) now[i] = out[per_bar * (n - 1) + i];
    };
    one_side(highs_, highs_ahead_, highs, out_highs, highs_now_, true);
    one_side(lows_, lows_ahead_, lows, out_lows, lows_now_, false);
}

void RollingHighLow::extremes_ahead(WindowAhead& a, bool is_max) {
    if (is_max) {
        extremes_of_run<true>(a, lengths_, windows_, spans_);
    } else {
        extremes_of_run<false>(a, lengths_, windows_, spans_);
    }
    // A window of NaN only has no extreme: the NaN a bar's own scan gives,
    // not whichever NaN the window held (the processor's own has its sign set).
    double* r = a.results();
    for (std::size_t k = 0; k < a.count() * windows_; ++k)
        if (std::isnan(r[k])) r[k] = kNaN;
}

namespace {

// standing() of each newer and older value with its position, the older
// only when it outranks the newer: values and positions into v and p, for i
// below n.
template <bool IsMax>
void standing_at_run(const double* nv, const double* np, const double* ov, const double* op, double* v, double* p,
                     std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const bool older_wins = !std::isnan(ov[i]) && (std::isnan(nv[i]) || (IsMax ? ov[i] > nv[i] : ov[i] < nv[i]));
        v[i] = older_wins ? ov[i] : nv[i];
        p[i] = older_wins ? op[i] : np[i];
    }
}

#if defined(__x86_64__)
template <bool IsMax>
[[gnu::target("avx2")]] void standing_at_run_four_wide(const double* nv, const double* np, const double* ov,
                                                       const double* op, double* v, double* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        lanes::Quad a, b, pa, pb;
        std::memcpy(&a, nv + i, sizeof a);
        std::memcpy(&b, ov + i, sizeof b);
        std::memcpy(&pa, np + i, sizeof pa);
        std::memcpy(&pb, op + i, sizeof pb);
        const lanes::QuadMask older_wins = (b == b) & ((a != a) | (IsMax ? b > a : b < a));
        const lanes::Quad r = older_wins ? b : a;
        const lanes::Quad q = older_wins ? pb : pa;
        std::memcpy(v + i, &r, sizeof r);
        std::memcpy(p + i, &q, sizeof q);
    }
    standing_at_run<IsMax>(nv + i, np + i, ov + i, op + i, v + i, p + i, n - i);
}
#endif

template <bool IsMax>
void standing_at_run_widest(const double* nv, const double* np, const double* ov, const double* op, double* v,
                            double* p, std::size_t n) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) {
        standing_at_run_four_wide<IsMax>(nv, np, ov, op, v, p, n);
        return;
    }
#endif
    standing_at_run<IsMax>(nv, np, ov, op, v, p, n);
}

// The newest `length` values of the window, NaN ones passed over: how many
// bars back the one that stands is, or NaN.
template <bool IsMax>
double window_extreme_back(const RollingWindow& w, std::size_t length) {
    double e = kNaN;
    double back = kNaN;
    double k = 0.0;
    w.for_each_newest(length, [&](double v) {
        if (!std::isnan(v) && (std::isnan(e) || (IsMax ? v > e : v < e))) {
            e = v;
            back = k;
        }
        k += 1.0;
    });
    return back;
}

// The bars back of each bar of a run from its window (a.run(), the window's
// values before it first): spans of 2^k values as in extremes_of_run, each
// value with its position in the run, into out.
template <bool IsMax>
void extreme_backs_of_run(const WindowAhead& a, std::size_t length, std::vector<double> (&values)[2],
                          std::vector<double> (&positions)[2], double* out) {
    const std::size_t m = a.kept() + a.count();
    values[0].assign(a.run(), a.run() + m);
    positions[0].resize(m);
    for (std::size_t t = 0; t < m; ++t) positions[0][t] = double(t);
    values[1].resize(m);
    positions[1].resize(m);
    std::size_t at = 0;  // the buffers holding the newest level
    std::size_t level = 0;
    for (; (std::size_t(2) << level) <= length; ++level) {
        const std::size_t half = std::size_t(1) << level;
        const double* v = values[at].data();
        const double* p = positions[at].data();
        if (half < m)
            standing_at_run_widest<IsMax>(v + half, p + half, v, p, values[1 - at].data() + half,
                                          positions[1 - at].data() + half, m - half);
        at = 1 - at;
    }
    // A window of `length` values is the span of the largest 2^level within
    // it, ending at its newest, and the one ending `before` values earlier.
    const std::size_t before = length - (std::size_t(1) << level);
    const std::size_t t0 = a.kept();
    const double* v = values[at].data();
    const double* p = positions[at].data();
    double* rv = values[1 - at].data();
    double* rp = positions[1 - at].data();
    standing_at_run_widest<IsMax>(v + t0, p + t0, v + t0 - before, p + t0 - before, rv, rp, a.count());
    for (std::size_t j = 0; j < a.count(); ++j) out[j] = std::isnan(rv[j]) ? kNaN : double(t0 + j) - rp[j];
}

}  // namespace

RollingExtremeBack::RollingExtremeBack(std::size_t length, bool is_max)
    : window_(window_new(std::max<std::size_t>(length, 1))),
      length_(std::max<std::size_t>(length, 1)),
      is_max_(is_max) {}

double RollingExtremeBack::push(double x) {
    window_push(window_, x);
    if (window_.push_count < length_) return kNaN;
    return is_max_ ? window_extreme_back<true>(window_, length_) : window_extreme_back<false>(window_, length_);
}

void RollingExtremeBack::push_run(const double* x, std::size_t n, double* out) {
    // The bars before the window is full have no extreme, but the one filling it.
    std::size_t j = 0;
    for (; j < n && window_.len != window_.max_len; ++j) out[j] = push(x[j]);
    if (j == n) return;
    const std::size_t count = n - j;
    if (!ahead_.start(window_, count, 1, [&](std::size_t k) { return x[j + k]; })) {
        for (; j < n; ++j) out[j] = push(x[j]);
        return;
    }
    // The run holds the values: x may be out.
    window_push_run(window_, x + j, count);
    if (is_max_) {
        extreme_backs_of_run<true>(ahead_, length_, spans_.values, spans_.positions, out + j);
    } else {
        extreme_backs_of_run<false>(ahead_, length_, spans_.values, spans_.positions, out + j);
    }
    ahead_.drop();
}

}  // namespace orv::series
