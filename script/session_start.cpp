#include "script/session_start.hpp"

#include <mutex>

#include "base/thread.hpp"
#include "engine/props.hpp"
#include "script/study.hpp"

namespace orv::script {

struct SessionStart::Slot {
    std::mutex lock;
    std::optional<ScriptResult<StartedSession>> result;
    bool taken = false;
};

namespace {

ScriptResult<StartedSession> start(std::shared_ptr<const EngineMaker> maker, const std::string& source,
                                   const std::string& name, ScriptSymbol symbol,
                                   const std::optional<series::Inputs>& inputs, const base::json::Value& overrides) {
    auto session = inproc_session_start(std::move(maker), source, name, std::move(symbol));
    if (!session) return std::unexpected(std::move(session.error()));
    const auto& specs = session->study_entry->inputs;
    StartedSession started;
    started.inputs = series::resolve_inputs(inputs ? *inputs : series::default_inputs(specs), specs);
    ScriptSession with_overrides = *session;
    if (with_overrides.strategy_options)
        with_overrides.strategy_options = engine::effective_strategy_props(*with_overrides.strategy_options, overrides);
    started.first = session_factory_call(with_overrides, started.inputs);
    started.session = std::move(*session);
    return started;
}

void settle(SessionStart::Slot& slot, ScriptResult<StartedSession> r, const std::function<void()>& done) {
    {
        std::lock_guard g(slot.lock);
        slot.result = std::move(r);
    }
    if (done) done();
}

}  // namespace

SessionStart::SessionStart(std::shared_ptr<const EngineMaker> maker, std::string source, std::string name,
                           ScriptSymbol symbol, std::optional<series::Inputs> inputs, base::json::Value overrides,
                           std::function<void()> done)
    : slot_(std::make_shared<Slot>()) {
    auto body = [slot = slot_, maker = std::move(maker), source = std::move(source), name = std::move(name),
                 symbol = std::move(symbol), inputs = std::move(inputs), overrides = std::move(overrides), done]() mutable {
        try {
            settle(*slot, start(std::move(maker), source, name, std::move(symbol), inputs, overrides), done);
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

std::optional<ScriptResult<StartedSession>> SessionStart::take() {
    std::lock_guard g(slot_->lock);
    if (!slot_->result || slot_->taken) return std::nullopt;
    slot_->taken = true;
    return std::move(*slot_->result);
}

}  // namespace orv::script
