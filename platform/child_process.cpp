/*
 * Starts child programs with pipes or /dev/null on their standard streams, feeds them input,
 * collects their output and reaps them. `ChildProcess::start` spawns the child and keeps the
 * parent ends of the pipes, which a caller takes out once and then owns. `run_with_limit` builds
 * on that for a whole run under one deadline, polling output and error together. `LineReader`
 * instead splits a pipe into lines over many calls, carrying unread bytes and the state of an
 * overlong line from one call to the next. The exit status is cached when the child is reaped,
 * because its process id may belong to another process after that.
 */
#include "platform/child_process.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::platform {

namespace {

// `exit(3)` gives 3; a child ended by SIGKILL gives -1.
int exit_status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string errno_text(int e) { return std::string(std::strerror(e)); }

// Milliseconds left until `deadline` for poll, -1 for none.
int poll_wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) return -1;
    // Rounded up, so 0.4 ms left waits 1 ms instead of reporting a timeout early. A deadline
    // already past is clamped to 0, because a negative timeout would make `poll` wait forever.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
    return int(std::clamp<long long>(left, 0, 1'000'000));
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &o) {
        reset();
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

// Setting -1 makes a second call do nothing; closing the same number twice could hit a descriptor
// opened in between.
void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Filters the inherited entries first and appends `set_env` last, so neither `drop_env` nor
// `unset_env` touches a value set explicitly. A name in both `unset_env` and `set_env` therefore
// ends up set.
std::vector<std::string> child_environment(const ChildCommand& command) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const auto eq = entry.find('=');
        // For an entry without "=", `eq` is npos and the whole entry counts as the name.
        const std::string_view name = entry.substr(0, eq);
        if (command.drop_env && command.drop_env(name)) continue;
        if (std::ranges::find(command.unset_env, name) != command.unset_env.end()) continue;
        // The inherited entry has to go, or the child would see the name twice and might pick the
        // old value.
        if (std::ranges::any_of(command.set_env, [&](const auto& kv) { return kv.first == name; })) continue;
        env.emplace_back(entry);
    }
    for (const auto& [name, value] : command.set_env) env.push_back(name + "=" + value);
    return env;
}

