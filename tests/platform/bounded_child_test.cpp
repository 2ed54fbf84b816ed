#include "platform/bounded_child.hpp"

#include "platform/child_process.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orv::platform {
namespace {

using namespace std::chrono_literals;

// The soft and hard values of one limit of a process as the kernel reports them.
std::string limits_of(pid_t pid, std::string_view name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(name)) {
            std::istringstream fields(line.substr(name.size()));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    return {};
}

// The exit status of `pid` (-1 for a signal), waiting up to the hang deadline.
std::optional<int> wait_for(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

BoundedCommand command_of(std::string program, std::vector<std::string> args, ChildBounds bounds = {}) {
    BoundedCommand c;
    c.program = std::move(program);
    c.args = std::move(args);
    c.env = child_environment(ChildCommand{});
    c.bounds = bounds;
    return c;
}

TEST(BoundedChild, BoundsAreSoftAndHardAlike) {
    ChildBounds b;
    b.address_space = 512ull << 20;
    b.file_size = 64ull << 20;
    b.open_files = 128;
    b.one_process = true;
    auto pid = start_bounded(command_of("sleep", {"600"}, b));
    ASSERT_TRUE(pid) << pid.error();
    // Soft and hard alike, so the child can't lift them.
    EXPECT_EQ(limits_of(*pid, "Max address space"), "536870912 536870912");
    EXPECT_EQ(limits_of(*pid, "Max file size"), "67108864 67108864");
    EXPECT_EQ(limits_of(*pid, "Max open files"), "128 128");
    ::kill(*pid, SIGKILL);
    EXPECT_EQ(wait_for(*pid), -1);
}

TEST(BoundedChild, AOneProcessChildStartsNoOtherProcess) {
    struct Case {
        const char* what;
        const char* shell;
        bool one_process;
        int exit_code;
    };
    // The shell must fork for a program it runs before its last command.
    const Case cases[] = {
        {"unbounded, a program runs", "/bin/true && exit 0; exit 3", false, 0},
        {"a program is refused", "/bin/true && exit 0; exit 3", true, -2},
        {"in the background too", "/bin/sleep 600 & wait; exit 0", true, -2},
        {"a builtin still runs", "echo ok > /dev/null; exit 4", true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildBounds b;
        b.one_process = c.one_process;
        auto pid = start_bounded(command_of("/bin/sh", {"-c", c.shell}, b));
        ASSERT_TRUE(pid) << pid.error();
        const auto code = wait_for(*pid);
        ASSERT_TRUE(code);
        if (c.exit_code == -2) {
            EXPECT_NE(*code, 0);  // the shell's own code for a failed fork
        } else {
            EXPECT_EQ(*code, c.exit_code);
        }
    }
}

TEST(BoundedChild, DescriptorsReachTheirNumbersAndNothingElseLeaks) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    int stray[2];
    ASSERT_EQ(::pipe(stray), 0);  // not close-on-exec: the child must not get it all the same
    auto c = command_of("/bin/sh", {"-c", "ls /proc/self/fd >&5"});
    c.fds = {{out[1], 5}};
    auto pid = start_bounded(c);
    ::close(out[1]);
    ASSERT_TRUE(pid) << pid.error();
    std::string listed;
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) listed.append(chunk, std::size_t(n));
    ::close(out[0]);
    EXPECT_EQ(wait_for(*pid), 0);
    // ls opens one descriptor of its own to list the folder.
    std::istringstream fields(listed);
    std::vector<int> fds;
    for (int fd; fields >> fd;) fds.push_back(fd);
    EXPECT_LE(fds.size(), 5u) << listed;
    for (int fd : fds) EXPECT_TRUE(fd <= 2 || fd == 5 || fd == 3) << listed;
    ::close(stray[0]);
    ::close(stray[1]);
}

TEST(BoundedChild, AProgramThatIsNotThereIsAnError) {
    for (const char* program : {"/nonexistent/program-for-test", "no-such-program-for-test"}) {
        auto pid = start_bounded(command_of(program, {}));
        ASSERT_FALSE(pid) << program;
        EXPECT_EQ(pid.error(), std::strerror(ENOENT));
    }
}

TEST(BoundedChild, TheChildDiesWithTheThreadThatStartedIt) {
    std::expected<pid_t, std::string> pid = std::unexpected(std::string("not started"));
    std::thread starter([&] { pid = start_bounded(command_of("sleep", {"600"})); });
    starter.join();
    ASSERT_TRUE(pid) << pid.error();
    EXPECT_EQ(wait_for(*pid), -1);
}

// Where this process may make no namespace: a filter of its own refuses unshare.
void refuse_namespaces() {
    sock_filter code[] = {
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, __NR_unshare},
        {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EPERM},
        {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(code)), code};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        ::_exit(90);
}

// A child whose files are bounded writes nowhere but its scratch folder, and
// there only within the bound, and nothing of it is left once it ends; where
// no namespace can be made it writes nowhere at all. Reading still works.
TEST(BoundedChild, WhatAChildKeepsInFilesStaysInItsBoundAndGoesWithIt) {
    namespace fs = std::filesystem;
    const fs::path outside = fs::temp_directory_path() / ("orv-disk-" + std::to_string(::getpid()));
    fs::create_directories(outside);
    const std::string mark = "orv-disk-mark-" + std::to_string(::getpid());
    struct Case {
        const char* what;
        std::string shell;  // exits 0 when it did what it tried
        int namespaced;     // its exit code with a namespace of its own
        int without;        // and where none can be made
    };
    const std::string grow =
        "i=0; while [ $i -lt 400 ]; do printf '%4096s' x >> /dev/shm/" + mark + " || exit 3; i=$((i+1)); done; exit 0";
    const Case cases[] = {
        {"a little in its scratch folder", "echo x > /dev/shm/" + mark + " && exit 0; exit 3", 0, 3},
        {"past the bound in its scratch folder", grow, 3, 3},
        {"a folder outside", "echo x > " + (outside / mark).string() + " && exit 0; exit 3", 3, 3},
        {"/tmp", "echo x > /tmp/" + mark + " && exit 0; exit 3", 3, 3},
        {"reading", "read line < /proc/self/status && exit 0; exit 3", 0, 0},
    };
    for (const bool namespaces : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (namespaces ? "" : ", no namespace to be had"));
            ChildBounds b;
            b.one_process = true;
            b.disk = 1u << 20;
            const BoundedCommand command = command_of("/bin/sh", {"-c", c.shell}, b);
            // The world without namespaces is a process of its own, which starts the child.
            const pid_t world = ::fork();
            ASSERT_GE(world, 0);
            if (world == 0) {
                if (!namespaces) refuse_namespaces();
                auto pid = start_bounded(command);
                if (!pid) ::_exit(91);
                int status = 0;
                while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {}
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 92);
            }
            const auto code = wait_for(world);
            ASSERT_TRUE(code);
            EXPECT_EQ(*code, namespaces ? c.namespaced : c.without);
            for (const fs::path& folder : {fs::path("/dev/shm"), fs::path("/tmp"), outside})
                EXPECT_FALSE(fs::exists(folder / mark)) << folder;
        }
    }
    fs::remove_all(outside);
}

}  // namespace
}  // namespace orv::platform
