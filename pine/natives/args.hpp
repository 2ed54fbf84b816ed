// How every built-in reads its arguments: positions past the list read as na,
// numbers and texts fall back to defaults, and windowed built-ins share one
// length rule and one way of keying their per-call-site state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "pine/error.hpp"
#include "pine/value.hpp"

namespace orv::pine {

const Value& na_value();
inline const Value& arg_at(std::span<const Value> args, std::size_t i) {
    return i < args.size() ? args[i] : na_value();
}

// bool 1/0, int converted, float as is; every other kind NaN.
inline double arg_float(const Value& v) { return numeric_view(v); }
// bool 1/0, int as is, finite float truncated and saturated; none for anything else.
std::optional<std::int64_t> arg_int(const Value& v);
// arg_int, or d where it gives none.
inline std::int64_t arg_int_or(const Value& v, std::int64_t d) { return arg_int(v).value_or(d); }
// The length of a windowed built-in, or "The length is na." /
// "The length must be greater than 0 (got <n>).".
PineResult<std::int64_t> arg_length(const Value& v);
std::string_view arg_text_or(const Value& v, std::string_view d);
std::optional<std::uint32_t> arg_color(const Value& v);

// Float to int64, truncating toward zero and saturating; none for NaN or infinities.
std::optional<std::int64_t> truncate_saturating(double x);

// FNV-1a over the bit patterns of a built-in's shaping parameters.
std::uint64_t state_key(std::initializer_list<double> params);

}  // namespace orv::pine
