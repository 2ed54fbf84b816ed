// Rolling series math shared by the built-in indicators, Pine's ta.* and the
// script ta library: the window of newest values, price sources, averages,
// rolling statistics and the classic indicator states.
//
// Every state is a plain value updated once per bar. Sums are taken afresh
// over the window on every update, from the newest value back, starting at
// negative zero, so a result never depends on values that left the window,
// and a sum that is NaN is kNaN (lanes::one_nan), so every path gives the
// same bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "series/bar.hpp"
#include "series/lanes.hpp"

namespace orv::series {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Rolling window

// Ring of the newest values, oldest first. Reserves at most 4096 slots up
// front and grows while it first fills, so any length really holds its values.
struct RollingWindow {
    std::vector<double> storage;  // capacity = storage.size()
    std::size_t head = 0;         // slot of the oldest value
    std::size_t len = 0;
    std::size_t max_len = 1;
    std::uint64_t push_count = 0;

    // Calls f(value) for the newest n values (n <= len), newest first.
    template <class F>
    void for_each_newest(std::size_t n, F&& f) const {
        if (n == 0) return;
        const std::size_t cap = storage.size();
        // head < cap and len <= cap: one wrap at most, which a subtraction
        // takes where a division would cost more than the values summed.
        std::size_t pos = head + len - 1;
        if (pos >= cap) pos -= cap;
        std::size_t run = n < pos + 1 ? n : pos + 1;
        const double* p = storage.data();
        // Unrolled: the values' own work (an addition, mostly) is a chain
        // that has to wait for the one before, and the loop's counting
        // would otherwise cost as much again.
#pragma GCC unroll 4
        for (std::size_t i = 0; i < run; ++i) f(p[pos - i]);
        std::size_t rest = n - run;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < rest; ++i) f(p[cap - 1 - i]);
    }
    // Calls f(value) for the newest n values (n <= len), oldest of them first.
    template <class F>
    void for_each_oldest(std::size_t n, F&& f) const {
        if (n == 0) return;
        const std::size_t cap = storage.size();
        std::size_t start = head + len - n;
        if (start >= cap) start -= cap;
        std::size_t run = cap - start < n ? cap - start : n;
        const double* p = storage.data();
        for (std::size_t i = 0; i < run; ++i) f(p[start + i]);
        for (std::size_t i = 0; i < n - run; ++i) f(p[i]);
    }
};

RollingWindow window_new(std::size_t length);

namespace detail {
// Doubles the ring while it first fills (never past max_len).
void window_grow(RollingWindow& w);
// window_push while the window is not full yet.
void window_push_filling(RollingWindow& w, double value);
// How many of the n values from p on are below x, two or four at a time:
// window_count_below takes the widest the processor has, so the other one
// is reached only through here. The four-wide one needs AVX2.
std::size_t count_below_pairs(const double* p, std::size_t n, double x);
#if defined(__x86_64__)
[[gnu::target("avx2")]] std::size_t count_below_fours(const double* p, std::size_t n, double x);
#endif
}  // namespace detail

// The window kernels below run several times per bar for most studies, so
// they live here where every caller can inline them.
[[gnu::always_inline]] inline void window_push(RollingWindow& w, double value) {
    if (w.len != w.max_len) [[unlikely]] {
        detail::window_push_filling(w, value);
        return;
    }
    // A full window holds max_len slots, all of them in use: the newest value
    // takes the oldest one's slot and the head steps past it.
    std::size_t head = w.head;
    w.storage[head] = value;
    if (++head == w.len) head = 0;
    w.head = head;
    ++w.push_count;
}

// Keeps as many as `most` values from now on (never fewer than it kept):
// a call whose length changes reads the newest values of the longest.
inline void window_widen(RollingWindow& w, std::size_t most) {
    if (most > w.max_len) w.max_len = most;
}

// window_push of x[0] to x[n - 1] in turn. Once the window is full only the
// values still held are written, each into the slot its own push takes.
void window_push_run(RollingWindow& w, const double* x, std::size_t n);

// The value n pushes back (0 = newest); NaN when n >= len.
inline double window_get(const RollingWindow& w, std::size_t n) {
    if (n >= w.len) return kNaN;
    // head < capacity and len <= capacity, so one wrap at most.
    std::size_t slot = w.head + w.len - 1 - n;
    if (slot >= w.storage.size()) slot -= w.storage.size();
    return w.storage[slot];
}

