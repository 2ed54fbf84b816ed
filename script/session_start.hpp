// A session start off the calling thread: a script's top level and its check
// run may take seconds, which the interface thread must never wait for. The
// start runs on a detached thread of its own and its result waits to be taken.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "script/runner.hpp"

namespace orv::script {

class SessionStart {
public:
    // `done` runs on the start's thread once the result can be taken.
    SessionStart(std::shared_ptr<const EngineMaker> maker, std::string source, std::string name, ScriptSymbol symbol,
                 std::function<void()> done = {});
    // The result once the start has ended, given out once; nothing before.
    std::optional<ScriptResult<ScriptSession>> take();

    struct Slot;

private:
    std::shared_ptr<Slot> slot_;
};

}  // namespace orv::script
