#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace orv::test {

// Names under `folder`, down to `depth` folders beneath it, that contain
// `mark`. Other tests make and remove their folders in the same places
// (the system's temporary folder) while this one counts, so a folder that
// goes between being listed and being read is passed over: it never ends
// the count early.
inline std::size_t files_marked(const std::filesystem::path& folder, const std::string& mark, int depth = 0) {
    namespace fs = std::filesystem;
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename().string().find(mark) != std::string::npos) ++n;
        std::error_code kind;
        if (depth > 0 && it->symlink_status(kind).type() == fs::file_type::directory)
            n += files_marked(it->path(), mark, depth - 1);
    }
    return n;
}

}  // namespace orv::test
