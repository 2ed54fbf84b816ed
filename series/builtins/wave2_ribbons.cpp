// Moving-average ribbon, rank correlation and its ribbon, Chande Kroll stop,
// chop zone and the pivot high/low marks.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "series/builtins/common.hpp"
#include "series/builtins/ma.hpp"
#include "series/builtins/pivot_run.hpp"
#include "series/builtins/wave2.hpp"
#include "series/lanes.hpp"

namespace orv::series {

using namespace rows;

double pivot_value(const RollingWindow& w, std::size_t left, std::size_t right, bool highs) {
    if (w.push_count < left + right + 1 || w.len <= right) return kNaN;
    // The candidate's sides oldest first, a value the window no longer holds
    // missing; on the stack unless the sides are long.
    const std::size_t span = left + right + 1;
    double near[64] = {};
    std::vector<double> far;
    double* run = near;
    if (span > std::size(near)) {
        far.resize(span);
        run = far.data();
    }
    for (std::size_t k = 0; k < span; ++k) run[k] = window_get(w, span - 1 - k);
    const double c = run[left];
    if (std::isnan(c)) return kNaN;
    return (highs ? tops_sides<true>(run, left, right) : tops_sides<false>(run, left, right)) ? c : kNaN;
}

namespace {

// The chop zone's angle, in whole degrees, of a slope y.
double chop_zone_angle(double y) {
    double angle = std::floor(std::acos(1.0 / std::sqrt(y * y + 1.0)) * 180.0 / 3.141592653589793 + 0.5);
    if (y > 0.0) angle = -angle;
    return angle;
}

std::uint8_t chop_zone_flag(double angle) {
    if (std::isnan(angle)) return 8;
    if (angle >= 5.0) return 0;
    if (angle >= 3.57) return 1;
    if (angle >= 2.14) return 2;
    if (angle >= 0.71) return 3;
    if (angle <= -5.0) return 4;
    if (angle <= -3.57) return 5;
    if (angle <= -2.14) return 6;
    if (angle <= -0.71) return 7;
    return 8;
}

// The zone only asks which whole-degree bands the angle reaches (1, 3, 4 and
// 5 degrees, either way), and the angle grows with y * y + 1 (every step of
// it is a correctly rounded monotone function, the arc cosine within an
// ulp). So each band starts at one value of y * y + 1, found once by
// bisection over the angle itself; a bar far from all four needs no root and
// no arc cosine, and one within a hair of one takes the angle as it is.
struct ChopZoneBands {
    std::array<double, 4> start{};  // y * y + 1 from which the angle is 1, 3, 4, 5 degrees or more
};

const ChopZoneBands& chop_zone_bands() {
    static const ChopZoneBands bands = [] {
        ChopZoneBands b;
        const double degrees[4] = {1.0, 3.0, 4.0, 5.0};
        auto angle_of = [](double s) {
            return std::floor(std::acos(1.0 / std::sqrt(s)) * 180.0 / 3.141592653589793 + 0.5);
        };
        for (std::size_t k = 0; k < 4; ++k) {
            // Positive doubles order as their bits do.
            std::uint64_t lo = std::bit_cast<std::uint64_t>(1.0);  // angle 0
            std::uint64_t hi = std::bit_cast<std::uint64_t>(2.0);  // angle 45
            while (hi - lo > 1) {
                const std::uint64_t mid = lo + (hi - lo) / 2;
                if (angle_of(std::bit_cast<double>(mid)) >= degrees[k]) {
                    hi = mid;
                } else {
                    lo = mid;
                }
            }
            b.start[k] = std::bit_cast<double>(hi);
        }
        return b;
    }();
    return bands;
}

class ChopZoneStudy final : public StudyBase<ChopZoneStudy, slots::kPlotFlags> {
public:
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        high_low_.push(b.high, b.low);
        zone(b, high_low_.high(0), high_low_.low(0), out);
    }
    // A run's window extremes are worked out first, for the whole run.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        const auto [H, L] = run_extremes(high_low_, run_, bars, n);
        // The flags, which turn as good as at random, are stored in one go.
        flags_.resize(n);
        const std::size_t first = i;
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            flags_[j] = zone_flag(bars[j], H[j], L[j], out);
        }
        store_run_flags(outputs.plot_flags, 0, flags_.data(), n, first, run.count);
    }

