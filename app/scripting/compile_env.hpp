// What a compile needs besides the source: the chart symbol as scripts see it,
// the Pine libraries of the scripts folder (read on a worker thread) and the
// key that tells a driver check whether any of it changed.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/symbol.hpp"
#include "pine/compile.hpp"
#include "script/engine.hpp"

namespace orv::app {

using PineLibraries = std::vector<std::pair<std::string, std::string>>;  // (name, source)

// Reads the folder's Pine libraries off the interface thread: `poll` hands
// back the newest finished read and starts the next one when none runs.
class LibraryScanner {
public:
    LibraryScanner() = default;
    ~LibraryScanner();
    // Off: reads happen inside `poll` (tests).
    bool background = true;
    // The newest libraries read; starts a new read of `folder` if none is running.
    const PineLibraries& poll(const std::filesystem::path& folder);
    // Waits for a read in flight (tests and shutdown).
    void settle();
    const PineLibraries& current() const { return current_; }

private:
    PineLibraries current_;
    std::optional<std::future<PineLibraries>> running_;
};

// Pine files of the folder that declare a library, named by their path without ".pine".
PineLibraries read_pine_libraries(const std::filesystem::path& folder);

pine::CompileEnv pine_compile_env(const core::Symbol& symbol, const PineLibraries& libraries);
std::string compile_env_key(const pine::CompileEnv& env);
script::ScriptSymbol script_symbol_of(const core::Symbol& symbol);

}  // namespace orv::app
