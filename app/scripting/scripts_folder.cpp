#include "app/scripting/scripts_folder.hpp"

#include "app/scripting/script_files.hpp"
#include "base/text.hpp"

#include <system_error>

namespace orv::app {

namespace fs = std::filesystem;

fs::path scripts_folder_in_use(const std::optional<fs::path>& own, const fs::path& workspace_dir) {
    return own ? *own : core::scripts_folder_path(workspace_dir, std::nullopt);
}

std::string_view script_language_id(ScriptLang lang) {
    static constexpr std::string_view ids[] = {"py", "pine", "luau", "js", "ts"};
    return ids[std::size_t(lang) < 5 ? std::size_t(lang) : 0];
}

bool script_path_inside(const fs::path& folder, std::string_view rel) {
    if (rel.empty()) return false;
    const fs::path p(rel);
    if (p.is_absolute() || p.has_root_name()) return false;
    fs::path at = folder;
    for (const auto& part : p) {
        if (part == ".." || part == "." || part.empty()) return false;
        at /= part;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(at, ec))) return false;
    }
    return true;
}

}  // namespace orv::app
