// A manual clock whose sleeps also pass a little real time, so a worker that
// loops on its sleeps runs at a pace a test can follow instead of flooding
// its channel between two reads.
#pragma once

#include "base/clock.hpp"

#include <chrono>
#include <thread>

namespace orv::test {

class PacedClock final : public base::Clock {
public:
    explicit PacedClock(std::int64_t start_ms) : clock_(start_ms) {}
    std::int64_t now_ms() const override { return clock_.now_ms(); }
    std::chrono::steady_clock::time_point mono() const override { return clock_.mono(); }
    void sleep_for(std::chrono::milliseconds d) const override {
        clock_.advance(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    base::ManualClock clock_;
};

}  // namespace orv::test
