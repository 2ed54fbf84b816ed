/*
 * Forks a child that sends one report back through a pipe: growth in kilobytes, a newline, then
 * the error text. The parent reads until end of file, reaps the child and splits the report at its
 * first newline.
 */
#include "tests/support/child_memory.hpp"

#include "tests/support/hang.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace orv::test {

namespace {

long peak_kb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

rlim_t address_space_now() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    // The first field of statm counts pages, while RLIMIT_AS takes bytes.
    return rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
}

}  // namespace

ChildRun run_measured_in_child(const std::function<std::string()>& work) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {"no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (kMeasuresMemory) {
            const rlimit room{address_space_now() + (rlim_t(1) << 30), RLIM_INFINITY};
            ::setrlimit(RLIMIT_AS, &room);
        }
        const long before = peak_kb();
        const std::string error = work();
        const std::string report = std::to_string(peak_kb() - before) + "\n" + error;
        (void)!::write(pipe_fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string got;
    char buf[512];
    for (;;) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        // The deadline bounds each wait for data. A killed child leaves no newline behind, so it
        // ends in the status message below.
        if (::poll(&p, 1, static_cast<int>(kHangDeadline.count())) != 1) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, std::size_t(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto newline = got.find('\n');
    if (newline == std::string::npos)
        return {"the child ended without a report (status " + std::to_string(status) + ")"};
    // Only the first newline separates, so error text may hold its own: "512\nbad\nline" gives 512
    // and "bad\nline".
    return {got.substr(newline + 1), std::stol(got.substr(0, newline))};
}

}  // namespace orv::test