// Sum of the newest `length` values, newest first from -0.0; NaN when fewer are held.
inline double window_sum(const RollingWindow& w, std::size_t length) {
    if (length > w.len || length == 0) return kNaN;
    double s = -0.0;
    w.for_each_newest(length, [&](double v) { s += v; });
    return lanes::one_nan(s);
}

// Mean of the newest `length` values; NaN when length is 0 or above len.
inline double window_mean(const RollingWindow& w, std::size_t length) {
    if (length == 0 || length > w.len) return kNaN;
    return window_sum(w, length) / double(length);
}
// window_sum for several lengths in one pass, as the sum of a longer length
// runs through that of a shorter one: sums[i] for lengths[i], the lengths
// ascending.
void window_sums(const RollingWindow& w, const std::size_t* lengths, std::size_t count, double* sums);

// window_sums of two windows that took their pushes together (so hold their
// values in the same slots), the two chains of additions side by side.
void window_sums_pair(const RollingWindow& a, const RollingWindow& b, const std::size_t* lengths, std::size_t count,
                      double* sums_a, double* sums_b);

// How many of the newest n values (n <= len) are below x; NaN ones never are.
std::size_t window_count_below(const RollingWindow& w, std::size_t n, double x);

// The newest min(n, len) values, newest first.
std::vector<double> window_values(const RollingWindow& w, std::size_t n);
// The same into a reused buffer (no allocation once the buffer is large enough).
void window_values_into(const RollingWindow& w, std::size_t n, std::vector<double>& out);

// ---------------------------------------------------------------------------
// Price sources

enum class Source : std::uint8_t { Open = 0, High, Low, Close, Hl2, Hlc3, Ohlc4, Hlcc4 };

// A price source input's text: the bar field names of the prices (exact,
// case-sensitive); anything else, volume too, is the close.
Source parse_price_source(std::string_view name);

namespace detail {
double source_value_of(Source s, const Bar& b);
}  // namespace detail

// Most studies read the close: that one is a load where the call is, the
// others a call.
inline double source_value(Source s, const Bar& b) {
    if (s == Source::Close) [[likely]]
        return b.close;
    return detail::source_value_of(s, b);
}

// ---------------------------------------------------------------------------
// Averages

struct SumState {
    RollingWindow window;
    std::size_t length = 1;
};
SumState sum_new(std::size_t length);
// The updates of the averages run several times per bar in most studies:
// inlined, a caller keeps its own values in registers across them.
inline double sum_update(SumState& s, double value) {
    window_push(s.window, value);
    return window_sum(s.window, s.length);
}

struct SmaState {
    RollingWindow window;
    std::size_t length = 1;
};
SmaState sma_new(std::size_t length);
inline double sma_update(SmaState& s, double value) {
    window_push(s.window, value);
    if (s.window.len < s.length) return kNaN;
    return window_sum(s.window, s.length) / double(s.length);
}

// Exponential average; with alpha 1 / L it is Wilder's average.
struct EmaState {
    RollingWindow window;
    std::size_t length = 1;
    double alpha = 1.0;
    double prev = kNaN;
};
EmaState ema_new(std::size_t length);
EmaState rma_new(std::size_t length);
namespace detail {
// ema_update's start, and its start again after a NaN: the window's mean.
double ema_seed(EmaState& s);
}  // namespace detail

[[gnu::always_inline]] inline double ema_update(EmaState& s, double value) {
    window_push(s.window, value);
    if (std::isnan(s.prev)) [[unlikely]]
        return detail::ema_seed(s);
    const double r = s.prev * (1.0 - s.alpha) + value * s.alpha;
    s.prev = r;
    return r;
}

struct WmaState {
    RollingWindow window;
    std::size_t length = 1;
};
WmaState wma_new(std::size_t length);
double wma_update(WmaState& s, double value);
// What the weighted sum of L values is divided by.
inline double wma_divisor(std::size_t L) { return (1.0 + double(L)) * double(L) * 0.5; }

struct VwmaState {
    SmaState pv;
    SmaState vol;
};
VwmaState vwma_new(std::size_t length);
double vwma_update(VwmaState& s, double price, double volume);
// The average from the means of price times volume and of volume.
double vwma_of(double pv, double vol);

