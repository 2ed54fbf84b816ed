#include "tests/support/demo_clock.hpp"

#include "data/bar_cache.hpp"
#include "data/demo.hpp"
#include "data/http.hpp"
#include "tests/support/process_state.hpp"

#include <string>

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

// The data layer's process-wide state, which every test gives back: the
// demo's instant, the stop of every transfer an application's end makes, and
// the bar caches' shutdown (orv::test::AppEndScope, tests/support/app_end.hpp, puts both back).
[[maybe_unused]] const bool data_states_kept = [] {
    keep_across_tests({"the demo's instant", [] { return std::to_string(data::demo_now_ms()); },
                       [](const std::string& was) {
                           data::set_demo_clock(&demo_clock());
                           demo_clock().set_ms(std::stoll(was));
                       },
                       "move orv::test::demo_clock() back, or give the reader a clock of its own"});
    keep_across_tests({"the network's stop", [] { return std::string(data::transfers_stopped() ? "stopped" : "open"); },
                       [](const std::string& was) {
                           if (was == "stopped") data::stop_all_transfers();
                           else data::allow_transfers();
                       },
                       "a test that ends an application holds an orv::test::AppEndScope"});
    keep_across_tests({"the bar caches' shutdown",
                       [] { return std::string(data::bar_cache_registry().closed() ? "shut down" : "open"); },
                       [](const std::string& was) {
                           if (was == "open") data::bar_cache_registry().reopen();
                           else data::shutdown_bar_caches();
                       },
                       "close a test's caches with an orv::test::AppEndScope"});
    return true;
}();

}  // namespace

}  // namespace orv::test
