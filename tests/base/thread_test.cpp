#include "base/thread.hpp"
#include "base/thread_end.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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