private:
    // The bar's zone from its window's highest high and lowest low.
    [[gnu::always_inline]] void zone(const Bar& b, double hh, double ll, StepOutputs& out) {
        out.plot_flags[0] = zone_flag(b, hh, ll, out);
    }
    // The same, giving the flag.
    [[gnu::always_inline]] std::uint8_t zone_flag(const Bar& b, double hh, double ll, StepOutputs& out) {
        const double span = (hh - ll) == 0.0 ? kNaN : 25.0 / (hh - ll) * ll;
        const double e = ema_update(ema_, b.close);
        const double avg = hlc3_of(b.high, b.low, b.close);
        const double y = avg == 0.0 ? kNaN : (prev_ema_ - e) / avg * span;
        prev_ema_ = e;
        out.values[0] = 1.0;
        return flag_of(y);
    }

    std::uint8_t flag_of(double y) const {
        const double s = y * y + 1.0;
        if (std::isnan(s)) return 8;
        const auto& start = band_starts_;
        std::size_t reached = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            if (std::fabs(s - start[k]) <= start[k] * 1e-9) return chop_zone_flag(chop_zone_angle(y));
            reached += std::size_t(s >= start[k]);
        }
        if (reached == 0) return 8;
        return std::uint8_t((y > 0.0 ? 8 : 4) - reached);
    }

    std::array<double, 4> band_starts_ = chop_zone_bands().start;
    RollingHighLow high_low_{30};
    EmaState ema_ = ema_new(34);
    double prev_ema_ = kNaN;
    RunScratch<double> run_;          // scratch of step_run
    RunScratch<std::uint8_t> flags_;  // scratch of step_run
};

// The stops are window extremes too, of values each bar works out from its
// own extremes and its range's average: a run works its highs' and lows'
// extremes out first, then the stops' first values, then their extremes.
class CkstopStudy final : public ValueStudy<CkstopStudy> {
public:
    CkstopStudy(std::size_t p, double x, std::size_t q) : high_low_({p}), atr_(atr_new(p)), stops_({q}), x_(x) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        const double a = atr_update(atr_, b.high, b.low, b.close);
        high_low_.push(b.high, b.low);
        stops_.push(first_short(high_low_.high(0), a), first_long(high_low_.low(0), a));
        out.values[1] = stops_.high(0);
        out.values[0] = stops_.low(0);
    }
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        double* highs = run_highs_lows(run_, bars, n, 6);
        double* lows = highs + n;
        double* hh = lows + n;
        double* ll = hh + n;
        high_low_.push_run(highs, lows, n, hh, ll);
        // The first stops take the highs' and lows' places, each read before it is written.
        double* shorts = highs;
        double* longs = lows;
        for (std::size_t j = 0; j < n; ++j) {
            const double a = atr_update(atr_, bars[j].high, bars[j].low, bars[j].close);
            shorts[j] = first_short(hh[j], a);
            longs[j] = first_long(ll[j], a);
        }
        double* stop_short = ll + n;
        double* stop_long = stop_short + n;
        stops_.push_run(shorts, longs, n, stop_short, stop_long);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[1] = stop_short[j];
            out.values[0] = stop_long[j];
        }
    }

private:
    double first_short(double hh, double a) const { return hh - x_ * a; }
    double first_long(double ll, double a) const { return ll + x_ * a; }

    RollingHighLow high_low_;
    AtrState atr_;
    // The highest first short stop and the lowest first long one over the last q bars.
    RollingHighLow stops_;
    double x_;
    RunScratch<double> run_;  // scratch of step_run
};

class MaRibbonStudy final : public ValueStudy<MaRibbonStudy> {
public:
    MaRibbonStudy(std::vector<MovingAverage> mas, Source source) : mas_(std::move(mas)), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        for (std::size_t i = 0; i < mas_.size(); ++i) out.values[i] = ma_update(mas_[i], x, ctx.bar.volume);
    }

private:
    std::vector<MovingAverage> mas_;
    Source source_;
};

