#include "series/ta_ahead.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

const double* WindowAhead::take(double x) {
    if (next_ >= count_) return nullptr;
    if (std::bit_cast<std::uint64_t>(run_[kept_ + next_]) != std::bit_cast<std::uint64_t>(x)) {
        drop();
        return nullptr;
    }
    return results_.data() + per_bar_ * next_++;
}

namespace {

// Two bars' values side by side; four of them make the eight chains a group
// of bars runs at once. Each operation is the one a bar's own update does,
// lane by lane, so the results are its results.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));
constexpr std::size_t kGroup = 8;

// Spelled out pair by pair, so that all four stay in registers.
struct Lanes {
    Pair a, b, c, d;
};

[[gnu::always_inline]] inline Lanes splat(double x) {
    const Pair p{x, x};
    return Lanes{p, p, p, p};
}

[[gnu::always_inline]] inline Lanes operator+(const Lanes& x, const Lanes& y) {
    return Lanes{x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d};
}
[[gnu::always_inline]] inline Lanes operator-(const Lanes& x, const Lanes& y) {
    return Lanes{x.a - y.a, x.b - y.b, x.c - y.c, x.d - y.d};
}
[[gnu::always_inline]] inline Lanes operator*(const Lanes& x, const Lanes& y) {
    return Lanes{x.a * y.a, x.b * y.b, x.c * y.c, x.d * y.d};
}
[[gnu::always_inline]] inline Lanes operator/(const Lanes& x, double y) {
    const Pair p{y, y};
    return Lanes{x.a / p, x.b / p, x.c / p, x.d / p};
}

[[gnu::always_inline]] inline Pair abs_of(Pair v) {
    constexpr std::int64_t kNoSign = std::numeric_limits<std::int64_t>::max();
    return Pair(PairMask(v) & PairMask{kNoSign, kNoSign});
}
[[gnu::always_inline]] inline Lanes abs_of(const Lanes& x) {
    return Lanes{abs_of(x.a), abs_of(x.b), abs_of(x.c), abs_of(x.d)};
}

// 0 where |d| <= 1e-10, as stdev_step takes such a difference.
[[gnu::always_inline]] inline Pair snapped(Pair d) {
    const Pair tiny{1e-10, 1e-10};
    return abs_of(d) <= tiny ? Pair{} : d;
}
[[gnu::always_inline]] inline Lanes snapped(const Lanes& x) {
    return Lanes{snapped(x.a), snapped(x.b), snapped(x.c), snapped(x.d)};
}

// The values of the group's bars `back` places before their newest: bar j + m's in lane m.
[[gnu::always_inline]] inline Lanes at(const WindowAhead& a, std::size_t j, std::size_t back) {
    const double* p = a.run() + a.kept() + j - back;
    Lanes l;
    std::memcpy(&l.a, p, sizeof(Pair));
    std::memcpy(&l.b, p + 2, sizeof(Pair));
    std::memcpy(&l.c, p + 4, sizeof(Pair));
    std::memcpy(&l.d, p + 6, sizeof(Pair));
    return l;
}

void put(WindowAhead& a, std::size_t j, std::size_t slot, const Lanes& l) {
    double v[kGroup];
    std::memcpy(v, &l.a, sizeof(Pair));
    std::memcpy(v + 2, &l.b, sizeof(Pair));
    std::memcpy(v + 4, &l.c, sizeof(Pair));
    std::memcpy(v + 6, &l.d, sizeof(Pair));
    double* r = a.results() + a.per_bar() * j + slot;
    for (std::size_t m = 0; m < kGroup; ++m) r[a.per_bar() * m] = v[m];
}

// window_sum over the newest n values of each bar of the group.
[[gnu::always_inline]] inline Lanes sum_lanes(const WindowAhead& a, std::size_t j, std::size_t n) {
    Lanes s = splat(-0.0);
    for (std::size_t k = 0; k < n; ++k) s = s + at(a, j, k);
    return s;
}

// The mean of the whole window, as sma_update takes it.
[[gnu::always_inline]] inline Lanes mean_lanes(const WindowAhead& a, std::size_t j) {
    const std::size_t n = a.kept() + 1;
    return sum_lanes(a, j, n) / double(n);
}

// The same for one bar on its own, for the bars past the last whole group.
double sum_one(const WindowAhead& a, std::size_t j, std::size_t n) {
    const double* newest = a.run() + a.kept() + j;
    double s = -0.0;
    for (std::size_t k = 0; k < n; ++k) s += newest[-std::ptrdiff_t(k)];
    return s;
}

}  // namespace

