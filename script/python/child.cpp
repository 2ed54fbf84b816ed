/*
 * Starts a Python interpreter as a child with bounded resources and exchanges lines of text with
 * it. `start` makes a socket pair and a pipe, hands the child one end of each as descriptors 0 and
 * 3, and keeps the others; `write_all` and `read_line` work on those, and bytes that arrive after
 * a line feed wait in `buffer_` for the next read. `pid_` records whether a child is still to be
 * reaped: `ended_status` clears it once it has collected the status, and `close_all` kills and
 * waits only while it is set.
 */
#include "script/python/child.hpp"

#include "platform/bounded_child.hpp"
#include "platform/child_process.hpp"

#include <cerrno>
#include <utility>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::script::python {

namespace {

// Moves a descriptor above the standard ones (a process started without
// standard input may hand out 0 to 2), close-on-exec.
int high_fd(int fd) {
    if (fd < 0) return fd;
    // The copy is the lowest free descriptor from 10 up, so no end sits on 0 or 3, the numbers the
    // child's ends are mapped to. The old descriptor is closed even when the copy fails; the
    // caller owns only what is returned.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// The pointers borrow from `program` and `args`, so both must outlive the result.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Numerical libraries start one thread per processor, each with its own
// buffers, unless told otherwise; one script needs one, so the bound below
// doesn't grow with the machine. The C library keeps its arenas to two for
// the same reason.
constexpr std::pair<const char*, const char*> kPythonOneThreadEach[] = {
    {"OPENBLAS_NUM_THREADS", "1"}, {"OMP_NUM_THREADS", "1"},        {"MKL_NUM_THREADS", "1"},
    {"NUMEXPR_NUM_THREADS", "1"},  {"VECLIB_MAXIMUM_THREADS", "1"}, {"MALLOC_ARENA_MAX", "2"},
};

std::vector<std::string> python_child_environment() {
    platform::ChildCommand command;
    for (const auto& [name, value] : kPythonOneThreadEach) command.set_env.emplace_back(name, value);
    // Temporary files go to its scratch folder, which goes with it (see `python_child_bounds`).
    command.set_env.emplace_back("TMPDIR", "/dev/shm");
    return platform::child_environment(command);
}

// A script's child is one process, so ending it ends everything the script
// started; its memory, shared maps included, stays within `memory_limit`,
// all it keeps in RAM-backed folders within a quarter of that (one scratch
// tmpfs that goes with it; disk folders stay writable, each file within
// `memory_limit`), and it holds a bounded number of descriptors.
platform::ChildBounds python_child_bounds(std::uint64_t memory_limit) {
    platform::ChildBounds b;
    b.address_space = memory_limit;
    b.file_size = memory_limit;
    b.disk = memory_limit / 4;
    b.open_files = 256;
    b.one_process = true;
    return b;
}

}  // namespace

bool program_answers_version(const std::string& program) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"--version"};
    auto argv = argv_of(program, args);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    // An interrupted wait is repeated: stopping there would leave the child unreaped and `status`
    // at 0, which reads as an exit with code 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string python_executable(const std::string& program) {
    platform::ChildCommand command;
    command.program = program;
    command.args = {"-c", "import sys; sys.stdout.write(sys.executable)"};
    auto run = platform::run_with_limit(command, {}, std::chrono::seconds(60), 4096);
    // Only a single absolute path is taken. An interpreter that can't tell its path has an empty
    // or None `sys.executable`: the first fails the test for a slash, the second makes the write
    // raise, so the exit code isn't 0.
    if (!run || run->exit_code != 0 || !run->out.starts_with('/') || run->out.find('\n') != std::string::npos)
        return program;
    return run->out;
}