// The ribbon of simple averages: every average sums the newest values of one
// window, so one pass gives all four sums, and the bars ahead get theirs
// worked out side by side.
class SmaRibbonStudy final : public ValueStudy<SmaRibbonStudy> {
public:
    SmaRibbonStudy(std::array<std::size_t, 4> lengths, Source source) : source_(source) {
        for (std::size_t i = 0; i < 4; ++i) order_[i] = i;
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
        for (std::size_t i = 0; i < 4; ++i) lengths_[i] = lengths[order_[i]];
        window_ = window_new(lengths_[3]);
    }
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double x = source_value(source_, ctx.bar);
        window_push(window_, x);
        std::array<double, 4> sums;
        if (const double* r = ahead_.take(x)) {
            std::copy_n(r, 4, sums.data());
        } else {
            window_sums(window_, lengths_.data(), 4, sums.data());
        }
        for (std::size_t i = 0; i < 4; ++i) out.values[order_[i]] = sums[i] / double(lengths_[i]);
    }
    void look_ahead(const Bar* bars, std::size_t count) override {
        if (ahead_pays(lengths_[3]) &&
            ahead_.start(window_, count, 4, [&](std::size_t j) { return source_value(source_, bars[j]); }))
            sums_ahead(ahead_, lengths_.data(), 4);
    }

private:
    RollingWindow window_;
    std::array<std::size_t, 4> lengths_{};  // ascending
    std::array<std::size_t, 4> order_{};    // the plot of each
    Source source_;
    WindowAhead ahead_;  // the four sums of the bars ahead
};

class PivotsHlStudy final : public ValueStudy<PivotsHlStudy> {
public:
    PivotsHlStudy(std::size_t left, std::size_t right)
        : highs_(left + right + 1), lows_(left + right + 1), left_(left), right_(right) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        highs_.push(ctx.bar.high);
        lows_.push(ctx.bar.low);
        out.values[0] = out.values[1] = kNaN;
        if (highs_.pushes < left_ + right_ + 1) return;
        // pivot_value's test, on the run.
        const double* highs = highs_.oldest_first();
        const double* lows = lows_.oldest_first();
        if (!std::isnan(highs[left_]) && tops_sides<true>(highs, left_, right_)) out.values[0] = highs[left_];
        if (!std::isnan(lows[left_]) && tops_sides<false>(lows, left_, right_)) out.values[1] = lows[left_];
    }

private:
    NewestRun highs_, lows_;
    std::size_t left_, right_;
};

#if defined(__x86_64__)
// Processors with AVX2 take four of the rank correlation's values at a time.
const bool kRciFourWide = lanes::processor_has_avx2();

