// Eight bars' values side by side, for the statistics worked out ahead
// (ta_ahead.hpp). Each operation is, lane by lane, the one a bar's own update
// does, so the results are its results to the bit. A kernel is written once
// over `T`, a `Lanes` for a group of eight bars and a `double` for one bar
// on its own, and `each_group` runs it over the bars ahead.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace orv::series::lanes {

#if defined(__x86_64__)
// Whether this processor runs AVX2 code, asked once. Safe to call while
// constructors run: the feature table is filled in first.
inline bool processor_has_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}
#endif

using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));
inline constexpr std::size_t kGroup = 8;

// Spelled out pair by pair, so that all four stay in registers.
struct Lanes {
    Pair a, b, c, d;
};

[[gnu::always_inline]] inline Lanes operator+(const Lanes& x, const Lanes& y) {
    return Lanes{x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d};
}
[[gnu::always_inline]] inline Lanes operator-(const Lanes& x, const Lanes& y) {
    return Lanes{x.a - y.a, x.b - y.b, x.c - y.c, x.d - y.d};
}
[[gnu::always_inline]] inline Lanes operator*(const Lanes& x, const Lanes& y) {
    return Lanes{x.a * y.a, x.b * y.b, x.c * y.c, x.d * y.d};
}
[[gnu::always_inline]] inline Lanes operator/(const Lanes& x, const Lanes& y) {
    return Lanes{x.a / y.a, x.b / y.b, x.c / y.c, x.d / y.d};
}

// The same value in every lane (or the value itself).
template <class T>
T splat(double x);
template <>
[[gnu::always_inline]] inline double splat<double>(double x) {
    return x;
}
template <>
[[gnu::always_inline]] inline Lanes splat<Lanes>(double x) {
    const Pair p{x, x};
    return Lanes{p, p, p, p};
}

// x op a value, spelled with the value on the side it has in the scalar code.
[[gnu::always_inline]] inline Lanes operator*(const Lanes& x, double y) { return x * splat<Lanes>(y); }
[[gnu::always_inline]] inline Lanes operator*(double x, const Lanes& y) { return splat<Lanes>(x) * y; }
[[gnu::always_inline]] inline Lanes operator/(const Lanes& x, double y) { return x / splat<Lanes>(y); }
[[gnu::always_inline]] inline Lanes operator+(const Lanes& x, double y) { return x + splat<Lanes>(y); }
[[gnu::always_inline]] inline Lanes operator-(const Lanes& x, double y) { return x - splat<Lanes>(y); }
[[gnu::always_inline]] inline Lanes operator-(double x, const Lanes& y) { return splat<Lanes>(x) - y; }

// Eight values from p on: bar j + m's in lane m (or the one value at p).
template <class T>
T load(const double* p);
template <>
[[gnu::always_inline]] inline double load<double>(const double* p) {
    return *p;
}
template <>
[[gnu::always_inline]] inline Lanes load<Lanes>(const double* p) {
    Lanes l;
    std::memcpy(&l.a, p, sizeof(Pair));
    std::memcpy(&l.b, p + 2, sizeof(Pair));
    std::memcpy(&l.c, p + 4, sizeof(Pair));
    std::memcpy(&l.d, p + 6, sizeof(Pair));
    return l;
}

// Lane m to out[m * stride] (or the value to out[0]).
[[gnu::always_inline]] inline void scatter(double* out, std::size_t, double v) { out[0] = v; }
[[gnu::always_inline]] inline void scatter(double* out, std::size_t stride, const Lanes& l) {
    double v[kGroup];
    std::memcpy(v, &l.a, sizeof(Pair));
    std::memcpy(v + 2, &l.b, sizeof(Pair));
    std::memcpy(v + 4, &l.c, sizeof(Pair));
    std::memcpy(v + 6, &l.d, sizeof(Pair));
    for (std::size_t m = 0; m < kGroup; ++m) out[m * stride] = v[m];
}

// std::fabs: the sign bit cleared.
[[gnu::always_inline]] inline double abs_of(double v) { return std::fabs(v); }
[[gnu::always_inline]] inline Pair abs_of(Pair v) {
    constexpr std::int64_t kNoSign = std::numeric_limits<std::int64_t>::max();
    return Pair(PairMask(v) & PairMask{kNoSign, kNoSign});
}
[[gnu::always_inline]] inline Lanes abs_of(const Lanes& x) {
    return Lanes{abs_of(x.a), abs_of(x.b), abs_of(x.c), abs_of(x.d)};
}

