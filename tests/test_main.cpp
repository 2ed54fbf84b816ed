// The tests' entry point: GoogleTest's, plus a wait at the end for the
// detached worker threads the tests started, so that none of them is still
// inside a library while the process tears that library down.
#include "base/thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Property tests draw their cases from one fixed seed, so a run passes or
    // fails the same way every time; RC_PARAMS="seed=<n> max_success=<n>"
    // explores others, and a failure prints the RC_PARAMS that replays it.
    if (std::getenv("RC_PARAMS") == nullptr) setenv("RC_PARAMS", "seed=20261230", 0);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (!orv::base::wait_for_detached_threads(std::chrono::seconds(10))) {
        std::fprintf(stderr, "worker threads were still running 10 s after the tests:");
        for (const auto& name : orv::base::running_detached_threads()) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
    }
    return rc;
}
