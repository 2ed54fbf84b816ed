// The Python runner's child process: requests go to its standard input, its
// replies come back on a pipe of their own (file descriptor 3), and its
// standard output and error go nowhere, so nothing a script prints or writes
// to descriptor 1 can reach the replies. Started from an argument vector,
// never through a shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orv::script::python {

// Runs `program --version` with its output discarded; true when it exits with 0.
bool program_answers_version(const std::string& program);

// The interpreter `program` runs as, from its own sys.executable: a launcher
// in front of it (a version manager's shim is a shell script) would need to
// start a process, which the bounded child can't. `program` itself when it
// does not tell.
std::string python_executable(const std::string& program);

class ChildProcess {
public:
    // `memory_limit` bounds the child's address space, shared maps included,
    // and each file it writes (0: unbounded). The child is one process: it
    // can start threads but no other process, so killing it ends all a
    // script started. Both bounds are in place before the interpreter's
    // first instruction. The child dies with the thread that started it.
    static std::expected<ChildProcess, std::string> start(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          std::uint64_t memory_limit = 0);
    ChildProcess(ChildProcess&& o) noexcept;
    ChildProcess& operator=(ChildProcess&& o) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the child and waits for it.
    ~ChildProcess();

    std::expected<void, std::string> write_all(std::string_view bytes);

    enum class ReadFailure { Ended, TimedOut, TooLong, Cancelled, Error };
    struct ReadError {
        ReadFailure kind;
        std::string text;
    };
    // One line (without its line feed). Gives up at `deadline`, past
    // `max_bytes`, as soon as `stop_fd` (when not -1) can be read, which
    // wakes the wait at once, or when `cancelled()` turns true (asked every
    // 100 ms, for a caller with nothing to wake it).
    std::expected<std::string, ReadError> read_line(std::chrono::steady_clock::time_point deadline,
                                                    std::size_t max_bytes, const std::function<bool()>& cancelled,
                                                    int stop_fd = -1);

    // How a child that closed its reply pipe ended (the wait status), waiting
    // up to `limit` for it to end; nothing when it still runs then. A child
    // that ended is reaped here and not killed afterwards.
    std::optional<int> ended_status(std::chrono::milliseconds limit);

    pid_t pid() const { return pid_; }

private:
    ChildProcess() = default;
    void close_all();

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::vector<char> buffer_;  // bytes read past the last line
};

}  // namespace orv::script::python
