// The guard around every frame: paces frames to at most 144 a second, stamps
// the frame's start for the stall watchdog, and survives a panic in the frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace orv::app {

inline constexpr std::chrono::nanoseconds kFrameInterval{6'944'444};

// How long to sleep before a frame that starts at `now` when the previous one
// started at `last`: the rest of the frame interval, or nothing.
std::chrono::nanoseconds pacing_sleep(std::optional<std::chrono::steady_clock::time_point> last,
                                      std::chrono::steady_clock::time_point now);

class FrameWrapper {
public:
    // Runs one frame. Returns false when the body panicked: the panic was then
    // counted and logged under "RECOVERED", and the caller closes what a broken
    // frame may have left open.
    bool run(const std::function<void()>& body);

    std::uint32_t panic_count() const { return panics_; }
    // When the frame being run (or the last one) was let start.
    std::optional<std::chrono::steady_clock::time_point> frame_start() const { return last_start_; }

private:
    std::optional<std::chrono::steady_clock::time_point> last_start_;
    std::uint32_t panics_ = 0;
};

}  // namespace orv::app
