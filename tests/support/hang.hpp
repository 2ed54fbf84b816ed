// The one deadline a test gives a thread, a child process or a loopback peer.
#pragma once

#include <chrono>
#include <thread>

namespace orv::test {

// Far above any honest wait, even on a machine busy with other work, so only a
// hang reaches it. Tests never bound how fast something runs.
inline constexpr std::chrono::milliseconds kHangDeadline{60'000};

// Polls `done` until it holds or `limit` passes; true when it holds.
template <class Done>
bool wait_until(Done&& done, std::chrono::milliseconds limit = kHangDeadline,
                std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace orv::test
