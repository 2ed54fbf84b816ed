#include "base/run_time.hpp"

#include <algorithm>
#include <chrono>

#include <time.h>

namespace orv::base {

namespace {

// A run shorter than this on the wall clock never reads the CPU clock: the
// lab's trials and most bars end well before it, and what the wall counted up
// to here stands for the CPU time before the note, a few milliseconds at most
// against a limit of seconds.
constexpr std::int64_t kCpuNotedAfterNs = 2'000'000;

// One address per thread, which tells whose CPU clock a note is of.
const void* this_thread_tag() {
    static thread_local const char tag = 0;
    return &tag;
}

}  // namespace

std::int64_t steady_ns() {
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return ns == 0 ? 1 : ns;
}

std::int64_t thread_cpu_ns() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return -1;
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void RunTime::restart(std::int64_t now) {
    mark_ = now;
    wall_ = 0;
    thread_ = nullptr;
    cpu_spent_ = 0;
    wall_at_look_ = -1;
}

void RunTime::reach(std::int64_t now) {
    // Never read before (a copy of a run, which counts from its own first
    // reading): nothing to count up to here.
    if (mark_ != 0 && now > mark_) wall_ += now - mark_;
    mark_ = now;
    if (thread_ == nullptr && wall_ > kCpuNotedAfterNs) [[unlikely]]
        note_cpu();
}

void RunTime::note_cpu() {
    const std::int64_t cpu = cpu_now();
    if (cpu < 0) return;  // no CPU clock: the wall time alone counts
    cpu_base_ = cpu;
    wall_at_base_ = wall_;
    thread_ = this_thread_tag();
}

bool RunTime::over(std::int64_t limit_ns) {
    if (wall_ <= limit_ns) return false;
    // The thread's CPU time grows no faster than the wall's: since the last
    // look the bound grew by the wall time spent at most.
    if (wall_at_look_ >= 0 && cpu_spent_ <= limit_ns && wall_ - wall_at_look_ <= limit_ns - cpu_spent_) return false;
    std::int64_t bound = wall_;
    if (thread_ == this_thread_tag()) {
        const std::int64_t cpu = cpu_now();
        if (cpu >= 0) bound = std::min(bound, wall_at_base_ + (cpu - cpu_base_));
    } else {
        // Not noted yet, or noted on another thread: what was spent so far
        // counts at the wall's, and this thread's clock from here on.
        note_cpu();
    }
    cpu_spent_ = bound;
    wall_at_look_ = wall_;
    return bound > limit_ns;
}

}  // namespace orv::base
