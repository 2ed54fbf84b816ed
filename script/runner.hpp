// The in-process runner: starts a script session (engine made, top level
// run, declaration checked, plots found by a check run over generated bars)
// and steps studies of it bar by bar, with the state hand-over between
// studies that share one engine.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.hpp"
#include "script/engine.hpp"
#include "script/host.hpp"

namespace orv::series {
struct BuiltinEntry;
}

namespace orv::script {

// An engine and the generation of the state it last produced or received.
struct EngineSlot {
    std::mutex lock;
    std::unique_ptr<ScriptEngine> engine;
    std::uint64_t generation = 0;
    // The generation whose whole script state the engine keeps (taken before
    // the first forming run that follows it); restoring it undoes every
    // forming run.
    std::optional<std::uint64_t> kept;
};

// The interval of the generated bars of a session's check run (hourly), and
// of runs whose caller names none.
inline constexpr core::Timeframe kScriptCheckTimeframe{1, core::TimeUnit::Hour};

// A started script; never changes afterwards and is cheap to copy.
struct ScriptSession {
    ScriptSymbol symbol;
    std::optional<base::json::Value> strategy_options;  // a strategy's declared options
    std::shared_ptr<const EngineMaker> maker;
    std::shared_ptr<const std::string> source;
    std::shared_ptr<const std::string> name;
    std::shared_ptr<const ScriptDeclaration> declaration;  // with the plots of the check run
    // Describes the script like a built-in indicator; shared with every study
    // made from the session, so it goes when the last of them goes.
    std::shared_ptr<const series::BuiltinEntry> study_entry;
};

// The engine of a language: kind 3 JavaScript, 4 TypeScript, any other kind Luau.
std::shared_ptr<const EngineMaker> script_engine_maker(int kind);

// The catalogue entry of a session's declaration; id "<language>:<name>",
// made from the text of `source_digest`.
std::shared_ptr<const series::BuiltinEntry> script_study_entry(const ScriptDeclaration& declaration,
                                                               std::string_view language, std::string_view name,
                                                               std::string source_digest);

// `stop`, when given, ends the check run between bars once raised (the start
// then fails with kScriptStopped).
ScriptResult<ScriptSession> inproc_session_start(std::shared_ptr<const EngineMaker> maker, std::string_view source,
                                                 std::string_view name, ScriptSymbol symbol,
                                                 const std::atomic<bool>* stop = nullptr);
inline constexpr std::string_view kScriptStopped = "The script's start was stopped.";

// One study of a session: its own engine, host cell and host state.
struct InprocStudy {
    std::optional<ScriptError> error;  // the engine could not be made
    std::shared_ptr<HostCell> cell;
    std::shared_ptr<EngineSlot> engine;
    HostState state;
};
InprocStudy inproc_study_new(const ScriptSession& session, ScriptMap input_values);

// Appends the bar to the state's window, notes where it stands (index,
// count, forming, new session, the chart interval) and resets the per-bar fields.
void host_push_bar(HostState& state, const series::Bar& bar, std::uint64_t index, std::uint64_t count,
                   bool forming = false, bool new_session = false, core::Timeframe timeframe = kScriptCheckTimeframe);

// One bar of a study: state hand-over, the per-bar function, the new state.
ScriptResult<void> inproc_run_bar(EngineSlot& engine, HostCell& cell, HostState& state);

inline constexpr std::string_view kScriptCrashed = "The script crashed.";

// One whole step of a study: push, run, the broker's fills at the close. A
// fault anywhere in it reads kScriptCrashed.
ScriptResult<void> inproc_study_step(InprocStudy& study, const series::Bar& bar, std::uint64_t index,
                                     std::uint64_t count, bool forming = false, bool new_session = false,
                                     core::Timeframe timeframe = kScriptCheckTimeframe);

// The strategy properties a session's options give on its symbol.
std::optional<engine::StrategyProps> session_strategy_props(const ScriptSession& session);

// A whole run of a script over a series of bars, for tests, checks and
// benchmarks: the engine's own run, without the session's declaration test
// and check run. Gives the declaration, each bar's plot values and the first error.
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
