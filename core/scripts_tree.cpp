#include "core/scripts_tree.hpp"

#include "base/text.hpp"

#include <system_error>

namespace orv::core {

namespace fs = std::filesystem;

namespace {

// Folders below this depth are listed by their parent but not read.
constexpr unsigned kDeepestRead = 8;

}  // namespace

fs::path scripts_folder_path(const fs::path& workspace_dir, const std::optional<std::string>& setting) {
    if (setting && !setting->empty()) return fs::path(*setting);
    return workspace_dir / "scripts";
}

std::optional<std::string> plain_script_path(std::string_view rel) {
    if (rel.empty() || rel.find('\0') != std::string_view::npos) return std::nullopt;
    if (rel.size() >= 2 && rel[1] == ':') return std::nullopt;           // a drive
    if (rel.front() == '/' || rel.front() == '\\') return std::nullopt;  // a root
    std::string out;
    std::size_t start = 0;
    while (start < rel.size()) {
        std::size_t end = rel.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = rel.size();
        const std::string_view part = rel.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (part.front() == '.') return std::nullopt;
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool script_path_inside(const fs::path& folder, std::string_view rel) {
    const auto plain = plain_script_path(rel);
    if (!plain || *plain != rel) return false;
    fs::path at = folder;
    for (const auto& part : fs::path(*plain)) {
        at /= part;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(at, ec))) return false;
    }
    return true;
}

bool is_script_file(std::string_view name) {
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    return ext == "py" || ext == "js" || ext == "ts" || ext == "lua" || ext == "luau" || ext == "pine";
}

void collect_script_files(const fs::path& root, const std::string& prefix, unsigned depth, ScriptsTree& out) {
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
            collect_script_files(root, rel, depth + 1, out);
        } else if (!is_script_file(name)) {
            continue;
        } else if (fs::is_regular_file(st)) {
            out.files.push_back(rel);
        } else if (fs::is_symlink(st)) {
            out.files.push_back(rel);
            out.links.push_back(rel);
        } else {
            out.not_regular.push_back(rel);
        }
    }
}

ScriptsTree walk_scripts_folder(const fs::path& folder) {
    ScriptsTree out;
    collect_script_files(folder, "", 0, out);
    return out;
}

}  // namespace orv::core