// v where |v| is above `tiny`, else +0.0.
[[gnu::always_inline]] inline double zero_within(double v, double tiny) { return std::fabs(v) <= tiny ? 0.0 : v; }
[[gnu::always_inline]] inline Pair zero_within(Pair v, double tiny) {
    const Pair t{tiny, tiny};
    return abs_of(v) <= t ? Pair{} : v;
}
[[gnu::always_inline]] inline Lanes zero_within(const Lanes& x, double tiny) {
    return Lanes{zero_within(x.a, tiny), zero_within(x.b, tiny), zero_within(x.c, tiny), zero_within(x.d, tiny)};
}

// std::sqrt, lane by lane (correctly rounded either way).
[[gnu::always_inline]] inline double sqrt_of(double v) { return std::sqrt(v); }
[[gnu::always_inline]] inline Lanes sqrt_of(const Lanes& x) {
    Lanes r = x;
    for (Pair* p : {&r.a, &r.b, &r.c, &r.d}) {
        (*p)[0] = std::sqrt((*p)[0]);
        (*p)[1] = std::sqrt((*p)[1]);
    }
    return r;
}

// Which lanes hold a NaN (or whether the value is one).
struct Mask {
    PairMask a, b, c, d;
};
[[gnu::always_inline]] inline bool is_nan(double v) { return std::isnan(v); }
[[gnu::always_inline]] inline Mask is_nan(const Lanes& x) {
    return Mask{x.a != x.a, x.b != x.b, x.c != x.c, x.d != x.d};
}
[[gnu::always_inline]] inline Mask operator|(const Mask& x, const Mask& y) {
    return Mask{x.a | y.a, x.b | y.b, x.c | y.c, x.d | y.d};
}
// None set, of the kind is_nan gives for T.
template <class T>
auto no_lanes() {
    if constexpr (std::is_same_v<T, double>) {
        return false;
    } else {
        return Mask{};
    }
}
// `yes` in the lanes set, `no` in the others.
[[gnu::always_inline]] inline double select(bool m, double yes, double no) { return m ? yes : no; }
[[gnu::always_inline]] inline Lanes select(const Mask& m, const Lanes& yes, const Lanes& no) {
    return Lanes{m.a ? yes.a : no.a, m.b ? yes.b : no.b, m.c ? yes.c : no.c, m.d ? yes.d : no.d};
}

// ---------------------------------------------------------------------------
// Sixteen bars' values as four quarters of four, for processors with AVX2: a
// kernel run on them (in each_group's AVX2 loop, into which it is taken in
// whole) makes a quarter of the operations of the pairs per bar, each the
// same on each lane, in four chains side by side, as a sum over a long
// window waits on each addition in turn. Kept to whole groups passed in
// memory, never a quarter on its own, so no call's convention depends on
// the processor.

using Quad = double __attribute__((vector_size(32)));
using QuadMask = std::int64_t __attribute__((vector_size(32)));
inline constexpr std::size_t kWideGroup = 16;

struct Lanes4 {
    Quad a, b, c, d;
};

[[gnu::always_inline]] inline Lanes4 operator+(const Lanes4& x, const Lanes4& y) {
    return Lanes4{x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d};
}
[[gnu::always_inline]] inline Lanes4 operator-(const Lanes4& x, const Lanes4& y) {
    return Lanes4{x.a - y.a, x.b - y.b, x.c - y.c, x.d - y.d};
}
[[gnu::always_inline]] inline Lanes4 operator*(const Lanes4& x, const Lanes4& y) {
    return Lanes4{x.a * y.a, x.b * y.b, x.c * y.c, x.d * y.d};
}
[[gnu::always_inline]] inline Lanes4 operator/(const Lanes4& x, const Lanes4& y) {
    return Lanes4{x.a / y.a, x.b / y.b, x.c / y.c, x.d / y.d};
}
template <>
[[gnu::always_inline]] inline Lanes4 splat<Lanes4>(double x) {
    const Quad q{x, x, x, x};
    return Lanes4{q, q, q, q};
}
[[gnu::always_inline]] inline Lanes4 operator*(const Lanes4& x, double y) { return x * splat<Lanes4>(y); }
[[gnu::always_inline]] inline Lanes4 operator*(double x, const Lanes4& y) { return splat<Lanes4>(x) * y; }
[[gnu::always_inline]] inline Lanes4 operator/(const Lanes4& x, double y) { return x / splat<Lanes4>(y); }
[[gnu::always_inline]] inline Lanes4 operator+(const Lanes4& x, double y) { return x + splat<Lanes4>(y); }
[[gnu::always_inline]] inline Lanes4 operator-(const Lanes4& x, double y) { return x - splat<Lanes4>(y); }
[[gnu::always_inline]] inline Lanes4 operator-(double x, const Lanes4& y) { return splat<Lanes4>(x) - y; }

