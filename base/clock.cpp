#include "base/clock.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orv::base {

namespace {

class SystemClock final : public Clock {
public:
    std::int64_t now_ms() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    std::chrono::steady_clock::time_point mono() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds d) const override { std::this_thread::sleep_for(d); }
    bool sleep_until(std::chrono::steady_clock::time_point until, std::stop_token stop) const override {
        // The stop notifies the wait through the token's callback.
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        (void)cv.wait_until(lock, stop, until, [] { return false; });
        return !stop.stop_requested();
    }
};

}  // namespace

bool Clock::sleep_until(std::chrono::steady_clock::time_point until, std::stop_token stop) const {
    if (stop.stop_requested()) return false;
    const auto now = mono();
    if (now < until) sleep_for(std::chrono::ceil<std::chrono::milliseconds>(until - now));
    return !stop.stop_requested();
}

const Clock& system_clock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace orv::base
