/*
 * Runs one frame body at a time: waits out the frame interval, publishes the start stamp, calls
 * the body and turns any exception into log entries and a false result. The stamp is non-zero only
 * while the body runs, and both ways out reset it.
 */
#include "app/window/frame_wrapper.hpp"

#include "app/window/diagnostics.hpp"
#include "base/diag.hpp"
#include "base/fault.hpp"

#include <fmt/format.h>
#include <time.h>

namespace orv::app {

namespace {

void sleep_precisely(std::chrono::nanoseconds d) {
    // A relative monotonic sleep in nanoseconds: the system's high-resolution timer.
    timespec ts{static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
    // A signal can end the sleep early; the call then writes the time left into ts, and the loop
    // sleeps on for that. The duration must not be negative, or the call would fail forever.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) != 0) {}
}

}  // namespace

std::chrono::nanoseconds pacing_sleep(std::optional<std::chrono::steady_clock::time_point> last,
                                      std::chrono::steady_clock::time_point now) {
    using namespace std::chrono;
    if (!last) return nanoseconds(0);
    nanoseconds elapsed = now - *last;
    if (elapsed.count() < 0) elapsed = nanoseconds(0);  // the clock stepped back
    if (elapsed >= seconds(1)) return nanoseconds(0);
    // A frame asked for 3 ms after the last start sleeps 3,944,444 ns.
    if (elapsed < kFrameInterval) return kFrameInterval - elapsed;
    return nanoseconds(0);
}

bool FrameWrapper::run(const std::function<void()>& body) {
    auto wait = pacing_sleep(last_start_, std::chrono::steady_clock::now());
    if (wait.count() > 0) sleep_precisely(wait);
    // Read again after the sleep, so the next interval counts from the actual start.
    last_start_ = std::chrono::steady_clock::now();
    frame_started_ms().store(stamp_now(), std::memory_order_relaxed);
    try {
        body();
        frame_started_ms().store(0, std::memory_order_relaxed);
        return true;
    } catch (...) {
        // Cleared before the logging, so that time isn't taken for a running frame.
        frame_started_ms().store(0, std::memory_order_relaxed);
        auto caught = base::describe_current_exception();
        // Our faults were logged with their stack where they were raised; other
        // exceptions have not been logged yet.
        if (!caught.fault)
            base::write_log_line("PANIC",
                                 fmt::format("frame failed: {}\nstack backtrace:\n{}", caught.message, caught.trace));
        ++panics_;
        base::write_log_line("RECOVERED", fmt::format("A frame panicked ({} so far).", panics_));
        return false;
    }
}

}  // namespace orv::app
