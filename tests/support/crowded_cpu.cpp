/*
 * Times work on a fresh thread by reading that thread's CPU clock and the steady clock around it.
 * For a crowded run the worker pins itself first, starts the spinners, times the work once they
 * all run, then stops and joins them. The caller's own affinity is never changed, and its join
 * makes the result complete before it is returned.
 */
#include "tests/support/crowded_cpu.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace orv::test {

namespace {

std::int64_t thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t wall() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first CPU this process may run on, or -1.
int first_cpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) return c;
    return -1;
}

bool pin_to(int cpu) {
    if (cpu < 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// Must be called on the thread to be measured: CPU time spent by threads that the work starts is
// not counted.
CrowdedRun timed(const std::function<void()>& work) {
    CrowdedRun r;
    const std::int64_t c0 = thread_cpu(), w0 = wall();
    work();
    r.cpu_ns = thread_cpu() - c0;
    r.wall_ns = wall() - w0;
    return r;
}

}  // namespace

CrowdedRun run_crowded(const std::function<void()>& work, int spinners) {
    const int cpu = first_cpu();
    CrowdedRun result;
    std::thread worker([&] {
        // Unpinned, 8 spinners on 4 CPUs become 32 busy threads; a CPU count of 0, meaning
        // unknown, is taken as 1.
        const bool pinned = pin_to(cpu);
        // Unpinned, the spinners outnumber the CPUs instead.
        const int n = pinned ? spinners : spinners * int(std::max(1u, std::thread::hardware_concurrency()));
        std::atomic<bool> stop{false};
        std::atomic<int> spinning{0};
        std::vector<std::thread> busy;
        for (int i = 0; i < n; ++i)
            busy.emplace_back([&] {
                if (pinned) pin_to(cpu);
                // Counted from inside the thread, so the work cannot start before every spinner is
                // running.
                spinning.fetch_add(1);
                while (!stop.load(std::memory_order_relaxed)) {}
            });
        while (spinning.load() < n) std::this_thread::yield();
        result = timed(work);
        result.pinned = pinned;
        stop.store(true);
        // The spinners hold references to the flags above, so they must end before this scope
        // does.
        for (auto& t : busy) t.join();
    });
    worker.join();
    return result;
}

CrowdedRun run_alone(const std::function<void()>& work) {
    CrowdedRun result;
    std::thread worker([&] { result = timed(work); });
    worker.join();
    return result;
}

}  // namespace orv::test
