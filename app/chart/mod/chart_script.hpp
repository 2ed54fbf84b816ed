// One script the user put on a chart, with its load and run state, and the
// two messages exchanged with a Python script's worker.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "base/channel.hpp"
#include "base/json_value.hpp"
#include "core/scripts_tree.hpp"
#include "script/python/runner.hpp"
#include "series/bar.hpp"
#include "series/inputs.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::pine {
struct CompiledScript;
}
namespace orv::script {
class PineStart;
class SessionStart;
}  // namespace orv::script

namespace orv::series {
struct BuiltinEntry;
}

namespace orv::app {

using core::ScriptLang;

// A Python script's description and plots as the runner decodes them.
using InputDesc = script::python::InputDesc;
using Meta = script::python::Meta;
using PlotOut = script::python::PlotOut;
using HLineOut = script::python::HLineOut;

// An applied output; the strategy tester reads `intents` as one JSON list.
struct Output {
    std::vector<PlotOut> plots;
    std::vector<HLineOut> hlines;
    base::json::Value intents = base::json::Value::array();  // the strategy's order records
};

// The worker's messages: runs asked for, and its described/computed/failed/log events.
using PythonRun = script::python::PythonJob;
using PythonEvent = script::python::PythonEvent;

struct ScriptWorker {
    base::Sender<PythonRun> requests;
    base::Receiver<PythonEvent> events;
};

struct ChartScript {
    ScriptLang language = ScriptLang::Python;
    std::string path;  // relative to the scripts folder; also the script's id
    std::optional<std::uint64_t> study_id;
    std::optional<std::string> error;
    std::optional<std::string> compile_error;  // shown before run-time errors
    std::optional<std::string> request_error;  // other-symbol requests refused past their cap
    std::string log;                           // at most 8,000 bytes
    std::string kind_text;                     // "indicator", "strategy" or "library"
    base::json::Value props;                   // declared strategy properties; null when none
    std::optional<SavedStudy> pending_restore;
    std::shared_ptr<const pine::CompiledScript> program;
    std::shared_ptr<const series::BuiltinEntry> entry;
    std::string env_key;
    std::optional<std::filesystem::file_time_type> modified;
    std::optional<std::chrono::steady_clock::time_point> checked_at;
    std::optional<ScriptWorker> worker;
    std::shared_ptr<script::SessionStart> starting;  // a Luau or JavaScript start still running
    std::shared_ptr<script::PineStart> compiling;    // a Pine compile still running
    std::uint64_t request_seq = 0;
    std::uint64_t sent_seq = 0;
    // Runs sent and not yet answered: their sequence number and the chart's
    // data version they were computed on, oldest first.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_in_flight;
    std::optional<series::Inputs> sent_inputs;
    std::optional<std::chrono::steady_clock::time_point> requested_at;
    std::optional<std::uint64_t> requested_revision;
    bool busy = false;
    std::optional<Meta> description;
    // Python: the digest of the script's text when it last described itself
    // (what its study's plots come from, for the alerts made on them).
    std::string source_digest;
    std::string signature;
    std::optional<Output> last_output;
    std::uint64_t output_revision = 0;  // the data version `last_output` was computed on (0: unknown)
    std::uint64_t output_count = 0;     // outputs applied so far
};

// The error a script stopped on, or none: a script whose other-symbol
// requests were refused past their cap shows that warning as its error but
// runs on, and its values stand.
inline const std::string* script_stopped_error(const ChartScript& script) {
    if (!script.error || script.error == script.request_error) return nullptr;
    return &*script.error;
}

}  // namespace orv::app
