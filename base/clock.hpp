// Injectable clocks, so time-outs and back-offs can be tested in milliseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>

namespace orv::base {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall time: milliseconds since 1970-01-01 UTC.
    virtual std::int64_t now_ms() const = 0;
    // Monotonic time for measuring intervals.
    virtual std::chrono::steady_clock::time_point mono() const = 0;
    virtual void sleep_for(std::chrono::milliseconds d) const = 0;
    // Sleeps until the monotonic instant `until` or until `stop` is asked,
    // whichever comes first, so a worker's pause never holds up its end;
    // true when `until` came. A clock that moves only as it is slept (a
    // test's) sleeps the whole rest at once.
    virtual bool sleep_until(std::chrono::steady_clock::time_point until, std::stop_token stop) const;
};

// The real clocks.
const Clock& system_clock();

// A clock that only moves when told to; sleeping advances it at once.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start_ms = 1'700'000'000'000) : ms_(start_ms) {}
    std::int64_t now_ms() const override { return ms_.load(); }
    std::chrono::steady_clock::time_point mono() const override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(mono_ms_.load()));
    }
    void sleep_for(std::chrono::milliseconds d) const override { advance(d); }
    void advance(std::chrono::milliseconds d) const {
        ms_ += d.count();
        mono_ms_ += d.count();
    }
    void set_ms(std::int64_t ms) { ms_ = ms; }

private:
    mutable std::atomic<std::int64_t> ms_;
    mutable std::atomic<std::int64_t> mono_ms_{0};
};

}  // namespace orv::base
