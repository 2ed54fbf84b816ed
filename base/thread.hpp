// Named threads. Linux keeps only 15 bytes of a thread's name, so the full
// name is also kept in the thread itself for the diagnostics log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orv::base {

// The full name of the calling thread ("main" for the first thread).
std::string_view current_thread_name();
void set_current_thread_name(std::string name);

// A thread that runs `body` under `name`. A fault or other exception that
// escapes the body ends only this thread: it is logged and `join` reports it.
class NamedThread {
public:
    NamedThread() = default;
    NamedThread(std::string name, std::move_only_function<void()> body);
    NamedThread(NamedThread&&) noexcept = default;
    NamedThread& operator=(NamedThread&&) noexcept;
    ~NamedThread();  // joins

    // Waits for the thread; true when its body ended normally.
    bool join();
    void detach();
    bool joinable() const { return thread_.joinable(); }
    const std::string& name() const { return name_; }

    struct State;
    class End;
    // The end of this thread, to wait for after it is detached.
    End end() const;

private:
    std::string name_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// One thread's end, kept by an owner that detaches the thread but must not
// go before it has ended.
class NamedThread::End {
public:
    End() = default;
    // Waits (at most `limit`) for the thread to end; true when it has (or when there is none).
    bool wait(std::chrono::milliseconds limit) const;

private:
    friend class NamedThread;
    explicit End(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    std::shared_ptr<const State> state_;
};

// Waits (at most `limit`) until every detached thread other than the caller
// has ended; false when some still run. Workers are detached so that nothing
// waits for them in the normal course, but at shutdown they must be gone
// before the libraries they use are torn down.
bool wait_for_detached_threads(std::chrono::milliseconds limit);
// The names of the detached threads still running, the caller left out.
std::vector<std::string> running_detached_threads();

// Detached threads in the order they were detached. An owner takes a mark
// before it starts its workers and, when it goes, waits for the threads
// detached since (its workers and the threads they started), leaving alone
// the ones that were there before it (a watchdog, a backup).
using DetachMark = std::uint64_t;
DetachMark detach_mark();
bool wait_for_detached_threads_since(DetachMark mark, std::chrono::milliseconds limit);
std::vector<std::string> running_detached_threads_since(DetachMark mark);

}  // namespace orv::base
