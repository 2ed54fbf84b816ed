/*
 * Computes the indicators bar by bar over ring windows of the newest values. A `_new` function
 * raises a zero length to a usable one and sizes the state; the matching update pushes the bar's
 * value first and reads the window after, so the current bar is included. Larger studies are built
 * from smaller states: their moves or ranges feed the averages, and a NaN input is how a missing
 * previous bar passes through. A state must see each bar once and in order, and `relength` changes
 * its reading length without dropping what it holds.
 */
#include "series/ta.hpp"

#include "series/bar_fields.hpp"
#include "series/lanes.hpp"

#include <algorithm>
#include <cstring>

namespace orv::series {

// ---------------------------------------------------------------------------
// Rolling window

RollingWindow window_new(std::size_t length) {
    RollingWindow w;
    // A window always has room for one value, so the full-window paths never divide by or wrap at
    // zero.
    w.max_len = length == 0 ? 1 : length;
    w.storage.assign(std::min<std::size_t>(w.max_len, 4096), 0.0);
    return w;
}

namespace detail {

// Copies the values out oldest first, so the new ring starts at slot 0 with its free slots behind
// the newest value. The size is clipped to `max_len`: with 4 slots and a limit of 6, doubling to 8
// gives 6. A full ring has exactly `max_len` slots, which `window_push` relies on.
void window_grow(RollingWindow& w) {
    const std::size_t cap = w.storage.size();
    std::size_t grown = cap == 0 ? 1 : cap * 2;
    if (grown > w.max_len) grown = w.max_len;
    std::vector<double> next(grown, 0.0);
    for (std::size_t i = 0; i < w.len; ++i) next[i] = w.storage[(w.head + i) % cap];
    w.storage.swap(next);
    w.head = 0;
}

// Also serves a full window that `window_widen` has given a higher limit: its ring has no free
// slot and may start anywhere, so it is grown and straightened before the value is appended.
void window_push_filling(RollingWindow& w, double value) {
    if (w.len == w.storage.size()) window_grow(w);
    const std::size_t cap = w.storage.size();
    std::size_t slot = w.head + w.len;
    if (slot >= cap) slot -= cap;
    w.storage[slot] = value;
    ++w.len;
    ++w.push_count;
}

}  // namespace detail

void window_push_run(RollingWindow& w, const double* x, std::size_t n) {
    std::size_t j = 0;
    // Values go in one at a time while the window fills, since the ring may grow on the way.
    for (; j < n && w.len != w.max_len; ++j) window_push(w, x[j]);
    if (j == n) return;
    // A full window's ring is as long as the window: push k of the rest
    // takes slot (head + k) mod len, and a later push a slot again.
    const std::size_t len = w.len;
    const std::size_t rest = n - j;
    // Values that later ones in the same run would overwrite are never written, but the head still
    // moves past them. With `len` 4, `head` 1 and 6 values left, 2 are skipped and the head
    // becomes 3; one value goes to slot 3, three to slots 0 to 2, and the head ends at 3 again.
    const std::size_t skip = rest > len ? rest - len : 0;
    std::size_t head = (w.head + skip) % len;
    const double* from = x + j + skip;
    const std::size_t m = rest - skip;
    const std::size_t first = std::min(m, len - head);
    double* p = w.storage.data();
    std::memcpy(p + head, from, first * sizeof(double));
    std::memcpy(p, from + first, (m - first) * sizeof(double));
    head += m;
    if (head >= len) head -= len;
    w.head = head;
    // Skipped values count as pushes too, as they would have one by one.
    w.push_count += rest;
}

void window_sums(const RollingWindow& w, const std::size_t* lengths, std::size_t count, double* sums) {
    std::size_t k = 0;
    while (k < count && lengths[k] == 0) sums[k++] = kNaN;
    std::size_t reach = 0;
    // Finds the longest requested length the window can serve. For lengths 0, 2, 2, 5 with 3
    // values held, `reach` is 2: the first sum is NaN, both 2s are filled at the second value, and
    // the 5 is left for the closing NaN loop. Lengths out of ascending order would stall the
    // matching by `taken`.
    for (std::size_t i = k; i < count; ++i)
        if (lengths[i] <= w.len) reach = lengths[i];
    // Negative zero is the start that leaves any first value unchanged: from 0.0, a window of -0.0
    // values would sum to 0.0.
    double s = -0.0;
    std::size_t taken = 0;
    w.for_each_newest(reach, [&](double v) {
        s += v;
        ++taken;
        while (k < count && lengths[k] == taken) sums[k++] = lanes::one_nan(s);
    });
    while (k < count) sums[k++] = kNaN;
}

void window_sums_pair(const RollingWindow& a, const RollingWindow& b, const std::size_t* lengths, std::size_t count,
                      double* sums_a, double* sums_b) {
    // Equal head, count and capacity mean that a slot index has the same age in both rings, which
    // the shared walk below needs. Otherwise each window is summed by itself, with the same
    // results.
    if (a.head != b.head || a.len != b.len || a.storage.size() != b.storage.size()) {
        window_sums(a, lengths, count, sums_a);
        window_sums(b, lengths, count, sums_b);
        return;
    }
    std::size_t k = 0;
    while (k < count && lengths[k] == 0) {
        sums_a[k] = kNaN;
        sums_b[k++] = kNaN;
    }
    std::size_t reach = 0;
    for (std::size_t i = k; i < count; ++i)
        if (lengths[i] <= a.len) reach = lengths[i];
    double sa = -0.0;
    double sb = -0.0;
    // Newest first, as for_each_newest walks: back from the newest slot, then
    // back from the end of the ring.
    const std::size_t cap = a.storage.size();
    const double* pa = a.storage.data();
    const double* pb = b.storage.data();
    std::size_t taken = 0;
    // Takes one slot from both rings, then fills every requested length reached by that value,
    // duplicates included.
    auto add = [&](std::size_t slot) {
        sa += pa[slot];
        sb += pb[slot];
        ++taken;
        while (k < count && lengths[k] == taken) {
            sums_a[k] = lanes::one_nan(sa);
            sums_b[k++] = lanes::one_nan(sb);
        }
    };
    // With nothing to read the walk is skipped, because an empty window has no newest slot and the
    // subtraction below would wrap.
    if (reach != 0) {
        std::size_t pos = a.head + a.len - 1;
        if (pos >= cap) pos -= cap;
        // The first run goes down to slot 0, the second from the top slot. With 5 slots, `head` 3,
        // `len` 5 and `reach` 4, `pos` is 2: slots 2, 1, 0 are added, then slot 4.
        const std::size_t run = reach < pos + 1 ? reach : pos + 1;
        for (std::size_t i = 0; i < run; ++i) add(pos - i);
        for (std::size_t i = 0; i < reach - run; ++i) add(cap - 1 - i);
    }
    while (k < count) {
        sums_a[k] = kNaN;
        sums_b[k++] = kNaN;
    }
}

namespace detail {

// Adds up comparison masks instead of branching. Five values are taken as two pairs and one
// scalar, and a NaN fails the comparison in both parts.
std::size_t count_below_pairs(const double* p, std::size_t n, double x) {
    using Pair = double __attribute__((vector_size(16)));
    using PairMask = std::int64_t __attribute__((vector_size(16)));
    const Pair xs{x, x};
    PairMask minus{0, 0};  // a comparison that holds gives -1
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        Pair v;
        // A run may start at any slot, so the pair is copied in without assuming 16-byte
        // alignment.
        std::memcpy(&v, p + i, sizeof v);
        minus += v < xs;
    }
    std::size_t k = std::size_t(-(minus[0] + minus[1]));
    for (; i < n; ++i) k += std::size_t(p[i] < x);
    return k;
}

#if defined(__x86_64__)
// The same count with four lanes; up to three values are left to the scalar loop. Calling it on a
// processor without AVX2 is an illegal instruction, so callers test for it first.
[[gnu::target("avx2")]] std::size_t count_below_fours(const double* p, std::size_t n, double x) {
    using Four = double __attribute__((vector_size(32)));
    using FourMask = std::int64_t __attribute__((vector_size(32)));
    const Four xs{x, x, x, x};
    FourMask minus{0, 0, 0, 0};  // a comparison that holds gives -1
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Four v;
        std::memcpy(&v, p + i, sizeof v);
        minus += v < xs;
    }
    std::size_t k = std::size_t(-(minus[0] + minus[1] + minus[2] + minus[3]));
    for (; i < n; ++i) k += std::size_t(p[i] < x);
    return k;
}
#endif

}  // namespace detail