void sums_ahead(WindowAhead& a, const std::size_t* lengths, std::size_t count, std::size_t first) {
    const std::size_t bars = a.count();
    std::size_t j = 0;
    for (; j + kGroup <= bars; j += kGroup) {
        Lanes s = splat(-0.0);
        std::size_t k = 0;
        for (std::size_t r = 0; r < count; ++r) {
            for (; k < lengths[r]; ++k) s = s + at(a, j, k);
            put(a, j, first + r, s);
        }
    }
    for (; j < bars; ++j) {
        const double* newest = a.run() + a.kept() + j;
        double* out = a.results() + a.per_bar() * j + first;
        double s = -0.0;
        std::size_t k = 0;
        for (std::size_t r = 0; r < count; ++r) {
            for (; k < lengths[r]; ++k) s += newest[-std::ptrdiff_t(k)];
            out[r] = s;
        }
    }
}

void stdev_ahead(WindowAhead& a, bool biased, std::size_t first) {
    const std::size_t n = a.kept() + 1;
    const double div = biased ? double(n) : double(n > 1 ? n - 1 : 1);
    const std::size_t bars = a.count();
    std::size_t j = 0;
    for (; j + kGroup <= bars; j += kGroup) {
        const Lanes mean = mean_lanes(a, j);
        Lanes s = splat(-0.0);
        for (std::size_t k = 0; k < n; ++k) {
            const Lanes d = snapped(at(a, j, k) - mean);
            s = s + d * d;
        }
        put(a, j, first, mean);
        put(a, j, first + 1, s / div);
    }
    for (; j < bars; ++j) {
        const double* newest = a.run() + a.kept() + j;
        const double mean = sum_one(a, j, n) / double(n);
        double s = -0.0;
        for (std::size_t k = 0; k < n; ++k) {
            double d = newest[-std::ptrdiff_t(k)] - mean;
            if (std::fabs(d) <= 1e-10) d = 0.0;
            s += d * d;
        }
        double* out = a.results() + a.per_bar() * j + first;
        out[0] = mean;
        out[1] = s / div;
    }
}

void dev_ahead(WindowAhead& a, std::size_t first) {
    const std::size_t n = a.kept() + 1;
    const std::size_t bars = a.count();
    std::size_t j = 0;
    for (; j + kGroup <= bars; j += kGroup) {
        const Lanes mean = mean_lanes(a, j);
        Lanes s = splat(-0.0);
        for (std::size_t k = 0; k < n; ++k) s = s + abs_of(at(a, j, k) - mean);
        put(a, j, first, mean);
        put(a, j, first + 1, s / double(n));
    }
    for (; j < bars; ++j) {
        const double* newest = a.run() + a.kept() + j;
        const double mean = sum_one(a, j, n) / double(n);
        double s = -0.0;
        for (std::size_t k = 0; k < n; ++k) s += std::fabs(newest[-std::ptrdiff_t(k)] - mean);
        double* out = a.results() + a.per_bar() * j + first;
        out[0] = mean;
        out[1] = s / double(n);
    }
}

double sma_update(SmaState& s, WindowAhead& a, double value) {
    if (const double* r = a.take(value)) {
        window_push(s.window, value);
        return r[0] / double(s.length);
    }
    return sma_update(s, value);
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

}  // namespace orv::series
