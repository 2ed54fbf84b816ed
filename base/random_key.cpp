#include "base/random_key.hpp"

#include <cstdint>
#include <random>

#include <fmt/format.h>

namespace orv::base {

std::string random_key() {
    // Seeded from the system's entropy once per thread: keys of two windows,
    // two threads or two computers do not follow one another.
    thread_local std::mt19937_64 draw{(std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}()};
    return fmt::format("{:016x}", draw());
}

}  // namespace orv::base
