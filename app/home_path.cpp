/*
 * Shortens a path for display by comparing it with the home folder one whole component at a time,
 * so "/home/al" is not taken for a prefix of "/home/alice".
 */
#include "app/home_path.hpp"

#include <cstdlib>

namespace orv::app {

std::string home_relative_path(const std::filesystem::path& path) {
    const char* home = std::getenv("HOME");
    if (!home) home = std::getenv("USERPROFILE");
    return home_relative_path(path, home);
}

std::string home_relative_path(const std::filesystem::path& path, const char* home) {
    if (!home || !*home) return path.string();
    const std::filesystem::path base(home);
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // a trailing separator of the home folder
        if (p == path.end() || *p != *b) return path.string();
    }
    // Written with this system's own separator.
    std::string out = "~";
    // Written even when nothing follows, so with home "/home/al" the path "/home/al" itself gives
    // "~/", and "/home/al/docs/" gives "~/docs".
    out += std::filesystem::path::preferred_separator;
    bool first = true;
    for (; p != path.end(); ++p) {
        if (p->empty()) continue;
        if (!first) out += std::filesystem::path::preferred_separator;
        out += p->string();
        first = false;
    }
    return out;
}

}  // namespace orv::app