struct HmaState {
    WmaState half;
    WmaState full;
    WmaState root;
};
HmaState hma_new(std::size_t length);
double hma_update(HmaState& s, double value);
// What the root average takes from the half- and full-length averages.
inline double hma_raw(double half, double full) { return half * 2.0 - full; }

struct AlmaState {
    RollingWindow window;
    std::size_t n = 1;
    std::vector<double> weights;  // index 0 belongs to the oldest value
    double weight_sum = 1.0;
};
AlmaState alma_new(std::size_t length, double offset, double sigma, bool floor_offset);
double alma_update(AlmaState& s, double value);

enum class MaKind : std::uint8_t { Sma, Ema, Rma, Wma, Vwma };

// The average a user picks by name.
struct MovingAverage {
    MaKind kind = MaKind::Sma;
    std::variant<SmaState, EmaState, WmaState, VwmaState> state;
};
// "EMA", "RMA" / "SMMA (RMA)", "WMA", "VWMA"; anything else is the simple average.
MovingAverage ma_new_by_name(std::string_view name, std::size_t length);
double ma_update(MovingAverage& m, double value, double volume);

// ---------------------------------------------------------------------------
// Rolling statistics

struct LinregState {
    RollingWindow window;
    std::size_t n = 1;
    std::int64_t offset = 0;
};
LinregState linreg_new(std::size_t n, std::int64_t offset);
double linreg_update(LinregState& s, double value);
// The line's value from the window's sums: the positions 0, 1, ... oldest
// first (sx, sxx) and the values (sy, and sxy, each times its position).
double linreg_of(const LinregState& s, double sx, double sy, double sxy, double sxx);

// Variance over the window (callers take the square root for a deviation).
struct StdevState {
    SmaState sma;  // its window holds the values the variance is taken over
    std::size_t length = 1;
    bool biased = true;
};
StdevState stdev_new(std::size_t length, bool biased);
double stdev_update(StdevState& s, double value);
// stdev_update with the mean the variance was taken about (the simple
// average of the window), for callers that show that average too.
struct Stdev {
    double variance;
    double mean;
};
Stdev stdev_step(StdevState& s, double value);

// Mean absolute deviation from the mean.
struct DevState {
    SmaState sma;
    std::size_t length = 1;
};
DevState dev_new(std::size_t length);
double dev_update(DevState& s, double value);
// dev_update with the mean the deviation was taken from.
struct Dev {
    double deviation;
    double mean;
};
Dev dev_step(DevState& s, double value);

struct LagState {
    RollingWindow window;
    std::size_t length = 0;
};
LagState lag_new(std::size_t length);
// Once the window is full (it holds length + 1 values), the value `length`
// pushes back sits where the head steps to: read there, with no wrap to test.
[[gnu::always_inline]] inline double lag_update(LagState& s, double value) {
    RollingWindow& w = s.window;
    if (w.len == w.max_len && w.max_len == s.length + 1) [[likely]] {
        std::size_t head = w.head;
        w.storage[head] = value;
        if (++head == w.len) head = 0;
        w.head = head;
        ++w.push_count;
        return w.storage[head];
    }
    window_push(w, value);
    return window_get(w, s.length);
}

// Rolling highest or lowest over the last `length` bars by a monotonic queue.
struct ExtremeState {
    struct Entry {
        std::uint64_t bar;
        double value;
    };
    std::vector<Entry> ring;  // power-of-two ring holding the queue
    std::size_t head = 0;
    std::size_t count = 0;
    std::size_t length = 1;
    std::size_t keep = 1;  // the bars the queue covers: the longest length given
    std::uint64_t seen = 0;
    std::uint64_t from = 0;  // the first bar it covers all of (a longer length covers more from then on)
    bool is_max = true;
};
struct Extreme {
    double value;
    double back;  // bars back of the extreme (0 = this bar); NaN with the value
};
ExtremeState extreme_new(std::size_t length, bool is_max);

