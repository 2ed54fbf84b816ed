// Window statistics worked out ahead. A sum over a window is a chain of
// additions in a fixed order, so one bar's waits for each addition in turn;
// a study shown the committed bars to come (`Study::look_ahead`) works out
// the sums of many of its next bars side by side instead, each bar's in the
// order and from the start its own update takes, so that every result is
// the one the update would give, to the bit. Its steps then take them from
// there, for as long as each bar brings the value they were worked out for.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "series/lanes.hpp"
#include "series/ta.hpp"

namespace orv::series {

// The values a full window holds over the bars ahead, with the results
// worked out from them: `per_bar` numbers for each bar, in an order the
// study picks. A copy (a moved one too) holds none, as the bars a copy goes
// on with need not be these.
class WindowAhead {
public:
    WindowAhead() = default;
    WindowAhead(const WindowAhead&) {}
    WindowAhead& operator=(const WindowAhead&) {
        drop();
        return *this;
    }

    // Starts over from `w` and the values the next `count` bars push,
    // next(0) first, with room for `per_bar` results a bar. False, and
    // nothing ahead, unless the window is full: only then does each bar's
    // window hold all its values.
    template <class Next>
    bool start(const RollingWindow& w, std::size_t count, std::size_t per_bar, Next&& next) {
        drop();
        if (count == 0 || w.len != w.max_len) return false;
        begin(w, count, per_bar);
        for (std::size_t j = 0; j < count; ++j) run_[kept_ + j] = next(j);
        return true;
    }

    // The values oldest first: the window's newest max_len - 1, then one per bar.
    const double* run() const { return run_.data(); }
    std::size_t kept() const { return kept_; }
    std::size_t count() const { return count_; }
    std::size_t per_bar() const { return per_bar_; }
    double* results() { return results_.data(); }

    // The results of the next bar, when it pushes `x` (bit for bit, a NaN
    // included); otherwise none, from here on. Inline: several run a bar.
    const double* take(double x) {
        if (next_ >= count_) return nullptr;
        if (std::bit_cast<std::uint64_t>(run_[kept_ + next_]) != std::bit_cast<std::uint64_t>(x)) [[unlikely]] {
            drop();
            return nullptr;
        }
        return results_.data() + per_bar_ * next_++;
    }
    void drop() { count_ = next_ = 0; }
    // Whether results are left for a next bar.
    bool holds() const { return next_ < count_; }

private:
    void begin(const RollingWindow& w, std::size_t count, std::size_t per_bar);