std::expected<ChildProcess, std::string> ChildProcess::start(const ChildCommand& command) {
    ChildProcess child;
    // Parent ends of the pipes are close-on-exec so no other child inherits them.
    int child_fd[3] = {-1, -1, -1};
    // These close when the function returns, on success and on failure alike. The parent must not
    // keep the write ends of output and error, or its reads would never reach end of file.
    UniqueFd child_ends[3];
    const StreamSetting settings[3] = {command.in, command.out, command.err};
    for (int i = 0; i < 3; ++i) {
        if (settings[i] != StreamSetting::Pipe) continue;
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
        // Standard input flows the other way: the parent holds the write end (`p[1]`) there and
        // the read end (`p[0]`) for output and error.
        const int parent = i == 0 ? p[1] : p[0];
        const int theirs = i == 0 ? p[0] : p[1];
        child_ends[i] = UniqueFd(theirs);
        child_fd[i] = theirs;
        (i == 0 ? child.in_ : i == 1 ? child.out_ : child.err_) = UniqueFd(parent);
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    for (int i = 0; i < 3; ++i) {
        if (child_fd[i] >= 0) posix_spawn_file_actions_adddup2(&fa, child_fd[i], i);
        else posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    if (!command.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, command.working_dir.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto env = child_environment(command);
    // Holds pointers into `env`, which must stay unchanged until the spawn returns.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, command.program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // `posix_spawnp` returns the error number itself, so `errno` isn't consulted. `pid_` is still
    // -1 here, and destroying `child` signals nobody.
    if (rc != 0) return std::unexpected(errno_text(rc));
    child.pid_ = pid;
    return child;
}

// The source is left with `pid_` -1, so its destructor doesn't kill the child that now belongs to
// the new object.
ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      status_(o.status_),
      in_(std::move(o.in_)),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
        // The child held so far is ended and reaped before its id is overwritten; afterwards
        // nothing could reap it.
        terminate();
        pid_ = std::exchange(o.pid_, -1);
        status_ = o.status_;
        in_ = std::move(o.in_);
        out_ = std::move(o.out_);
        err_ = std::move(o.err_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { terminate(); }

std::optional<int> ChildProcess::try_wait() {
    // Once a status is stored `waitpid` isn't called again, so repeated calls give the same
    // answer.
    if (status_ || pid_ <= 0) return status_;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) status_ = exit_status_of(status);
    return status_;
}

int ChildProcess::wait() {
    if (status_ || pid_ <= 0) return status_.value_or(-1);
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    // A failed `waitpid` is stored as -1 too, the same value as an end by a signal.
    status_ = r == pid_ ? exit_status_of(status) : -1;
    return *status_;
}

void ChildProcess::terminate() {
    // An ended child is reaped by `try_wait` and gets no signal. One not yet reaped still holds
    // its process id, so the kill can't reach a stranger.
    if (pid_ > 0 && !try_wait()) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

// Blocks until everything is written, unless `fd` is non-blocking: then a full pipe counts as
// failure. A negative `fd` gives false, and empty `bytes` on a valid one give true without a
// write.
bool write_all(int fd, std::string_view bytes) {
    // SIGPIPE would end the whole application when the child has gone.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    // Only the calling thread's mask changes, which suffices because the SIGPIPE of a failed write
    // goes to the thread that wrote.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    bool ok = fd >= 0;
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        // A pipe may take only part: after 4096 of 10000 bytes the loop goes on with the other
        // 5904.
        bytes.remove_prefix(std::size_t(n));
    }
    // A SIGPIPE raised here is taken before the mask is restored.
    if (!ok) {
        // A zero timeout takes what is pending and returns at once when there is nothing.
        timespec zero{0, 0};
        while (sigtimedwait(&block, nullptr, &zero) > 0) {}
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

std::expected<FinishedRun, std::string> run_with_limit(ChildCommand command, std::string_view input,
                                                       std::chrono::milliseconds limit, std::size_t max_bytes) {
    // With no input the child reads /dev/null and sees end of file immediately. The settings in
    // `command` are overwritten, which is why it is taken by value.
    command.in = input.empty() ? StreamSetting::Null : StreamSetting::Pipe;
    command.out = StreamSetting::Pipe;
    command.err = StreamSetting::Pipe;
    auto started = ChildProcess::start(command);
    if (!started) return std::unexpected(started.error());
    ChildProcess child = std::move(*started);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    {
        // Closed at the end of this block, which is how the child learns that its input is over.
        UniqueFd in = child.take_stdin();
        // A short request; a child that never reads it is ended at the limit below.
        if (in) {
            ::fcntl(in.get(), F_SETFL, O_NONBLOCK);
            write_all(in.get(), input);
        }
    }
    UniqueFd pipes[2] = {child.take_stdout(), child.take_stderr()};
    FinishedRun run;
    std::string* sinks[2] = {&run.out, &run.err};
    char chunk[8192];
    bool timed_out = false;
    // Both streams are polled together, since draining one first could leave the child stuck
    // writing to the other. Closed pipes drop out of the set, and `which` maps a poll slot back to
    // its stream.
    while (pipes[0] || pipes[1]) {
        pollfd fds[2];
        nfds_t n = 0;
        int which[2];
        for (int i = 0; i < 2; ++i)
            if (pipes[i]) {
                fds[n] = pollfd{pipes[i].get(), POLLIN, 0};
                which[n++] = i;
            }
        const int r = ::poll(fds, n, poll_wait(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) {
            timed_out = true;
            break;
        }
        for (nfds_t k = 0; k < n; ++k) {
            // A hang-up also leads to a read, because bytes may still be waiting; only a read of 0
            // or an error closes the pipe.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[k].fd, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                pipes[which[k]].reset();
                continue;
            }
            std::string& sink = *sinks[which[k]];
            sink.append(chunk, std::min(std::size_t(got), max_bytes - std::min(max_bytes, sink.size())));
        }
    }
    if (!timed_out) {
        // Both pipes closed; the child may still linger (a grandchild kept
        // nothing open), so its end is waited for up to the same deadline.
        while (!child.try_wait()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                timed_out = true;
                break;
            }
            ::usleep(10'000);
        }
    }
    if (timed_out) {
        child.terminate();
        // Not an error for the caller: the output read so far is returned and `exit_code` stays
        // empty.
        return run;
    }
    run.exit_code = child.wait();
    return run;
}

LineReader::LineReader(int fd, std::size_t max_line, std::size_t keep_tail)
    : fd_(fd), max_line_(std::max<std::size_t>(max_line, 1)), keep_tail_(keep_tail) {
    buffer_.reserve(8192);
}

// Called only with a nonzero `keep_tail_`. With a bound of 4, "abcd" plus "ef" stays at 6 bytes;
// adding "ghi" makes 9, over 8, and leaves "fghi".
void LineReader::keep_in_tail(std::string_view bytes) {
    if (bytes.size() >= keep_tail_) {
        tail_.assign(bytes.substr(bytes.size() - keep_tail_));
        return;
    }
    tail_.append(bytes);
    // Trimmed in steps of the bound, so a long line arriving in small reads is copied about twice.
    if (tail_.size() > 2 * keep_tail_) tail_.erase(0, tail_.size() - keep_tail_);
}

LineReader::Result LineReader::give_held(std::string& line) {
    holding_ = false;
    // `tail_` may have grown to twice the bound, so it gets its final trim here. Repair comes
    // after the trim, which can split a character, and may lengthen the text again.
    if (tail_.size() > keep_tail_) tail_.erase(0, tail_.size() - keep_tail_);
    if (!tail_.empty() && tail_.back() == '\r') tail_.pop_back();
    if (!base::is_valid_utf8(tail_)) tail_ = repair_utf8(tail_);
    if (base::is_valid_utf8(held_)) line.swap(held_);
    else line = repair_utf8(held_);
    held_ = std::string();
    return {Status::Line, true};
}

// Each turn of the loop gives a line from the buffer if it can, and otherwise polls and reads
// once. On a timeout everything read so far stays in the members, so a later call resumes where
// this one stopped.
LineReader::Result LineReader::next(std::string& line, std::optional<std::chrono::steady_clock::time_point> deadline) {
    char chunk[8192];
    // While a cut line is held, its tail is still being gathered, possibly since an earlier call
    // that timed out.
    if (!holding_) tail_.clear();
    for (;;) {
        if (holding_ && !skipping_) return give_held(line);
        const std::string_view pending(buffer_.data() + start_, buffer_.size() - start_);
        // `scanned_` counts from `start_`: after 8192 bytes without a line feed, the next search
        // begins at byte 8192.
        const auto nl = pending.find('\n', std::min(scanned_, pending.size()));
        scanned_ = nl == std::string_view::npos ? pending.size() : nl;
        if (!holding_ && (nl != std::string_view::npos || ended_ || pending.size() > max_line_)) {
            scanned_ = 0;  // what is left starts after the line given now
            // After "a" and a line feed, the end of the pipe gives `Ended`, not an extra empty
            // line.
            if (pending.empty() && ended_) return {Status::Ended};
            bool cut = false;
            std::string_view raw;
            if (nl != std::string_view::npos && nl <= max_line_) {
                raw = pending.substr(0, nl);
                start_ += nl + 1;
            } else if (nl == std::string_view::npos && pending.size() <= max_line_) {
                raw = pending;  // the last line, without a line feed
                start_ = buffer_.size();
            } else {
                raw = pending.substr(0, max_line_);
                cut = true;
                if (keep_tail_ > 0) {
                    // With a bound of 4 and a tail of 2, "abcdefgh" gives the line "abcd" and the
                    // tail "gh".
                    const std::string_view rest =
                        pending.substr(max_line_, (nl == std::string_view::npos ? pending.size() : nl) - max_line_);
                    keep_in_tail(rest);
                }
                if (nl != std::string_view::npos) {
                    start_ += nl + 1;
                } else {
                    start_ = buffer_.size();
                    // The end of this line hasn't been read yet, so later reads are dropped up to
                    // its line feed.
                    skipping_ = true;
                }
                if (keep_tail_ > 0 && skipping_) {
                    // Given once its end has come, with its last bytes.
                    held_.assign(raw);
                    holding_ = true;
                    buffer_.clear();
                    start_ = 0;
                    continue;
                }
            }
            // The carriage return counts towards the bound until here. In a cut line the last byte
            // is ordinary content and stays.
            if (!raw.empty() && raw.back() == '\r' && !cut) raw.remove_suffix(1);
            if (base::is_valid_utf8(raw)) line.assign(raw);
            else line = repair_utf8(raw);
            if (cut && keep_tail_ > 0) {
                if (!tail_.empty() && tail_.back() == '\r') tail_.pop_back();
                if (!base::is_valid_utf8(tail_)) tail_ = repair_utf8(tail_);
            }
            // `raw` points into `buffer_`, so the erase must follow the copy into `line`. Erasing
            // only when all is used or over 65536 bytes are spent avoids moving the remainder for
            // every short line.
            if (start_ > 65536 || start_ == buffer_.size()) {
                buffer_.erase(0, start_);
                start_ = 0;
            }
            return {Status::Line, cut};
        }
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, poll_wait(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return {Status::Failed};
        if (r == 0) return {Status::TimedOut};
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return {Status::Failed};
        if (got == 0) {
            // The loop runs once more, so that an unfinished last line or a held cut line is still
            // given before `Ended`.
            ended_ = true;
            if (skipping_) {
                // The rest of a cut line never ended; nothing more to give.
                skipping_ = false;
                buffer_.clear();
                start_ = 0;
            }
            continue;
        }
        if (skipping_) {
            // Inside a cut line: keep only what follows its end (and, when asked, its last bytes).
            const std::string_view in(chunk, std::size_t(got));
            const auto end = in.find('\n');
            if (keep_tail_ > 0) keep_in_tail(in.substr(0, end == std::string_view::npos ? in.size() : end));
            if (end == std::string_view::npos) continue;
            skipping_ = false;
            // What follows the line feed is the start of the next line; a held line is given
            // first, at the top of the loop.
            buffer_.append(in.substr(end + 1));
            continue;
        }
        buffer_.append(chunk, std::size_t(got));
    }
}

// The loop ends only because `next_code_point` moves `pos` forward, which it must do on invalid
// bytes too.
std::string repair_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (pos < text.size()) base::append_utf8(out, base::next_code_point(text, pos));
    return out;
}

}  // namespace orv::platform
