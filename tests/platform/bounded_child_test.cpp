#include "platform/bounded_child.hpp"

#include "platform/child_process.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/marked_files.hpp"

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
#include <sched.h>
#include <sys/mount.h>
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

bool write_map(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Gives this process a user and mount namespace of its own with a tmpfs of
// its own on `folder`: a RAM-backed folder the child sees beside /dev/shm.
void mount_ram_folder(const std::string& folder) {
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_map("/proc/self/setgroups", "deny") ||
        !write_map("/proc/self/uid_map", uid + " " + uid + " 1\n") ||
        !write_map("/proc/self/gid_map", gid + " " + gid + " 1\n") ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("orv-test-ram", folder.c_str(), "tmpfs", 0, "size=64m") != 0)
        ::_exit(94);
}

void remove_marked(const std::filesystem::path& folder, const std::string& mark) {
    std::error_code ec;
    std::vector<std::filesystem::path> found;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(mark)) found.push_back(it->path());
    for (const auto& f : found) std::filesystem::remove_all(f, ec);
}

// A child whose files are bounded keeps in RAM-backed folders (its /dev/shm
// and any other tmpfs it sees) no more than the bound, all together, and
// nothing of that is left once it ends; folders on disk stay writable, each
// file within its own bound. Where no namespace can be made, each file is
// bounded alone, wherever it is. Reading still works.
TEST(BoundedChild, WhatAChildKeepsInFilesStaysInItsBoundAndGoesWithIt) {
    namespace fs = std::filesystem;
    const fs::path outside = fs::temp_directory_path() / ("orv-disk-" + std::to_string(::getpid()));
    const fs::path ram = outside / "ram";
    fs::create_directories(ram);
    const std::string mark = "orv-disk-mark-" + std::to_string(::getpid());
    // 400 files of 4 KiB: more than the bound together, each far within it.
    const auto many = [&](const fs::path& folder) {
        return "i=0; while [ $i -lt 400 ]; do printf '%4096s' x > " + (folder / mark).string() +
               "-$i || exit 3; i=$((i+1)); done; exit 0";
    };
    struct Case {
        const char* what;
        std::string shell;  // exits 0 when it did what it tried
        int namespaced;     // its exit code with a namespace of its own
        int without;        // and where none can be made
        bool on_disk;       // what it wrote is kept
    };
    const Case cases[] = {
        {"a little in its scratch folder", "echo x > /dev/shm/" + mark + " && exit 0; exit 3", 0, 0, false},
        {"many files past the bound in its scratch folder", many("/dev/shm"), 3, 0, false},
        {"many files past the bound in another tmpfs", many(ram), 3, 0, false},
        {"a little in a folder on disk", "echo x > " + (outside / mark).string() + " && exit 0; exit 3", 0, 0, true},
        {"many files on disk", many(outside), 0, 0, true},
        {"one file past its own bound on disk",
         "trap '' XFSZ; i=0; while [ $i -lt 400 ]; do printf '%4096s' x >> " + (outside / mark).string() +
             " || exit 3; i=$((i+1)); done; exit 0",
         3, 3, true},
        {"reading", "read line < /proc/self/status && exit 0; exit 3", 0, 0, false},
    };
    for (const bool namespaces : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (namespaces ? "" : ", no namespace to be had"));
            ChildBounds b;
            b.one_process = true;
            b.disk = 1u << 20;
            b.file_size = 1u << 20;
            const BoundedCommand command = command_of("/bin/sh", {"-c", c.shell}, b);
            // The child's world is a process of its own, which starts the child:
            // with a tmpfs of its own, or with no namespace to be had.
            const pid_t world = ::fork();
            ASSERT_GE(world, 0);
            if (world == 0) {
                if (namespaces) mount_ram_folder(ram.string());
                else refuse_namespaces();
                auto pid = start_bounded(command);
                if (!pid) ::_exit(91);
                int status = 0;
                while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {}
                // The world's own tmpfs kept nothing of the child.
                if (namespaces && orv::test::files_marked(ram, mark) != 0) ::_exit(93);
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 92);
            }
            const auto code = wait_for(world);
            ASSERT_TRUE(code);
            EXPECT_EQ(*code, namespaces ? c.namespaced : c.without);
            if (c.on_disk) {
                EXPECT_GT(orv::test::files_marked(outside, mark), 0u);
            }
            if (namespaces) {
                for (const fs::path& folder : {fs::path("/dev/shm"), ram, outside}) {
                    if (!c.on_disk || folder != outside) {
                        EXPECT_EQ(orv::test::files_marked(folder, mark), 0u) << folder;
                    }
                }
            }
            for (const fs::path& folder : {fs::path("/dev/shm"), ram, outside}) remove_marked(folder, mark);
        }
    }
    fs::remove_all(outside);
}

}  // namespace
}  // namespace orv::platform