// The loop of RciStudy::rci below over the values v[p] to v[to - 1], for K
// lengths at once whose windows all hold them: each value's comparisons
// with the newest value x are made once for all, those with each length's
// leaving value and its rank once per length. Four at a time while four are
// left, then one by one: the same integer counts and squares as the loop of
// each length on its own, so the same exact sums. Adds the squares of each
// length to `squares` and gives the count of values above or equal to x
// (twice for above).
template <std::size_t K>
[[gnu::target("avx2"), gnu::always_inline]] inline std::int64_t rci_shared_run(const double* v,
                                                                               std::int64_t* const* ranks_less_time,
                                                                               const double* leavings, double x,
                                                                               std::size_t p, std::size_t to,
                                                                               std::int64_t* squares) {
    const __m256d xs = _mm256_set1_pd(x);
    __m256d leaving[K];
    __m256i four_squares[K];
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k) {
        leaving[k] = _mm256_set1_pd(leavings[k]);
        four_squares[k] = _mm256_setzero_si256();
    }
    __m256i minus_new = _mm256_setzero_si256();
    const __m256i two = _mm256_set1_epi64x(2);
    for (; p + 4 <= to; p += 4) {
        const __m256d y = _mm256_loadu_pd(v + p);
        // A comparison gives -1 where it holds: these are the counts negated.
        const __m256i x_above = _mm256_castpd_si256(_mm256_cmp_pd(xs, y, _CMP_GT_OQ));
        const __m256i x_equal = _mm256_castpd_si256(_mm256_cmp_pd(xs, y, _CMP_EQ_OQ));
        const __m256i x_below = _mm256_castpd_si256(_mm256_cmp_pd(xs, y, _CMP_LT_OQ));
        // Less the 2 by which every time rank grows.
        const __m256i x_rise = _mm256_add_epi64(_mm256_add_epi64(_mm256_add_epi64(x_above, x_above), x_equal), two);
        minus_new = _mm256_add_epi64(minus_new, _mm256_add_epi64(_mm256_add_epi64(x_below, x_below), x_equal));
#pragma GCC unroll 4
        for (std::size_t k = 0; k < K; ++k) {
            const __m256i gone_above = _mm256_castpd_si256(_mm256_cmp_pd(leaving[k], y, _CMP_GT_OQ));
            const __m256i gone_equal = _mm256_castpd_si256(_mm256_cmp_pd(leaving[k], y, _CMP_EQ_OQ));
            const __m256i change =
                _mm256_sub_epi64(_mm256_add_epi64(_mm256_add_epi64(gone_above, gone_above), gone_equal), x_rise);
            std::int64_t* rank_less_time = ranks_less_time[k];
            __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rank_less_time + p));
            d = _mm256_add_epi64(d, change);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rank_less_time + p), d);
            // A difference is at most twice the length, so its low half
            // holds it, signed: the product of those halves is its square.
            four_squares[k] = _mm256_add_epi64(four_squares[k], _mm256_mul_epi32(d, d));
        }
    }
    alignas(32) std::int64_t news[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(news), minus_new);
    std::int64_t above_or_equal = -(news[0] + news[1] + news[2] + news[3]);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k) {
        alignas(32) std::int64_t sums[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), four_squares[k]);
        squares[k] += sums[0] + sums[1] + sums[2] + sums[3];
    }
    for (; p < to; ++p) {
        const double y = v[p];
        const std::int64_t rise = 2 * (x > y) + (x == y) - 2;
        above_or_equal += 2 * (y > x) + (y == x);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < K; ++k) {
            std::int64_t& d = ranks_less_time[k][p];
            d += rise - (2 * (leavings[k] > y) + (leavings[k] == y));
            squares[k] += d * d;
        }
    }
    return above_or_equal;
}

// The loop above for one length, on its own.
[[gnu::target("avx2")]] std::int64_t rci_one_run(const double* v, std::int64_t* rank_less_time, double leaving,
                                                 double x, std::size_t p, std::size_t to, std::int64_t* squares) {
    return rci_shared_run<1>(v, &rank_less_time, &leaving, x, p, to, squares);
}
#endif

// The rank correlation of a window of n from its sum of squared twice-rank
// differences (NaN for none).
inline double value_of(double sum, std::size_t n) {
    if (std::isnan(sum)) return kNaN;
    const double s = sum / 4.0;
    const double dn = double(n);
    return (1.0 - 6.0 * s / ((dn * dn - 1.0) * dn)) * 100.0;
}

void rci_values_plain(const double* sums, std::size_t count, std::size_t n, double* out) {
    for (std::size_t j = 0; j < count; ++j) out[j] = value_of(sums[j], n);
}

#if defined(__x86_64__)
// value_of four at a time, each lane the same operations in the same order.
[[gnu::target("avx2")]] void rci_values_four_wide(const double* sums, std::size_t count, std::size_t n, double* out) {
    const double dn = double(n);
    const __m256d den = _mm256_set1_pd((dn * dn - 1.0) * dn);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m256d six = _mm256_set1_pd(6.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d hundred = _mm256_set1_pd(100.0);
    const __m256d nan = _mm256_set1_pd(kNaN);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256d sum = _mm256_loadu_pd(sums + j);
        const __m256d s = _mm256_div_pd(sum, four);
        const __m256d r = _mm256_mul_pd(_mm256_sub_pd(one, _mm256_div_pd(_mm256_mul_pd(six, s), den)), hundred);
        _mm256_storeu_pd(out + j, _mm256_blendv_pd(r, nan, _mm256_cmp_pd(sum, sum, _CMP_UNORD_Q)));
    }
    rci_values_plain(sums + j, count - j, n, out + j);
}
#endif

void rci_values_run(const double* sums, std::size_t count, std::size_t n, double* out) {
#if defined(__x86_64__)
    if (kRciFourWide) {
        rci_values_four_wide(sums, count, n, out);
        return;
    }
#endif
    rci_values_plain(sums, count, n, out);
}

