#include "tests/support/demo_clock.hpp"

#include "data/demo.hpp"

namespace orv::test {

base::ManualClock& demo_clock() {
    // Never destroyed: a detached worker may still read it while the process ends.
    static base::ManualClock& clock = *new base::ManualClock(kDemoInstantMs);
    return clock;
}

namespace {

// Set before main, so no test and no worker a test starts reads the demo at
// the wall clock's time.
[[maybe_unused]] const bool demo_clock_is_set = [] {
    data::set_demo_clock(&demo_clock());
    return true;
}();

}  // namespace

}  // namespace orv::test
