// The clock of every script limit: what a run spent on its own thread, read
// through the wall clock and bounded by the thread's CPU clock once noted.
#include "base/run_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace orv::base {
namespace {

constexpr std::int64_t kMs = 1'000'000;

std::int64_t g_wall = 1, g_cpu = 0;
std::int64_t fake_wall() { return g_wall; }
std::int64_t fake_cpu() { return g_cpu; }
constexpr RunClocks kFake{fake_wall, fake_cpu};

// The run works `wall` of wall time, `cpu` of it on the CPU, then is read.
void work(RunTime& t, std::int64_t wall, std::int64_t cpu) {
    g_wall += wall;
    g_cpu += cpu;
    t.reach(t.now());
}

TEST(RunTime, ALimitPassesOnlyWhenTheThreadReallySpentIt) {
    struct Case {
        const char* name;
        std::int64_t wall, cpu;  // after 3 ms of both, which notes the CPU clock
        bool over;
    } const cases[] = {
        {"the machine set the thread aside", 10'000 * kMs, 0, false},
        {"the thread worked all along", 10'000 * kMs, 10'000 * kMs, true},
        {"just under the limit on the CPU", 9'000 * kMs, 4'996 * kMs, false},
        {"just past it", 9'000 * kMs, 4'998 * kMs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_wall = 1, g_cpu = 0;
        RunTime t;
        t.use_clocks(&kFake);
        t.restart(t.now());
        work(t, 3 * kMs, 3 * kMs);
        EXPECT_FALSE(t.over(5'000 * kMs));
        work(t, c.wall, c.cpu);
        EXPECT_EQ(t.over(5'000 * kMs), c.over);
        // Asked again with nothing more spent, the answer stands.
        EXPECT_EQ(t.over(5'000 * kMs), c.over);
    }
}

TEST(RunTime, WhatTheWallCountedBeforeTheCpuClockIsNotedStands) {
    g_wall = 1, g_cpu = 0;
    RunTime t;
    t.use_clocks(&kFake);
    t.restart(t.now());
    work(t, 6'000 * kMs, 0);
    EXPECT_TRUE(t.over(5'000 * kMs));
}

// A copy of a run, never read or restarted, counts from its own first reading.
TEST(RunTime, ARunNeverReadCountsFromItsFirstReading) {
    g_wall = 1'000'000 * kMs, g_cpu = 0;
    RunTime t;
    t.use_clocks(&kFake);
    t.reach(t.now());
    EXPECT_FALSE(t.over(1));
    work(t, 2 * kMs, 2 * kMs);
    EXPECT_TRUE(t.over(1 * kMs));
}

// Another thread's CPU clock tells nothing of this run: what it spent there
// counts at the wall's.
TEST(RunTime, ARunThatGoesOnOnAnotherThreadCountsItsWallTime) {
    g_wall = 1, g_cpu = 0;
    RunTime t;
    t.use_clocks(&kFake);
    t.restart(t.now());
    work(t, 3 * kMs, 3 * kMs);
    bool over = false;
    std::thread([&] {
        work(t, 6'000 * kMs, 0);
        over = t.over(5'000 * kMs);
    }).join();
    EXPECT_TRUE(over);
}

// The real clocks: a thread that sleeps spends nothing, one that works does.
TEST(RunTime, TheThreadsOwnClockStandsStillWhileItSleeps) {
    const std::int64_t before = thread_cpu_ns();
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(thread_cpu_ns() - before, 100 * kMs);
    EXPECT_GT(steady_ns(), 0);
}

}  // namespace
}  // namespace orv::base
