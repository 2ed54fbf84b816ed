// Work run on a CPU it shares with threads that spin the whole time, so that
// the scheduler keeps setting it aside: the wall time it takes is several
// times the CPU time it spends, on any machine.
#pragma once

#include <cstdint>
#include <functional>

namespace orv::test {

struct CrowdedRun {
    std::int64_t cpu_ns = 0;   // the work's thread's own CPU time
    std::int64_t wall_ns = 0;  // the wall time it took
    bool pinned = false;       // all of them on one CPU (else spread, with more spinners than CPUs)
};

// Runs `work` on a thread of its own, beside `spinners` busy threads that
// share its CPU, started before it and stopped after it.
CrowdedRun run_crowded(const std::function<void()>& work, int spinners = 8);

// `work` alone on a thread of its own: its thread's CPU time and its wall time.
CrowdedRun run_alone(const std::function<void()>& work);

}  // namespace orv::test