namespace detail {
// Doubles the ring, keeping the queue.
void extreme_grow(ExtremeState& s);
// The queue's extreme within the last `length` of the bars it covers.
Extreme extreme_within(const ExtremeState& s, std::uint64_t bar);

// How many of the queue's last entries `value` outranks (for a maximum, those
// at or below it). The values fall from front to back (rise, for a minimum),
// so these are the entries among the last four that it outranks, and four
// more while all four go: how many go each bar is as good as random, and a
// branch per entry would be guessed wrong about every other bar. Always
// inlined with the update: the call cost about what the count does.
template <bool IsMax>
[[gnu::always_inline]] inline std::size_t outranked(const ExtremeState::Entry* ring, std::size_t mask, std::size_t head,
                                                    std::size_t count, double value) {
    std::size_t gone = 0;
    for (;;) {
        const std::size_t left = count - gone;
        std::size_t n = 0;
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
            // A slot before the queue's front is read but not counted.
            const double v = ring[(head + left - 1 - j) & mask].value;
            n += std::size_t(j < left) & std::size_t(IsMax ? v <= value : v >= value);
        }
        gone += n;
        if (n < 4) return gone;
    }
}

}  // namespace detail

// Runs several times per bar in many studies, so it lives here with the
// window kernels and is always inlined (left to itself, the compiler keeps
// it a call, whose saving and restoring of registers costs a tenth of it).
[[gnu::always_inline]] inline Extreme extreme_update(ExtremeState& s, double value) {
    const std::uint64_t bar = s.seen;
    ++s.seen;
    // The ring is read below before anything is known about the queue.
    if (s.ring.empty()) [[unlikely]]
        detail::extreme_grow(s);
    // The queue's ends stay in locals: an entry written to the ring could
    // otherwise be the count itself as far as the compiler knows.
    std::size_t head = s.head;
    std::size_t count = s.count;
    ExtremeState::Entry* ring = s.ring.data();
    std::size_t mask = s.ring.size() - 1;
    if (!std::isnan(value)) {
        if (count != 0)
            count -= s.is_max ? detail::outranked<true>(ring, mask, head, count, value)
                              : detail::outranked<false>(ring, mask, head, count, value);
        if (count == s.ring.size()) {
            s.count = count;
            detail::extreme_grow(s);
            head = s.head;
            ring = s.ring.data();
            mask = s.ring.size() - 1;
        }
        ring[(head + count) & mask] = ExtremeState::Entry{bar, value};
        ++count;
    }
    const std::uint64_t length = s.length;
    // Each entry is a bar of its own and one bar passes per update, so only
    // the front can have left the window since the last one. Taken without
    // a branch: it leaves whenever the extreme grows old, which no guess foresees.
    const std::size_t left = std::size_t(count != 0) & std::size_t(ring[head].bar + s.keep <= bar);
    head = (head + left) & mask;
    count -= left;
    s.head = head;
    s.count = count;
    if (count == 0 || s.seen - s.from < length) return Extreme{kNaN, kNaN};
    if (length != s.keep) [[unlikely]]
        return detail::extreme_within(s, bar);
    const auto& front = ring[head];
    return Extreme{front.value, double(bar - front.bar)};
}

struct RsiState {
    LagState lag;
    EmaState up;
    EmaState down;
};
RsiState rsi_new(std::size_t length);
// rsi_update is in line below, after the picks it takes.

struct AtrState {
    EmaState avg;  // Wilder average of the true range
    double prev_close = kNaN;
    bool first_bar_range = true;
};
AtrState atr_new(std::size_t length);
double atr_update(AtrState& s, double high, double low, double close);

struct StochState {
    ExtremeState highest;
    ExtremeState lowest;
};
StochState stoch_new(std::size_t length);
double stoch_update(StochState& s, double close, double high, double low);

// The deviation's own mean is the average the index is taken from.
struct CciState {
    DevState dev;
};
CciState cci_new(std::size_t length);
double cci_update(CciState& s, double value);
// The index of `value` from the mean and mean absolute deviation of its window.
double cci_of(double value, const Dev& d);

struct MfiState {
    LagState lag;
    SumState up;
    SumState down;
};
MfiState mfi_new(std::size_t length);
double mfi_update(MfiState& s, double value, double volume);
// mfi_update in its two parts: the bar's flows (the lag stepped), then the
// index from the two flows' sums.
struct MoneyFlows {
    double up, down;
};
MoneyFlows mfi_flows(MfiState& s, double value, double volume);
inline double mfi_of(double up_sum, double down_sum) { return 100.0 - 100.0 / (up_sum / down_sum + 1.0); }