    std::vector<double> run_;
    std::vector<double> results_;
    std::size_t kept_ = 0;
    std::size_t count_ = 0;
    std::size_t per_bar_ = 0;
    std::size_t next_ = 0;
};

// Whether working out ahead pays for a bar whose update makes `additions`
// additions in its chains: with fewer, the processor runs the next bars'
// chains meanwhile anyway, and filling the run and taking the results costs
// about what they save. Sixteen bars at a time on AVX2 pay from half as many
// as eight on pairs do.
inline bool ahead_pays(std::size_t additions) {
#if defined(__x86_64__)
    if (lanes::processor_has_avx2()) return additions >= 8;
#endif
    return additions >= 16;
}

// Each bar's window_sums: its newest lengths[i] values summed, newest first,
// into result `first + i` (the lengths ascending, none above the window's).
void sums_ahead(WindowAhead& a, const std::size_t* lengths, std::size_t count, std::size_t first = 0);

// Each bar's stdev_step over the whole window: the mean into result `first`
// and the variance into `first + 1`.
void stdev_ahead(WindowAhead& a, bool biased, std::size_t first = 0);

// Each bar's dev_update over the whole window: the mean into result `first`
// and the mean absolute deviation into `first + 1`.
void dev_ahead(WindowAhead& a, std::size_t first = 0);

// Each bar's weighted sum of wma_update over the whole window, into result `first`.
void wma_ahead(WindowAhead& a, std::size_t first = 0);

// Each bar's sums of linreg_update over the whole window, oldest first: of
// the values into result `first`, of each value times its position into
// `first + 1`, and of the positions and their squares into `first + 2` and
// `first + 3`.
void linreg_ahead(WindowAhead& a, std::size_t first = 0);

// The updates of the states below with their results worked out ahead: the
// look-ahead side takes the value each of the next `count` bars brings,
// next(0) first, and the update takes the bar's results from `a` when it has
// them, else updates as the state's own function does.

template <class Next>
void sma_look_ahead(const SmaState& s, WindowAhead& a, std::size_t count, Next&& next) {
    const std::size_t length = s.length;
    if (ahead_pays(length) && s.window.max_len == length && a.start(s.window, count, 1, next))
        sums_ahead(a, &length, 1);
}
inline double sma_update(SmaState& s, WindowAhead& a, double value) {
    if (const double* r = a.take(value)) {
        window_push(s.window, value);
        return r[0] / double(s.length);
    }
    return sma_update(s, value);
}

template <class Next>
void sum_look_ahead(const SumState& s, WindowAhead& a, std::size_t count, Next&& next) {
    const std::size_t length = s.length;
    if (ahead_pays(length) && s.window.max_len == length && a.start(s.window, count, 1, next))
        sums_ahead(a, &length, 1);
}
inline double sum_update(SumState& s, WindowAhead& a, double value) {
    if (const double* r = a.take(value)) {
        window_push(s.window, value);
        return r[0];
    }
    return sum_update(s, value);
}

// For a run of values a state takes in turn, x[0] first: out[j] is what
// sma_update (sum_update) gives for x[j]. Once the window is full the sums
// are worked out for the whole run side by side in `a` (scratch), and the
// window then takes the values, with no step testing each bar's.
void sma_run(SmaState& s, WindowAhead& a, const double* x, std::size_t n, double* out);
void sum_run(SumState& s, WindowAhead& a, const double* x, std::size_t n, double* out);

// For a run of values an average takes in turn, x[0] first: out[j] is what
// ema_update gives for x[j], the average kept in a register from bar to bar
// and the window (which only a new start reads) taking the values in one go
// (out apart from x).
void ema_run(EmaState& s, const double* x, std::size_t n, double* out);

// ema_run of two (three) averages side by side, each over its own values,
// their chains interleaved bar by bar. Each bar's updates go in order, so an
// average may take the one before it (xb = outa).
void ema_run_pair(EmaState& a, const double* xa, double* outa, EmaState& b, const double* xb, double* outb,
                  std::size_t n);
void ema_run_three(EmaState& a, const double* xa, double* outa, EmaState& b, const double* xb, double* outb,
                   EmaState& c, const double* xc, double* outc, std::size_t n);

// The same for lag_update (out apart from x): the values held from before
// the run, then the run's own, the window taking them in one go.
void lag_run(LagState& s, const double* x, std::size_t n, double* out);

// The rates of change of c[j] from p[j] in percent, NaN where p[j] is 0:
// (c - p) / p * 100 into out[j], four at a time on AVX2.
void rate_of_change_run(const double* c, const double* p, std::size_t n, double* out);

// a[j] / b[j] into out[j], NaN where b[j] is 0, four at a time on AVX2.
void quotient_run(const double* a, const double* b, std::size_t n, double* out);

// The same for atr_update over bars[0] to bars[n - 1]: the true ranges into
// tr, then their average's run into out.
void atr_run(AtrState& s, const Bar* bars, std::size_t n, double* tr, double* out);

// The same for ma_update, each bar's volume volume[j]: simple and
// exponential averages by their runs, the others bar by bar.
void ma_run(MovingAverage& m, WindowAhead& a, const double* x, const double* volume, std::size_t n, double* out);

// The same for rsi_update: the gains and losses first, then each average's
// run; `scratch` is room for them (out may be x).
void rsi_run(RsiState& s, std::vector<double>& scratch, const double* x, std::size_t n, double* out);

// The same for dmi_update over bars[0] to bars[n - 1]: the moves and true
// ranges first, then each average's run; `scratch` is room for them.
void dmi_run(DmiState& s, std::vector<double>& scratch, const Bar* bars, std::size_t n, double* plus_di,
             double* minus_di, double* adx);

template <class Next>
void wma_look_ahead(const WmaState& s, WindowAhead& a, std::size_t count, Next&& next) {
    if (ahead_pays(s.length) && s.window.max_len == s.length && a.start(s.window, count, 1, next)) wma_ahead(a);
}
double wma_update(WmaState& s, WindowAhead& a, double value);

template <class Next>
void linreg_look_ahead(const LinregState& s, WindowAhead& a, std::size_t count, Next&& next) {
    if (ahead_pays(2 * s.n) && s.window.max_len == s.n && a.start(s.window, count, 4, next)) linreg_ahead(a);
}
double linreg_update(LinregState& s, WindowAhead& a, double value);

template <class Next>
void stdev_look_ahead(const StdevState& s, WindowAhead& a, std::size_t count, Next&& next) {
    if (ahead_pays(2 * s.length) && s.sma.window.max_len == s.length && a.start(s.sma.window, count, 2, next))
        stdev_ahead(a, s.biased);
}
Stdev stdev_step(StdevState& s, WindowAhead& a, double value);

template <class Next>
void cci_look_ahead(const CciState& s, WindowAhead& a, std::size_t count, Next&& next) {
    if (ahead_pays(2 * s.dev.length) && s.dev.sma.window.max_len == s.dev.length &&
        a.start(s.dev.sma.window, count, 2, next))
        dev_ahead(a);
}
double cci_update(CciState& s, WindowAhead& a, double value);

// The highest high and the lowest low of the last bars over up to three
// window lengths: for each, what extreme_update gives (its value) over the
// same highs and lows. A window of the values stands for the queues; shown
// the bars ahead, it works their extremes out from doubling spans, a few
// comparisons a bar, else a bar scans its windows. Every result is one of
// the values, with no arithmetic: of equal values the newest stands, as in
// the queues, and a NaN counts as none.
class RollingHighLow {
public:
    explicit RollingHighLow(std::initializer_list<std::size_t> lengths);