class RciStudy final : public ValueStudy<RciStudy> {
public:
    RciStudy(std::vector<std::size_t> lengths, Source source)
        : max_len_(*std::max_element(lengths.begin(), lengths.end())), lengths_(std::move(lengths)), source_(source) {
        values_.assign(2 * max_len_, 0.0);
        ranks_.assign(lengths_.size(), std::vector<std::int64_t>(values_.size(), 0));
        for (std::size_t k = 0; k < lengths_.size(); ++k) longest_first_.push_back(k);
        std::stable_sort(longest_first_.begin(), longest_first_.end(),
                         [&](std::size_t a, std::size_t b) { return lengths_[a] > lengths_[b]; });
    }
    void step(const BarCtx& ctx, StepOutputs& out) override {
        std::array<double, kRunMost> sums;
        double* sum = lengths_.size() <= kRunMost ? sums.data() : (run_sums_.resize(lengths_.size()), run_sums_.data());
        push(source_value(source_, ctx.bar), sum);
        for (std::size_t k = 0; k < lengths_.size(); ++k) out.values[k] = value_of(sum[k], lengths_[k]);
    }
    // A run's bars are pushed first, their values then worked out together
    // (four divisions at a time on AVX2, each rounded as its bar's own).
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        if (lengths_.size() > kRunMost) {
            ValueStudy<RciStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t n = end - i;
        const std::size_t count = lengths_.size();
        const Bar* bars = run.bars + (i - run.first);
        run_sums_.resize(2 * count * n);
        double* sums = run_sums_.data();
        double* values = sums + count * n;
        for (std::size_t j = 0; j < n; ++j) {
            std::array<double, kRunMost> sum;
            push(source_value(source_, bars[j]), sum.data());
            for (std::size_t k = 0; k < count; ++k) sums[k * n + j] = sum[k];
        }
        for (std::size_t k = 0; k < count; ++k) rci_values_run(sums + k * n, n, lengths_[k], values + k * n);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            for (std::size_t k = 0; k < count; ++k) out.values[k] = values[k * n + j];
        }
    }

