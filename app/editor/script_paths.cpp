/*
 * Takes relative script paths apart and puts them together as plain text with "/" as the
 * separator. Only the free-name search and the inside check need the real scripts folder, which
 * they pass on to core.
 */
#include "app/editor/script_paths.hpp"

#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "core/scripts_tree.hpp"

#include <fmt/format.h>

namespace orv::app {

std::string_view path_parent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string_view path_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join_script_path(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    out += '/';
    out += name;
    return out;
}

std::string free_script_name(const std::filesystem::path& scripts, std::string_view sub, std::string_view stem,
                             std::string_view ext) {
    for (std::uint64_t n = 1;; ++n) {
        // The first try carries no number, so the second is already "stem 2".
        const std::string name = n == 1 ? fmt::format("{}{}", stem, ext) : fmt::format("{} {}{}", stem, n, ext);
        if (auto free = core::free_script_path(scripts, sub, name)) return *free;
    }
}

bool inside_scripts_folder(const std::filesystem::path& scripts, std::string_view rel) {
    return rel.empty() || core::script_path_inside(scripts, rel);
}

std::optional<std::string> rebase_script_path(std::string_view from, std::string_view to, std::string_view path) {
    if (path == from) return std::string(to);
    // The "/" test keeps siblings apart: with `from` "a/b", "a/bc.x" is left alone, while
    // "a/b/c.x" moved to "d" becomes "d/c.x", the slash coming from the kept rest.
    if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/')
        return std::string(to) + std::string(path.substr(from.size()));
    return std::nullopt;
}

}  // namespace orv::app