    // The bar's high and low; high(i) and low(i) then give window i's extremes.
    void push(double high, double low);
    double high(std::size_t i) const { return highs_now_[i]; }
    double low(std::size_t i) const { return lows_now_[i]; }

    // push() for a run of bars in turn, highs[0] and lows[0] first: the
    // extremes each bar's high(i) and low(i) would give go to
    // out_highs[w * j + i] and out_lows[w * j + i], w the number of windows,
    // worked out ahead for the whole run when the windows are full.
    void push_run(const double* highs, const double* lows, std::size_t n, double* out_highs, double* out_lows);

    // The highs and lows the next `count` bars push, high(0) and low(0) first.
    template <class High, class Low>
    void look_ahead(std::size_t count, High&& high, Low&& low) {
        const std::size_t per_bar = windows_;
        if (highs_ahead_.start(highs_, count, per_bar, high)) extremes_ahead(highs_ahead_, true);
        if (lows_ahead_.start(lows_, count, per_bar, low)) extremes_ahead(lows_ahead_, false);
    }

private:
    void extremes_ahead(WindowAhead& a, bool is_max);

    std::array<std::size_t, 3> lengths_{1, 1, 1};
    std::size_t windows_ = 0;
    RollingWindow highs_, lows_;
    WindowAhead highs_ahead_, lows_ahead_;
    std::array<double, 3> highs_now_{kNaN, kNaN, kNaN};
    std::array<double, 3> lows_now_{kNaN, kNaN, kNaN};
    std::vector<std::vector<double>> spans_;  // scratch of the look-ahead
};

// How many bars back (0 = the newest) the highest (or lowest) of the newest
// `length` values stands: what extreme_update gives as its `back` over the
// same values, NaN until `length` came and for a window of NaN only. Of
// equal values the newest stands, as in the queue, and a NaN counts as none.
// A window of the values stands for the queue: a run works the positions
// out from doubling spans, a few comparisons a bar, else a bar scans its
// window.
class RollingExtremeBack {
public:
    RollingExtremeBack(std::size_t length, bool is_max);

    // The bar's value; gives its extreme's bars back.
    double push(double x);
    // push() for a run of values in turn, x[0] first, out[j] taking what
    // push(x[j]) would give.
    void push_run(const double* x, std::size_t n, double* out);

private:
    // Room the doubling spans take within one push_run call, left out of copies.
    struct Spans {
        Spans() = default;
        Spans(const Spans&) {}
        Spans& operator=(const Spans&) { return *this; }
        std::vector<double> values[2], positions[2];
    };

    RollingWindow window_;
    std::size_t length_;
    bool is_max_;
    WindowAhead ahead_;  // scratch of push_run
    Spans spans_;
};

}  // namespace orv::series
