#include "script/session_start.hpp"

#include <mutex>

#include "base/thread.hpp"

namespace orv::script {

struct SessionStart::Slot {
    std::mutex lock;
    std::optional<ScriptResult<ScriptSession>> result;
    bool taken = false;
};

namespace {

void settle(SessionStart::Slot& slot, ScriptResult<ScriptSession> r, const std::function<void()>& done) {
    {
        std::lock_guard g(slot.lock);
        slot.result = std::move(r);
    }
    if (done) done();
}

}  // namespace

SessionStart::SessionStart(std::shared_ptr<const EngineMaker> maker, std::string source, std::string name,
                           ScriptSymbol symbol, std::function<void()> done)
    : slot_(std::make_shared<Slot>()) {
    auto body = [slot = slot_, maker = std::move(maker), source = std::move(source), name = std::move(name),
                 symbol = std::move(symbol), done]() mutable {
        try {
            settle(*slot, inproc_session_start(std::move(maker), source, name, std::move(symbol)), done);
        } catch (...) {
            // The thread logs the fault; the script reads as crashed instead of starting for ever.
            settle(*slot, std::unexpected(ScriptError{std::string(kScriptCrashed), 0}), done);
            throw;
        }
    };
    try {
        base::NamedThread("script-start", std::move(body)).detach();
    } catch (const std::system_error& e) {
        settle(*slot_, std::unexpected(ScriptError{std::string("Couldn't start the script: ") + e.what(), 0}), done);
    }
}

std::optional<ScriptResult<ScriptSession>> SessionStart::take() {
    std::lock_guard g(slot_->lock);
    if (!slot_->result || slot_->taken) return std::nullopt;
    slot_->taken = true;
    return std::move(*slot_->result);
}

}  // namespace orv::script
