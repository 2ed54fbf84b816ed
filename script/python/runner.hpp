// The runner thread of one Python script on a chart: finds the interpreter,
// installs the kit, keeps one child process running the kit's runner on the
// script, and turns the interface's jobs into describe and run exchanges.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "script/engine.hpp"
#include "base/json_value.hpp"
#include "script/python/child.hpp"
#include "script/python/protocol.hpp"
#include "series/bar.hpp"

namespace orv::script::python {

struct PythonJob {
    base::json::Value inputs = base::json::Value::object();
    std::shared_ptr<const std::vector<series::Bar>> bars;
    std::uint64_t seq = 0;
};

namespace python_event {
struct Described {
    Meta meta;
};
struct Computed {
    Meta meta;
    Output out;
    std::uint64_t seq = 0;
    std::uint64_t bar_count = 0;
};
struct Failed {
    std::string text;
};
struct Log {
    std::string text;
};
}  // namespace python_event
using PythonEvent =
    std::variant<python_event::Described, python_event::Computed, python_event::Failed, python_event::Log>;

using RepaintCallback = std::shared_ptr<const std::function<void()>>;

// What a script may keep. The child's address space lies above it by room
// for the interpreter, its modules and numerical libraries (told to use one
// thread each, so the room is the same on any machine), so an honest script
// never meets the bound; a runaway one fails to allocate in the child, which
// the kit answers with the text below. The budget and the words are the ones
// every script engine shares.
inline constexpr std::uint64_t kPythonMemoryBudget = kEngineMemoryLimit;
inline constexpr std::string_view kPythonMemoryText = kTooMuchMemory;
// The kit's exit code when it ran out of memory even for its answer.
inline constexpr int kKitOutOfMemoryExit = 86;
inline constexpr std::uint64_t kPythonRoom = 384ull << 20;
inline constexpr std::uint64_t python_child_memory_limit(std::uint64_t budget) { return budget + kPythonRoom; }

// Waits and limits of a runner; tests shorten them.
struct RunnerTimes {
    std::chrono::milliseconds job_wait{1000};
    std::chrono::milliseconds start_retry{2000};
    // A reply that takes longer ends the child like a failed exchange, so a
    // script that never returns cannot hold its runner for ever.
    std::chrono::milliseconds reply_limit{120'000};
    // The describe exchange of a fresh child also waits for the interpreter to
    // start and import the kit, which a loaded machine stretches.
    std::chrono::milliseconds describe_limit{120'000};
    std::size_t max_reply_bytes = 268'435'456;
    // The child's address space (tests scale it down).
    std::uint64_t memory_limit = python_child_memory_limit(kPythonMemoryBudget);
};

// ORVANTIS_PYTHON (unchecked), else python3, else python when it answers --version.
std::optional<std::string> find_python_interpreter();
// Writes each kit file whose bytes differ from the shipped ones.
// The kit folder lies inside `root` (the folder it is installed in, as the
// caller set it), and every file is a kept file (base::write_own_file).
std::expected<void, std::string> install_kit(const std::filesystem::path& root, const std::filesystem::path& kit_dir);

// The thread body; returns when there is no interpreter, the kit can't be
// installed, or the job channel is closed. `scripts_folder` is the folder the
// script lies in (empty: the script's own folder): the script's date is read
// with the folders on its way held from it (core::script_modified_time).
void run_python(const std::filesystem::path& script, const std::filesystem::path& python_dir,
                base::Receiver<PythonJob>& jobs, const base::Sender<PythonEvent>& events,
                const RepaintCallback& repaint, RunnerTimes times = {},
                const std::filesystem::path& scripts_folder = {});

// Starts the detached thread named "python" running run_python.
void start_python_runner(base::Sender<PythonEvent> events, base::Receiver<PythonJob> jobs, std::filesystem::path script,
                         std::filesystem::path python_dir, RepaintCallback repaint, RunnerTimes times = {},
                         std::filesystem::path scripts_folder = {});

}  // namespace orv::script::python
