#include "app/window/diagnostics.hpp"
#include "app/window/second_start.hpp"
#include "core/workspace_locks.hpp"
#include "app/main/main.hpp"
#include "base/diag.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <functional>
#include <utility>

namespace orv::app {
namespace {

using namespace std::chrono_literals;

// Another process holding one of the workspace locks until it is killed.
class LockHolder {
public:
    LockHolder(const std::filesystem::path& folder, std::string_view name) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            auto file = core::open_lock_file(folder, name);
            bool got = file && file->try_lock().value_or(false);
            char c = got ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        held_ = c == 'y';
    }
    ~LockHolder() { kill(); }
    bool held() const { return held_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

TEST(LockFiles, FirstUseCreatesTheEmptyLockFile) {
    ::orv::test::TempDir dir;
    EXPECT_FALSE(core::lock_is_held(dir.path(), core::kAlertsLockName));
    auto lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(lock);
    EXPECT_TRUE(std::filesystem::exists(dir / "orvantis-alerts.lock"));
    EXPECT_EQ(std::filesystem::file_size(dir / "orvantis-app.lock"), 0u);
    // A second window of the same process does not get it either.
    EXPECT_FALSE(core::acquire_app_lock(dir.path()));
    EXPECT_FALSE(core::lock_is_held(dir / "missing-folder", core::kAppLockName));
    EXPECT_FALSE(core::open_lock_file(dir / "missing-folder", core::kAppLockName));
}

TEST(LockFiles, AWorkspaceLockThatIsNotTheUsersOwnIsRefusedInWords) {
    ::orv::test::TempDir dir;
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_symlink(dir / "elsewhere" / "x", dir / core::kAppLockName);
    auto refused = core::open_lock_file(dir.path(), core::kAppLockName);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "couldn't open " + (dir / core::kAppLockName).string() + ": it is a link, not a file of its own");
    // The window starts without the lock and writes nothing through the link.
    EXPECT_FALSE(core::acquire_app_lock(dir.path()));
    EXPECT_FALSE(core::lock_is_held(dir.path(), core::kAppLockName));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere" / "x"));
}

// A manual clock that runs `at_due` once its time reaches `due`: the other
// process lets go at a known moment of the waiting, however busy the machine.
class HandOverClock final : public base::Clock {
public:
    HandOverClock(std::chrono::milliseconds due, std::function<void()> at_due)
        : due_(due), at_due_(std::move(at_due)) {}
    std::int64_t now_ms() const override { return clock_.now_ms(); }
    std::chrono::steady_clock::time_point mono() const override { return clock_.mono(); }
    void sleep_for(std::chrono::milliseconds d) const override {
        clock_.sleep_for(d);
        if (at_due_ && waited() >= due_) std::exchange(at_due_, nullptr)();
    }
    std::chrono::milliseconds waited() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.mono().time_since_epoch());
    }

private:
    base::ManualClock clock_;
    std::chrono::milliseconds due_;
    mutable std::function<void()> at_due_;
};

TEST(LockFiles, SecondWindowGetsNothingAtOnce) {
    ::orv::test::TempDir dir;
    LockHolder first(dir.path(), core::kAppLockName);
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(core::lock_is_held(dir.path(), core::kAppLockName));
    base::ManualClock clock;
    EXPECT_FALSE(core::acquire_app_lock(dir.path(), clock));
    EXPECT_EQ(clock.mono().time_since_epoch(), 0ms);  // no waiting step at all
    // The holder ends without letting go: the lock goes with its process.
    first.kill();
    EXPECT_FALSE(core::lock_is_held(dir.path(), core::kAppLockName));
    EXPECT_TRUE(core::acquire_app_lock(dir.path(), clock));
}

