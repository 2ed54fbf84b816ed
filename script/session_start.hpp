// A session start off the calling thread: a script's top level and its check
// run, or a Pine compile, may take seconds, which the interface thread must
// never wait for. The start runs on a detached thread of its own, and its
// result waits to be taken.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "script/runner.hpp"
#include "series/study.hpp"

namespace orv::script {

namespace detail {
// Runs `body` on a detached thread named `name`; the reason when no thread could be had.
std::optional<std::string> run_detached(std::string name, std::move_only_function<void()> body);
}  // namespace detail

// One piece of start-up work on a thread of its own. Dropping the handle
// raises the stop flag, which the work reads between its steps.
template <class T>
class StartJob {
public:
    using Work = std::move_only_function<T(const std::atomic<bool>& stop)>;
    // `failed` makes the result the user reads from an error text (the work
    // threw, or no thread could be had); `done` runs on the job's thread once
    // the result can be taken.
    StartJob(std::string thread_name, Work work, std::function<T(std::string)> failed, std::function<void()> done = {})
        : slot_(std::make_shared<Slot>()) {
        auto body = [slot = slot_, work = std::move(work), failed, done]() mutable {
            try {
                settle(*slot, work(slot->stop), done);
            } catch (...) {
                // The thread logs the fault; the script reads as crashed instead of starting for ever.
                settle(*slot, failed(std::string(kScriptCrashed)), done);
                throw;
            }
        };
        if (auto no_thread = detail::run_detached(std::move(thread_name), std::move(body)))
            settle(*slot_, failed("Couldn't start the script: " + *no_thread), done);
    }
    ~StartJob() { slot_->stop.store(true, std::memory_order_relaxed); }
    StartJob(const StartJob&) = delete;
    StartJob& operator=(const StartJob&) = delete;

    // The result once the work has ended, given out once; nothing before.
    std::optional<T> take() {
        std::lock_guard g(slot_->lock);
        if (!slot_->result || slot_->taken) return std::nullopt;
        slot_->taken = true;
        return std::move(*slot_->result);
    }

private:
    struct Slot {
        std::mutex lock;
        std::optional<T> result;
        bool taken = false;
        std::atomic<bool> stop{false};
    };
    static void settle(Slot& slot, T r, const std::function<void()>& done) {
        {
            std::lock_guard g(slot.lock);
            slot.result = std::move(r);
        }
        if (done) done();
    }
    std::shared_ptr<Slot> slot_;
};

// A started session (with its declared strategy options) and its first
// study, made for `inputs` (resolved against the session's entry);
// session_factory hands that study out.
struct StartedSession {
    ScriptSession session;
    series::Inputs inputs;
    std::unique_ptr<series::Study> first;
};

// A Luau, JavaScript or TypeScript start, which makes the first study on its
// thread too (its top level runs again).
class SessionStart : public StartJob<ScriptResult<StartedSession>> {
public:
    // `inputs`: the input values the first study will be asked for, none for
    // the entry's defaults; `overrides`: the user's strategy properties the
    // first study runs with, over the declared ones.
    SessionStart(std::shared_ptr<const EngineMaker> maker, std::string source, std::string name, ScriptSymbol symbol,
                 std::optional<series::Inputs> inputs, base::json::Value overrides, std::function<void()> done = {});
};

}  // namespace orv::script
