// When the window loop draws: a frame is drawn for input, a wake from a
// worker, a window that needs its picture again, or a repaint that fell due
// (animations, ticking prices, toasts); otherwise the loop waits. Why each
// frame was drawn is kept, so an idle window that still draws says who asked.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// What the loop knows when it may draw the next frame.
struct FrameCause {
    bool settling = false;  // frames still due after input, or a test run that never waits
    bool input = false;     // input events wait in the toolkit's queue
    bool woken = false;     // a worker asked for a frame (new data, a finished job)
    bool damaged = false;   // the window was resized or shown again
    double now = 0.0;
    double repaint_due = 0.0;           // the interface clock's next requested frame; infinity for none
    std::source_location repaint_by{};  // where that frame was asked for
    double last_frame = -1.0e300;       // when the loop last drew
    std::string_view woken_by{};        // the threads whose wakes wait, for the record
};

// Workers' wakes draw at most one frame in this time: many arrivals (a pass
// of quotes, a burst of bars) in one frame's time are taken by one frame.
inline constexpr double kWorkerFramePeriod = 1.0 / 60.0;

// How long the loop may wait for input: until the next requested frame or the
// next save, whichever comes first; zero while settling.
double frame_wait_seconds(const FrameCause& cause, double until_save_seconds);

enum class FrameWhy : std::uint8_t { Settling, Input, Worker, Damaged, Repaint };
inline constexpr std::size_t kFrameWhyCount = 5;
struct FrameReason {
    FrameWhy why = FrameWhy::Settling;
    std::source_location requester{};  // for a repaint: where it was asked for
    std::string woken_by{};            // for a worker's frame: the threads that woke the loop ("data-hub, logos")
};

// Why the loop draws a frame now, or none. A wait that ended for the save
// alone, or for window-system traffic that changes nothing shown, draws none.
std::optional<FrameReason> frame_reason(const FrameCause& cause);
inline bool frame_needed(const FrameCause& cause) { return frame_reason(cause).has_value(); }

// The loop's record of why it drew: frames by reason, and the repaints by
// where they were asked for (the most frequent first in the summary).
class FrameTally {
public:
    void count(const FrameReason& reason);
    long frames(FrameWhy why) const { return by_why_[std::size_t(why)]; }
    // Repaints asked for at `file` (its path's tail, e.g. "chart/ui/pane.cpp"), any line.
    long repaints_from(std::string_view file) const;
    // Workers' frames that a wake of the thread named `thread` took part in.
    long frames_woken_by(std::string_view thread) const;
    // One line for the log: "12 frames: 8 for input, 1 for workers, 3 for
    // repaints (2 asked at app/chart/ui/pane.cpp:400, 1 at ...; woken by data-hub 1)".
    std::string summary() const;

private:
    struct Requester {
        const char* file = nullptr;
        std::uint_least32_t line = 0;
        long count = 0;
    };
    struct Waker {
        std::string thread;
        long count = 0;
    };
    std::array<long, kFrameWhyCount> by_why_{};
    std::vector<Requester> requesters_;
    std::vector<Waker> wakers_;
};

// Adds the names in `more` ("a, b") to `names` that it does not hold yet.
void add_wakers(std::string& names, std::string_view more);

// The workers' wake: many wakes before the loop takes them are one, and only
// the first of them needs to rouse the window system. Who woke is kept with
// the wake, so the frame that takes it can say which threads asked for it.
class WakeLatch {
public:
    // True for the first wake since the loop last took them.
    bool raise() { return !raised_.exchange(true, std::memory_order_acq_rel); }
    // The same, by the thread named `who` (a few different names are kept until the take).
    bool raise(std::string_view who);
    // Whether any wake came since the last take; clears them.
    bool take() { return raised_.exchange(false, std::memory_order_acq_rel); }
    // The same, with the names of the threads that woke ("data-hub, logos"; empty for none named).
    bool take(std::string& woken_by);

private:
    std::atomic<bool> raised_{false};
    std::mutex names_mutex_;
    std::string names_;  // joined by ", "
};

}  // namespace orv::app
