// A child program with pipes on its standard streams, for the programs the
// application talks to while they run. Started from an argument vector with
// posix_spawn, never through a shell; the environment edits and working
// folder apply to the child only.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orv::platform {

// A file descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

enum class StreamSetting { Null, Pipe };

struct ChildCommand {
    std::string program;  // a path; searched on PATH when it has no slash
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> set_env{};
    std::vector<std::string> unset_env{};
    // Inherited variables whose name this answers true for are left out.
    std::function<bool(std::string_view name)> drop_env{};
    std::string working_dir{};  // empty: the parent's
    StreamSetting in = StreamSetting::Null;
    StreamSetting out = StreamSetting::Pipe;
    StreamSetting err = StreamSetting::Null;
};

// The environment block the child of `command` gets ("NAME=value" entries).
std::vector<std::string> child_environment(const ChildCommand& command);

class ChildProcess {
public:
    static std::expected<ChildProcess, std::string> start(const ChildCommand& command);
    ChildProcess(ChildProcess&& o) noexcept;
    ChildProcess& operator=(ChildProcess&& o) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Ends the child (SIGKILL) unless it already ended, and reaps it.
    ~ChildProcess();

    // The pipes, for whoever reads or writes them (possibly on another thread).
    UniqueFd take_stdin() { return std::move(in_); }
    UniqueFd take_stdout() { return std::move(out_); }
    UniqueFd take_stderr() { return std::move(err_); }

    // The exit status once the child ended (-1 when a signal ended it),
    // nothing while it runs. Never waits.
    std::optional<int> try_wait();
    // Waits for the end; the exit status as above.
    int wait();
    // SIGKILL and reap; nothing when the child already ended.
    void terminate();
    pid_t pid() const { return pid_; }

private:
    ChildProcess() = default;
    pid_t pid_ = -1;
    std::optional<int> status_;
    UniqueFd in_, out_, err_;
};

// Writes all of `bytes` to a pipe; false when the reader is gone. SIGPIPE is
// not raised.
bool write_all(int fd, std::string_view bytes);

struct FinishedRun {
    std::optional<int> exit_code;  // nothing when it was ended at the time limit
    std::string out, err;          // each cut at the byte limit
};

// Runs `command` with `input` on its standard input, reading its output and
// error while it runs (so a chatty child never blocks on a full pipe). At
// `limit` the child is ended. Output past `max_bytes` per stream is read and
// dropped.
std::expected<FinishedRun, std::string> run_with_limit(ChildCommand command, std::string_view input,
                                                       std::chrono::milliseconds limit, std::size_t max_bytes);

// Reads lines from a pipe. A line ends at a line feed (a carriage return
// before it is dropped); a last line without one counts. Invalid UTF-8 is
// replaced by U+FFFD, and a line longer than the bound is cut there and the
// rest of it skipped, so neither ends the reading. With `keep_tail`, the last
// bytes of a cut line (at most that many, after its first `max_line`) are kept
// too, and the cut line is given once its end has come.
class LineReader {
public:
    LineReader(int fd, std::size_t max_line, std::size_t keep_tail = 0);
    enum class Status { Line, Ended, TimedOut, Failed };
    struct Result {
        Status status;
        bool cut = false;  // the line was longer than the bound
    };
    // The next line into `line`. Waits at most until `deadline` (none: until
    // the pipe ends).
    Result next(std::string& line, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    // The last bytes of the cut line `next` gave last (empty for a whole line).
    const std::string& cut_tail() const { return tail_; }

private:
    // The cut line held while its rest is read through, and what ends it.
    Result give_held(std::string& line);
    void keep_in_tail(std::string_view bytes);

    int fd_;
    std::size_t max_line_;
    std::size_t keep_tail_;
    std::string held_;  // the first bytes of a cut line whose end has not come
    bool holding_ = false;
    std::string tail_;
    std::string buffer_;
    std::size_t start_ = 0;
    // How much of the pending text is known to hold no line feed: a long line
    // arriving in many reads is searched once, not once a read.
    std::size_t scanned_ = 0;
    bool ended_ = false;
    bool skipping_ = false;
};

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

}  // namespace orv::platform