template <>
[[gnu::always_inline]] inline Lanes4 load<Lanes4>(const double* p) {
    Lanes4 l;
    std::memcpy(&l.a, p, sizeof(Quad));
    std::memcpy(&l.b, p + 4, sizeof(Quad));
    std::memcpy(&l.c, p + 8, sizeof(Quad));
    std::memcpy(&l.d, p + 12, sizeof(Quad));
    return l;
}

[[gnu::always_inline]] inline void scatter(double* out, std::size_t stride, const Lanes4& l) {
    double v[kWideGroup];
    std::memcpy(v, &l.a, sizeof(Quad));
    std::memcpy(v + 4, &l.b, sizeof(Quad));
    std::memcpy(v + 8, &l.c, sizeof(Quad));
    std::memcpy(v + 12, &l.d, sizeof(Quad));
    for (std::size_t m = 0; m < kWideGroup; ++m) out[m * stride] = v[m];
}

[[gnu::always_inline]] inline Lanes4 abs_of(const Lanes4& x) {
    constexpr std::int64_t kNoSign = std::numeric_limits<std::int64_t>::max();
    const QuadMask k{kNoSign, kNoSign, kNoSign, kNoSign};
    return Lanes4{Quad(QuadMask(x.a) & k), Quad(QuadMask(x.b) & k), Quad(QuadMask(x.c) & k), Quad(QuadMask(x.d) & k)};
}

[[gnu::always_inline]] inline Lanes4 zero_within(const Lanes4& x, double tiny) {
    const Lanes4 m = abs_of(x);
    const Quad t{tiny, tiny, tiny, tiny};
    return Lanes4{m.a <= t ? Quad{} : x.a, m.b <= t ? Quad{} : x.b, m.c <= t ? Quad{} : x.c, m.d <= t ? Quad{} : x.d};
}

[[gnu::always_inline]] inline Lanes4 sqrt_of(const Lanes4& x) {
    Lanes4 r = x;
    for (Quad* q : {&r.a, &r.b, &r.c, &r.d})
        for (int m = 0; m < 4; ++m) (*q)[m] = std::sqrt((*q)[m]);
    return r;
}

struct Mask4 {
    QuadMask a, b, c, d;
};
[[gnu::always_inline]] inline Mask4 is_nan(const Lanes4& x) {
    return Mask4{x.a != x.a, x.b != x.b, x.c != x.c, x.d != x.d};
}
[[gnu::always_inline]] inline Mask4 operator|(const Mask4& x, const Mask4& y) {
    return Mask4{x.a | y.a, x.b | y.b, x.c | y.c, x.d | y.d};
}
template <>
inline auto no_lanes<Lanes4>() {
    return Mask4{};
}
[[gnu::always_inline]] inline Lanes4 select(const Mask4& m, const Lanes4& yes, const Lanes4& no) {
    return Lanes4{m.a ? yes.a : no.a, m.b ? yes.b : no.b, m.c ? yes.c : no.c, m.d ? yes.d : no.d};
}

// kNaN in every lane that holds a NaN, the lane itself in the others. Which
// of two NaNs an addition keeps is the processor's choice of operand order,
// and a compiler may order them otherwise in another build or another loop
// (the sanitizer builds do), so a sum over values that hold a NaN and both
// infinities could end in either NaN. Every sum of the window's statistics,
// a bar's own and the lanes', ends here, and so gives the one NaN.
template <class T>
[[gnu::always_inline]] inline T one_nan(const T& x) {
    return select(is_nan(x), splat<T>(std::numeric_limits<double>::quiet_NaN()), x);
}

namespace detail {

// The loop of each_group below on sixteen bars at a time, then eight, then
// one, the kernel and all it calls taken in so that they compile to AVX2
// code here.
template <class F>
[[gnu::target("avx2"), gnu::flatten]] void each_group_four_wide(std::size_t bars, F& f) {
    std::size_t j = 0;
    for (; j + kWideGroup <= bars; j += kWideGroup) f(Lanes4{}, j);
    for (; j + kGroup <= bars; j += kGroup) f(Lanes{}, j);
    for (; j < bars; ++j) f(0.0, j);
}

}  // namespace detail

// Runs f(T{}, j) for each group of eight bars from j on as Lanes (of
// sixteen as Lanes4 first, where the processor runs AVX2 code), then for the
// bars left over one at a time as double.
template <class F>
void each_group(std::size_t bars, F&& f) {
#if defined(__x86_64__)
    if (processor_has_avx2()) {
        detail::each_group_four_wide(bars, f);
        return;
    }
#endif
    std::size_t j = 0;
    for (; j + kGroup <= bars; j += kGroup) f(Lanes{}, j);
    for (; j < bars; ++j) f(0.0, j);
}

}  // namespace orv::series::lanes
