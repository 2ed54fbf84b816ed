#include "base/thread.hpp"
#include "base/thread_end.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orv::base {
namespace {

// Shutdown waits for detached workers: the wait ends once they have, and
// gives up (false) at its limit while one still runs.
TEST(NamedThreads, ShutdownWaitsForDetachedWorkers) {
    std::atomic<bool> release{false};
    NamedThread worker("detached-worker", [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    worker.detach();
    EXPECT_FALSE(wait_for_detached_threads(std::chrono::milliseconds(30)));
    release = true;
    EXPECT_TRUE(wait_for_detached_threads(orv::test::kHangDeadline));
}

// An owner going away waits for its own workers and the threads they
// started, not for a thread detached before it came (a watchdog).
TEST(NamedThreads, AnOwnerWaitsOnlyForTheThreadsDetachedSinceItsMark) {
    std::atomic<bool> release_old{false}, release_new{false};
    NamedThread older("older-worker", [&] {
        while (!release_old) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    older.detach();
    const DetachMark mark = detach_mark();
    std::atomic<bool> child_started{false};
    NamedThread worker("owned-worker", [&] {
        NamedThread child("owned-child", [&] {
            while (!release_new) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        child.detach();
        child_started = true;
    });
    worker.detach();
    for (int i = 0; i < 60'000 && !child_started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(child_started);
    EXPECT_FALSE(wait_for_detached_threads_since(mark, std::chrono::milliseconds(30)));
    const std::vector<std::string> running = running_detached_threads_since(mark);
    EXPECT_NE(std::find(running.begin(), running.end(), "owned-child"), running.end());
    EXPECT_EQ(std::find(running.begin(), running.end(), "older-worker"), running.end());
    release_new = true;
    EXPECT_TRUE(wait_for_detached_threads_since(mark, std::chrono::seconds(60)));
    EXPECT_FALSE(wait_for_detached_threads(std::chrono::milliseconds(1)));  // the older one still runs
    release_old = true;
    EXPECT_TRUE(wait_for_detached_threads(std::chrono::seconds(60)));
}

// An owner that detached one worker waits for that worker alone: another
// detached thread still running does not hold it up.
TEST(NamedThreads, AnOwnerWaitsForTheEndOfItsOwnDetachedWorker) {
    std::atomic<bool> release_other{false}, release_own{false};
    NamedThread other("other-worker", [&] {
        while (!release_other) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    other.detach();
    NamedThread own("own-worker", [&] {
        while (!release_own) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const NamedThread::End end = own.end();
    own.detach();
    EXPECT_FALSE(end.wait(std::chrono::milliseconds(30)));
    release_own = true;
    EXPECT_TRUE(end.wait(orv::test::kHangDeadline));
    EXPECT_TRUE(NamedThread::End().wait(std::chrono::milliseconds(0)));
    release_other = true;
    EXPECT_TRUE(wait_for_detached_threads(orv::test::kHangDeadline));
}

std::atomic<int> g_end_hook_runs{0};
void count_end_hook_run() { ++g_end_hook_runs; }

// A worker counts as ended only once what its body held is gone and the end
// hooks have run: whoever waited for it may then tear the libraries down.
TEST(NamedThreads, AnEndedWorkerHasLetGoOfItsStateAndRunTheEndHooks) {
    add_thread_end_hook(&count_end_hook_run);
    add_thread_end_hook(&count_end_hook_run);  // added once however often
    struct Held {
        std::atomic<bool>* gone;
        ~Held() {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            *gone = true;
        }
    };
    std::atomic<bool> gone{false};
    const int before = g_end_hook_runs;
    NamedThread worker("holder", [held = std::make_shared<Held>(&gone)] {});
    worker.detach();
    ASSERT_TRUE(wait_for_detached_threads(orv::test::kHangDeadline));
    EXPECT_TRUE(gone);
    EXPECT_EQ(g_end_hook_runs - before, 1);
}

}  // namespace
}  // namespace orv::base
