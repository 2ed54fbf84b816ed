// Tests of the race checker itself, under ThreadSanitizer only: the marks
// base/tasks.hpp gives oneTBB's hand-overs must order a task before the wait
// for its own group and nothing else. A planted race runs in a child (this
// program again, told by its environment to run it), which the checker must
// report; the same steps with the right wait must stay quiet.
#include "base/tasks.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::base {
namespace {

constexpr const char* kPlantedEnv = "ORV_TSAN_PLANTED";

bool planted_run() {
    const char* v = std::getenv(kPlantedEnv);
    return v && std::string(v) == "1";
}

// The planted accesses, by name in the checker's report.
[[gnu::noinline]] void planted_write(int& value) { value = 42; }
[[gnu::noinline]] int planted_read(const int& value) { return value; }

// A background task writes, and the caller reads once it has seen (through a
// relaxed flag, which orders nothing) that the write is done. `own_wait`:
// the caller waits for the background tasks first; otherwise only for an
// unrelated group's task. That one is handed over first (so it never takes
// the background task's memory, which would order the two) and runs in an
// arena without workers, on the caller's thread (a worker that ran both
// tasks would order them by itself).
int write_in_background_then_read(bool own_wait) {
    int value = 0;
    int unrelated = 0;
    std::atomic<bool> written{false};
    tbb::task_arena alone(1, 1);
    tbb::task_group other;
    alone.execute([&] { run_task(other, [&] { unrelated = 1; }); });
    BackgroundTasks tasks;
    tasks.run([&] {
        planted_write(value);
        written.store(true, std::memory_order_relaxed);
    });
    test::wait_until([&] { return written.load(std::memory_order_relaxed); });
    alone.execute([&] { wait_tasks(other); });
    EXPECT_EQ(unrelated, 1);
    if (own_wait) tasks.wait();
    const int seen = planted_read(value);
    tasks.wait();
    return seen;
}

// Two tasks in groups of their own: a background task writes, then a task
// on the caller's thread (in an arena without workers) reads, once the
// caller has seen through a relaxed flag that the write is done; nothing
// orders them. oneTBB gives a finished task's memory to the next one the
// caller hands over, and neither that nor the two bodies' being of one kind
// may order the two. `same_kind`: the second body is of the first one's
// type; otherwise of another type and size.
int write_in_background_then_read_in_another_task(bool same_kind) {
    int value = 0;
    int seen = 0;
    std::atomic<bool> written{false};
    const auto access = [&value, &seen, &written](bool write) {
        return [&value, &seen, &written, write] {
            if (!write) {
                seen = planted_read(value);
                return;
            }
            planted_write(value);
            written.store(true, std::memory_order_relaxed);
        };
    };
    BackgroundTasks first;
    first.run(access(true));
    test::wait_until([&] { return written.load(std::memory_order_relaxed); });
    // Time for the first task to be put away, so that its memory is free for
    // the second (a checker that ordered the two by it would miss the race).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tbb::task_arena alone(1, 1);
    tbb::task_group second;
    const std::array<int, 8> more{};
    alone.execute([&] {
        if (same_kind) run_task(second, access(false));
        else run_task(second, [&value, &seen, more] { seen = planted_read(value) + more[5]; });
        wait_tasks(second);
    });
    first.wait();
    return seen;
}

// Many times over: the threads' timing decides whether the checker still
// holds the write when the read comes (it did about every second time).
constexpr int kPlantedRounds = 40;

TEST(TsanPlanted, ReadAfterAnUnrelatedWait) {
    if (!planted_run()) GTEST_SKIP() << "run by TsanChecker in a child";
    for (int i = 0; i < kPlantedRounds; ++i) EXPECT_EQ(write_in_background_then_read(false), 42);
}

TEST(TsanPlanted, ReadAfterTheTasksOwnWait) {
    if (!planted_run()) GTEST_SKIP() << "run by TsanChecker in a child";
    for (int i = 0; i < kPlantedRounds; ++i) EXPECT_EQ(write_in_background_then_read(true), 42);
}

TEST(TsanPlanted, ReadInATaskOfTheSameKind) {
    if (!planted_run()) GTEST_SKIP() << "run by TsanChecker in a child";
    EXPECT_EQ(write_in_background_then_read_in_another_task(true), 42);
}

TEST(TsanPlanted, ReadInATaskOfAnotherSize) {
    if (!planted_run()) GTEST_SKIP() << "run by TsanChecker in a child";
    EXPECT_EQ(write_in_background_then_read_in_another_task(false), 42);
}

#if defined(__SANITIZE_THREAD__)

struct ChildOutcome {
    bool ended = false;
    std::string output;
};

// This program again with one planted case, its output in a file; a child
// that has not ended by the hang deadline is killed.
ChildOutcome run_planted(const std::string& name) {
    test::TempDir dir;
    const std::string out = (dir / "out.txt").string();
    const std::string filter = "--gtest_filter=TsanPlanted." + name;
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("TSAN_OPTIONS=")) env_text.emplace_back(*e);
    env_text.push_back(std::string(kPlantedEnv) + "=1");
    // Every report of the child, not only its first: the planted one must be among them.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    env_text.push_back(std::string("TSAN_OPTIONS=") + (tsan ? tsan : "") + ":halt_on_error=0");
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter_arg = filter;
    char* argv[] = {self.data(), filter_arg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildOutcome outcome;
    if (rc != 0) return outcome;
    int status = 0;
    outcome.ended = test::wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!outcome.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    outcome.output = test::read_all(out);
    return outcome;
}

TEST(TsanChecker, ReportsAWriteOfABackgroundTaskReadAfterAnUnrelatedWait) {
    const auto child = run_planted("ReadAfterAnUnrelatedWait");
    ASSERT_TRUE(child.ended) << child.output;
    EXPECT_NE(child.output.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("planted_write"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("planted_read"), std::string::npos) << child.output;
}

TEST(TsanChecker, ReportsARaceBetweenTwoTasksWhateverTheirSizes) {
    for (const char* planted : {"ReadInATaskOfTheSameKind", "ReadInATaskOfAnotherSize"}) {
        SCOPED_TRACE(planted);
        const auto child = run_planted(planted);
        ASSERT_TRUE(child.ended) << child.output;
        EXPECT_NE(child.output.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("planted_write"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("planted_read"), std::string::npos) << child.output;
    }
}

TEST(TsanChecker, StaysQuietWhenTheReadFollowsTheTasksOwnWait) {
    const auto child = run_planted("ReadAfterTheTasksOwnWait");
    ASSERT_TRUE(child.ended) << child.output;
    EXPECT_EQ(child.output.find("WARNING: ThreadSanitizer"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

#endif

}  // namespace
}  // namespace orv::base
