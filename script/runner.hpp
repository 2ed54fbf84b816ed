// The in-process runner: starts a script session (engine made, top level run,
// declaration taken) and steps a study of it bar by bar with the state
// hand-over between studies that share one engine.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "script/engine.hpp"
#include "script/host.hpp"

namespace orv::script {

// An engine and the generation of the state it last produced or received.
struct EngineSlot {
    std::mutex lock;
    std::unique_ptr<ScriptEngine> engine;
    std::uint64_t generation = 0;
};

struct ScriptSession {
    std::shared_ptr<HostCell> cell;
    std::shared_ptr<EngineSlot> engine;
    ScriptDeclaration declaration;
};

// Makes the engine for `kind` (Part of the script kinds: 2 Luau, 3 JavaScript,
// 4 TypeScript) and runs the top level with the given input values.
ScriptResult<ScriptSession> inproc_session_start(int kind, std::string_view source, std::string_view name,
                                                 const ScriptSymbol& symbol, ScriptMap input_values = {});

// Appends the bar to the state's window and resets the per-bar fields.
void host_push_bar(HostState& state, const series::Bar& bar, std::uint64_t index, std::uint64_t count,
                   bool forming = false, bool new_session = false);

// One bar of a study: state hand-over, the per-bar function, the new state.
ScriptResult<void> inproc_run_bar(EngineSlot& engine, HostCell& cell, HostState& state);

// A whole run over a series of bars, for tests, checks and benchmarks: the
// declaration, each bar's plot values (one row per bar) and the first error.
struct ScriptRun {
    ScriptDeclaration declaration;
    std::vector<std::vector<double>> plots;  // [bar][plot]
    std::vector<std::string> log;
    std::optional<ScriptError> error;
    std::size_t error_bar = 0;
    std::optional<engine::Broker> broker;
};
ScriptRun run_script(int kind, std::string_view source, std::string_view name, std::span<const series::Bar> bars,
                     ScriptMap input_values = {});

}  // namespace orv::script
