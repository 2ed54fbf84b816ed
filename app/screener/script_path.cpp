/*
 * Splits a path at "/" and "\" alike and rebuilds it name by name, so "a\b//c.py" gives
 * "a/b/c.py", or gives nothing at the first part it refuses.
 */
#include "app/screener/script_path.hpp"

namespace orv::app {

std::optional<std::string> safe_script_path(std::string_view path) {
    if (path.empty()) return std::nullopt;
    if (path.size() >= 2 && path[1] == ':') return std::nullopt;  // a drive
    if (path.front() == '/' || path.front() == '\\') return std::nullopt;  // a root
    std::string out;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        // For the last name, end is the path's size, so start lands one past it and the loop ends.
        start = end + 1;
        if (part.empty()) continue;                      // "//" or a trailing separator
        if (part.front() == '.') return std::nullopt;    // ".", ".." or a hidden name
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace orv::app
