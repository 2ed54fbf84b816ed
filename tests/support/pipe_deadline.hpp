// For tests that hand a named pipe to code that must not wait on it: a
// reader that does block is released (by a writer that opens and closes the
// pipe) once the deadline passes, so the test fails instead of hanging.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace orv::test {

// True when `call` returned before the deadline (60 s, for a busy machine).
template <class F>
bool returns_without_writer(const std::filesystem::path& pipe, F&& call) {
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool in_time = done;
    while (!done) {
        // Succeeds once the blocked reader has the pipe open; closing it ends the reader's wait.
        if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    caller.join();
    return in_time;
}

}  // namespace orv::test