private:
    static constexpr std::size_t kRunMost = 3;  // the most lengths a run works out together

    // Takes in the value x and gives each length's sum of squared
    // differences, as a double (exact: well below 2^53), NaN for a window
    // without a value.
    void push(double x, double* sums) {
        const std::uint64_t seq = pushes_;
        if (end_ == values_.size()) keep_newest();
        const std::size_t at = end_;
        values_[at] = x;
        ++end_;
        ++pushes_;
        if (std::isnan(x)) last_nan_ = seq + 1;
#if defined(__x86_64__)
        if (kRciFourWide && lengths_.size() > 1 && lengths_.size() <= 3) {
            rci_together(at, seq, sums);
            return;
        }
#endif
        for (std::size_t k = 0; k < lengths_.size(); ++k) sums[k] = rci(k, at, seq);
    }

    // Moves the newest max_len_ values and their ranks to the front.
    void keep_newest() {
        const std::size_t from = end_ - max_len_;
        std::copy(values_.begin() + std::ptrdiff_t(from), values_.begin() + std::ptrdiff_t(end_), values_.begin());
        for (auto& r : ranks_) std::copy(r.begin() + std::ptrdiff_t(from), r.begin() + std::ptrdiff_t(end_), r.begin());
        end_ = max_len_;
    }

    // Rank correlation of the newest n values, the newest at `at`. Each value
    // keeps twice its price rank among the window's values (greater values
    // count 2, equal ones 1, so ties take the mean position) less twice its
    // time rank, moved as values enter and leave and as it ages. Twice every
    // rank and time rank is an integer, so the
    // sum of squared differences is exact, equal to the pairwise-comparison
    // definition whatever order it is taken in; NaN values take part in no
    // comparison.
    double rci(std::size_t k, std::size_t at, std::uint64_t seq) {
        const std::size_t n = lengths_[k];
        std::int64_t* rank_less_time = ranks_[k].data();
        const double* v = values_.data();
        const double x = v[at];
        const std::size_t first = window_first(n, at, seq);
        const double leaving = leaving_of(n, at, seq);
        std::int64_t twice_new = 2;
        std::int64_t squares = 0;
#if defined(__x86_64__)
        if (kRciFourWide) {
            twice_new += rci_one_run(v, rank_less_time, leaving, x, first, at, &squares);
            return finish(k, at, seq, twice_new, squares);
        }
#endif
        std::size_t p = first;
#if defined(__SSE2__)
        // Two values at a time. A comparison gives -1 where it holds, so the
        // counts below are those of the loop after, negated. Every square is
        // an integer and so is their sum, well below 2^53: summed as doubles
        // they are exact, as the integer sum is.
        const __m128d xs = _mm_set1_pd(x);
        const __m128d leavings = _mm_set1_pd(leaving);
        __m128i minus_new = _mm_setzero_si128();
        __m128d pair_squares = _mm_setzero_pd();
        for (; p + 2 <= at; p += 2) {
            const __m128d y = _mm_loadu_pd(v + p);
            const __m128i x_above = _mm_castpd_si128(_mm_cmpgt_pd(xs, y));
            const __m128i x_equal = _mm_castpd_si128(_mm_cmpeq_pd(xs, y));
            const __m128i x_below = _mm_castpd_si128(_mm_cmplt_pd(xs, y));
            const __m128i gone_above = _mm_castpd_si128(_mm_cmpgt_pd(leavings, y));
            const __m128i gone_equal = _mm_castpd_si128(_mm_cmpeq_pd(leavings, y));
            const __m128i change = _mm_sub_epi64(_mm_add_epi64(_mm_add_epi64(gone_above, gone_above), gone_equal),
                                                 _mm_add_epi64(_mm_add_epi64(x_above, x_above), x_equal));
            minus_new = _mm_add_epi64(minus_new, _mm_add_epi64(_mm_add_epi64(x_below, x_below), x_equal));
            __m128i d64 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rank_less_time + p));
            d64 = _mm_sub_epi64(_mm_add_epi64(d64, change), _mm_set1_epi64x(2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rank_less_time + p), d64);
            // Each difference's low half holds it: the two side by side.
            const __m128d d = _mm_cvtepi32_pd(_mm_shuffle_epi32(d64, _MM_SHUFFLE(2, 0, 2, 0)));
            pair_squares = _mm_add_pd(pair_squares, _mm_mul_pd(d, d));
        }
        alignas(16) std::int64_t news[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(news), minus_new);
        twice_new -= news[0] + news[1];
        alignas(16) double sums[2];
        _mm_store_pd(sums, pair_squares);
        squares += std::int64_t(sums[0]) + std::int64_t(sums[1]);
#endif
        for (; p < at; ++p) {
            const double y = v[p];
            std::int64_t& d = rank_less_time[p];
            d += (2 * (x > y) + (x == y)) - (2 * (leaving > y) + (leaving == y)) - 2;
            twice_new += 2 * (y > x) + (y == x);
            squares += d * d;
        }
        return finish(k, at, seq, twice_new, squares);
    }

    // The first value of the window of n ending at `at` (the newest, push
    // number seq), and the value that left it with this push (NaN for none).
    std::size_t window_first(std::size_t n, std::size_t at, std::uint64_t seq) const {
        const std::size_t held = std::size_t(std::min<std::uint64_t>(seq, n));
        return held == n ? at - n + 1 : at - held;
    }
    double leaving_of(std::size_t n, std::size_t at, std::uint64_t seq) const {
        return seq >= n ? values_[at - n] : kNaN;
    }

    // Length k's sum of squared differences from the newest value's twice
    // rank and the sum of the others' squares, NaN where it has no value.
    double finish(std::size_t k, std::size_t at, std::uint64_t seq, std::int64_t twice_new, std::int64_t squares) {
        const std::size_t n = lengths_[k];
        ranks_[k][at] = twice_new - 2;
        squares += (twice_new - 2) * (twice_new - 2);
        if (seq + 1 < n || n == 1) return kNaN;
        const std::uint64_t oldest = seq + 1 - n;
        if (last_nan_ != 0 && last_nan_ - 1 >= oldest) return kNaN;
        return double(squares);
    }