struct DmiState {
    LagState high_lag;
    LagState low_lag;
    EmaState tr;
    EmaState plus_dm;
    EmaState minus_dm;
    EmaState adx;
    double prev_close = kNaN;
    bool first_bar_range = false;
    double last_plus_di = kNaN;
    double last_minus_di = kNaN;
};
struct Dmi {
    double plus_di;
    double minus_di;
    double adx;
};
DmiState dmi_new(std::size_t di_length, std::size_t adx_length);
Dmi dmi_update(DmiState& s, double high, double low, double close);

struct SarState {
    RollingWindow highs;
    RollingWindow lows;
    RollingWindow closes;
    double start = 0.0;
    double increment = 0.0;
    double maximum = 0.0;
    double sar = kNaN;
    double extreme = kNaN;
    double accel = kNaN;
    std::uint64_t seen = 0;
    bool rising = false;
};
SarState sar_new(double start, double increment, double maximum);
double sar_update(SarState& s, double high, double low, double close);

struct SupertrendState {
    AtrState atr;
    double factor = 3.0;
    double prev_atr = kNaN;
    double prev_upper = kNaN;
    double prev_lower = kNaN;
    double prev_close = kNaN;
    double prev_supertrend = kNaN;
};
struct Supertrend {
    double value;
    double direction;  // 1 or -1
};
SupertrendState supertrend_new(std::size_t atr_length, double factor);
Supertrend supertrend_update(SupertrendState& s, double high, double low, double close);

// ---------------------------------------------------------------------------
// Small numeric helpers shared by the built-ins

// `a` where `c` holds, else `b`, picked by a mask of their bits. For a test
// that changes as good as at random from bar to bar: the compiler tends to
// make a branch of `?:`, which is then guessed wrong about every other bar.
inline double pick(bool c, double a, double b) {
    const std::uint64_t m = std::uint64_t(0) - std::uint64_t(c);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & m) | (std::bit_cast<std::uint64_t>(b) & ~m));
}

// max / min that pass over a NaN operand and take the other.
inline double nan_max(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b ? b : a;
}
inline double nan_min(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}
// True range with the previous close; NaN terms passed over.
inline double true_range(double high, double low, double prev_close) {
    return nan_max(nan_max(high - low, std::fabs(high - prev_close)), std::fabs(low - prev_close));
}

// A move's gain and loss (both NaN for a NaN move), the loss picked by a
// mask: the compiler makes a branch of its max, which follows the way the
// value moved and so is guessed wrong about every other bar. The pick keeps
// the move's -0.0 as std::max does.
struct RsiMove {
    double gain;
    double loss;
};
[[gnu::always_inline]] inline RsiMove rsi_move(double change) {
    if (std::isnan(change)) return {kNaN, kNaN};
    const double fall = -change;
    return {std::max(change, 0.0), pick(fall < 0.0, 0.0, fall)};
}
// The index from the averages of the gains and of the losses.
[[gnu::always_inline]] inline double rsi_index(double up, double down) {
    if (down == 0.0) return 100.0;
    if (up == 0.0) return 0.0;
    return 100.0 - 100.0 / (up / down + 1.0);
}
[[gnu::always_inline]] inline double rsi_update(RsiState& s, double value) {
    const double prev = lag_update(s.lag, value);
    const RsiMove m = rsi_move(value - prev);
    const double up = ema_update(s.up, m.gain);
    const double down = ema_update(s.down, m.loss);
    return rsi_index(up, down);
}

// ---------------------------------------------------------------------------
// Lengths that change

// A windowed state given another length: it reads the newest `length`
// values from then on, and keeps as many as the longest length it was
// given, so that a longer one reads values it already holds.
void relength(SumState& s, std::size_t length);
void relength(SmaState& s, std::size_t length);
void relength(WmaState& s, std::size_t length);
void relength(VwmaState& s, std::size_t length);
void relength(LinregState& s, std::size_t length);
void relength(StdevState& s, std::size_t length);
void relength(DevState& s, std::size_t length);
void relength(ExtremeState& s, std::size_t length);
void relength(StochState& s, std::size_t length);
void relength(CciState& s, std::size_t length);
void relength(MfiState& s, std::size_t length);

}  // namespace orv::series
