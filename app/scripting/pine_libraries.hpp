// The Pine libraries in the scripts folder that other scripts may import:
// each file that declares a library with a literal title.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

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

}  // namespace orv::app
