#include "pine/natives/args.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace orv::pine {

const Value& na_value() {
    static const Value na;
    return na;
}

double arg_float(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1.0 : 0.0;
        case ValueTag::Int: return double(v.i);
        case ValueTag::Float: return v.f;
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}

std::optional<std::int64_t> truncate_saturating(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    if (x >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(x);
}

std::int64_t arg_int_or(const Value& v, std::int64_t d) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1 : 0;
        case ValueTag::Int: return v.i;
        case ValueTag::Float: return truncate_saturating(v.f).value_or(d);
        default: return d;
    }
}

PineResult<std::int64_t> arg_length(const Value& v) {
    std::optional<std::int64_t> n;
    switch (v.tag) {
        case ValueTag::Bool: n = v.flag ? 1 : 0; break;
        case ValueTag::Int: n = v.i; break;
        case ValueTag::Float: n = truncate_saturating(v.f); break;
        default: break;
    }
    if (!n) return pine_fail("The length is na.", 0);
    if (*n <= 0) return pine_fail("The length must be greater than 0 (got " + std::to_string(*n) + ").", 0);
    return *n;
}

std::string_view arg_text_or(const Value& v, std::string_view d) {
    return v.tag == ValueTag::String ? v.text() : d;
}

std::optional<std::uint32_t> arg_color(const Value& v) {
    if (v.tag != ValueTag::Color) return std::nullopt;
    return v.small;
}

std::uint64_t state_key(std::initializer_list<double> params) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (double p : params) {
        h ^= std::bit_cast<std::uint64_t>(p);
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace orv::pine
