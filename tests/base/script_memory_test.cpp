#include "base/script_memory.hpp"
#include "tests/support/child_memory.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orv::base {
namespace {

constexpr std::uint64_t kMB = 1ull << 20;

// Requests of two scripts on one 10 MB account, in order: each is granted
// with room ahead where there is room, just what it needs where there is
// not, and refused past its cap or past what the other left.
TEST(ScriptMemoryGrant, CoversWhatTheAccountHasLeftAndGivesItBack) {
    struct Case {
        const char* name;
        int grant;           // 0 or 1
        std::uint64_t need;  // 0: trim to `held` instead
        std::uint64_t held;
        std::uint64_t cap;
        bool granted;
        std::uint64_t bytes;  // the grant afterwards
    };
    const Case cases[] = {
        {"nothing needed", 0, 0, 0, 6 * kMB, true, 0},
        {"a small need takes the least room ahead", 0, 1000, 0, 6 * kMB, true, 1000 + kScriptMemoryMinRoom},
        {"within the grant", 0, 2000, 0, 6 * kMB, true, 1000 + kScriptMemoryMinRoom},
        {"half as much again ahead", 0, 2 * kMB, 0, 6 * kMB, true, 3 * kMB},
        {"never past the cap", 0, 5 * kMB, 0, 6 * kMB, true, 6 * kMB},
        {"over the cap", 0, 7 * kMB, 0, 6 * kMB, false, 6 * kMB},
        {"the other takes what is left, without room ahead", 1, 4 * kMB, 0, 20 * kMB, true, 4 * kMB},
        {"the account is used up", 1, 4 * kMB + 1, 0, 20 * kMB, false, 4 * kMB},
        {"trimmed to what it holds and room ahead", 0, 0, kMB, 0, true, kMB + kMB / 2},
        {"then the other has room again", 1, 7 * kMB, 0, 20 * kMB, true, 7 * kMB},
        {"a trim never grows a grant", 1, 0, 8 * kMB, 0, true, 7 * kMB},
    };
    ScriptMemoryAccount account(10 * kMB);
    {
        ScriptMemoryGrant grants[2] = {ScriptMemoryGrant(account), ScriptMemoryGrant(account)};
        for (const auto& c : cases) {
            ScriptMemoryGrant& g = grants[c.grant];
            if (c.need == 0 && c.held != 0) g.trim(c.held);
            else EXPECT_EQ(g.cover(c.need, c.cap), c.granted) << c.name;
            EXPECT_EQ(g.bytes(), c.bytes) << c.name;
            EXPECT_EQ(account.used(), grants[0].bytes() + grants[1].bytes()) << c.name;
            EXPECT_LE(account.used(), account.capacity()) << c.name;
        }
        // A copy of a running script takes what the script holds from the
        // account as growth would: past what is left it holds nothing and says so.
        EXPECT_FALSE(grants[1].copy_fits());
        ScriptMemoryGrant refused = grants[1];
        EXPECT_TRUE(refused.copy_refused());
        EXPECT_EQ(refused.bytes(), 0u);
        EXPECT_EQ(account.used(), grants[0].bytes() + grants[1].bytes());
        // Within what is left (all of it here) it holds as much as the script.
        EXPECT_TRUE(grants[0].copy_fits());
        ScriptMemoryGrant copy = grants[0];
        EXPECT_FALSE(copy.copy_refused());
        EXPECT_EQ(copy.bytes(), grants[0].bytes());
        EXPECT_EQ(account.used(), 2 * grants[0].bytes() + grants[1].bytes());
        EXPECT_LE(account.used(), account.capacity());
        EXPECT_FALSE(copy.cover(copy.bytes() + 1, 20 * kMB));
        ScriptMemoryGrant moved = std::move(copy);
        EXPECT_EQ(copy.bytes(), 0u);
        // A copy assigned over one that holds gives that back first.
        copy = moved;
        EXPECT_TRUE(copy.copy_refused()) << "the account is full while the other copy holds";
        moved = ScriptMemoryGrant(account);
        copy = grants[0];
        EXPECT_FALSE(copy.copy_refused());
        EXPECT_EQ(account.used(), 2 * grants[0].bytes() + grants[1].bytes());
        refused = std::move(copy);
        EXPECT_FALSE(refused.copy_refused());
    }
    EXPECT_EQ(account.used(), 0u);
    EXPECT_GE(account.peak(), 10 * kMB);
}

// Scripts on many threads growing at once never take more than the account holds in all.
TEST(ScriptMemoryGrant, ThreadsGrowingAtOnceStayWithinTheAccount) {
    ScriptMemoryAccount account(64 * kMB);
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<ScriptMemoryGrant>> grants;
    for (int t = 0; t < 8; ++t) grants.push_back(std::make_unique<ScriptMemoryGrant>(account));
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&g = *grants[std::size_t(t)]] {
            for (std::uint64_t need = 4096; g.cover(need, 32 * kMB); need += 4096) {}
        });
    }
    for (auto& t : threads) t.join();
    std::uint64_t granted = 0;
    for (const auto& g : grants) granted += g->bytes();
    EXPECT_EQ(account.used(), granted);
    EXPECT_LE(account.peak(), account.capacity());
    EXPECT_GT(account.used(), account.capacity() - 32 * kMB);
    grants.clear();
    EXPECT_EQ(account.used(), 0u);
}

std::int64_t grant_resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    return std::int64_t(resident) * ::sysconf(_SC_PAGESIZE);
}

// A script that ends on one thread gives its pages back before its room: a
// script on another thread that takes the room at once finds them gone, even
// the ones between blocks still in use that no trim of a heap's top reaches.
TEST(ScriptMemoryGrant, TheRoomComesBackOnceThePagesHaveGone) {
    if (!test::kMeasuresMemory) GTEST_SKIP() << "the sanitizers keep freed blocks";
    const test::ChildRun run = test::run_measured_in_child([]() -> std::string {
        // As a program that computes studies keeps freed blocks.
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
        ::malloc_trim(0);
        ScriptMemoryAccount account(1024 * kMB);
        const std::uint64_t size = 2 * kScriptMemoryReturnBytes;
        const std::int64_t before = grant_resident_bytes();
        std::atomic<bool> failed{false};
        std::thread script([&] {
            ScriptMemoryGrant grant(account);
            if (!grant.cover(size, size)) failed = true;
            std::vector<void*> blocks, pins;
            for (std::uint64_t i = 0; i < size / kMB; ++i) {
                blocks.push_back(std::malloc(kMB));
                pins.push_back(std::malloc(64));
                if (!blocks.back() || !pins.back()) {
                    failed = true;
                    break;
                }
                std::memset(blocks.back(), 1, kMB);
            }
            for (void* p : blocks) std::free(p);
            // The pins stay in use past the grant (a child's memory goes with it).
        });
        const auto until = std::chrono::steady_clock::now() + test::kHangDeadline;
        while (account.used() < size && !failed && std::chrono::steady_clock::now() < until) {}
        while (account.used() != 0 && !failed && std::chrono::steady_clock::now() < until) {}
        const std::int64_t left = grant_resident_bytes() - before;
        script.join();
        if (failed) return "the script's memory could not be taken";
        if (account.used() != 0) return "the room never came back";
        if (left >= std::int64_t(16 * kMB))
            return fmt::format("{} bytes were still resident when the room came back", left);
        return "";
    });
    EXPECT_EQ(run.error, "");
}

}  // namespace
}  // namespace orv::base
