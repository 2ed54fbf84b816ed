/*
 * Reads built-in arguments into plain numbers, texts and colours, giving nullopt or a default
 * where the kind doesn't fit; arg_length goes through arg_int, so bools and floats count as
 * lengths too.
 */
#include "pine/natives/args.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace orv::pine {

const Value& na_value() {
    // One shared object, so arg_at can return a reference for a missing position.
    static const Value na;
    return na;
}

std::optional<std::int64_t> truncate_saturating(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    return saturating_int(x);
}

std::optional<std::int64_t> arg_int(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1 : 0;
        case ValueTag::Int: return v.i;
        case ValueTag::Float: return truncate_saturating(v.f);
        default: return std::nullopt;
    }
}

PineResult<std::int64_t> arg_length(const Value& v) {
    const std::optional<std::int64_t> n = arg_int(v);
    if (!n) return pine_fail("The length is na.", 0);
    // Floats are already truncated here: 0.9 fails as 0, 1.9 passes as 1.
    if (*n <= 0) return pine_fail("The length must be greater than 0 (got " + std::to_string(*n) + ").", 0);
    return *n;
}

// The view borrows its characters, so v or d must outlive it.
std::string_view arg_text_or(const Value& v, std::string_view d) { return v.tag == ValueTag::String ? v.text() : d; }

std::optional<std::uint32_t> arg_color(const Value& v) {
    if (v.tag != ValueTag::Color) return std::nullopt;
    return v.small;
}

std::uint64_t state_key(std::initializer_list<double> params) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (double p : params) {
        // Takes all 64 bits in one step; 0.0 and -0.0 give different keys though they compare
        // equal.
        h ^= std::bit_cast<std::uint64_t>(p);
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace orv::pine
