#include "app/scripting/scripts_folder.hpp"

#include "app/scripting/script_files.hpp"
#include "base/text.hpp"

#include <system_error>

namespace orv::app {

namespace fs = std::filesystem;

namespace {

// Folders below this depth are listed by their parent but not read.
constexpr unsigned kDeepestRead = 8;

void walk(const fs::path& root, const std::string& prefix, unsigned depth, ScriptsTree& out) {
    if (depth > kDeepestRead) return;
    std::error_code ec;
    fs::directory_iterator it(prefix.empty() ? root : root / prefix, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!base::is_valid_utf8(name) || name.empty() || name.front() == '.' || name == "__pycache__") continue;
        // symlink_status never follows: a link to a folder is not entered, so the walk stays inside the root.
        std::error_code e2;
        const fs::file_status st = it->symlink_status(e2);
        if (e2) continue;
        const std::string rel = prefix.empty() ? name : prefix + "/" + name;
        if (fs::is_directory(st)) {
            out.folders.push_back(rel);
            walk(root, rel, depth + 1, out);
        } else if ((fs::is_regular_file(st) || fs::is_symlink(st)) && script_lang_from_path(name)) {
            // Pipes and devices are never scripts; a link is listed and each reader decides whether to follow it.
            out.files.push_back(rel);
        }
    }
}

}  // namespace

fs::path scripts_folder_path(const fs::path& workspace_dir, const std::optional<std::string>& setting) {
    if (setting && !setting->empty()) return fs::path(*setting);
    return workspace_dir / "scripts";
}

std::string_view script_language_id(ScriptLang lang) {
    static constexpr std::string_view ids[] = {"py", "pine", "luau", "js", "ts"};
    return ids[std::size_t(lang) < 5 ? std::size_t(lang) : 0];
}

ScriptsTree walk_scripts_folder(const fs::path& folder) {
    ScriptsTree out;
    walk(folder, "", 0, out);
    return out;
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
