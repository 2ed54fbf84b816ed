// Bars and helpers shared by the series tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "series/bar.hpp"
#include "series/civil_date.hpp"
#include "series/builtins/catalog.hpp"
#include "series/profile.hpp"
#include "series/study.hpp"

namespace orv::test {

inline constexpr std::int64_t kHour = 3'600'000;
inline constexpr std::int64_t kDay = 86'400'000;

// Milliseconds since the epoch of a UTC wall-clock time.
inline std::int64_t utc_ms(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    return series::days_from_civil(y, m, d) * kDay + hour * kHour + std::int64_t(minute) * 60'000;
}

// A deterministic wandering series with finite prices and volumes.
inline std::vector<series::Bar> wandering_bars(std::size_t n, std::int64_t start_ms = 1704067200000,
                                               std::int64_t step_ms = 86'400'000) {
    std::vector<series::Bar> bars;
    bars.reserve(n);
    std::uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double((seed >> 11) & 0xFFFFF) / double(0xFFFFF);  // 0..1
    };
    double price = 100.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double open = price;
        const double close = open * (1.0 + (next() - 0.5) * 0.04);
        const double high = std::max(open, close) * (1.0 + 0.001 + next() * 0.01);
        const double low = std::min(open, close) * (1.0 - 0.001 - next() * 0.01);
        const double volume = 1000.0 + std::floor(next() * 4000.0);
        bars.push_back(series::Bar{start_ms + std::int64_t(i) * step_ms, open, high, low, close, volume});
        price = close;
    }
    return bars;
}

// Bars whose close is the given value and whose other prices follow it.
inline std::vector<series::Bar> close_bars(const std::vector<double>& closes, double volume = 1000.0) {
    std::vector<series::Bar> bars;
    std::int64_t t = 1704067200000;
    for (double c : closes) {
        bars.push_back(series::Bar{t, c, c, c, c, volume});
        t += 86'400'000;
    }
    return bars;
}

inline bool same_value(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Two flag or colour series read the same at each of n bars (one never set reads 0).
template <class T>
bool same_series(const std::vector<T>& a, const std::vector<T>& b, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        if (series::output_at(a, k) != series::output_at(b, k)) return false;
    return true;
}

template <class T>
bool same_series(const std::vector<std::vector<T>>& a, const std::vector<std::vector<T>>& b, std::size_t n) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_series(a[i], b[i], n)) return false;
    return true;
}

// Index of the first non-NaN element, or -1.
inline long first_value(const std::vector<double>& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!std::isnan(s[i])) return long(i);
    }
    return -1;
}

// Computes the catalogue row `id` over the bars with the given user inputs.
inline series::StudyInstance run_study(const std::string& id, const series::Inputs& inputs,
                                       const std::vector<series::Bar>& bars, std::uint32_t tf_count = 1,
                                       series::TimeUnit unit = series::TimeUnit::Day, const char* zone = "UTC") {
    const series::BuiltinEntry* entry = series::find_builtin(id);
    if (entry == nullptr) throw std::runtime_error("no study " + id);
    series::StudyInstance inst = series::create_study(*entry, inputs);
    const auto flags = series::new_day_flags(bars.data(), bars.size(), unit, zone);
    series::compute_study(inst, bars.data(), bars.size(), flags.data(), flags.size(), tf_count, unit);
    return inst;
}

// Inputs from key/value pairs.
inline series::Inputs inputs(std::initializer_list<std::pair<const char*, series::InputValue>> pairs) {
    series::Inputs in;
    for (const auto& [k, v] : pairs) in.values[k] = v;
    return in;
}

}  // namespace orv::test
