#include "platform/stop_signals.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace orv::platform {
namespace {

// What the child tells by its exit status.
enum ChildEnd : int { kFine = 0, kNotInstalled = 10, kNeverTold = 11, kWrongSignal = 12, kToldTwice = 13 };

// In a child of its own (the handlers stay with the process): each of the
// signals a logout, a shutdown or a terminal sends becomes one call of
// `on_stop` on the watching thread, the process lives on to end in order,
// and later signals change nothing.
TEST(StopSignals, EachEndingSignalBecomesOneOrderlyStop) {
    const struct {
        int first;
        int later;
    } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGTERM}, {SIGHUP, SIGINT}, {SIGTERM, SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(signal_name(c.first) + " then " + signal_name(c.later));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::atomic<int> calls{0};
            if (!install_stop_signals([&calls] { ++calls; })) ::_exit(kNotInstalled);
            ::raise(c.first);
            ::raise(c.later);
            // Told on the watcher's thread; waited for with a generous limit.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (calls.load() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (calls.load() == 0) ::_exit(kNeverTold);
            if (stop_signal() != c.first) ::_exit(kWrongSignal);
            ::raise(c.later);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::_exit(calls.load() == 1 ? kFine : kToldTwice);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the signal ended the process on the spot (signal " << WTERMSIG(status)
                                       << ")";
        EXPECT_EQ(WEXITSTATUS(status), kFine);
    }
}

TEST(StopSignals, Names) {
    EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
    EXPECT_EQ(signal_name(SIGINT), "SIGINT");
    EXPECT_EQ(signal_name(SIGHUP), "SIGHUP");
    EXPECT_EQ(signal_name(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

}  // namespace
}  // namespace orv::platform
