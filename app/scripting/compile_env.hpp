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

using PineLibraries = std::vector<std::pair<std::string, std::string>>;  // (title, source)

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

// `list_pine_libraries` in the form a compile takes: (title, source), sorted by title.
PineLibraries read_pine_libraries(const std::filesystem::path& folder);

// The symbol as `script_symbol_info` gives it, with no libraries yet.
pine::CompileEnv base_compile_env(const core::Symbol& symbol);
// `base_compile_env` with the folder's libraries.
pine::CompileEnv pine_compile_env(const core::Symbol& symbol, const PineLibraries& libraries);
std::string compile_env_key(const pine::CompileEnv& env);

}  // namespace orv::app