#if defined(__x86_64__)
    // rci for every length in one pass over the values: the windows end
    // together, so the longest's values from the next one's first on are in
    // both, and so on; each run between two firsts takes the lengths whose
    // windows hold it. One call per bar, its runs inlined.
    [[gnu::target("avx2")]] void rci_together(std::size_t at, std::uint64_t seq, double* sums) {
        constexpr std::size_t kMost = 3;
        const std::size_t count = lengths_.size();
        const double* v = values_.data();
        const double x = v[at];
        std::array<std::size_t, kMost> firsts{};
        std::array<double, kMost> leavings{};
        std::array<std::int64_t*, kMost> ranks{};
        std::array<std::int64_t, kMost> squares{};
        std::array<std::int64_t, kMost> counts{};  // above or equal to x, in each run
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t n = lengths_[longest_first_[i]];
            firsts[i] = window_first(n, at, seq);
            leavings[i] = leaving_of(n, at, seq);
            ranks[i] = ranks_[longest_first_[i]].data();
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t from = firsts[i];
            const std::size_t to = i + 1 < count ? firsts[i + 1] : at;
            if (i == 0) counts[i] = rci_shared_run<1>(v, ranks.data(), leavings.data(), x, from, to, squares.data());
            if (i == 1) counts[i] = rci_shared_run<2>(v, ranks.data(), leavings.data(), x, from, to, squares.data());
            if (i == 2) counts[i] = rci_shared_run<3>(v, ranks.data(), leavings.data(), x, from, to, squares.data());
        }
        std::int64_t above_or_equal = 0;
        for (std::size_t i = count; i-- > 0;) {
            above_or_equal += counts[i];
            const std::size_t k = longest_first_[i];
            sums[k] = finish(k, at, seq, 2 + above_or_equal, squares[i]);
        }
    }
#endif

    std::size_t max_len_;
    std::vector<std::size_t> lengths_;
    std::vector<std::size_t> longest_first_;  // the lengths' places, longest first (equal ones in order)
    Source source_;
    // The newest values, oldest first, in [end_ - min(pushes_, max_len_), end_).
    std::vector<double> values_;
    // Per length, twice the rank of the value at the same place less twice
    // its time rank (which grows by 2 a bar): the difference whose squares
    // are summed.
    std::vector<std::vector<std::int64_t>> ranks_;
    std::size_t end_ = 0;
    std::uint64_t pushes_ = 0;
    std::uint64_t last_nan_ = 0;   // push number + 1 of the newest NaN, 0 for none
    RunScratch<double> run_sums_;  // scratch of step_run (and of step past kRunMost lengths)
};

}  // namespace

std::unique_ptr<Study> chop_zone_factory(const Inputs&) { return std::make_unique<ChopZoneStudy>(); }

std::unique_ptr<Study> ckstop_factory(const Inputs& in) {
    return std::make_unique<CkstopStudy>(read::length(in, "p"), read::real(in, "x"), read::length(in, "q"));
}

std::unique_ptr<Study> ma_ribbon_factory(const Inputs& in) {
    const std::string type = read::text(in, "type");
    if (ma_new_by_name(type, 1).kind == MaKind::Sma)
        return std::make_unique<SmaRibbonStudy>(
            std::array<std::size_t, 4>{read::length(in, "len1"), read::length(in, "len2"), read::length(in, "len3"),
                                       read::length(in, "len4")},
            read::source(in));
    std::vector<MovingAverage> mas;
    for (const char* key : {"len1", "len2", "len3", "len4"}) mas.push_back(ma_new_by_name(type, read::length(in, key)));
    return std::make_unique<MaRibbonStudy>(std::move(mas), read::source(in));
}

std::unique_ptr<Study> pivots_hl_factory(const Inputs& in) {
    return std::make_unique<PivotsHlStudy>(read::length(in, "left"), read::length(in, "right"));
}

std::unique_ptr<Study> rci_factory(const Inputs& in) {
    return std::make_unique<RciStudy>(std::vector<std::size_t>{read::length(in, "length")}, read::source(in));
}

std::unique_ptr<Study> rci_ribbon_factory(const Inputs& in) {
    return std::make_unique<RciStudy>(
        std::vector<std::size_t>{read::length(in, "short"), read::length(in, "middle"), read::length(in, "long")},
        read::source(in));
}

