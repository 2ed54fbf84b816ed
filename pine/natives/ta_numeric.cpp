// The ta.* members the interpreter makes itself: each one's state found for
// its call site's lengths and flags, in the call's cell as the handler finds
// it, and one bar of it from its series' numbers.
#include "pine/natives/ta_numeric.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/ta_detail.hpp"
#include "pine/frame.hpp"
#include "series/bar.hpp"
#include "series/bar_fields.hpp"
#include "series/ta_ahead.hpp"

namespace orv::pine::detail {

namespace {

using series::kNaN;

RegValue ta_float(double x) { return {std::uint64_t(ValueTag::Float), std::bit_cast<std::int64_t>(x)}; }
RegValue ta_bool(bool b) { return {std::uint64_t(ValueTag::Bool) | std::uint64_t(b) << 8, 0}; }

std::optional<TaSlot>& ta_slot_of(Value& cell) { return handler_support::cell_of<TaCell>(cell).slot; }

// The state of a member whose one setting is its length at `at`, made by
// `make` for it; none for a length the handler refuses.
template <class S, class Make>
void* length_state(Value& cell, const Value* const* args, std::size_t at, Make&& make) {
    auto n = arg_length(*args[at]);
    if (!n) return nullptr;
    return &state_of_length<S>(ta_slot_of(cell), std::uint64_t(*n), sz(*n), [&] { return make(sz(*n)); });
}

template <class S>
S& state_at(void* state) {
    return *static_cast<S*>(state);
}

// sma_bar, in line in the steps of ta.sma, which run on most bars: an na
// pushes nothing, so it takes none of the averages worked out ahead.
[[gnu::always_inline]] inline double sma_of(TaSma& s, double x) {
    if (std::isnan(x)) [[unlikely]]
        return series::window_mean(s.sma.window, s.sma.length);
    if (const double* r = s.ahead.take(x)) {
        series::window_push(s.sma.window, x);
        return r[0];
    }
    return series::sma_update(s.sma, x);
}

void* bind_sma(Value& cell, const Value* const* args) {
    return length_state<TaSma>(cell, args, 1, [](std::size_t n) { return TaSma{series::sma_new(n), {}}; });
}
void step_sma(void* st, const double* x, const SymbolContext&, RegValue* out) {
    out[0] = ta_float(sma_of(state_at<TaSma>(st), x[0]));
}

// The bars worked out at once: enough that starting over is a small part of
// their cost, few enough that the values and sums stay in the nearest cache;
// and the fewest that pay for a start (the short runs a host that watches
// for a cancel starts with step their bars as they come).
constexpr std::size_t kTaAheadBars = 256;
constexpr std::size_t kTaAheadLeast = 16;

// The member of a bar that is its price `field` (a code below Hl2).
double series::Bar::*ta_price_member(std::uint8_t field) {
    switch (field) {
        case series::bar_field::Open: return &series::Bar::open;
        case series::bar_field::High: return &series::Bar::high;
        case series::bar_field::Low: return &series::Bar::low;
        case series::bar_field::Volume: return &series::Bar::volume;
        default: return &series::Bar::close;
    }
}

// Where the sums worked out are used up, the averages of the run's next
// bars from this one: only once the window is full and long enough to pay.
// An na among them pushes nothing and takes none, so the run ends there.
void step_sma_ahead(void* st, const double* x, const NumericAhead& run, std::uint64_t at, std::uint8_t field,
                    RegValue* out) {
    auto& s = state_at<TaSma>(st);
    const series::RollingWindow& w = s.sma.window;
    const std::size_t length = s.sma.length;
    if (!s.ahead.holds() && at >= run.first && at < run.end && run.end - at >= kTaAheadLeast && run.bars &&
        w.len == w.max_len && w.max_len == length && series::ahead_pays(length)) {
        const series::Bar* bars = run.bars + (at - run.first);
        const std::size_t count = std::min<std::uint64_t>(run.end - at, kTaAheadBars);
        const auto price = ta_price_member(field);
        series::sma_look_ahead(s.sma, s.ahead, count, [&](std::size_t j) { return bars[j].*price; });
        // The sums made averages as sma_update makes them, so that a bar takes its value as it is.
        if (s.ahead.holds()) {
            double* r = s.ahead.results();
            for (std::size_t j = 0; j < s.ahead.count(); ++j) r[j] = r[j] / double(length);
        }
    }
    out[0] = ta_float(sma_of(s, x[0]));
}
// None for a window too short to pay: its bars are stepped as they come.
NumericTaken taken_sma(void* st) {
    auto& s = state_at<TaSma>(st);
    if (!series::ahead_pays(s.sma.length) || s.sma.window.max_len != s.sma.length) return {};
    return {&s.ahead, &s.sma.window};
}

void* bind_ema(Value& cell, const Value* const* args) {
    return length_state<series::EmaState>(cell, args, 1, series::ema_new);
}
void* bind_rma(Value& cell, const Value* const* args) {
    return length_state<series::EmaState>(cell, args, 1, series::rma_new);
}
void step_ema(void* st, const double* x, const SymbolContext&, RegValue* out) {
    out[0] = ta_float(ema_bar(state_at<series::EmaState>(st), x[0]));
}

void* bind_wma(Value& cell, const Value* const* args) {
    return length_state<series::WmaState>(cell, args, 1, series::wma_new);
}
void step_wma(void* st, const double* x, const SymbolContext&, RegValue* out) {
    out[0] = ta_float(series::wma_update(state_at<series::WmaState>(st), x[0]));
}

void* bind_rsi(Value& cell, const Value* const* args) {
    return length_state<series::RsiState>(cell, args, 1, series::rsi_new);
}
void step_rsi(void* st, const double* x, const SymbolContext&, RegValue* out) {
    out[0] = ta_float(series::rsi_update(state_at<series::RsiState>(st), x[0]));
}

void* bind_stdev(Value& cell, const Value* const* args) {
    auto n = arg_length(*args[1]);
    if (!n) return nullptr;
    const bool biased = arg_flag(*args[2], true);
    const std::uint64_t key = state_key({double(std::uint64_t(*n)), biased ? 1.0 : 0.0});
    return &state_of_length<series::StdevState>(
        ta_slot_of(cell), key, sz(*n), [&] { return series::stdev_new(sz(*n), biased); },
        [&](const series::StdevState& was) { return was.biased == biased; });
}
void step_stdev(void* st, const double* x, const SymbolContext&, RegValue* out) {
    out[0] = ta_float(std::sqrt(series::stdev_update(state_at<series::StdevState>(st), x[0])));
}
void step_variance(void* st, const double* x, const SymbolContext&, RegValue* out) {
    out[0] = ta_float(series::stdev_update(state_at<series::StdevState>(st), x[0]));
}

void* bind_atr(Value& cell, const Value* const* args) {
    return length_state<series::AtrState>(cell, args, 0, series::atr_new);
}
void step_atr(void* st, const double*, const SymbolContext& ctx, RegValue* out) {
    const TaBar bar = ta_bar(ctx);
    out[0] = ta_float(series::atr_update(state_at<series::AtrState>(st), bar.high, bar.low, bar.close));
}

// A call site is either ta.highest or ta.lowest: its state is of one kind.
template <bool IsMax>
void* bind_extreme(Value& cell, const Value* const* args) {
    return length_state<series::ExtremeState>(cell, args, 1,
                                              [](std::size_t n) { return series::extreme_new(n, IsMax); });
}
void step_extreme(void* st, const double* x, const SymbolContext&, RegValue* out) {
    out[0] = ta_float(series::extreme_update(state_at<series::ExtremeState>(st), x[0]).value);
}

void* bind_change(Value& cell, const Value* const* args) {
    const std::int64_t n = change_length(*args[1]);
    auto& s = state_for<TaChange>(ta_slot_of(cell), 0, [] { return TaChange{}; });
    s.length = n;
    s.longest = std::max(s.longest, n);
    return &s;
}
// A float that is a number: only the handler tells the other kinds apart.
void step_change(void* st, const double* x, const SymbolContext&, RegValue* out) {
    auto& s = state_at<TaChange>(st);
    const Value v = change_of(s.past, Value::floating(x[0]), s.length, s.longest);
    out[0] = {v.first_word(), v.i};
}

void* bind_cross(Value& cell, const Value* const*) {
    return &state_for<TaCross>(ta_slot_of(cell), 0, [] { return TaCross{}; });
}
template <bool Over, bool Under>
void step_cross(void* st, const double* x, const SymbolContext&, RegValue* out) {
    out[0] = ta_bool(cross_bar(state_at<TaCross>(st), x[0], x[1], Over, Under));
}

void* bind_macd(Value& cell, const Value* const* args) {
    std::int64_t n[3];
    for (int k = 0; k < 3; ++k) {
        auto len = arg_length(*args[k + 1]);
        if (!len) return nullptr;
        n[k] = *len;
    }
    return &state_for<TaMacd>(ta_slot_of(cell), state_key({ulen(n[0]), ulen(n[1]), ulen(n[2])}), [&] {
        return TaMacd{series::ema_new(std::size_t(n[0])), series::ema_new(std::size_t(n[1])),
                      series::ema_new(std::size_t(n[2]))};
    });
}
void step_macd(void* st, const double* x, const SymbolContext&, RegValue* out) {
    double v[3];
    macd_bar(state_at<TaMacd>(st), x[0], v);
    for (int k = 0; k < 3; ++k) out[k] = ta_float(v[k]);
}

void* bind_bands(Value& cell, const Value* const* args) {
    auto n = arg_length(*args[1]);
    if (!n) return nullptr;
    const auto len = std::size_t(*n);
    auto& s = state_of_length<TaBands>(ta_slot_of(cell), std::uint64_t(*n), len, [&] {
        return TaBands{series::window_new(len), series::window_new(len), len};
    });
    return &s;
}
void step_bands(void* st, const double* x, const SymbolContext&, RegValue* out) {
    auto& s = state_at<TaBands>(st);
    double v[3];
    bands_bar(s, s.length, x[0], x[1], v);
    for (int k = 0; k < 3; ++k) out[k] = ta_float(v[k]);
}

}  // namespace

// ta.change of any value: a number's change as its kinds give it, a bool's
// whether it changed; na (false for a bool) until `length` values passed.
Value change_of(std::deque<Value>& past, const Value& x, std::int64_t length, std::int64_t longest) {
    past.push_back(x);
    const std::size_t keep = longest == INT64_MAX ? past.size() : std::size_t(longest) + 1;
    while (past.size() > keep) past.pop_front();
    if (std::uint64_t(past.size()) <= std::uint64_t(length))
        return x.tag == ValueTag::Bool ? Value::boolean(false) : Value::na();
    const Value& old = past[past.size() - 1 - std::size_t(length)];
    auto num = [](const Value& v) { return arg_float(v); };
    switch (x.tag) {
        case ValueTag::Bool:
            if (old.tag == ValueTag::Bool) return Value::boolean(x.flag != old.flag);
            return Value::floating((x.flag ? 1.0 : 0.0) - num(old));
        case ValueTag::Int:
            if (old.tag == ValueTag::Int)
                return Value::integer(std::int64_t(std::uint64_t(x.i) - std::uint64_t(old.i)));
            return Value::floating(double(x.i) - num(old));
        case ValueTag::Float: return Value::floating(x.f - num(old));
        default: return Value::na();
    }
}

std::int64_t change_length(const Value& v) {
    std::int64_t n = 1;
    switch (v.tag) {
        case ValueTag::Float: n = truncate_saturating(v.f).value_or(1); break;
        case ValueTag::Int: n = v.i; break;
        case ValueTag::Bool: n = v.flag ? 1 : 0; break;
        default: break;
    }
    return n < 0 ? 0 : n;
}

double sma_bar(TaSma& s, double x) { return sma_of(s, x); }

double ema_bar(series::EmaState& s, double x) {
    if (std::isnan(x)) return s.prev;
    return series::ema_update(s, x);
}

bool cross_bar(TaCross& s, double a, double b, bool over, bool under) {
    const bool up = a > b && s.prev_a <= s.prev_b;
    const bool down = a < b && s.prev_a >= s.prev_b;
    s.prev_a = a;
    s.prev_b = b;
    return (over && up) || (under && down);
}

void macd_bar(TaMacd& s, double x, double out[3]) {
    const double macd = series::ema_update(s.fast, x) - series::ema_update(s.slow, x);
    const double signal = series::ema_update(s.signal, macd);
    out[0] = macd;
    out[1] = signal;
    out[2] = macd - signal;
}

void bands_bar(TaBands& s, std::size_t length, double x, double mult, double out[3]) {
    series::window_push(s.mean, x);
    series::window_push(s.dev, x);
    const double basis = series::window_mean(s.mean, length);
    double var = kNaN;
    if (s.dev.len >= length) {
        double sum = -0.0;
        s.dev.for_each_newest(length, [&](double y) {
            double d = y - basis;
            if (std::fabs(d) <= 1e-10) d = 0.0;
            sum += d * d;
        });
        var = sum / double(length);
    }
    const double dev = mult * std::sqrt(var);
    out[0] = basis;
    out[1] = basis + dev;
    out[2] = basis - dev;
}

const NumericCall kTaSmaCall{1, 1, false, bind_sma, step_sma, step_sma_ahead, taken_sma};
const NumericCall kTaEmaCall{1, 1, false, bind_ema, step_ema, nullptr, nullptr};
const NumericCall kTaRmaCall{1, 1, false, bind_rma, step_ema, nullptr, nullptr};
const NumericCall kTaWmaCall{1, 1, false, bind_wma, step_wma, nullptr, nullptr};
const NumericCall kTaRsiCall{1, 1, false, bind_rsi, step_rsi, nullptr, nullptr};
const NumericCall kTaStdevCall{1, 1, false, bind_stdev, step_stdev, nullptr, nullptr};
const NumericCall kTaVarianceCall{1, 1, false, bind_stdev, step_variance, nullptr, nullptr};
const NumericCall kTaAtrCall{0, 1, false, bind_atr, step_atr, nullptr, nullptr};
const NumericCall kTaHighestCall{1, 1, false, bind_extreme<true>, step_extreme, nullptr, nullptr};
const NumericCall kTaLowestCall{1, 1, false, bind_extreme<false>, step_extreme, nullptr, nullptr};
const NumericCall kTaChangeCall{1, 1, true, bind_change, step_change, nullptr, nullptr};
const NumericCall kTaCrossoverCall{3, 1, false, bind_cross, step_cross<true, false>, nullptr, nullptr};
const NumericCall kTaCrossunderCall{3, 1, false, bind_cross, step_cross<false, true>, nullptr, nullptr};
const NumericCall kTaCrossCall{3, 1, false, bind_cross, step_cross<true, true>, nullptr, nullptr};
const NumericCall kTaMacdCall{1, 3, false, bind_macd, step_macd, nullptr, nullptr};
const NumericCall kTaBbCall{5, 3, false, bind_bands, step_bands, nullptr, nullptr};

}  // namespace orv::pine::detail
