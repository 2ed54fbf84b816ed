// Where the allocator's freed memory goes in a program that computes studies.
// A multi-megabyte series freed on any thread stays for the next one (mapping
// fresh pages for each costs more than the series), while a worker thread
// that freed far more than that gives its pages back, so that threads which
// take turns with large scripts never keep each its own high-water mark.
#include "tests/support/child_memory.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orv::series {
namespace {

constexpr std::int64_t kFreedMiB = 1 << 20;

std::int64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    return std::int64_t(resident) * ::sysconf(_SC_PAGESIZE);
}

struct FreedCase {
    const char* name;
    bool worker;         // on a thread of its own, else the child's only thread
    std::int64_t block;  // bytes of each block
    int blocks;
    bool kept;  // the freed pages stay resident, else they go back
};

// Blocks allocated and touched, then freed, and what stays resident of them.
std::string freed_case(const FreedCase& c) {
    // What earlier tests left free in the process is not this case's.
    ::malloc_trim(0);
    std::string out;
    auto body = [&] {
        const std::int64_t before = resident_bytes();
        // Room for every pointer first: a list that grew among the blocks would
        // keep the ones below it in use, which only a trim of the whole heap frees.
        std::vector<void*> held;
        held.reserve(std::size_t(c.blocks));
        for (int i = 0; i < c.blocks; ++i) {
            void* p = std::malloc(std::size_t(c.block));
            if (!p) {
                out = "no memory";
                return;
            }
            std::memset(p, 1, std::size_t(c.block));
            held.push_back(p);
        }
        const std::int64_t taken = resident_bytes() - before;
        for (void* p : held) std::free(p);
        const std::int64_t left = resident_bytes() - before;
        const std::int64_t total = c.block * c.blocks;
        if (taken < total * 3 / 4) out = fmt::format("only {} of {} bytes were resident", taken, total);
        else if (c.kept && left < total * 3 / 4)
            out = fmt::format("{} of {} freed bytes stayed: the next series maps them again", left, total);
        else if (!c.kept && left >= 16 * kFreedMiB)
            out = fmt::format("{} of {} freed bytes stayed with the thread's arena", left, total);
    };
    if (c.worker) std::thread(body).join();
    else body();
    return out;
}

// The settings are the study code's (linked into this program with its tests),
// made as any program computing studies starts.
TEST(FreedMemory, SeriesSizedBlocksStayAndAWorkersLargeFreesGoBack) {
    if (!test::kMeasuresMemory) GTEST_SKIP() << "the sanitizers keep freed blocks";
    const FreedCase cases[] = {
        {"a series on the main thread", false, 8 * kFreedMiB, 1, true},
        {"a series on a worker", true, 8 * kFreedMiB, 1, true},
        {"a few series on a worker", true, 4 * kFreedMiB, 5, true},
        {"a large script's blocks on a worker", true, kFreedMiB, 160, false},
        {"a large script's small blocks on a worker", true, 64 << 10, 2000, false},
        {"a large script's blocks on the main thread", false, kFreedMiB, 160, false},
    };
    for (const FreedCase& c : cases) {
        const test::ChildRun run = test::run_measured_in_child([&] { return freed_case(c); });
        EXPECT_EQ(run.error, "") << c.name;
    }
}

}  // namespace
}  // namespace orv::series