void add_wave2_ribbon_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);

    BuiltinEntry cz = row("chop_zone", "Chop Zone", "Chop Zone", &chop_zone_factory, 1, 2, 1, kTrend);
    cz.plots = {plot("Chop Zone", {ColorSlot{"Turquoise", rgb(0x26C6DA)}, ColorSlot{"Dark green", rgb(0x43A047)},
                                   ColorSlot{"Pale green", rgb(0xA5D6A7)}, ColorSlot{"Lime", rgb(0x009688)},
                                   ColorSlot{"Dark red", rgb(0xD50000)}, ColorSlot{"Red", rgb(0xE91E63)},
                                   ColorSlot{"Orange", rgb(0xFF6D00)}, ColorSlot{"Light orange", rgb(0xFFB74D)},
                                   ColorSlot{"Yellow", rgb(0xFDD835)}})
                    .style(PlotStyle::Columns)};
    list.push_back(std::move(cz));

    BuiltinEntry ck = row("ckstop", "Chande Kroll Stop", "Chande Kroll Stop", &ckstop_factory, 0, 0, 0, kTrend);
    ck.inputs = {int_input("p", "ATR Length", 10), float_input("x", "ATR Coefficient", 1.0, 0.01, 100.0, 0.1),
                 int_input("q", "Stop Length", 9)};
    ck.plots = {plot("Stop Long", blue), plot("Stop Short", rgb(0xFF6D00))};
    list.push_back(std::move(ck));

    BuiltinEntry rib =
        row("ma_ribbon", "Moving Average Ribbon", "MA Ribbon", &ma_ribbon_factory, 0, 0, 0, kMovingAverages);
    rib.inputs = {choice_input("type", "MA Type", "SMA", {"SMA", "EMA", "SMMA (RMA)", "WMA", "VWMA"}),
                  source_input("source", "Source"),
                  int_input("len1", "MA #1 Length", 20),
                  int_input("len2", "MA #2 Length", 50),
                  int_input("len3", "MA #3 Length", 100),
                  int_input("len4", "MA #4 Length", 200)};
    rib.plots = {plot("MA #1", rgb(0xF6C309)), plot("MA #2", rgb(0xFB9800)), plot("MA #3", rgb(0xFB6500)),
                 plot("MA #4", rgb(0xF60C0C))};
    list.push_back(std::move(rib));

    BuiltinEntry piv = row("pivots_hl", "Pivot Points High Low", "Pivots HL", &pivots_hl_factory, 0, 0, 0, kTrend);
    piv.inputs = {int_input("left", "Left Bars", 10, 1, 500), int_input("right", "Right Bars", 10, 1, 500)};
    piv.plots = {plot("Pivot High", blue)
                     .shape("H", 13.0f, ShapeKind::LabelDown, ShapeLocation::AboveBar)
                     .offset_by("right", -1, 0),
                 plot("Pivot Low", rgb(0xF23645))
                     .shape("L", 13.0f, ShapeKind::LabelUp, ShapeLocation::BelowBar)
                     .offset_by("right", -1, 0)};
    list.push_back(std::move(piv));

    BuiltinEntry rci = row("rci", "Rank Correlation Index", "RCI", &rci_factory, 1, 2, 1, kOscillators);
    rci.inputs = {int_input("length", "Length", 10), source_input("source", "Source")};
    rci.plots = {plot("RCI", blue)};
    std::tie(rci.levels, rci.fills) = band_levels(80, 0, -80, rgba(0x2196F31A));
    list.push_back(std::move(rci));

    BuiltinEntry rr = row("rci_ribbon", "RCI Ribbon", "RCI Ribbon", &rci_ribbon_factory, 1, 2, 1, kOscillators);
    rr.inputs = {source_input("source", "Source"), int_input("short", "Short RCI Length", 10, 2, 5000),
                 int_input("middle", "Middle RCI Length", 30, 2, 5000),
                 int_input("long", "Long RCI Length", 50, 2, 5000)};
    rr.plots = {plot("Short RCI", rgb(0xF44336)), plot("Middle RCI", blue), plot("Long RCI", rgb(0x43A047))};
    std::tie(rr.levels, rr.fills) = band_levels(80, 0, -80, rgba(0x2196F31A));
    list.push_back(std::move(rr));
}

}  // namespace orv::series
