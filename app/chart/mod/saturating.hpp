// Times and lengths in milliseconds moved by a step without wrapping round:
// a cut far before the epoch stays the earliest time there is.
#pragma once

#include <cstdint>
#include <limits>

namespace orv::app {

// a - b, held at the ends of the range instead of overflowing.
inline std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

}  // namespace orv::app
