/*
 * Runs one program from start to end on the calling thread: it builds the argument array, makes a
 * pipe for standard output, spawns, reads until end of file and then reaps the child. Reading
 * comes before `waitpid`, since a child blocked on a full pipe would never exit.
 */
#include "platform/captured_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

extern char** environ;

namespace orv::platform {

std::expected<CapturedRun, std::error_code> run_captured(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          std::size_t max_output) {
    // `argv` points into these strings, so the store is complete before the first pointer is
    // taken; a later push could move them.
    std::vector<std::string> argv_store;
    argv_store.reserve(args.size() + 1);
    argv_store.push_back(program);
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 1 loses close-on-exec and survives the exec; both original pipe ends
    // close there by themselves.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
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
        // Room falls to 0 at the limit while reading goes on: with a limit of 10, 8 bytes kept and
        // 5 read, 2 are appended.
        const std::size_t room = max_output - std::min(max_output, run.output.size());
        run.output.append(buffer.data(), std::min(room, std::size_t(n)));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace orv::platform
