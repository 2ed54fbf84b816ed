/*
 * Works out moving averages, one bar at a time or a whole run at once, and registers them as
 * built-in studies. A factory turns the inputs into an averaging state, and one study class steps
 * it by dispatching on the state's type. For windowed averages, look_ahead puts sums for the
 * coming bars into the ahead slots; a step takes its sum from there and falls back on the plain
 * step when none is held. The fast loops still push each value into the window, so plain stepping
 * can take over at a later bar. A high/low channel and a two-average cross study follow the same
 * pattern, and add_ma_rows ties ids, inputs and plots to the factories.
 */
#include "series/builtins/ma.hpp"

#include <algorithm>
#include <cmath>

#include "series/builtins/common.hpp"
#include "series/lanes.hpp"

namespace orv::series {

using namespace rows;

// Builds the row shared by the single-line averages. The input order length, source, offset
// matters to add_ma_rows, which inserts extra inputs right after the first one.
BuiltinEntry builtin_entry(std::string id, std::string name, std::string short_name, std::int64_t default_length,
                           Rgba color, StudyFactory factory) {
    BuiltinEntry e = row(std::move(id), std::move(name), std::move(short_name), factory, 0, 0, 0, kMovingAverages);
    e.inputs = {int_input("length", "Length", default_length), source_input("source", "Source"),
                int_input("offset", "Offset", 0, -500, 500)};
    // The one plot shows out.values[0] and is shifted by whatever the "offset" input holds; the
    // average itself doesn't see the shift, except for LSMA.
    e.plots = {plot("MA", color).offset_by("offset")};
    return e;
}

// The ids "short" and "long" are the keys both cross factories read, so renaming one here means
// renaming it there too.
BuiltinEntry cross_entry(std::string id, std::string name, std::string short_name, std::int64_t default_long,
                         bool exponential) {
    BuiltinEntry e = row(std::move(id), std::move(name), std::move(short_name),
                         exponential ? &ema_cross_factory : &ma_cross_factory, 0, 0, 0, kMovingAverages);
    e.inputs = {int_input("short", "Short MA length", 9), int_input("long", "Long MA length", default_long)};
    // Plot order follows CrossStudy's output slots: 0 is the short average, 1 the long one, and 2
    // the marker, written just on bars where they cross.
    e.plots = {plot("Short MA", rgb(0xFF6D00)), plot("Long MA", rgb(0x43A047)),
               plot("Cross", rgb(0x2962FF)).style(PlotStyle::Cross).width(4)};
    return e;
}

// Returns three levels and a fill between the outer two. The caller gets both lists by value and
// attaches them to its own entry.
std::pair<std::vector<LevelSpec>, std::vector<FillSpec>> band_levels(double upper, double middle, double lower,
                                                                     Rgba fill_color) {
    std::vector<LevelSpec> levels = {level("Upper Band", upper, rgb(0x787B86)),
                                     level("Middle Band", middle, rgba(0x787B8680)),
                                     level("Lower Band", lower, rgb(0x787B86))};
    // 0 and 2 are positions in the levels list above, the upper and the lower band, so reordering
    // that list would move the fill.
    std::vector<FillSpec> fills = {fill_levels(0, 2, fill_color)};
    return {std::move(levels), std::move(fills)};
}

// ---------------------------------------------------------------------------
// Averaging methods

namespace {

// The average from the window's volatility (its moves summed, oldest first)
// and its oldest and newest values.
double kama_of(KamaState& s, double value, double volatility, double first, double last) {
    // Efficiency is the net move over the path walked: near 1 for a straight trend, near 0 for
    // back-and-forth. A flat window has volatility 0 and takes 0 here instead of dividing by zero.
    const double efficiency = volatility > 0.0 ? std::fabs(last - first) / volatility : 0.0;
    // Slides between the two smoothing factors. With lengths 2 and 30, fast is 2/3 and slow 2/31;
    // efficiency 1 gives 2/3, squared below to about 0.444, and efficiency 0 gives 2/31, squared
    // to about 0.004, so the line almost stands still.
    const double sc = (s.fast - s.slow) * efficiency + s.slow;
    double r;
    // A NaN prev means there is no earlier average, so the line starts at the value itself.
    if (std::isnan(s.prev)) {
        r = value;
    } else {
        r = (value - s.prev) * (sc * sc) + s.prev;
    }
    s.prev = r;
    return r;
}

double kama_step(KamaState& s, double value) {
    // A non-finite value repeats the last average and stays out of the window, so it neither
    // breaks the volatility sum nor counts toward the warm-up.
    if (!std::isfinite(value)) return s.prev;
    window_push(s.values, value);
    // n moves need n + 1 values, hence the extra one; until then the result is NaN and prev is
    // left alone.
    if (s.values.len < s.n + 1) return kNaN;
    // Negative zero is the exact identity of floating-point addition, even for a sum of negative
    // zeros. kama_look_ahead starts from it too, so both routes give the same bits.
    double volatility = -0.0;
    double first = 0.0;
    double last = 0.0;
    bool have = false;
    s.values.for_each_oldest(s.n + 1, [&](double v) {
        // The oldest value has no predecessor and only sets first. A window of 1, 3, 2 gives moves
        // 2 and 1, so volatility 3 against a net move of 1 and an efficiency of 1/3.
        if (have) {
            volatility += std::fabs(v - last);
        } else {
            first = v;
            have = true;
        }
        last = v;
    });
    return kama_of(s, value, volatility, first, last);
}

double hamming_step(HammingState& s, double value) {
    // Unlike kama_step, a non-finite value gives NaN here rather than the previous result; the
    // window is left untouched in both.
    if (!std::isfinite(value)) return kNaN;
    window_push(s.values, value);
    const std::size_t L = s.weights.size();
    if (s.values.len < L) return kNaN;
    double a = -0.0;
    std::size_t i = 0;
    // The walk goes from oldest to newest, so weights[0] belongs to the oldest value in the
    // window.
    s.values.for_each_oldest(L, [&](double v) { a += v * s.weights[i++]; });
    return a / s.weight_sum;
}

// The finite values among the next `count` (the only ones the two averages
// below take in), into `finite`.
void finite_values(const double* values, std::size_t count, std::vector<double>& finite) {
    // Dropping non-finite values keeps result j lined up with the j-th value that actually enters
    // the window, since the steps return early on the others without taking a result.
    finite.clear();
    for (std::size_t j = 0; j < count; ++j)
        if (std::isfinite(values[j])) finite.push_back(values[j]);
}

// kama_step's volatility of each finite value ahead, its window's moves
// summed oldest first as the step sums them, side by side.
void kama_look_ahead(const KamaState& s, AverageAhead& ahead, const double* values, std::size_t count) {
    WindowAhead& a = ahead.first;
    std::vector<double>& finite = ahead.scratch;
    finite_values(values, count, finite);
    const std::size_t n = s.n;
    // The work ahead is limited to lengths ahead_pays accepts and to a window that holds exactly
    // the n + 1 values one result needs. On an early return the steps work the volatility out
    // themselves.
    if (!ahead_pays(n) || s.values.max_len != n + 1 ||
        !a.start(s.values, finite.size(), 1, [&](std::size_t j) { return finite[j]; }))
        return;
    // moves[t]: from value t of the run to value t + 1.
    const double* run = a.run();
    // The scratch is reused under a second name: start has already read the finite values, and
    // from here on the values come from a.run(), so overwriting them is fine.
    std::vector<double>& moves = finite;
    // There is one move fewer than there are values in the run.
    moves.resize(a.kept() + a.count() - 1);
    for (std::size_t t = 0; t + 1 < a.kept() + a.count(); ++t) moves[t] = std::fabs(run[t + 1] - run[t]);
    // The argument one is used only for its type T, which sets how many results a group handles.
    // Lane m reads moves from j + m on, so each lane adds its own window in the plain step's
    // order; another order could round differently.
    lanes::each_group(a.count(), [&](auto one, std::size_t j) {
        using T = decltype(one);
        T sum = lanes::splat<T>(-0.0);
        // Result j adds moves j to j + n - 1, which span run values j to j + n. With n = 2, result
        // 0 uses moves 0 and 1, between values 0, 1 and 2.
        for (std::size_t k = 0; k < n; ++k) sum = sum + lanes::load<T>(moves.data() + j + k);
        lanes::scatter(a.results() + j, 1, sum);
    });
}

double kama_step(KamaState& s, WindowAhead& a, double value) {
    // This test must come before take: the look-ahead left non-finite values out, so taking a
    // result for one would shift all later results by a place.
    if (!std::isfinite(value)) return s.prev;
    const double* r = a.take(value);
    // The plain step pushes the value itself, so the push below must not run on this path as well.
    if (!r) return kama_step(s, value);
    window_push(s.values, value);
    // Only the volatility was prepared, because prev depends on the bar before. After the push,
    // the value n places back is the oldest of the n + 1, and value is the newest.
    return kama_of(s, value, r[0], window_get(s.values, s.n), value);
}

// hamming_step's weighted sum of each finite value ahead, side by side.
void hamming_look_ahead(const HammingState& s, AverageAhead& ahead, const double* values, std::size_t count) {
    WindowAhead& a = ahead.first;
    std::vector<double>& finite = ahead.scratch;
    finite_values(values, count, finite);
    const std::size_t L = s.weights.size();
    // As for KAMA, except that the window must hold exactly L values, one for each weight.
    if (!ahead_pays(L) || s.values.max_len != L ||
        !a.start(s.values, finite.size(), 1, [&](std::size_t j) { return finite[j]; }))
        return;
    lanes::each_group(a.count(), [&](auto one, std::size_t j) {
        using T = decltype(one);
        const double* oldest = a.run() + j;
        T sum = lanes::splat<T>(-0.0);
        for (std::size_t i = 0; i < L; ++i) sum = sum + lanes::load<T>(oldest + i) * s.weights[i];
        // The undivided sum is stored; hamming_step divides by weight_sum when it takes the
        // result.
        lanes::scatter(a.results() + j, 1, sum);
    });
}

// alma_update's weighted sum of each value ahead, in its order, side by side.
void alma_look_ahead(const AlmaState& s, WindowAhead& a, const double* values, std::size_t count) {
    const std::size_t n = s.n;
    // The values go in unfiltered, non-finite ones included, so result j belongs to bar j
    // directly.
    if (!ahead_pays(n) || s.window.max_len != n ||
        !a.start(s.window, count, 1, [&](std::size_t j) { return values[j]; }))
        return;
    lanes::each_group(a.count(), [&](auto one, std::size_t j) {
        using T = decltype(one);
        const double* oldest = a.run() + j;
        // The sum starts with the first product instead of negative zero, to follow alma_update's
        // order of operations; keep the two alike if either changes.
        T sum = lanes::load<T>(oldest) * s.weights[0];
        for (std::size_t i = 1; i < n; ++i) sum = sum + lanes::load<T>(oldest + i) * s.weights[i];
        lanes::scatter(a.results() + j, 1, sum);
    });
}

double alma_update(AlmaState& s, WindowAhead& a, double value) {
    const double* r = a.take(value);
    if (!r) return alma_update(s, value);
    // The prepared sum doesn't need the window, but the next plain step does, so the value is
    // pushed all the same.
    window_push(s.window, value);
    return r[0] / s.weight_sum;
}

double hamming_step(HammingState& s, WindowAhead& a, double value) {
    // Must precede take for the same reason as in the KAMA step: non-finite values have no
    // prepared result.
    if (!std::isfinite(value)) return kNaN;
    const double* r = a.take(value);
    if (!r) return hamming_step(s, value);
    window_push(s.values, value);
    return r[0] / s.weight_sum;
}

// Merges several lambdas into one visitor by inheriting their call operators; overload resolution
// then picks the one that fits the alternative held.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Deduces the base types from the lambdas passed in, as lambda types have no names to write out.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

// The plain step, with nothing prepared. std::visit must accept each alternative of AverageState,
// so adding one without a handler here fails to compile. Only the volume-weighted average uses
// volume.
double average_step(AverageState& state, double value, double volume) {
    return std::visit(Overloaded{
                          [&](SmaState& s) { return sma_update(s, value); },
                          [&](EmaState& s) { return ema_update(s, value); },
                          [&](WmaState& s) { return wma_update(s, value); },
                          [&](VwmaState& s) { return vwma_update(s, value, volume); },
                          [&](HmaState& s) { return hma_update(s, value); },
                          [&](AlmaState& s) { return alma_update(s, value); },
                          [&](DemaState& s) {
                              // Twice the average less the average of the average, which cancels
                              // part of the lag: e1 = 10 and e2 = 9 give 11. e2 is fed e1, not the
                              // price, so the order of updates matters.
                              const double e1 = ema_update(s.e1, value);
                              const double e2 = ema_update(s.e2, e1);
                              return (e1 + e1) - e2;
                          },
                          [&](TemaState& s) {
                              // Equals 3 * e1 - 3 * e2 + e3, each average fed by the one before:
                              // 10, 9 and 8.5 give 3 + 8.5 = 11.5.
                              const double e1 = ema_update(s.e1, value);
                              const double e2 = ema_update(s.e2, e1);
                              const double e3 = ema_update(s.e3, e2);
                              return (e1 - e2) * 3.0 + e3;
                          },
                          [&](LinregState& s) { return linreg_update(s, value); },
                          [&](McginleyState& s) {
                              // The EMA is updated on each bar, but its value is used only while
                              // md is NaN, to seed it.
                              const double e = ema_update(s.ema, value);
                              if (std::isnan(s.md)) {
                                  s.md = e;
                              } else {
                                  const double r = value / s.md;
                                  // The fourth power of value / md damps rises and speeds up
                                  // falls. With md = 100 and k = 14, a value of 110 divides the
                                  // gap of 10 by 1.4641 * 14 and moves md up about 0.49, while 90
                                  // divides by 0.6561 * 14 and moves it down about 1.09.
                                  s.md = (value - s.md) / (((r * r) * (r * r)) * s.k) + s.md;
                              }
                              return s.md;
                          },
                          [&](KamaState& s) { return kama_step(s, value); },
                          [&](HammingState& s) { return hamming_step(s, value); },
                      },
                      state);
}

// Prepares sums for the next count values without changing the state; the overload of average_step
// below takes them from the same slots. EMA, DEMA, TEMA and McGinley fall through with nothing
// prepared, since each of their values builds on the last result.
void average_look_ahead(const AverageState& state, AverageAhead& ahead, const double* values, const double* volumes,
                        std::size_t count) {
    auto value = [&](std::size_t j) { return values[j]; };
    if (const auto* s = std::get_if<SmaState>(&state)) {
        sma_look_ahead(*s, ahead.first, count, value);
    } else if (const auto* w = std::get_if<WmaState>(&state)) {
        wma_look_ahead(*w, ahead.first, count, value);
    } else if (const auto* l = std::get_if<LinregState>(&state)) {
        linreg_look_ahead(*l, ahead.first, count, value);
    } else if (const auto* v = std::get_if<VwmaState>(&state)) {
        // The volume-weighted average is two simple ones, of price times volume and of volume,
        // kept in separate slots so that each can be taken on its own.
        sma_look_ahead(v->pv, ahead.first, count, [&](std::size_t j) { return values[j] * volumes[j]; });
        sma_look_ahead(v->vol, ahead.second, count, [&](std::size_t j) { return volumes[j]; });
    } else if (const auto* h = std::get_if<HmaState>(&state)) {
        // The three averages are worked out ahead together whatever their
        // lengths: the root's waits on the other two, so a short one left to
        // the steps would hold the chain up however long the others are.
        auto wma_ahead_of = [&](const WmaState& w, WindowAhead& a, auto&& next) {
            // Needs a window that holds exactly the average's length, but leaves out the
            // ahead_pays test that the other averages apply.
            if (w.window.max_len == w.length && a.start(w.window, count, 1, next)) wma_ahead(a);
        };
        wma_ahead_of(h->half, ahead.first, value);
        wma_ahead_of(h->full, ahead.second, value);
        // The root averages what the two give; known ahead only where both are.
        if (ahead.first.count() != count || ahead.second.count() != count) {
            // Without both inputs for all count bars the root's input series is incomplete.
            // Dropping the third slot makes the root step plainly instead of taking results left
            // there earlier.
            ahead.third.drop();
            return;
        }
        const double* half = ahead.first.results();
        const double* full = ahead.second.results();
        // The slots hold undivided weighted sums, so each is divided by its own length's divisor
        // before the two are combined for the root.
        const double half_div = wma_divisor(h->half.length);
        const double full_div = wma_divisor(h->full.length);
        wma_ahead_of(h->root, ahead.third,
                     [&](std::size_t j) { return hma_raw(half[j] / half_div, full[j] / full_div); });
    } else if (const auto* al = std::get_if<AlmaState>(&state)) {
        alma_look_ahead(*al, ahead.first, values, count);
    } else if (const auto* k = std::get_if<KamaState>(&state)) {
        kama_look_ahead(*k, ahead, values, count);
    } else if (const auto* m = std::get_if<HammingState>(&state)) {
        hamming_look_ahead(*m, ahead, values, count);
    }
}

// Steps one value using the prepared sums. The slots must match average_look_ahead: first alone
// for most averages, first and second for VWMA, and all three for HMA.
double average_step(AverageState& state, AverageAhead& ahead, double value, double volume) {
    if (auto* s = std::get_if<SmaState>(&state)) return sma_update(*s, ahead.first, value);
    if (auto* w = std::get_if<WmaState>(&state)) return wma_update(*w, ahead.first, value);
    if (auto* l = std::get_if<LinregState>(&state)) return linreg_update(*l, ahead.first, value);
    // The two updates touch separate states and slots, so the order in which the compiler
    // evaluates the arguments makes no difference.
    if (auto* v = std::get_if<VwmaState>(&state))
        return vwma_of(sma_update(v->pv, ahead.first, value * volume), sma_update(v->vol, ahead.second, volume));
    if (auto* h = std::get_if<HmaState>(&state)) {
        // Both inner averages advance on each bar before the root, which averages their
        // combination and not the price.
        const double half = wma_update(h->half, ahead.first, value);
        const double full = wma_update(h->full, ahead.second, value);
        return wma_update(h->root, ahead.third, hma_raw(half, full));
    }
    if (auto* al = std::get_if<AlmaState>(&state)) return alma_update(*al, ahead.first, value);
    if (auto* k = std::get_if<KamaState>(&state)) return kama_step(*k, ahead.first, value);
    if (auto* m = std::get_if<HammingState>(&state)) return hamming_step(*m, ahead.first, value);
    return average_step(state, value, volume);
}

namespace {

// One study for all the single-line averages: the variant state picks the arithmetic, and the
// result goes to out.values[0]. Runs take a side-by-side route where one applies and the base
// class's bar-by-bar route otherwise.
class AverageStudy final : public ValueStudy<AverageStudy> {
public:
    AverageStudy(AverageState state, Source source) : state_(std::move(state)), source_(source) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        out.values[0] = average_step(state_, ahead_, source_value(source_, ctx.bar), ctx.bar.volume);
    }
    // Simple averages (and the volume-weighted one's two) take a run's values
    // in one call each, their sums worked out for the whole run side by
    // side; the other averages step bar by bar.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        if (end <= i) return;  // an empty run
        // When one of the run methods returns false, neither i nor the windows have moved, so the
        // base class can step the same bars from the start. The same holds for the three cases
        // after this one.
        if (HmaState* hma = std::get_if<HmaState>(&state_)) {
            if (hma_run(*hma, run, i, end, out)) return;
            ValueStudy<AverageStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        if (LinregState* line = std::get_if<LinregState>(&state_)) {
            if (linreg_run(*line, run, i, end, out)) return;
            ValueStudy<AverageStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        if (WmaState* wma = std::get_if<WmaState>(&state_)) {
            if (wma_run(*wma, run, i, end, out)) return;
            ValueStudy<AverageStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        if (AlmaState* alma = std::get_if<AlmaState>(&state_)) {
            if (alma_run(*alma, run, i, end, out)) return;
            ValueStudy<AverageStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        // Simple and volume-weighted averages go through sma_run with no check for a full window
        // first, unlike the four cases above.
        SmaState* sma = std::get_if<SmaState>(&state_);
        VwmaState* vwma = std::get_if<VwmaState>(&state_);
        if (sma == nullptr && vwma == nullptr) {
            ValueStudy<AverageStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        const std::size_t n = end - i;
        // run.bars points at bar run.first, not at bar 0: with first = 100 and i = 104, the run's
        // bars start at run.bars + 4.
        const Bar* bars = run.bars + (i - run.first);
        // One buffer is cut into four blocks of n: inputs, averages, volumes and volume averages.
        // A simple average uses the first two.
        run_.resize(4 * n);
        double* x = run_.data();
        double* avg = x + n;
        if (sma) {
            for (std::size_t j = 0; j < n; ++j) x[j] = source_value(source_, bars[j]);
            sma_run(*sma, ahead_.first, x, n, avg);
        } else {
            double* volumes = avg + n;
            double* vol_avg = volumes + n;
            for (std::size_t j = 0; j < n; ++j) {
                x[j] = source_value(source_, bars[j]) * bars[j].volume;
                volumes[j] = bars[j].volume;
            }
            sma_run(vwma->pv, ahead_.first, x, n, avg);
            sma_run(vwma->vol, ahead_.second, volumes, n, vol_avg);
            // Combines the two averages in place; avg held the mean of price times volume until
            // here.
            for (std::size_t j = 0; j < n; ++j) avg[j] = vwma_of(avg[j], vol_avg[j]);
        }
        // i belongs to the caller and must end up at end, which marks the whole run as done.
        // move_to has to come before the write so that the value lands on bar i.
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = avg[j];
        }
    }
    void look_ahead(const Bar* bars, std::size_t count) override {
        // Simple averages work their sums out in their runs.
        if (std::holds_alternative<SmaState>(state_) || std::holds_alternative<VwmaState>(state_)) return;
        // So does the Hull average, once its three windows are full.
        if (const HmaState* h = std::get_if<HmaState>(&state_); h && hma_full(*h)) return;
        // These three also sum in their runs, but only with a full window. While it fills, or at a
        // length ahead_pays turns down, the bars are stepped singly and the preparation below is
        // still wanted.
        if (const LinregState* l = std::get_if<LinregState>(&state_); l && linreg_full(*l)) return;
        if (const WmaState* w = std::get_if<WmaState>(&state_); w && wma_full(*w)) return;
        if (const AlmaState* al = std::get_if<AlmaState>(&state_); al && alma_full(*al)) return;
        values_.resize(count);
        volumes_.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            values_[j] = source_value(source_, bars[j]);
            volumes_[j] = bars[j].volume;
        }
        average_look_ahead(state_, ahead_, values_.data(), volumes_.data(), count);
    }

private:
    // All three windows must be full, so each bar of the run has a complete result and no warm-up
    // case is needed. Length isn't weighed with ahead_pays, in line with average_look_ahead.
    static bool hma_full(const HmaState& h) {
        auto full = [](const WmaState& w) { return w.window.max_len == w.length && w.window.len == w.length; };
        return full(h.half) && full(h.full) && full(h.root);
    }
    // The window must be full before the run begins; from then on each new value pushes out the
    // oldest, and all results cover n values.
    static bool alma_full(const AlmaState& s) {
        return ahead_pays(s.n) && s.window.max_len == s.n && s.window.len == s.n;
    }
    // ALMA of a run whose window is full, its weighted sums of the whole run
    // worked out side by side; false, with nothing stepped, otherwise.
    bool alma_run(AlmaState& s, const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out) {
        if (!alma_full(s)) return false;
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        double* x = run_sources(run_, source_, bars, n);
        WindowAhead& a = ahead_.first;
        alma_look_ahead(s, a, x, n);
        // alma_look_ahead returns nothing, so the count tells whether the whole run was prepared.
        // Nothing has been pushed yet, which lets the caller step the run normally.
        if (a.count() != n) return false;
        const double* r = a.results();
        for (std::size_t j = 0; j < n; ++j, ++i) {
            // Leaves the window as single steps would have left it, ready for the next bar or run.
            window_push(s.window, x[j]);
            out.values.move_to(i);
            out.values[0] = r[j] / s.weight_sum;
        }
        // The results were read directly and not through take, so they are cleared here lest a
        // later step find them still in the slot.
        a.drop();
        return true;
    }
    static bool wma_full(const WmaState& w) {
        return ahead_pays(w.length) && w.window.max_len == w.length && w.window.len == w.length;
    }
    // The weighted average of a run whose window is full, its weighted sums
    // of the whole run worked out side by side; false, with nothing stepped, otherwise.
    bool wma_run(WmaState& w, const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out) {
        if (!wma_full(w)) return false;
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        double* x = run_sources(run_, source_, bars, n);
        WindowAhead& a = ahead_.first;
        // start reads the window's present contents plus the n new values, so it must run before
        // the pushes below.
        if (!a.start(w.window, n, 1, [&](std::size_t j) { return x[j]; })) return false;
        wma_ahead(a);
        const double* r = a.results();
        const double div = wma_divisor(w.length);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            window_push(w.window, x[j]);
            out.values.move_to(i);
            out.values[0] = r[j] / div;
        }
        a.drop();
        return true;
    }
    static bool linreg_full(const LinregState& l) {
        // The length is passed doubled here, unlike in the tests for ALMA and the weighted
        // average.
        return ahead_pays(2 * l.n) && l.window.max_len == l.n && l.window.len == l.n;
    }
    // The least squares line of a run whose window is full, its sums of the
    // whole run worked out side by side; false, with nothing stepped, otherwise.
    bool linreg_run(LinregState& l, const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out) {
        if (!linreg_full(l)) return false;
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        double* x = run_sources(run_, source_, bars, n);
        WindowAhead& a = ahead_.first;
        // The 4 asks for four results per value, so value j owns r[4 * j] to r[4 * j + 3].
        if (!a.start(l.window, n, 4, [&](std::size_t j) { return x[j]; })) return false;
        linreg_ahead(a);
        const double* r = a.results();
        for (std::size_t j = 0; j < n; ++j, ++i) {
            window_push(l.window, x[j]);
            out.values.move_to(i);
            // linreg_of takes the sums in a different order from the one they are stored in: for j
            // = 3 it gets r[14], r[12], r[13] and r[15].
            out.values[0] = linreg_of(l, r[4 * j + 2], r[4 * j], r[4 * j + 1], r[4 * j + 3]);
        }
        a.drop();
        return true;
    }
    // The Hull average of a run whose three windows are full: the two
    // averages' weighted sums of the whole run side by side, then the root
    // average's of what they give; false, with nothing stepped, otherwise.
    bool hma_run(HmaState& h, const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out) {
        if (!hma_full(h)) return false;
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // The final 2 asks for a second block of n after the prices, which raw uses for the root's
        // input.
        double* x = run_sources(run_, source_, bars, n, 2);
        double* raw = x + n;
        auto next = [&](std::size_t j) { return x[j]; };
        if (!ahead_.first.start(h.half.window, n, 1, next) || !ahead_.second.start(h.full.window, n, 1, next))
            return false;
        wma_ahead(ahead_.first);
        wma_ahead(ahead_.second);
        const double* half = ahead_.first.results();
        const double* full = ahead_.second.results();
        const double half_div = wma_divisor(h.half.length);
        const double full_div = wma_divisor(h.full.length);
        for (std::size_t j = 0; j < n; ++j) raw[j] = hma_raw(half[j] / half_div, full[j] / full_div);
        // The root can start only once raw is filled, so this cannot be joined with the two starts
        // above. Returning false is still harmless, as no window has been pushed.
        if (!ahead_.third.start(h.root.window, n, 1, [&](std::size_t j) { return raw[j]; })) return false;
        wma_ahead(ahead_.third);
        const double* root = ahead_.third.results();
        const double root_div = wma_divisor(h.root.length);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            window_push(h.half.window, x[j]);
            window_push(h.full.window, x[j]);
            // The root's window takes the combined values, while the other two take prices; mixing
            // them up would spoil the bars after this run.
            window_push(h.root.window, raw[j]);
            out.values.move_to(i);
            out.values[0] = root[j] / root_div;
        }
        ahead_.first.drop();
        ahead_.second.drop();
        ahead_.third.drop();
        return true;
    }