namespace {

#if defined(__x86_64__)
// Processors with AVX2 count four values at a time.
const bool kCountFourWide = lanes::processor_has_avx2();
#endif

// The count on the widest lanes the processor has.
std::size_t count_below_widest(const double* p, std::size_t n, double x) {
#if defined(__x86_64__)
    // Both widths give the same count, so the choice affects speed alone.
    if (kCountFourWide) return detail::count_below_fours(p, n, x);
#endif
    return detail::count_below_pairs(p, n, x);
}

}  // namespace

// The caller must keep `n` within `w.len`; a larger one would count slots that hold no value or
// wrap the start index.
std::size_t window_count_below(const RollingWindow& w, std::size_t n, double x) {
    if (n == 0) return 0;
    // The newest n values are one run, or two where they wrap round the ring.
    const std::size_t cap = w.storage.size();
    std::size_t start = w.head + w.len - n;
    if (start >= cap) start -= cap;
    // With 5 slots, `head` 3, `len` 5 and `n` 4, the start is slot 4: one value is counted there
    // and three from slot 0. Without a wrap the second count gets zero values.
    const std::size_t run = cap - start < n ? cap - start : n;
    const double* p = w.storage.data();
    return count_below_widest(p + start, run, x) + count_below_widest(p, n - run, x);
}

