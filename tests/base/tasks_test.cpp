#include "base/tasks.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>

namespace orv::base {
namespace {

// A process with one core: oneTBB gives the caller's arena no worker there,
// so background tasks must still start while nobody waits for them (the
// screener's scan, the custom indices' pass and the chart's pictures are
// taken by later frames). Each case runs in a process of its own, and this
// one pins itself before oneTBB first counts the cores.
TEST(BackgroundTasks, RunWhileNobodyWaitsOnASingleCore) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &cores)) ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    ASSERT_EQ(tbb::info::default_concurrency(), 1);

    BackgroundTasks tasks;
    std::atomic<bool> ran{false};
    tasks.run([&] { ran = true; });
    EXPECT_TRUE(test::wait_until([&] { return ran.load(); })) << "a background task never started";

    // And a wait still sees every task done.
    std::atomic<int> count{0};
    for (int i = 0; i < 100; ++i) tasks.run([&] { ++count; });
    tasks.wait();
    EXPECT_EQ(count.load(), 100);
}

}  // namespace
}  // namespace orv::base
