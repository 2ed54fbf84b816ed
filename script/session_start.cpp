/*
 * Runs a session's start as a background job and prepares the call for its first study.
 * SessionStart hands its arguments to a StartJob body, which calls start with the job's stop flag.
 * That runs the check run, resolves the inputs against the declared ones and applies the strategy
 * overrides, with failures returned as a ScriptError.
 */
#include "script/session_start.hpp"

#include <system_error>

#include "base/thread.hpp"
#include "engine/props.hpp"
#include "script/study.hpp"

namespace orv::script {

// Gives nothing on success and the system's text when the thread can't be created. The body
// outlives this call, so it must own what it uses.
std::optional<std::string> detail::run_detached(std::string name, std::move_only_function<void()> body) {
    try {
        base::NamedThread(std::move(name), std::move(body)).detach();
        return std::nullopt;
    } catch (const std::system_error& e) {
        return std::string(e.what());
    }
}

namespace {

ScriptResult<StartedSession> start(std::shared_ptr<const EngineMaker> maker, const std::string& source,
                                   const std::string& name, ScriptSymbol symbol,
                                   const std::optional<series::Inputs>& inputs, const base::json::Value& overrides,
                                   const std::atomic<bool>& stop) {
    auto session = inproc_session_start(std::move(maker), source, name, std::move(symbol), &stop);
    if (!session) return std::unexpected(std::move(session.error()));
    // Nobody waits for the result any more: the first study's top level need not run.
    if (stop.load(std::memory_order_relaxed)) return std::unexpected(ScriptError{std::string(kScriptStopped), 0});
    const auto& specs = session->study_entry->inputs;
    StartedSession started;
    // Missing inputs start from the declared defaults; given ones are resolved against the same
    // specs.
    started.inputs = series::resolve_inputs(inputs ? *inputs : series::default_inputs(specs), specs);
    // The overrides go into a copy used for the first study only; the returned session keeps the
    // declared options. An indicator ignores them.
    ScriptSession with_overrides = *session;
    if (with_overrides.strategy_options)
        with_overrides.strategy_options = engine::effective_strategy_props(*with_overrides.strategy_options, overrides);
    started.first = session_factory_call(with_overrides, started.inputs);
    // Moved last, since the specs above refer into it.
    started.session = std::move(*session);
    return started;
}

}  // namespace

SessionStart::SessionStart(std::shared_ptr<const EngineMaker> maker, std::string source, std::string name,
                           ScriptSymbol symbol, std::optional<series::Inputs> inputs, base::json::Value overrides,
                           std::function<void()> done)
    : StartJob(
          "script-start",
          [maker = std::move(maker), source = std::move(source), name = std::move(name), symbol = std::move(symbol),
           inputs = std::move(inputs), overrides = std::move(overrides)](const std::atomic<bool>& stop) mutable {
              // Moves the maker and symbol out of the captures, so the body can run only once.
              return start(std::move(maker), source, name, std::move(symbol), inputs, overrides, stop);
          },
          [](std::string text) -> ScriptResult<StartedSession> {
              return std::unexpected(ScriptError{std::move(text), 0});
          },
          std::move(done)) {}

}  // namespace orv::script