void window_values_into(const RollingWindow& w, std::size_t n, std::vector<double>& out) {
    // Clearing keeps the buffer's capacity, which is what makes reuse free of allocations.
    out.clear();
    const std::size_t k = std::min(n, w.len);
    w.for_each_newest(k, [&](double v) { out.push_back(v); });
}

std::vector<double> window_values(const RollingWindow& w, std::size_t n) {
    std::vector<double> out;
    out.reserve(std::min(n, w.len));
    window_values_into(w, n, out);
    return out;
}

// ---------------------------------------------------------------------------
// Sources

Source parse_price_source(std::string_view name) {
    switch (bar_field_named(name)) {
        case bar_field::Open: return Source::Open;
        case bar_field::High: return Source::High;
        case bar_field::Low: return Source::Low;
        case bar_field::Hl2: return Source::Hl2;
        case bar_field::Hlc3: return Source::Hlc3;
        case bar_field::Ohlc4: return Source::Ohlc4;
        case bar_field::Hlcc4: return Source::Hlcc4;
        default: return Source::Close;
    }
}

namespace detail {

double source_value_of(Source s, const Bar& b) {
    switch (s) {
        case Source::Open: return b.open;
        case Source::High: return b.high;
        case Source::Low: return b.low;
        case Source::Close: return b.close;
        case Source::Hl2: return hl2_of(b.high, b.low);
        case Source::Hlc3: return hlc3_of(b.high, b.low, b.close);
        case Source::Ohlc4: return ohlc4_of(b.open, b.high, b.low, b.close);
        case Source::Hlcc4: return hlcc4_of(b.high, b.low, b.close);
    }
    // Reached only by a value outside the enumerators, which is read as the close.
    return b.close;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Averages

namespace {
// Keeps the divisors of the averages above zero.
std::size_t at_least_one(std::size_t n) { return n == 0 ? 1 : n; }
}  // namespace

SumState sum_new(std::size_t length) {
    // The state and its window must get the same raised length: a stored 0 would make `window_sum`
    // return NaN on every bar.
    length = at_least_one(length);
    return SumState{window_new(length), length};
}

SmaState sma_new(std::size_t length) {
    length = at_least_one(length);
    return SmaState{window_new(length), length};
}

// The window serves only for seeding; once `prev` is a number, `alpha` does the rest. Length 9
// gives an alpha of 0.2. The NaN `prev` sends the first updates to `ema_seed`.
EmaState ema_new(std::size_t length) {
    length = at_least_one(length);
    return EmaState{window_new(length), length, 2.0 / (double(length) + 1.0), kNaN};
}

// Differs from `ema_new` in alpha alone: length 4 gives 0.25 here and 0.4 there.
EmaState rma_new(std::size_t length) {
    length = at_least_one(length);
    return EmaState{window_new(length), length, 1.0 / double(length), kNaN};
}

// Runs after the push, on each bar whose `prev` is NaN. The mean is NaN until the window fills, so
// seeding repeats until it gives a number. Length 3 fed 1, 2, 6 returns NaN, NaN, 3, and a
// following 5 gives 3 * 0.5 + 5 * 0.5 = 4. After a NaN input the average returns once that input
// has left the window.
double detail::ema_seed(EmaState& s) {
    const double r = window_mean(s.window, s.length);
    s.prev = r;
    return r;
}

WmaState wma_new(std::size_t length) {
    length = at_least_one(length);
    return WmaState{window_new(length), length};
}

// The newest value weighs L and the oldest 1. For L = 3 and 1, 2, 6 oldest first, the sum is 3 * 6
// + 2 * 2 + 1 * 1 = 23, divided by 6.
double wma_update(WmaState& s, double value) {
    window_push(s.window, value);
    const std::size_t L = s.length;
    if (s.window.len < L) return kNaN;
    double sum = -0.0;
    std::size_t i = 0;
    s.window.for_each_newest(L, [&](double v) {
        sum += double(L - i) * v;
        ++i;
    });
    return lanes::one_nan(sum) / wma_divisor(L);
}

VwmaState vwma_new(std::size_t length) { return VwmaState{sma_new(length), sma_new(length)}; }

// Both means divide by the same length, so their ratio equals summed price times volume over
// summed volume. Both states must be stepped on every bar to cover the same bars.
double vwma_update(VwmaState& s, double price, double volume) {
    const double a = sma_update(s.pv, price * volume);
    const double b = sma_update(s.vol, volume);
    return vwma_of(a, b);
}

double vwma_of(double pv, double vol) {
    // A window without volume has no weighted price.
    if (vol == 0.0) return kNaN;
    return pv / vol;
}

// The raised minimum of 2 keeps the half length at 1 or more. Length 9 gives averages over 4, 9
// and 3 values.
HmaState hma_new(std::size_t length) {
    const std::size_t l = length < 3 ? 2 : length;
    std::size_t r = std::size_t(std::floor(std::sqrt(double(l))));
    if (r == 0) r = 1;
    return HmaState{wma_new(l / 2), wma_new(l), wma_new(r)};
}

// The root average is fed even while its input is NaN, and gives a number only once those NaNs
// have left its window: for length 9 on the 11th update, 9 for the full average and 2 more for the
// root.
double hma_update(HmaState& s, double value) {
    const double h = wma_update(s.half, value);
    const double f = wma_update(s.full, value);
    return wma_update(s.root, hma_raw(h, f));
}

// Builds the bell-shaped weights once, as they depend only on the arguments. The peak `m` is a
// position counted from the oldest value: length 9 with offset 0.85 puts it at 6.8, or at 6 when
// floored.
AlmaState alma_new(std::size_t length, double offset, double sigma, bool floor_offset) {
    AlmaState a;
    a.n = at_least_one(length);
    a.window = window_new(a.n);
    double m = (double(a.n) - 1.0) * offset;
    if (floor_offset) m = std::floor(m);
    const double s = double(a.n) / sigma;
    // This is twice the squared width: length 9 and sigma 6 give a width of 1.5 and 4.5 here. A
    // sigma of 0 makes it infinite, so all the weights become 1 and the result is a plain mean.
    const double den = (s + s) * s;
    a.weights.resize(a.n);
    double sum = -0.0;
    for (std::size_t i = 0; i < a.n; ++i) {
        const double d = double(i) - m;
        a.weights[i] = std::exp((-d) * d / den);
        sum += a.weights[i];
    }
    a.weight_sum = sum;
    return a;
}

double alma_update(AlmaState& s, double value) {
    window_push(s.window, value);
    if (s.window.len < s.n) return kNaN;
    double acc = 0.0;
    std::size_t i = 0;
    s.window.for_each_oldest(s.n, [&](double v) {
        // The first product starts the sum instead of being added to 0.0, so that a negative zero
        // keeps its sign. Reading oldest first matches the order of the weights.
        if (i == 0) {
            acc = v * s.weights[0];
        } else {
            acc = acc + v * s.weights[i];
        }
        ++i;
    });
    return acc / s.weight_sum;
}

// Names match exactly, case included. The kind must agree with the state put into the variant,
// since `ma_update` takes the state out by kind and `std::get` throws on a mismatch.
MovingAverage ma_new_by_name(std::string_view name, std::size_t length) {
    length = at_least_one(length);
    if (name == "EMA") return MovingAverage{MaKind::Ema, ema_new(length)};
    if (name == "RMA" || name == "SMMA (RMA)") return MovingAverage{MaKind::Rma, rma_new(length)};
    if (name == "WMA") return MovingAverage{MaKind::Wma, wma_new(length)};
    if (name == "VWMA") return MovingAverage{MaKind::Vwma, vwma_new(length)};
    return MovingAverage{MaKind::Sma, sma_new(length)};
}

double ma_update(MovingAverage& m, double value, double volume) {
    switch (m.kind) {
        case MaKind::Sma: return sma_update(std::get<SmaState>(m.state), value);
        // Both kinds share one state type and one update; their alpha was set at creation.
        case MaKind::Ema:
        case MaKind::Rma: return ema_update(std::get<EmaState>(m.state), value);
        case MaKind::Wma: return wma_update(std::get<WmaState>(m.state), value);
        case MaKind::Vwma: return vwma_update(std::get<VwmaState>(m.state), value, volume);
    }
    return kNaN;
}

// ---------------------------------------------------------------------------
// Rolling statistics

LinregState linreg_new(std::size_t n, std::int64_t offset) {
    n = at_least_one(n);
    return LinregState{window_new(n), n, offset};
}

// Positions count from 0 at the oldest value, so the newest sits at `n - 1`.
double linreg_update(LinregState& s, double value) {
    window_push(s.window, value);
    const std::size_t n = s.n;
    if (s.window.len < n) return kNaN;
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
    double x = 0.0;
    s.window.for_each_oldest(n, [&](double y) {
        sx += x;
        sy += y;
        sxy += y * x;
        sxx += x * x;
        x += 1.0;
    });
    // The position sums are plain whole numbers and cannot be NaN, so only the sums of values are
    // brought to the one NaN.
    return linreg_of(s, sx, lanes::one_nan(sy), lanes::one_nan(sxy), sxx);
}

// Least-squares fit read at `n - 1 - offset`. For values 1, 2, 3 the sums are sx 3, sy 6, sxy 8,
// sxx 5: the slope is (24 - 18) / (15 - 9) = 1 and the intercept 1, giving 3 at offset 0 and 2 at
// offset 1.
double linreg_of(const LinregState& s, double sx, double sy, double sxy, double sxx) {
    const std::size_t n = s.n;
    const double dn = double(n);
    double slope = (sxy * dn - sy * sx) / (sxx * dn - sx * sx);
    // A single value gives 0 / 0; a flat line then returns that value. A NaN in the window still
    // reaches the result through the intercept.
    if (!std::isfinite(slope)) slope = 0.0;
    const double intercept = (sy - sx * slope) / dn;
    return (double(n) - 1.0 - double(s.offset)) * slope + intercept;
}

StdevState stdev_new(std::size_t length, bool biased) {
    length = at_least_one(length);
    return StdevState{sma_new(length), length, biased};
}

double stdev_update(StdevState& s, double value) { return stdev_step(s, value).variance; }

// `sma_update` does the push, so the loop below reads a window that already holds this value.
// Until it fills, variance and mean are both NaN.
Stdev stdev_step(StdevState& s, double value) {
    const double mean = sma_update(s.sma, value);
    if (s.sma.window.len < s.length) return Stdev{kNaN, mean};
    double sum = -0.0;
    s.sma.window.for_each_newest(s.length, [&](double v) {
        double d = v - mean;
        // Differences this small are taken as rounding in the mean, so a constant series has a
        // variance of exactly 0.
        if (std::fabs(d) <= 1e-10) d = 0.0;
        sum += d * d;
    });
    // For 1, 2, 6 the squares add up to 14: 14 / 3 when biased, 14 / 2 when not. An unbiased
    // length of 1 divides by 1 instead of 0.
    const double div = s.biased ? double(s.length) : double(s.length > 1 ? s.length - 1 : 1);
    return Stdev{lanes::one_nan(sum) / div, mean};
}

DevState dev_new(std::size_t length) {
    length = at_least_one(length);
    return DevState{sma_new(length), length};
}

double dev_update(DevState& s, double value) { return dev_step(s, value).deviation; }

// For 1, 2, 6 the mean is 3 and the deviation (2 + 1 + 3) / 3 = 2. `cci_update` uses both, which
// spares it a second average.
Dev dev_step(DevState& s, double value) {
    const double mean = sma_update(s.sma, value);
    if (s.sma.window.len < s.length) return Dev{kNaN, mean};
    double sum = -0.0;
    s.sma.window.for_each_newest(s.length, [&](double v) { sum += std::fabs(v - mean); });
    return Dev{lanes::one_nan(sum) / double(s.length), mean};
}

LagState lag_new(std::size_t length) {
    // A lag of `length` needs the current value as well, hence one slot more; the largest length
    // stays as it is, since adding 1 would wrap to 0.
    const std::size_t slots = length == std::numeric_limits<std::size_t>::max() ? length : length + 1;
    return LagState{window_new(slots), length};
}

ExtremeState extreme_new(std::size_t length, bool is_max) {
    ExtremeState s;
    s.length = at_least_one(length);
    s.keep = s.length;
    s.is_max = is_max;
    // The ring size must be a power of two because slots are found by masking. One entry beyond
    // the length is allowed for, as an update appends before it drops the expired front: length 20
    // gives 32 slots. Beyond 4096 the queue grows on demand.
    std::size_t cap = 8;
    while (cap < s.length + 1 && cap < 4096) cap *= 2;
    s.ring.resize(cap);
    return s;
}

namespace detail {

// Serves a length shorter than the bars kept. With a maximum queue of bar 2 = 9, bar 5 = 7, bar 6
// = 4 and length 3 at bar 6, bar 2 is too old and the answer is 7, one bar back. NaN means that no
// bar in reach had a number.
Extreme extreme_within(const ExtremeState& s, std::uint64_t bar) {
    // The queue's entries are oldest first, each the extreme of the bars
    // from it on: the first one within the length is theirs.
    const std::size_t mask = s.ring.size() - 1;
    for (std::size_t i = 0; i < s.count; ++i) {
        const ExtremeState::Entry& e = s.ring[(s.head + i) & mask];
        if (e.bar + s.length > bar) return Extreme{e.value, double(bar - e.bar)};
    }
    return Extreme{kNaN, kNaN};
}

// Unwraps the queue with the old mask and restarts it at slot 0. Doubling keeps the size a power
// of two, and an empty ring starts with 8 slots.
void extreme_grow(ExtremeState& s) {
    const std::size_t cap = s.ring.size();
    std::vector<ExtremeState::Entry> next(cap == 0 ? 8 : cap * 2);
    for (std::size_t i = 0; i < s.count; ++i) next[i] = s.ring[(s.head + i) & (cap - 1)];
    s.ring.swap(next);
    s.head = 0;
}

}  // namespace detail

// The first move has no previous value and is NaN, so with numeric input the index starts on
// update `length + 1`.
RsiState rsi_new(std::size_t length) { return RsiState{lag_new(1), rma_new(length), rma_new(length)}; }

AtrState atr_new(std::size_t length) { return AtrState{rma_new(length), kNaN, true}; }

double atr_update(AtrState& s, double high, double low, double close) {
    // The previous close is read before this bar's close replaces it. If it is NaN, as on the
    // first bar or after a bar without a close, the range falls back to high minus low when
    // `first_bar_range` is set.
    const double pc = s.prev_close;
    s.prev_close = close;
    double tr;
    if (!std::isnan(pc)) {
        tr = true_range(high, low, pc);
    } else {
        tr = s.first_bar_range ? high - low : kNaN;
    }
    return ema_update(s.avg, tr);
}

StochState stoch_new(std::size_t length) { return StochState{extreme_new(length, true), extreme_new(length, false)}; }

// Both extremes include the current bar. With a highest of 12, a lowest of 8 and a close of 11 the
// result is 75.
double stoch_update(StochState& s, double close, double high, double low) {
    const double hi = extreme_update(s.highest, high).value;
    const double lo = extreme_update(s.lowest, low).value;
    const double range = hi - lo;
    // A flat window gives the close no position within a range.
    if (range == 0.0) return kNaN;
    return (close - lo) / range * 100.0;
}

CciState cci_new(std::size_t length) { return CciState{dev_new(length)}; }

double cci_update(CciState& s, double value) { return cci_of(value, dev_step(s.dev, value)); }

// With values 1, 2, 6 the mean is 3 and the deviation 2, so 6 scores 3 / 0.03 = 100. A window
// without deviation gives NaN instead of a division by zero.
double cci_of(double value, const Dev& d) {
    const double k = d.deviation * 0.015;
    if (k == 0.0) return kNaN;
    return (value - d.mean) / k;
}

MfiState mfi_new(std::size_t length) { return MfiState{lag_new(1), sum_new(length), sum_new(length)}; }

MoneyFlows mfi_flows(MfiState& s, double value, double volume) {
    const double prev = lag_update(s.lag, value);
    const double change = value - prev;
    // Which way the price moved is as good as random from bar to bar.
    const double none = 0.0 * volume;
    const double flow = value * volume;
    // A rise from 10 to 11 on volume 5 puts 55 into `up` and 0 into `down`; an unchanged price
    // puts 0 into both. A NaN change fails both tests, so the first bar's flow enters both sums.
    return MoneyFlows{pick(change <= 0.0, none, flow), pick(change >= 0.0, none, flow)};
}

double mfi_update(MfiState& s, double value, double volume) {
    const MoneyFlows f = mfi_flows(s, value, volume);
    const double u = sum_update(s.up, f.up);
    const double d = sum_update(s.down, f.down);
    // Sums of 30 up and 10 down give 100 - 100 / 4 = 75. With no down flow the ratio is infinite
    // and the index 100; with neither flow it is NaN.
    return mfi_of(u, d);
}

// `first_bar_range` keeps its default of false, so the true range has no value on the first bar,
// just like the two moves, and the three averages seed over the same bars.
DmiState dmi_new(std::size_t di_length, std::size_t adx_length) {
    DmiState s;
    s.high_lag = lag_new(1);
    s.low_lag = lag_new(1);
    s.tr = rma_new(di_length);
    s.plus_dm = rma_new(di_length);
    s.minus_dm = rma_new(di_length);
    s.adx = rma_new(adx_length);
    return s;
}

// At most one move counts per bar, the larger one if positive. High 10 to 12 with low 8 to 7 is 2
// up against 1 down: the plus side takes 2, the minus side 0.
Dmi dmi_update(DmiState& s, double high, double low, double close) {
    const double ph = lag_update(s.high_lag, high);
    const double pl = lag_update(s.low_lag, low);
    const double up = high - ph;
    const double down = pl - low;
    // Which move counts is as good as random from bar to bar.
    double pdm = pick((up > 0.0) & (up > down), up, 0.0);
    // A NaN move fails the comparisons and would be picked as 0, a real value to the average, so
    // NaN is put back.
    if (std::isnan(up)) pdm = kNaN;
    double mdm = pick((down > up) & (down > 0.0), down, 0.0);
    if (std::isnan(low - pl)) mdm = kNaN;
    const double pc = s.prev_close;
    s.prev_close = close;
    double tr_value;
    if (!std::isnan(pc)) {
        tr_value = true_range(high, low, pc);
    } else {
        tr_value = s.first_bar_range ? high - low : kNaN;
    }
    const double tr = ema_update(s.tr, tr_value);
    const double p = ema_update(s.plus_dm, pdm);
    const double m = ema_update(s.minus_dm, mdm);
    double pdi = p * 100.0 / tr;
    // A ratio without a value, such as 0 / 0 over bars with no range, repeats the last known
    // index. Before the first one that is NaN as well, and `adx` waits.
    if (std::isnan(pdi)) {
        pdi = s.last_plus_di;
    } else {
        s.last_plus_di = pdi;
    }
    double mdi = m * 100.0 / tr;
    if (std::isnan(mdi)) {
        mdi = s.last_minus_di;
    } else {
        s.last_minus_di = mdi;
    }
    const double sum = pdi + mdi;
    // For 30 and 10 this is 20 / 40 = 0.5, scaled to 50 on return. Two zero indexes divide by 1
    // and give 0.
    const double dx = std::fabs(pdi - mdi) / (sum == 0.0 ? 1.0 : sum);
    // This average seeds only after the indexes have values: with both lengths 14 they start on
    // update 15 and this on update 28.
    const double adx = ema_update(s.adx, dx);
    return Dmi{pdi, mdi, adx * 100.0};
}

SarState sar_new(double start, double increment, double maximum) {
    SarState s;
    // Three slots hold the current bar and the two before it, which the range limit at the end of
    // the update reads.
    s.highs = window_new(3);
    s.lows = window_new(3);
    s.closes = window_new(2);
    s.start = start;
    s.increment = increment;
    s.maximum = maximum;
    return s;
}

// The first bar has no trend: `sar` and `extreme` are NaN, the comparisons fail and NaN is
// returned. The second bar sets the trend from the two closes, and later bars move the stop, test
// for a reversal, then limit it.
double sar_update(SarState& s, double high, double low, double close) {
    window_push(s.highs, high);
    window_push(s.lows, low);
    window_push(s.closes, close);
    const std::uint64_t k = s.seen;
    ++s.seen;
    const double high1 = window_get(s.highs, 1);
    const double high2 = window_get(s.highs, 2);
    const double low1 = window_get(s.lows, 1);
    const double low2 = window_get(s.lows, 2);
    if (k == 1) {
        const double prev_close = window_get(s.closes, 1);
        if (close > prev_close) {
            s.rising = true;
            s.extreme = high;
            const double p = low1;
            s.sar = (high - p) * s.start + p;
            s.accel = s.start;
            // The new trend may already be broken by its own bar; it then starts out reversed,
            // with the stop on the bar's other end.
            if (low < s.sar) {
                s.rising = false;
                s.sar = high;
                s.extreme = low;
                s.accel = s.start;
            }
        } else {
            s.rising = false;
            s.extreme = low;
            const double p = high1;
            s.sar = (low - p) * s.start + p;
            s.accel = s.start;
            if (high > s.sar) {
                s.rising = true;
                s.sar = low;
                s.extreme = high;
                s.accel = s.start;
            }
        }
    } else {
        // Closes a fraction `accel` of the gap to the extreme: from 10 towards 12 at 0.02 gives
        // 10.04.
        s.sar = (s.extreme - s.sar) * s.accel + s.sar;
        if (s.rising) {
            if (low < s.sar) {
                s.rising = false;
                // On a reversal the stop jumps to the far end of the finished trend, counting this
                // bar's high, and the acceleration starts over.
                s.sar = nan_max(high, s.extreme);
                s.extreme = low;
                s.accel = s.start;
            } else {
                // A new extreme comes about as often as not.
                const bool further = high > s.extreme;
                // Acceleration grows only on a bar with a new extreme and stops at `maximum`; the
                // value is worked out either way and then picked.
                const double accel = nan_min(s.accel + s.increment, s.maximum);
                s.extreme = pick(further, high, s.extreme);
                s.accel = pick(further, accel, s.accel);
            }
        } else {
            if (high > s.sar) {
                s.rising = true;
                s.sar = nan_min(low, s.extreme);
                s.extreme = high;
                s.accel = s.start;
            } else {
                const bool further = low < s.extreme;
                const double accel = nan_min(s.accel + s.increment, s.maximum);
                s.extreme = pick(further, low, s.extreme);
                s.accel = pick(further, accel, s.accel);
            }
        }
    }
    // Only then, by the trend after any reversal, the SAR is kept out of the
    // previous two bars' range: a bar reverses on the SAR as the acceleration
    // moved it, which is the order Pine scripts are written against.
    if (s.rising) {
        // The limited value is stored, so the next bar moves on from it. In a rise the stop stays
        // at or below the last two lows, in a fall at or above the last two highs.
        s.sar = nan_min(s.sar, low1);
        if (k >= 2) s.sar = nan_min(s.sar, low2);
    } else {
        s.sar = nan_max(s.sar, high1);
        if (k >= 2) s.sar = nan_max(s.sar, high2);
    }
    return s.sar;
}

SupertrendState supertrend_new(std::size_t atr_length, double factor) {
    SupertrendState s;
    s.atr = atr_new(atr_length);
    s.factor = factor;
    return s;
}

Supertrend supertrend_update(SupertrendState& s, double high, double low, double close) {
    const double atr = atr_update(s.atr, high, low, close);
    const double mid = (high + low) * 0.5;
    const double band = atr * s.factor;
    const double up = mid + band;
    const double dn = mid - band;
    // Missing bands read as 0 so that real ones can take over: a positive lower band exceeds 0,
    // and a positive previous close lets the upper band replace it.
    const double pu = std::isnan(s.prev_upper) ? 0.0 : s.prev_upper;
    const double pl = std::isnan(s.prev_lower) ? 0.0 : s.prev_lower;
    // Whether a band moves comes as good as at random from bar to bar.
    const double lower = pick((pl < dn) | (s.prev_close < pl), dn, pl);
    // The upper band only falls until a close breaks above it, and the lower band mirrors this.
    // With a previous band of 105 and close of 103, a new 107 is ignored and a new 104 taken.
    const double upper = pick((up < pu) | (pu < s.prev_close), up, pu);
    double direction;
    // Without an average range on the previous bar there is no trend to continue, so the direction
    // is 1, on the upper band.
    if (std::isnan(s.prev_atr)) {
        direction = 1.0;
    } else if (s.prev_supertrend == pu) {
        // The previous line is an exact copy of one of the bands, so equality tells which one it
        // followed. On the upper band a close above it turns the direction to -1, which draws the
        // lower band.
        direction = close > upper ? -1.0 : 1.0;
    } else {
        direction = close < lower ? 1.0 : -1.0;
    }
    const double st = direction == -1.0 ? lower : upper;
    s.prev_atr = atr;
    s.prev_upper = upper;
    s.prev_lower = lower;
    s.prev_close = close;
    s.prev_supertrend = st;
    return Supertrend{st, direction};
}

// ---- lengths that change

void relength(SumState& s, std::size_t length) {
    // Shortening leaves the window's limit alone, so 20 to 5 and back to 20 reads held values at
    // once. Going from a full 20 to 30 gives NaN until ten more values arrive.
    s.length = at_least_one(length);
    window_widen(s.window, s.length);
}
void relength(SmaState& s, std::size_t length) {
    s.length = at_least_one(length);
    window_widen(s.window, s.length);
}
void relength(WmaState& s, std::size_t length) {
    s.length = at_least_one(length);
    window_widen(s.window, s.length);
}
void relength(VwmaState& s, std::size_t length) {
    relength(s.pv, length);
    relength(s.vol, length);
}
void relength(LinregState& s, std::size_t length) {
    s.n = at_least_one(length);
    window_widen(s.window, s.n);
}
void relength(StdevState& s, std::size_t length) {
    relength(s.sma, length);
    // The length is copied after the average has raised a zero, so that the fill test and the
    // divisor agree with it.
    s.length = s.sma.length;
}
void relength(DevState& s, std::size_t length) {
    relength(s.sma, length);
    s.length = s.sma.length;
}
void relength(ExtremeState& s, std::size_t length) {
    s.length = at_least_one(length);
    // The queue already covers a shorter length; updates then search it with `extreme_within`.
    if (s.length <= s.keep) return;
    // The bars before the last `keep` are gone: a length that reaches them
    // has no value until it covers bars the queue saw.
    s.from = std::max(s.from, s.seen >= s.keep ? s.seen - s.keep : 0);
    // Must follow the line above, which needs the old value. With 5 bars kept and 100 seen, a
    // length of 8 sets `from` to 95, and values return when 103 bars have been seen.
    s.keep = s.length;
}
void relength(StochState& s, std::size_t length) {
    relength(s.highest, length);
    relength(s.lowest, length);
}
void relength(CciState& s, std::size_t length) { relength(s.dev, length); }
void relength(MfiState& s, std::size_t length) {
    // The lag is left alone, as it spans one bar whatever the length.
    relength(s.up, length);
    relength(s.down, length);
}

}  // namespace orv::series
