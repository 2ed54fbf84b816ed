#include "base/thread.hpp"
#include "base/thread_end.hpp"

#include "base/diag.hpp"
#include "base/fault.hpp"

#include <algorithm>
#include <mutex>
#include <vector>
#include <condition_variable>
#include <atomic>
#include <pthread.h>

#include <fmt/format.h>

namespace orv::base {

namespace {
thread_local std::string t_name;
}

std::string_view current_thread_name() { return t_name.empty() ? std::string_view("main") : std::string_view(t_name); }

void set_current_thread_name(std::string name) {
    std::string short_name = name.substr(0, 15);
    ::pthread_setname_np(::pthread_self(), short_name.c_str());
    t_name = std::move(name);
}

namespace {
std::mutex g_detached_lock;
std::condition_variable g_detached_changed;
int g_detached_running = 0;
std::vector<const NamedThread::State*> g_detached;  // running detached threads
std::uint64_t g_detach_count = 0;                   // detaches so far, under g_detached_lock
}  // namespace

struct NamedThread::State {
    std::string name;
    std::atomic<bool> failed{false};
    bool detached = false;           // under g_detached_lock
    bool finished = false;           // under g_detached_lock
    std::uint64_t detach_order = 0;  // under g_detached_lock: 1 for the first thread detached
};

namespace {
thread_local NamedThread::State* t_state = nullptr;

std::mutex g_end_hooks_lock;
std::vector<void (*)()> g_end_hooks;

void run_thread_end_hooks() {
    std::vector<void (*)()> hooks;
    {
        std::lock_guard lock(g_end_hooks_lock);
        hooks = g_end_hooks;
    }
    for (auto* hook : hooks) hook();
}
}  // namespace

void add_thread_end_hook(void (*hook)()) {
    std::lock_guard lock(g_end_hooks_lock);
    if (std::find(g_end_hooks.begin(), g_end_hooks.end(), hook) == g_end_hooks.end()) g_end_hooks.push_back(hook);
}

NamedThread::NamedThread(std::string name, std::move_only_function<void()> body)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
    state_->name = name_;
    thread_ = std::thread([name = name_, state = state_, body = std::move(body)]() mutable {
        set_current_thread_name(name);
        t_state = state.get();
        try {
            body();
        } catch (...) {
            auto caught = describe_current_exception();
            state->failed = true;
            // Faults were logged by the panic hook where they were thrown.
            if (!caught.fault)
                write_log_line("PANIC", fmt::format("thread '{}' ended: {}\nstack backtrace:\n{}", name, caught.message,
                                                    caught.trace));
        }
        // What the body holds (connections, library handles) goes before the
        // thread counts as ended, and so does the libraries' state of the thread.
        body = nullptr;
        run_thread_end_hooks();
        std::lock_guard lock(g_detached_lock);
        state->finished = true;
        if (state->detached) {
            --g_detached_running;
            std::erase(g_detached, state.get());
        }
        g_detached_changed.notify_all();
    });
}

NamedThread::End NamedThread::end() const { return End(state_); }

bool NamedThread::End::wait(std::chrono::milliseconds limit) const {
    if (!state_) return true;
    std::unique_lock lock(g_detached_lock);
    return g_detached_changed.wait_for(lock, limit, [&] { return state_->finished; });
}

NamedThread& NamedThread::operator=(NamedThread&& o) noexcept {
    if (this != &o) {
        if (thread_.joinable()) thread_.join();
        name_ = std::move(o.name_);
        state_ = std::move(o.state_);
        thread_ = std::move(o.thread_);
    }
    return *this;
}

NamedThread::~NamedThread() {
    if (thread_.joinable()) thread_.join();
}

bool NamedThread::join() {
    if (thread_.joinable()) thread_.join();
    return !(state_ && state_->failed);
}

void NamedThread::detach() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(g_detached_lock);
        if (!state_->finished) {
            state_->detached = true;
            state_->detach_order = ++g_detach_count;
            ++g_detached_running;
            g_detached.push_back(state_.get());
        }
    }
    thread_.detach();
}

std::vector<std::string> running_detached_threads() {
    std::lock_guard lock(g_detached_lock);
    std::vector<std::string> names;
    for (const auto* st : g_detached)
        if (st != t_state) names.push_back(st->name);
    return names;
}

DetachMark detach_mark() {
    std::lock_guard lock(g_detached_lock);
    return g_detach_count;
}

namespace {
// Running detached threads detached after `mark`, the caller left out; under g_detached_lock.
std::size_t running_since(DetachMark mark) {
    return std::size_t(std::count_if(g_detached.begin(), g_detached.end(), [mark](const NamedThread::State* st) {
        return st->detach_order > mark && st != t_state;
    }));
}
}  // namespace

bool wait_for_detached_threads_since(DetachMark mark, std::chrono::milliseconds limit) {
    std::unique_lock lock(g_detached_lock);
    return g_detached_changed.wait_for(lock, limit, [&] { return running_since(mark) == 0; });
}

std::vector<std::string> running_detached_threads_since(DetachMark mark) {
    std::lock_guard lock(g_detached_lock);
    std::vector<std::string> names;
    for (const auto* st : g_detached)
        if (st->detach_order > mark && st != t_state) names.push_back(st->name);
    return names;
}

bool wait_for_detached_threads(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_detached_lock);
    const int self = t_state && t_state->detached && !t_state->finished ? 1 : 0;
    return g_detached_changed.wait_for(lock, limit, [&] { return g_detached_running <= self; });
}

}  // namespace orv::base
