// Shared pieces of the built-in families: catalogue row builders and the
// factories' input readers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "series/bar_fields.hpp"
#include "series/study.hpp"
#include "series/ta.hpp"
#include "series/ta_ahead.hpp"

namespace orv::series::rows {

// An opaque colour from its #RRGGBB digits.
constexpr Rgba rgb(std::uint32_t x) { return (x << 8) | 0xFFu; }
// A colour from its #RRGGBBAA digits.
constexpr Rgba rgba(std::uint32_t x) { return x; }

// Room a run of bars works in, filled and read within one step_run call:
// kept between calls so it is made once, and left out of a state's copies
// (each checkpoint's, the forming bar's), which start without it.
template <class T>
struct RunScratch : std::vector<T> {
    RunScratch() = default;
    RunScratch(const RunScratch&) : std::vector<T>() {}
    RunScratch& operator=(const RunScratch&) { return *this; }
};

// The highs and lows of a run's `n` bars, the first two of `rows` rows of
// `n` values each in `scratch` (the others the caller's): the first row.
inline double* run_highs_lows(RunScratch<double>& scratch, const Bar* bars, std::size_t n, std::size_t rows) {
    scratch.resize(rows * n);
    double* highs = scratch.data();
    double* lows = highs + n;
    for (std::size_t j = 0; j < n; ++j) {
        highs[j] = bars[j].high;
        lows[j] = bars[j].low;
    }
    return highs;
}

// The source values of a run's `n` bars, the first of `rows` rows of `n`
// values each in `scratch` (the others the caller's): the first row.
inline double* run_sources(RunScratch<double>& scratch, Source source, const Bar* bars, std::size_t n,
                           std::size_t rows = 1) {
    scratch.resize(rows * n);
    double* x = scratch.data();
    for (std::size_t j = 0; j < n; ++j) x[j] = source_value(source, bars[j]);
    return x;
}

// Whether a standard deviation's window is full and its sums pay to work
// out ahead, as stdev_look_ahead asks.
inline bool stdev_window_full(const StdevState& dev) {
    const RollingWindow& w = dev.sma.window;
    return ahead_pays(2 * dev.length) && w.max_len == dev.length && w.len == dev.length;
}

// The window extremes of a run's highs and lows, worked out for the whole
// run first, in `scratch`.
struct RunExtremes {
    const double* high;
    const double* low;
};
inline RunExtremes run_extremes(RollingHighLow& windows, RunScratch<double>& scratch, const Bar* bars, std::size_t n) {
    double* highs = run_highs_lows(scratch, bars, n, 4);
    double* out_highs = highs + 2 * n;
    double* out_lows = out_highs + n;
    windows.push_run(highs, highs + n, n, out_highs, out_lows);
    return {out_highs, out_lows};
}

// Moves the flags a run's steps would have set for series `k` (flags[j] for
// bar first + j, of `length` bars) into it at once, as their own stores
// would: a series not made yet is made by the first set flag. For flags that
// change as good as at random from bar to bar, whose per-bar store tests
// each one.
inline void store_run_flags(std::vector<std::vector<std::uint8_t>>& series, std::size_t k, const std::uint8_t* flags,
                            std::size_t n, std::size_t first, std::size_t length) {
    if (k >= series.size() || n == 0) return;
    std::vector<std::uint8_t>& s = series[k];
    if (first + n > s.size()) {
        if (std::all_of(flags, flags + n, [](std::uint8_t f) { return f == 0; })) return;
        detail::make_series(s, length, first);
    }
    std::copy(flags, flags + n, s.begin() + std::ptrdiff_t(first));
}

// The parts every input has; the typed builders below add their limits.
inline InputSpec input_spec(InputKind kind, std::string key, std::string title, InputValue def) {
    InputSpec s;
    s.kind = kind;
    s.default_value = std::move(def);
    s.key = std::move(key);
    s.title = std::move(title);
    return s;
}

inline InputSpec int_input(std::string key, std::string title, std::int64_t def, std::int64_t min = 1,
                           std::int64_t max = 5000) {
    InputSpec s = input_spec(InputKind::Int, std::move(key), std::move(title), def);
    s.int_min = min;
    s.int_max = max;
    return s;
}

inline InputSpec float_input(std::string key, std::string title, double def, double min, double max, double step) {
    InputSpec s = input_spec(InputKind::Float, std::move(key), std::move(title), def);
    s.float_min = min;
    s.float_max = max;
    s.step_size = step;
    return s;
}

inline InputSpec bool_input(std::string key, std::string title, bool def) {
    return input_spec(InputKind::Bool, std::move(key), std::move(title), def);
}

inline InputSpec source_input(std::string key, std::string title, std::string def = "close") {
    return input_spec(InputKind::Source, std::move(key), std::move(title), std::move(def));
}

inline InputSpec choice_input(std::string key, std::string title, std::string def, std::vector<std::string> options) {
    InputSpec s = input_spec(InputKind::Choice, std::move(key), std::move(title), std::move(def));
    s.options = std::move(options);
    return s;
}

inline InputSpec color_input(std::string key, std::string title, std::string def) {
    return input_spec(InputKind::Color, std::move(key), std::move(title), std::move(def));
}

inline InputSpec grouped(InputSpec s, std::string group) {
    s.group = std::move(group);
    return s;
}

// A plot with one "Color" slot, a visible line of width 1 and no offset.
struct PlotBuilder {
    PlotSpec spec;