std::expected<ChildProcess, std::string> ChildProcess::start(const std::string& program,
                                                             const std::vector<std::string>& args,
                                                             std::uint64_t memory_limit) {
    int sv[2];
    // A socket pair rather than a second pipe, because `write_all` uses `send`, which works on
    // sockets only.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    int rp[2];
    if (pipe2(rp, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(sv[0]);
        ::close(sv[1]);
        return std::unexpected(std::string(std::strerror(e)));
    }
    const int parent_in = high_fd(sv[0]), child_in = high_fd(sv[1]);
    const int parent_out = high_fd(rp[0]), child_out = high_fd(rp[1]);
    auto close_fds = [&] {
        for (int fd : {parent_in, child_in, parent_out, child_out})
            if (fd >= 0) ::close(fd);
    };
    if (parent_in < 0 || child_in < 0 || parent_out < 0 || child_out < 0) {
        close_fds();
        return std::unexpected(std::string(parent_in < 0 || child_in < 0 ? "no stdin" : "no stdout"));
    }
    platform::BoundedCommand command;
    command.program = program;
    command.args = args;
    command.env = python_child_environment();
    command.fds = {{child_in, 0}, {child_out, 3}};
    command.bounds = python_child_bounds(memory_limit);
    // The child's ends are closed here right after the start, whether or not it worked. While a
    // copy of `child_out` stayed open in this process, the pipe would never reach end of file and
    // `read_line` couldn't notice that the child ended.
    auto started = platform::start_bounded(command);
    ::close(child_in);
    ::close(child_out);
    if (!started) {
        ::close(parent_in);
        ::close(parent_out);
        return std::unexpected(started.error());
    }
    ChildProcess c;
    c.pid_ = *started;
    c.to_child_ = parent_in;
    c.from_child_ = parent_out;
    c.buffer_.reserve(8192);
    return c;
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept { *this = std::move(o); }

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
        close_all();
        // With its handles at -1 the source's destructor has nothing to kill or close, so the
        // child keeps one owner.
        pid_ = std::exchange(o.pid_, -1);
        to_child_ = std::exchange(o.to_child_, -1);
        from_child_ = std::exchange(o.from_child_, -1);
        buffer_ = std::move(o.buffer_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { close_all(); }

void ChildProcess::close_all() {
    // An id of -1 must not reach `kill`, which would signal every process this one may signal. The
    // kill comes before the wait, which would otherwise last as long as the child runs.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
    pid_ = -1;
    to_child_ = from_child_ = -1;
}

std::optional<int> ChildProcess::ended_status(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Once reaped, the id may be given to an unrelated process, so it's forgotten before
            // `close_all` could kill it.
            pid_ = -1;
            return status;
        }
        if (r < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        ::usleep(10'000);
    }
}

std::expected<void, std::string> ChildProcess::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // This may take only part of the bytes; the loop goes on with the rest. With MSG_NOSIGNAL
        // a child that closed its end gives an EPIPE error instead of a SIGPIPE, which by default
        // ends the whole program.
        ssize_t n = ::send(to_child_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (n == 0) return std::unexpected(std::string("the Python process accepted no input"));
        bytes.remove_prefix(std::size_t(n));
    }
    return {};
}

std::expected<std::string, ChildProcess::ReadError> ChildProcess::read_line(
    std::chrono::steady_clock::time_point deadline, std::size_t max_bytes, const std::function<bool()>& cancelled,
    int stop_fd) {
    std::string line;
    std::size_t scanned = 0;
    char chunk[8192];
    while (true) {
        // A whole line may already be buffered.
        for (; scanned < buffer_.size(); ++scanned)
            if (buffer_[scanned] == '\n') {
                line.assign(buffer_.data(), scanned);
                // With "ab\ncd" buffered, `scanned` is 2: "ab" is returned, three bytes go, and
                // "cd" stays for the next call.
                buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(scanned + 1));
                return line;
            }
        // Tested only when no whole line is buffered, so a line that is already complete is
        // returned whatever its length.
        if (buffer_.size() > max_bytes) return std::unexpected(ReadError{ReadFailure::TooLong, "a reply was too long"});
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::unexpected(ReadError{ReadFailure::TimedOut, "no reply in time"});
        if (cancelled && cancelled()) return std::unexpected(ReadError{ReadFailure::Cancelled, "cancelled"});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd p[2] = {{from_child_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        // With a `cancelled` callback the wait is cut to 100 ms so that it is asked again;
        // otherwise the cap keeps the value within an int. With 250 ms left the waits are about
        // 100, 100 and 50 ms, and the deadline test above then ends the loop.
        int r = ::poll(p, stop_fd >= 0 ? 2 : 1, int(std::min<long long>(left, cancelled ? 100 : 1LL << 30)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(ReadError{ReadFailure::Error, std::strerror(errno)});
        }
        // The stop is looked at before the data, so a reply that arrives together with it is
        // dropped.
        if (stop_fd >= 0 && p[1].revents != 0) return std::unexpected(ReadError{ReadFailure::Cancelled, "cancelled"});
        if (r == 0) continue;
        ssize_t n = ::read(from_child_, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::unexpected(ReadError{ReadFailure::Error, std::strerror(errno)});
        }
        // At end of file an unfinished last line is still returned; the call after that finds the
        // buffer empty and reports `Ended`.
        if (n == 0) {
            if (buffer_.empty()) return std::unexpected(ReadError{ReadFailure::Ended, "the Python process ended"});
            line.assign(buffer_.begin(), buffer_.end());
            buffer_.clear();
            return line;
        }
        buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
}

}  // namespace orv::script::python
