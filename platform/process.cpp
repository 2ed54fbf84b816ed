#include "platform/process.hpp"

#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <thread>

extern char** environ;

namespace orv::platform {

bool headless() { return std::getenv("ORVANTIS_HEADLESS") != nullptr; }

namespace {

// The program's name first, then its arguments, ended by a null pointer.
struct ArgumentVector {
    std::vector<std::string> store;
    std::vector<char*> argv;

    ArgumentVector(const std::string& program, const std::vector<std::string>& args) {
        store.reserve(args.size() + 1);
        store.push_back(program);
        store.insert(store.end(), args.begin(), args.end());
        for (auto& a : store) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
};

void wait_for_child(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

std::expected<int, std::error_code> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    ArgumentVector argv(program, args);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()));

    std::thread([pid] {
        int status = 0;
        wait_for_child(pid, status);
    }).detach();
    return static_cast<int>(pid);
}

std::expected<CapturedRun, std::error_code> run_captured(const std::string& program,
                                                         const std::vector<std::string>& args, std::size_t max_output) {
    ArgumentVector argv(program, args);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        return std::unexpected(std::error_code(rc, std::generic_category()));
    }

    CapturedRun run;
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::size_t room = max_output - std::min(max_output, run.output.size());
        run.output.append(buffer.data(), std::min(room, std::size_t(n)));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    wait_for_child(pid, status);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string current_executable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace orv::platform