    AverageState state_;
    Source source_;
    // Shared by look_ahead, step and the run methods: look_ahead fills it for coming steps, and
    // the run methods use it as working space.
    AverageAhead ahead_;
    std::vector<double> values_, volumes_;  // scratch: the bars ahead's
    RunScratch<double> run_;                // scratch of step_run
};

std::size_t len_of(const Inputs& in) { return read::length(in, "length"); }

}  // namespace

// The common end of the single-average factories: takes ownership of the state and reads only the
// source from the inputs.
std::unique_ptr<Study> average_study_new(const Inputs& inputs, AverageState state) {
    return std::make_unique<AverageStudy>(std::move(state), read::source(inputs));
}

std::unique_ptr<Study> alma_factory(const Inputs& in) {
    return average_study_new(
        in, alma_new(len_of(in), read::real(in, "alma_offset"), read::real(in, "sigma"), read::flag(in, "floor")));
}

std::unique_ptr<Study> kama_factory(const Inputs& in) {
    KamaState k;
    k.n = len_of(in);
    // n + 1 values give n moves; kama_look_ahead also checks for exactly this size.
    k.values = window_new(k.n + 1);
    // The usual EMA factor 2 / (length + 1): length 2 gives 2/3 and length 30 gives 2/31, about
    // 0.065.
    k.fast = 2.0 / (double(read::length(in, "fast")) + 1.0);
    k.slow = 2.0 / (double(read::length(in, "slow")) + 1.0);
    return average_study_new(in, std::move(k));
}

std::unique_ptr<Study> lsma_factory(const Inputs& in) {
    // The offset goes into the regression itself here, which is why add_ma_rows stops the plot
    // from shifting by it too.
    return average_study_new(in, linreg_new(len_of(in), study_input_int(in, "offset")));
}

std::unique_ptr<Study> sma_factory(const Inputs& in) { return average_study_new(in, sma_new(len_of(in))); }
std::unique_ptr<Study> ema_factory(const Inputs& in) { return average_study_new(in, ema_new(len_of(in))); }
std::unique_ptr<Study> wma_factory(const Inputs& in) { return average_study_new(in, wma_new(len_of(in))); }
std::unique_ptr<Study> vwma_factory(const Inputs& in) { return average_study_new(in, vwma_new(len_of(in))); }
std::unique_ptr<Study> hma_factory(const Inputs& in) { return average_study_new(in, hma_new(len_of(in))); }

std::unique_ptr<Study> dema_factory(const Inputs& in) {
    const std::size_t L = len_of(in);
    // Two separate EMA states of the same length; sharing one would mix the price's average with
    // the average of the average.
    return average_study_new(in, DemaState{ema_new(L), ema_new(L)});
}

std::unique_ptr<Study> tema_factory(const Inputs& in) {
    const std::size_t L = len_of(in);
    return average_study_new(in, TemaState{ema_new(L), ema_new(L), ema_new(L)});
}

std::unique_ptr<Study> smma_factory(const Inputs& in) { return average_study_new(in, rma_new(len_of(in))); }

std::unique_ptr<Study> mcginley_factory(const Inputs& in) {
    const std::size_t L = len_of(in);
    // The NaN marks md as not yet seeded, and the length doubles as the damping constant k.
    return average_study_new(in, McginleyState{ema_new(L), kNaN, double(L)});
}

std::unique_ptr<Study> hamming_factory(const Inputs& in) {
    const std::size_t L = len_of(in);
    HammingState h;
    h.values = window_new(L);
    h.weights.resize(L);
    // A single weight needs its own case, because the formula below divides by L - 1, which would
    // be zero.
    if (L == 1) {
        h.weights[0] = 1.0;
    } else {
        for (std::size_t i = 0; i < L; ++i) {
            // A raised cosine, low at both ends and highest in the middle: L = 5 gives 0.08, 0.54,
            // 1.0, 0.54 and 0.08, which sum to 2.24. The sum is kept so that each step can divide
            // by it.
            h.weights[i] = std::cos(double(i) * 6.283185307179586 / double(L - 1)) * -0.46 + 0.54;
        }
    }
    for (double w : h.weights) h.weight_sum += w;
    return average_study_new(in, std::move(h));
}

// ---------------------------------------------------------------------------
// Channel and crosses

namespace {

// Averages highs and lows separately, each with its own length, into output slots 0 and 1.
class ChannelStudy final : public ValueStudy<ChannelStudy> {
public:
    ChannelStudy(std::size_t upper, std::size_t lower) : upper_(sma_new(upper)), lower_(sma_new(lower)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        out.values[0] = sma_update(upper_, ctx.bar.high);
        out.values[1] = sma_update(lower_, ctx.bar.low);
    }
    // A run's averages are worked out for the whole run, each side's at once.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& /*outputs*/) override {
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        // Asks for four blocks of n: the highs and lows, filled by this call, then room for the
        // two averages.
        double* highs = run_highs_lows(run_, bars, n, 4);
        double* lows = highs + n;
        double* upper = lows + n;
        double* lower = upper + n;
        // Both calls share one scratch object, which works because the first has finished before
        // the second begins.
        sma_run(upper_, ahead_, highs, n, upper);
        sma_run(lower_, ahead_, lows, n, lower);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            out.values[0] = upper[j];
            out.values[1] = lower[j];
        }
    }

private:
    SmaState upper_;
    SmaState lower_;
    WindowAhead ahead_;       // scratch of sma_run
    RunScratch<double> run_;  // scratch of step_run
};