    PlotBuilder(std::string title, Rgba color) {
        spec.title = std::move(title);
        spec.colors.push_back(ColorSlot{"Color", color});
    }
    PlotBuilder(std::string title, std::vector<ColorSlot> slots) {
        spec.title = std::move(title);
        spec.colors = std::move(slots);
    }
    PlotBuilder& style(PlotStyle s) {
        spec.style = s;
        return *this;
    }
    PlotBuilder& width(std::uint8_t w) {
        spec.width = w;
        return *this;
    }
    PlotBuilder& hidden() {
        spec.visible = false;
        return *this;
    }
    PlotBuilder& offset_by(std::string key, std::int64_t factor = 1, std::int64_t base = 0) {
        spec.offset = InputOffset{std::move(key), factor, base};
        return *this;
    }
    PlotBuilder& shape(std::string text, float size, ShapeKind mark, ShapeLocation loc) {
        spec.style = PlotStyle::Shape;
        spec.shape = ShapeMark{std::move(text), size, mark, loc};
        return *this;
    }
    operator PlotSpec() const { return spec; }
};

inline PlotBuilder plot(std::string title, Rgba color) { return PlotBuilder(std::move(title), color); }
inline PlotBuilder plot(std::string title, std::vector<ColorSlot> slots) {
    return PlotBuilder(std::move(title), std::move(slots));
}

inline LevelSpec level(std::string title, double value, Rgba color, LineStyle style = LineStyle::Dashed) {
    return LevelSpec{std::move(title), value, color, 1, style, true};
}

inline LevelSpec zero_line() { return level("Zero Line", 0.0, rgba(0x787B8680)); }

inline FillSpec fill_plots(std::size_t a, std::size_t b, std::vector<ColorSlot> slots,
                           std::string title = "Background") {
    return FillSpec{0, a, b, std::move(slots), std::move(title), true};
}
inline FillSpec fill_plots(std::size_t a, std::size_t b, Rgba color, std::string title = "Background") {
    return fill_plots(a, b, std::vector<ColorSlot>{ColorSlot{"Color", color}}, std::move(title));
}
inline FillSpec fill_levels(std::size_t a, std::size_t b, Rgba color, std::string title = "Background") {
    return FillSpec{1, a, b, {ColorSlot{"Color", color}}, std::move(title), true};
}

inline BuiltinEntry row(std::string id, std::string name, std::string short_name, StudyFactory factory,
                        std::uint8_t value_format, std::uint8_t decimals, std::uint8_t placement,
                        StudyCategory category) {
    BuiltinEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.short_name = std::move(short_name);
    e.factory = factory;
    // The rows give the stored numbers, as the catalogue table lists them.
    e.value_format = ValueFormat(value_format);
    e.decimals = decimals;
    e.placement = Placement(placement);
    e.category = category;
    return e;
}

// Picker categories.
inline constexpr StudyCategory kMovingAverages = StudyCategory::MovingAverages;
inline constexpr StudyCategory kBands = StudyCategory::BandsAndChannels;
inline constexpr StudyCategory kTrend = StudyCategory::Trend;
inline constexpr StudyCategory kOscillators = StudyCategory::Oscillators;
inline constexpr StudyCategory kVolatility = StudyCategory::Volatility;
inline constexpr StudyCategory kVolume = StudyCategory::Volume;

}  // namespace orv::series::rows

namespace orv::series::read {

// An integer input raised to `floor` (lengths are at least 1 unless stated).
inline std::size_t length(const Inputs& in, std::string_view key, std::int64_t floor = 1) {
    return std::size_t(std::max<std::int64_t>(study_input_int(in, key), floor));
}
inline double real(const Inputs& in, std::string_view key) { return study_input_float(in, key); }
inline bool flag(const Inputs& in, std::string_view key) { return study_input_bool(in, key); }
inline std::string text(const Inputs& in, std::string_view key) { return study_input_text(in, key); }
inline Source source(const Inputs& in, std::string_view key = "source") {
    return parse_price_source(study_input_text(in, key));
}

}  // namespace orv::series::read
