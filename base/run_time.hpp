// The time a run of script code spends, the one clock of every script limit
// (Pine's calculation, the script kit's loads, bars and whole runs): its
// thread's own CPU time, so that a busy machine, whose scheduler sets the
// thread aside for a while, never ends an honest run. The CPU clock is a
// system call; the wall clock is cheap and never runs slower than one
// thread's CPU clock, so a run is read on the wall clock and the CPU clock is
// looked at only once the wall time says a limit may have passed.
#pragma once

#include <cstdint>

namespace orv::base {

// The monotonic wall clock in nanoseconds (never 0).
std::int64_t steady_ns();
// The calling thread's CPU time in nanoseconds.
std::int64_t thread_cpu_ns();

// Clocks a test puts in place of the two above.
struct RunClocks {
    std::int64_t (*wall)();
    std::int64_t (*cpu)();
};

// The CPU time a run spent on its thread up to its last reading. The run is
// read at moments it was working (`reach`): from one reading to the next it
// counts as working, which its wall time bounds from above. Past a small
// start the thread's CPU clock is noted once, and the CPU time since then
// bounds it too; a limit is passed only when both bounds are past it. A run
// that goes on on another thread counts its time until then at the wall's.
class RunTime {
public:
    // The wall clock's instant now.
    std::int64_t now() const { return clocks_ ? clocks_->wall() : steady_ns(); }
    // Counting starts at `now` (a reading), from nothing.
    void restart(std::int64_t now);
    // The run worked from the last reading up to `now`.
    void reach(std::int64_t now);
    // Whether the CPU time spent up to the last reading is over `limit_ns`.
    bool over(std::int64_t limit_ns);
    // For tests: the clocks to read instead of the real ones (null: the real ones).
    void use_clocks(const RunClocks* clocks) { clocks_ = clocks; }

private:
    std::int64_t cpu_now() const { return clocks_ ? clocks_->cpu() : thread_cpu_ns(); }
    void note_cpu();

    const RunClocks* clocks_ = nullptr;
    std::int64_t mark_ = 0;  // the last reading
    std::int64_t wall_ = 0;  // the wall time from the start to the last reading
    // The CPU clock once noted: its reading, the wall time spent by then
    // (which stands for the CPU time before it), and whose clock it is.
    std::int64_t cpu_base_ = 0;
    std::int64_t wall_at_base_ = 0;
    const void* thread_ = nullptr;
    // The CPU bound at the last look at the CPU clock, and the wall time
    // then: until the wall time grows past the limit's distance from it, the
    // bound cannot have passed the limit.
    std::int64_t cpu_spent_ = 0;
    std::int64_t wall_at_look_ = -1;
};

}  // namespace orv::base
