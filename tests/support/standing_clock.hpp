// A clock that never moves and whose sleeps outlast the hang deadline unless
// the sleeper is stopped: a worker on it ends only when its waits end at the
// stop itself, never by time passing or by a later look at a flag.
#pragma once

#include "base/clock.hpp"
#include "tests/support/hang.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orv::test {

class StandingClock final : public base::Clock {
public:
    explicit StandingClock(std::int64_t ms = 1'700'000'000'000) : ms_(ms) {}
    std::int64_t now_ms() const override { return ms_; }
    std::chrono::steady_clock::time_point mono() const override { return {}; }
    void sleep_for(std::chrono::milliseconds) const override {
        ++sleeps_;
        std::this_thread::sleep_for(2 * kHangDeadline);
    }
    bool sleep_until(std::chrono::steady_clock::time_point until, std::stop_token stop) const override {
        if (until <= mono()) return !stop.stop_requested();
        ++sleeps_;
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        (void)cv.wait_for(lock, stop, 2 * kHangDeadline, [] { return false; });
        return !stop.stop_requested();
    }
    // Sleeps begun so far: a worker that began one is in its wait.
    int sleeps() const { return sleeps_.load(); }

private:
    std::int64_t ms_;
    mutable std::atomic<int> sleeps_{0};
};

}  // namespace orv::test
