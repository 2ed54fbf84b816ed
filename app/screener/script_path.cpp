#include "app/screener/script_path.hpp"

namespace orv::app {

bool is_safe_script_path(std::string_view path) {
    if (path.empty()) return false;
    if (path.size() >= 2 && path[1] == ':') return false;  // a drive
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part.front() == '.') return false;  // a root, "//", "." or ".."
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace orv::app
