#include "base/clock.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/support/hang.hpp"

namespace orv::base {
namespace {

using namespace std::chrono_literals;

// A worker's pause ends at its deadline, or at once when its stop is asked,
// even with most of a long wait still to go.
TEST(ClockSleepUntil, EndsAtTheDeadlineOrAtTheStop) {
    enum class Stop { Never, Before, During };
    struct Case {
        const char* name;
        bool manual;
        std::chrono::milliseconds wait;
        Stop stop;
        bool came;                     // what the sleep answers
        std::int64_t manual_moved_ms;  // how far a manual clock moved
    };
    const Case cases[] = {
        {"real clock, short wait", false, 5ms, Stop::Never, true, 0},
        {"real clock, stopped before", false, 10min, Stop::Before, false, 0},
        {"real clock, stopped during a long wait", false, 10min, Stop::During, false, 0},
        {"manual clock sleeps the rest at once", true, 30s, Stop::Never, true, 30'000},
        {"manual clock, stopped before", true, 30s, Stop::Before, false, 0},
    };
    for (const Case& c : cases) {
        ManualClock manual(1'000);
        const Clock& clock = c.manual ? static_cast<const Clock&>(manual) : system_clock();
        std::stop_source stop;
        if (c.stop == Stop::Before) stop.request_stop();
        const auto until = clock.mono() + c.wait;
        auto sleeper = std::async(std::launch::async, [&] { return clock.sleep_until(until, stop.get_token()); });
        if (c.stop == Stop::During) {
            std::this_thread::sleep_for(20ms);  // most likely asleep by now; either way it must end
            stop.request_stop();
        }
        ASSERT_EQ(sleeper.wait_for(orv::test::kHangDeadline), std::future_status::ready) << c.name;
        EXPECT_EQ(sleeper.get(), c.came) << c.name;
        EXPECT_EQ(manual.now_ms() - 1'000, c.manual_moved_ms) << c.name;
    }
}

}  // namespace
}  // namespace orv::base
