// The demo's clock in the tests: its prices are read at one instant, whenever
// and however fast the tests run, so what a test sees of the demo is the same
// on every run. Every test program of the data layer and above links it.
#pragma once

#include "base/clock.hpp"

#include <cstdint>

namespace orv::test {

// Wednesday 12 March 2025, 14:30 UTC: New York's and Europe's exchanges are
// open, and every interval has a full window of history behind it.
inline constexpr std::int64_t kDemoInstantMs = 1'741'789'800'000;

// The clock the demo reads in place of the wall clock; it moves only when a
// test advances it.
base::ManualClock& demo_clock();

}  // namespace orv::test