TEST(LockFiles, WindowWaitsForTheBackgroundProcessToHandOver) {
    ::orv::test::TempDir dir;
    LockHolder daemon(dir.path(), core::kAlertsLockName);
    ASSERT_TRUE(daemon.held());
    HandOverClock clock(500ms, [&] { daemon.kill(); });
    auto lock = core::acquire_app_lock(dir.path(), clock);
    EXPECT_TRUE(lock);
    EXPECT_GE(clock.waited(), 500ms);
    EXPECT_LT(clock.waited(), 1'500ms);  // taken at the hand-over, not at the end of the wait
}

TEST(LockFiles, WindowStopsWaitingAfterOneAndAHalfSeconds) {
    ::orv::test::TempDir dir;
    LockHolder daemon(dir.path(), core::kAlertsLockName);
    ASSERT_TRUE(daemon.held());
    base::ManualClock clock;
    auto lock = core::acquire_app_lock(dir.path(), clock);
    const auto waited = clock.mono().time_since_epoch();
    ASSERT_TRUE(lock);
    EXPECT_GE(waited, 1'500ms);
    EXPECT_LT(waited, 1'525ms);
    // The background process probes the window's lock and finds it held.
    EXPECT_TRUE(core::lock_is_held(dir.path(), core::kAppLockName) || lock->held());
}

TEST(LockFiles, StagedImportWaitsForTheWindowThenGivesUp) {
    ::orv::test::TempDir dir;
    const ::orv::test::LogPathScope log_here(dir / "log");
    LockHolder window(dir.path(), core::kAppLockName);
    ASSERT_TRUE(window.held());
    base::ManualClock clock;
    int applied = 0;
    StagedImport hooks{[](const std::filesystem::path&) { return true; },
                       [&](const std::filesystem::path&) { ++applied; }};
    apply_staged_import(dir.path(), hooks, clock);
    EXPECT_EQ(applied, 0);
    EXPECT_GT(clock.mono().time_since_epoch(), 10s);
    EXPECT_LE(clock.mono().time_since_epoch(), 10'200ms);
    std::ifstream in(dir / "log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("==== IMPORT \u00b7 "), std::string::npos);
    EXPECT_NE(log.find("another window has the workspace open; the import waits\n"), std::string::npos);

    window.kill();
    apply_staged_import(dir.path(), hooks, clock);
    EXPECT_EQ(applied, 1);
    // The import step lets go of the lock at once.
    EXPECT_FALSE(core::lock_is_held(dir.path(), core::kAppLockName));
}

// A second start on a workspace another window holds: that window is asked
// forward and the start ends; a window that is closing (no longer answering,
// letting go of the lock) leaves the workspace to the new start; one that
// holds the workspace and never answers is not written over; and one whose
// call name another user took is not waited for in vain.
TEST(LockFiles, ASecondStartBringsTheOpenWindowForwardInsteadOfOpeningItsOwn) {
    struct Case {
        const char* name;
        bool answers;
        bool lets_go;            // the holder ends 1 s into the wait
        bool listener_of_other;  // the name is held by a process of another user
        SecondStart want;
    };
    const Case cases[] = {
        {"answering window", true, false, false, SecondStart::Forwarded},
        {"closing window", false, true, false, SecondStart::Free},
        {"silent window", false, false, false, SecondStart::NoAnswer},
        {"name taken by another user", true, false, true, SecondStart::NameTaken},
    };
    for (const auto& c : cases) {
        ::orv::test::TempDir dir;
        auto asked = std::make_shared<std::atomic<bool>>(false);
        std::optional<platform::WindowCallListener> listener;
        std::optional<LockHolder> holder;
        std::optional<platform::LockFile> lock;
        if (c.answers) {
            lock = core::acquire_app_lock(dir.path());
            ASSERT_TRUE(lock) << c.name;
            listener = answer_second_starts(dir.path(), asked, *lock);
            ASSERT_TRUE(listener) << c.name;
        } else {
            holder.emplace(dir.path(), core::kAppLockName);
            ASSERT_TRUE(holder->held()) << c.name;
        }
        HandOverClock clock(1s, [&] {
            if (c.lets_go) holder->kill();
        });
        // Tests run as one user: the listener stands for another user's when
        // the second start belongs to a user id other than this process's.
        const std::uint32_t starter = platform::current_user_id() + (c.listener_of_other ? 1 : 0);
        EXPECT_EQ(bring_open_window_forward(dir.path(), clock, starter), c.want) << c.name;
        EXPECT_EQ(asked->load(), c.want == SecondStart::Forwarded) << c.name;
        if (c.want == SecondStart::NoAnswer) {
            EXPECT_GE(clock.waited(), 10s) << c.name;
        }
        if (c.want == SecondStart::NameTaken) {
            EXPECT_LT(clock.waited(), 10s) << c.name << ": nothing to wait for";
        }
    }
    ::orv::test::TempDir free_dir;
    base::ManualClock clock;
    EXPECT_EQ(bring_open_window_forward(free_dir.path(), clock), SecondStart::Free);
}

// With no runtime folder to use and the fixed call folder taken first (by
// another local user, or a link, a file, a pipe), the window answers in a
// fresh private folder and records it in its lock file: a second start finds
// it there, whatever its own environment says, and the folder goes with the
// window.
TEST(LockFiles, ASecondStartFindsTheWindowWhenTheFixedCallFolderIsTaken) {
    ::orv::test::TempDir places;
    ::chmod(places.path().c_str(), 0700);
    const std::filesystem::path fixed = places / "fixed", run = places / "run", open_run = places / "open";
    std::filesystem::create_directory(run);
    ::chmod(run.c_str(), 0700);
    std::filesystem::create_directory(open_run);
    ::chmod(open_run.c_str(), 0755);
    const auto folder_of = [](mode_t mode) {
        return [mode](const std::filesystem::path& p) {
            std::filesystem::create_directory(p);
            ::chmod(p.c_str(), mode);
        };
    };
    const platform::WindowCallPlace unset{std::nullopt, fixed};
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> take;  // what stands at the fixed name first
        platform::WindowCallPlace window;
        platform::WindowCallPlace second;  // the second start's environment
        bool fresh;
    } cases[] = {
        {"the fixed folder free", nullptr, unset, unset, false},
        {"the fixed folder open to others", folder_of(0755), unset, unset, true},
        {"the fixed folder another user's (as root)",
         [](const auto& p) {
             std::filesystem::create_directory(p);
             ::chmod(p.c_str(), 0700);
             (void)::chown(p.c_str(), 54321, 54321);
         },
         unset, unset, true},
        {"a link at the fixed name", [&](const auto& p) { std::filesystem::create_directory_symlink(run, p); }, unset,
         unset, true},
        {"a file at the fixed name", [](const auto& p) { std::ofstream(p) << "x"; }, unset, unset, true},
        {"a pipe at the fixed name", [](const auto& p) { ::mkfifo(p.c_str(), 0600); }, unset, unset, true},
        {"a runtime folder open to others and the fixed folder taken",
         folder_of(0755),
         {open_run.string(), fixed},
         {open_run.string(), fixed},
         true},
        {"a relative runtime folder and the fixed folder taken",
         folder_of(0755),
         {std::string("run"), fixed},
         unset,
         true},
        {"the second start has a private runtime folder the window had not",
         folder_of(0755),
         unset,
         {run.string(), fixed},
         true},
        {"the window has a runtime folder the second start has not",
         folder_of(0755),
         {run.string(), fixed},
         unset,
         false},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        std::filesystem::remove_all(fixed, ec);
        if (c.take) c.take(fixed);
        ::orv::test::TempDir dir;
        auto lock = core::acquire_app_lock(dir.path());
        ASSERT_TRUE(lock) << c.name;
        auto asked = std::make_shared<std::atomic<bool>>(false);
        auto listener = answer_second_starts(dir.path(), asked, *lock, c.window);
        ASSERT_TRUE(listener) << c.name;
        const auto recorded = platform::recorded_window_call(dir / core::kAppLockName, dir.path());
        ASSERT_TRUE(recorded) << c.name;
        const std::filesystem::path used = std::filesystem::path(*recorded).parent_path();
        EXPECT_EQ(used.string().starts_with(fixed.string() + "-"), c.fresh) << c.name << ": " << used;
        base::ManualClock clock;
        EXPECT_EQ(bring_open_window_forward(dir.path(), clock, platform::current_user_id(), c.second),
                  SecondStart::Forwarded)
            << c.name;
        EXPECT_TRUE(asked->load()) << c.name;
        listener.reset();
        EXPECT_EQ(std::filesystem::exists(used), !c.fresh) << c.name << ": the fresh folder goes with the window";
    }
}

// The program started a second time on the workspace of an open window
// signals that window and ends without opening its own.
TEST(LockFiles, TheSecondProgramStartSignalsTheFirstWindowAndEnds) {
    ::orv::test::TempDir dir;
    auto lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(lock);
    auto asked = std::make_shared<std::atomic<bool>>(false);
    auto listener = answer_second_starts(dir.path(), asked, *lock);
    ASSERT_TRUE(listener);
    // What a test or still-picture run would set keeps a start to itself.
    {
        const ::orv::test::EnvScope headless("ORVANTIS_HEADLESS", std::nullopt), still("ORVANTIS_STILL", std::nullopt),
            frames("ORVANTIS_EXIT_AFTER_FRAMES", std::nullopt), shot("ORVANTIS_SCREENSHOT", std::nullopt);
        std::string program = "orvantis", option = "--data-dir", folder = dir.path().string();
        char* argv[] = {program.data(), option.data(), folder.data(), nullptr};
        EXPECT_EQ(main(3, argv), 0);
    }
    EXPECT_TRUE(asked->load());
    // It left the workspace as it was: the open window's log was not turned over.
    EXPECT_FALSE(std::filesystem::exists(dir / kLogName));
}

}  // namespace
}  // namespace orv::app
