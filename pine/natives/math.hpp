// The math.* built-ins over Pine values: elementary functions, rounding,
// extremes and averages of argument lists, the rolling sum and the seeded
// xorshift64* generator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pine/error.hpp"
#include "pine/value.hpp"
#include "series/ta.hpp"

namespace orv::pine {

// The one-argument members by their Pine name ("math.abs", "math.sqrt" ...);
// none for a name that is not one of them.
using MathUnaryFn = Value (*)(const Value&);
MathUnaryFn math_unary(std::string_view name);

Value math_round(const Value& number, const Value& precision);
Value math_pow(const Value& base, const Value& exponent);
Value math_max(std::span<const Value> args);
Value math_min(std::span<const Value> args);
Value math_avg(std::span<const Value> args);
Value math_round_to_mintick(const Value& number, double mintick);

// math.sum: the rolling window of its call site, rebuilt when the length changes.
struct MathSumState {
    std::int64_t length = 0;
    series::SumState sum;
};
PineResult<Value> math_sum(std::optional<MathSumState>& state, const Value& source, const Value& length);

// math.random: `state` is 0 before the first call; `step_serial` seeds a call without a seed.
Value math_random(std::uint64_t& state, const Value& min, const Value& max, const Value& seed,
                  std::uint64_t step_serial);

}  // namespace orv::pine