// Steps two averages of the close and marks the bars where they cross. The averages can be of any
// kind AverageState holds; the fast run route is for two simple ones.
class CrossStudy final : public ValueStudy<CrossStudy> {
public:
    CrossStudy(AverageState s, AverageState l) : short_(std::move(s)), long_(std::move(l)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const double s = average_step(short_, short_ahead_, ctx.bar.close, ctx.bar.volume);
        const double l = average_step(long_, long_ahead_, ctx.bar.close, ctx.bar.volume);
        cross(s, l, out);
    }
    // Two simple averages take a run's closes in one call each, their sums
    // worked out for the whole run side by side; other averages step bar by bar.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        SmaState* s = std::get_if<SmaState>(&short_);
        SmaState* l = std::get_if<SmaState>(&long_);
        // Both must be simple averages; if either is not, the whole run is stepped bar by bar.
        if (s == nullptr || l == nullptr) {
            ValueStudy<CrossStudy>::step_run(run, i, end, out, outputs);
            return;
        }
        if (end <= i) return;  // an empty run
        const std::size_t n = end - i;
        const Bar* bars = run.bars + (i - run.first);
        run_.resize(3 * n);
        double* closes = run_.data();
        double* shorts = closes + n;
        double* longs = shorts + n;
        for (std::size_t j = 0; j < n; ++j) closes[j] = bars[j].close;
        sma_run(*s, short_ahead_.first, closes, n, shorts);
        sma_run(*l, long_ahead_.first, closes, n, longs);
        for (std::size_t j = 0; j < n; ++j, ++i) {
            out.values.move_to(i);
            // The averages come for the whole run at once, but crosses must be found in bar order,
            // since each test needs the previous bar's pair.
            cross(shorts[j], longs[j], out);
        }
    }

    void look_ahead(const Bar* bars, std::size_t count) override {
        // Simple averages work their sums out in their runs.
        if (std::holds_alternative<SmaState>(short_) && std::holds_alternative<SmaState>(long_)) return;
        closes_.resize(count);
        volumes_.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            closes_[j] = bars[j].close;
            volumes_[j] = bars[j].volume;
        }
        // Each average has its own slots, as the two differ in length and their results must not
        // be mixed.
        average_look_ahead(short_, short_ahead_, closes_.data(), volumes_.data(), count);
        average_look_ahead(long_, long_ahead_, closes_.data(), volumes_.data(), count);
    }

