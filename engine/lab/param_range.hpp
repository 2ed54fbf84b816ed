// The values an optimiser run may try for each varied input, the number of
// their combinations, the order a grid visits them and random draws of
// untried ones.
//
// A range is never expanded to be counted or searched: each input's values
// are an `ValueAxis` that computes the value at an index, so a range of
// billions of integers costs nothing until a run picks from it, and the
// grid's cap is checked on the count alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/lab/lab_setup.hpp"
#include "series/inputs.hpp"

namespace orv::engine {

using InputValue = series::InputValue;

// One combination: an index into each input's values, in input order.
using Combo = std::vector<std::uint64_t>;

struct ComboHash {
    std::size_t operator()(const Combo& c) const noexcept;
};
using TriedSet = std::unordered_set<Combo, ComboHash>;

// The values of one range, in order, computed on demand.
class ValueAxis {
public:
    explicit ValueAxis(const Range& range);
    std::uint64_t size() const { return count_; }
    InputValue at(std::uint64_t index) const;

private:
    Range range_;
    std::uint64_t count_ = 0;
    // Int: lo and step; Float: lo, step and the rounding factor.
    std::int64_t int_lo_ = 0;
    std::uint64_t int_step_ = 1;
    double lo_ = 0, step_ = 0, factor_ = 1;
};

// Float ranges never hold more than this many values.
inline constexpr std::int64_t kMaxFloatSteps = 1'000'000;
// `expand_param_range` lists at most this many values of an integer range;
// the search itself never needs the list.
inline constexpr std::uint64_t kMaxListedValues = 1'000'001;

// The number of values of a range, without listing them.
std::uint64_t range_value_count(const Range& range);
// The values to try, in order (an integer range's first `kMaxListedValues`).
std::vector<InputValue> expand_param_range(const Range& range);
// Combinations of the params' value lists (an empty list counts as 1),
// saturating at the largest 64-bit value.
std::uint64_t count_combinations(std::span<const LabParam> params);

std::vector<ValueAxis> value_axes(std::span<const LabParam> params);

// Grid combination number k: the first input changes fastest.
Combo grid_combo(std::span<const ValueAxis> axes, std::uint64_t k);

// SplitMix64, the random source of a run.
std::uint64_t splitmix_next(std::uint64_t& state);
// An index below n from one draw (the upper half of draw × n).
std::uint64_t index_below(std::uint64_t draw, std::uint64_t n);
inline constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15ULL;

// One random combination: one draw per input, in input order.
Combo random_combo(std::span<const ValueAxis> axes, std::uint64_t& state);
// A random combination not in `tried`, or nothing after 200 draws.
std::optional<Combo> random_untried_combo(std::span<const ValueAxis> axes, std::uint64_t& state, const TriedSet& tried);

std::vector<InputValue> combo_values(std::span<const ValueAxis> axes, const Combo& combo);

// The short text a value is shown with: 1.5, 10, on, off, the text itself.
std::string lab_value_text(const InputValue& value);

}  // namespace orv::engine
