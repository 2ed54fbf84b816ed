#include "base/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    EXPECT_TRUE(wait_for_detached_threads(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace orv::base