private:
    // The averages' values, and the short one's where they cross.
    [[gnu::always_inline]] void cross(double s, double l, StepOutputs& out) {
        // The previous pair is copied before it is overwritten, and it is updated on all bars,
        // crossing or not.
        const double ps = prev_short_;
        const double pl = prev_long_;
        prev_short_ = s;
        prev_long_ = l;
        out.values[0] = s;
        out.values[1] = l;
        // The previous bar may be a tie but the current one may not: 10 and 10 followed by 11 and
        // 10.5 is an upward cross, while reaching a tie marks nothing until the lines part.
        // Comparisons with NaN are false, so the first bar and the warm-up give no cross.
        const bool up = l < s && ps <= pl;
        const bool down = s < l && pl <= ps;
        if (up || down) out.values[2] = s;
    }

    AverageState short_;
    AverageState long_;
    // NaN until the first bar has been seen, which keeps that bar from counting as a cross.
    double prev_short_ = kNaN;
    double prev_long_ = kNaN;
    AverageAhead short_ahead_, long_ahead_;
    std::vector<double> closes_, volumes_;  // scratch: the bars ahead's
    RunScratch<double> run_;                // scratch of step_run: its closes and averages
};

}  // namespace

std::unique_ptr<Study> ma_channel_factory(const Inputs& in) {
    return std::make_unique<ChannelStudy>(read::length(in, "upper_len"), read::length(in, "lower_len"));
}

