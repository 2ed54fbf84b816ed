// A session start off the calling thread: a script's top level and its check
// run may take seconds, which the interface thread must never wait for. The
// start runs on a detached thread of its own, makes the first study there too
// (its top level runs again), and its result waits to be taken.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "script/runner.hpp"
#include "series/study.hpp"

namespace orv::script {

// A started session (with its declared strategy options) and its first
// study, made for `inputs` (resolved against the session's entry);
// session_factory hands that study out.
struct StartedSession {
    ScriptSession session;
    series::Inputs inputs;
    std::unique_ptr<series::Study> first;
};

class SessionStart {
public:
    // `inputs`: the input values the first study will be asked for, none for
    // the entry's defaults; `overrides`: the user's strategy properties the
    // first study runs with, over the declared ones. `done` runs on the
    // start's thread once the result can be taken.
    SessionStart(std::shared_ptr<const EngineMaker> maker, std::string source, std::string name, ScriptSymbol symbol,
                 std::optional<series::Inputs> inputs, base::json::Value overrides, std::function<void()> done = {});
    // The result once the start has ended, given out once; nothing before.
    std::optional<ScriptResult<StartedSession>> take();

    struct Slot;

private:
    std::shared_ptr<Slot> slot_;
};

}  // namespace orv::script
