#pragma once

#include <bit>
#include <cstdint>

namespace orv::test {

// Equal to the last bit, NaN payloads and the sign of zero included: what a
// faster form of a computation must give against its plain steps.
inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace orv::test
