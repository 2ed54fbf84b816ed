// Ranges as value axes, combination counting and the run's random draws.
#include "engine/lab/param_range.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace orv::engine {

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr int kUntriedAttempts = 200;

std::int64_t saturating_floor(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::floor(v));
}

}  // namespace

std::size_t ComboHash::operator()(const Combo& c) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint64_t v : c) {
        h ^= v + kGoldenGamma + (h << 6) + (h >> 2);
    }
    return static_cast<std::size_t>(h);
}

ValueAxis::ValueAxis(const Range& range) : range_(range) {
    if (const auto* r = std::get_if<IntRange>(&range)) {
        const std::int64_t lo = std::min(r->from, r->to), hi = std::max(r->from, r->to);
        int_lo_ = lo;
        int_step_ = r->step >= 2 ? static_cast<std::uint64_t>(r->step) : 1;
        const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
        const std::uint64_t steps = span / int_step_;
        count_ = steps == kU64Max ? kU64Max : steps + 1;
    } else if (const auto* f = std::get_if<FloatRange>(&range)) {
        double a = f->from, b = f->to;
        if (std::isnan(a)) a = b;
        if (std::isnan(b)) b = a;
        lo_ = std::min(a, b);
        const double hi = std::max(a, b);
        const double span = hi - lo_;
        step_ = f->step > 0 ? f->step : (span > 1e-12 ? span : 1e-12);
        const std::int64_t n = std::clamp<std::int64_t>(saturating_floor(span / step_ + 1e-9), 0, kMaxFloatSteps);
        count_ = static_cast<std::uint64_t>(n) + 1;
        const std::int64_t d = std::clamp<std::int64_t>(-saturating_floor(std::log10(step_)), 0, 12);
        factor_ = 1.0;
        for (std::int64_t i = 0; i < d + 2; ++i) factor_ *= 10.0;
    } else if (std::holds_alternative<BoolRange>(range)) {
        count_ = 2;
    } else {
        count_ = std::get<ChoiceRange>(range).values.size();
    }
}

InputValue ValueAxis::at(std::uint64_t i) const {
    switch (range_.index()) {
        case 0:  // wraps only past the last value, which is never asked for
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(int_lo_) + i * int_step_);
        case 1: return std::round((static_cast<double>(i) * step_ + lo_) * factor_) / factor_;
        case 2: return i != 0;
        default: return std::get<ChoiceRange>(range_).values.at(i);
    }
}

std::uint64_t range_value_count(const Range& range) { return ValueAxis(range).size(); }

std::vector<InputValue> expand_param_range(const Range& range) {
    const ValueAxis axis(range);
    const std::uint64_t n = std::min(axis.size(), kMaxListedValues);
    std::vector<InputValue> out;
    out.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(axis.at(i));
    return out;
}

std::uint64_t count_combinations(std::span<const LabParam> params) {
    std::uint64_t total = 1;
    for (const auto& p : params) {
        const std::uint64_t n = std::max<std::uint64_t>(range_value_count(p.range), 1);
        if (total != 0 && n > kU64Max / total) return kU64Max;
        total *= n;
    }
    return total;
}

std::vector<ValueAxis> value_axes(std::span<const LabParam> params) {
    std::vector<ValueAxis> axes;
    axes.reserve(params.size());
    for (const auto& p : params) axes.emplace_back(p.range);
    return axes;
}

Combo grid_combo(std::span<const ValueAxis> axes, std::uint64_t k) {
    Combo c(axes.size());
    for (std::size_t j = 0; j < axes.size(); ++j) {
        const std::uint64_t n = std::max<std::uint64_t>(axes[j].size(), 1);
        c[j] = k % n;
        k /= n;
    }
    return c;
}

std::uint64_t splitmix_next(std::uint64_t& state) {
    state += kGoldenGamma;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t index_below(std::uint64_t draw, std::uint64_t n) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(draw) * n) >> 64);
}

Combo random_combo(std::span<const ValueAxis> axes, std::uint64_t& state) {
    Combo c(axes.size());
    for (std::size_t j = 0; j < axes.size(); ++j)
        c[j] = index_below(splitmix_next(state), std::max<std::uint64_t>(axes[j].size(), 1));
    return c;
}

std::optional<Combo> random_untried_combo(std::span<const ValueAxis> axes, std::uint64_t& state,
                                          const TriedSet& tried) {
    for (int attempt = 0; attempt < kUntriedAttempts; ++attempt) {
        Combo c = random_combo(axes, state);
        if (tried.empty() || !tried.contains(c)) return c;
    }
    return std::nullopt;
}

std::vector<InputValue> combo_values(std::span<const ValueAxis> axes, const Combo& combo) {
    const std::size_t n = std::min(axes.size(), combo.size());
    std::vector<InputValue> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) out.push_back(axes[k].at(combo[k]));
    return out;
}

std::string lab_value_text(const InputValue& value) {
    switch (value.index()) {
        case 0: return fmt::format("{}", std::get<std::int64_t>(value));
        case 1: {
            std::string s = fmt::format("{:.6f}", std::get<double>(value));
            while (!s.empty() && s.back() == '0') s.pop_back();
            if (!s.empty() && s.back() == '.') s.pop_back();
            return s;
        }
        case 2: return std::get<bool>(value) ? "on" : "off";
        default: return std::get<std::string>(value);
    }
}

}  // namespace orv::engine