std::unique_ptr<Study> ma_cross_factory(const Inputs& in) {
    // Reads the same two keys as ema_cross_factory; the two studies differ only in the kind of
    // state they start with.
    return std::make_unique<CrossStudy>(sma_new(read::length(in, "short")), sma_new(read::length(in, "long")));
}

std::unique_ptr<Study> ema_cross_factory(const Inputs& in) {
    return std::make_unique<CrossStudy>(ema_new(read::length(in, "short")), ema_new(read::length(in, "long")));
}

// ---------------------------------------------------------------------------
// Rows

void add_ma_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);

    BuiltinEntry alma = builtin_entry("alma", "Arnaud Legoux Moving Average", "ALMA", 9, blue, &alma_factory);
    // The extra inputs go in after length and before source. ALMA's own "alma_offset" shapes its
    // weights and is separate from the "offset" that shifts the plot.
    alma.inputs.insert(alma.inputs.begin() + 1,
                       {float_input("alma_offset", "Offset", 0.85, 0.0, 1.0, 0.01),
                        float_input("sigma", "Sigma", 6.0, 0.1, 100.0, 0.1), bool_input("floor", "Floor", false)});
    list.push_back(std::move(alma));

    BuiltinEntry kama = builtin_entry("kama", "Moving Average Adaptive", "KAMA", 10, blue, &kama_factory);
    kama.inputs.insert(kama.inputs.begin() + 1,
                       {int_input("fast", "Fast length", 2, 1, 500), int_input("slow", "Slow length", 30, 1, 500)});
    list.push_back(std::move(kama));

    BuiltinEntry lsma = builtin_entry("lsma", "Least Squares Moving Average", "LSMA", 25, blue, &lsma_factory);
    // Replaces the link to the "offset" input with a fixed zero. lsma_factory already gives that
    // input to the regression, so the plot would otherwise apply it a second time.
    lsma.plots[0].offset = std::int64_t{0};
    list.push_back(std::move(lsma));

    list.push_back(builtin_entry("sma", "Moving Average Simple", "SMA", 9, blue, &sma_factory));
    list.push_back(builtin_entry("ema", "Moving Average Exponential", "EMA", 9, blue, &ema_factory));
    list.push_back(builtin_entry("wma", "Moving Average Weighted", "WMA", 9, blue, &wma_factory));
    list.push_back(builtin_entry("vwma", "Volume Weighted Moving Average", "VWMA", 20, blue, &vwma_factory));
    list.push_back(builtin_entry("hma", "Hull Moving Average", "HMA", 9, blue, &hma_factory));
    list.push_back(builtin_entry("dema", "Double EMA", "DEMA", 9, rgb(0x43A047), &dema_factory));
    list.push_back(builtin_entry("tema", "Triple EMA", "TEMA", 9, blue, &tema_factory));
    list.push_back(builtin_entry("smma", "Smoothed Moving Average", "SMMA", 7, rgb(0x673AB7), &smma_factory));
    list.push_back(builtin_entry("mcginley", "McGinley Dynamic", "McGinley Dynamic", 14, blue, &mcginley_factory));
    list.push_back(builtin_entry("hamming", "Moving Average Hamming", "Hamming MA", 10, blue, &hamming_factory));

    BuiltinEntry channel = row("ma_channel", "Moving Average Channel", "MAC", &ma_channel_factory, 0, 0, 0, kBands);
    channel.inputs = {int_input("upper_len", "Upper length", 20), int_input("lower_len", "Lower length", 20),
                      int_input("upper_offset", "Upper offset", 0, -500, 500),
                      int_input("lower_offset", "Lower offset", 0, -500, 500)};
    // Upper and Lower follow ChannelStudy's slots 0 and 1, and the fill below refers to the plots
    // by those positions. The offsets shift the drawing only; the factory doesn't read them.
    channel.plots = {plot("Upper", blue).offset_by("upper_offset"),
                     plot("Lower", rgb(0xFF6D00)).offset_by("lower_offset")};
    channel.fills = {fill_plots(0, 1, rgba(0x2196F30D))};
    list.push_back(std::move(channel));

    // The last argument picks the factory, false for simple and true for exponential; the number
    // before it is the default long length.
    list.push_back(cross_entry("ma_cross", "MA Cross", "MA Cross", 21, false));
    list.push_back(cross_entry("ema_cross", "EMA Cross", "EMA Cross", 26, true));
}

}  // namespace orv::series
