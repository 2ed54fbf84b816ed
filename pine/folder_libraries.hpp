// The Pine libraries in the scripts folder that other scripts may import:
// each file that declares a library with a literal title, read as a compile
// takes them (on a worker thread for the window).
#pragma once

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::pine {

struct PineLibrarySource {
    std::string title;
    std::string source;
};

// The title of the library the source declares: the "title" argument of its
// library(...) call, else its first argument, when that is a string literal.
std::optional<std::string> pine_library_title(std::string_view source);

// Every library of the folder tree, sorted by title (bytes; equal titles keep
// the folder listing's order). Files are read and parsed on each call.
std::vector<PineLibrarySource> list_pine_libraries(const std::filesystem::path& folder);

// (title, source), as a compile's environment takes them.
using PineLibraries = std::vector<std::pair<std::string, std::string>>;

// `list_pine_libraries` in the form a compile takes: (title, source), sorted by title.
PineLibraries read_pine_libraries(const std::filesystem::path& folder);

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

}  // namespace orv::pine
