#include "app/scripting/scripts_folder.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>


namespace orv::app {

namespace fs = std::filesystem;

namespace {

constexpr int kWalkDepth = 9;

bool ends_with(std::string_view s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

void walk(const fs::path& dir, const std::string& prefix, int depth, ScriptsWalk& out) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || name == "__pycache__") continue;
        // symlink_status never follows: a link is neither a folder nor a file here.
        const fs::file_status st = it->symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        const std::string rel = prefix.empty() ? name : prefix + "/" + name;
        if (fs::is_directory(st)) {
            out.folders.push_back(rel);
            if (depth + 1 < kWalkDepth) walk(it->path(), rel, depth + 1, out);
        } else if (fs::is_regular_file(st) && chart_script_language(name)) {
            out.files.push_back(rel);
        }
    }
}

bool less_ignoring_case(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

fs::path scripts_folder_path(const fs::path& workspace_dir, const std::optional<std::string>& setting) {
    if (setting && !setting->empty()) return fs::path(*setting);
    return workspace_dir / "scripts";
}

std::optional<ScriptLang> chart_script_language(std::string_view path) {
    if (ends_with(path, ".py")) return ScriptLang::Python;
    if (ends_with(path, ".pine")) return ScriptLang::Pine;
    if (ends_with(path, ".luau") || ends_with(path, ".lua")) return ScriptLang::Luau;
    if (ends_with(path, ".js")) return ScriptLang::JavaScript;
    if (ends_with(path, ".ts")) return ScriptLang::TypeScript;
    return std::nullopt;
}

std::string_view script_language_id(ScriptLang lang) {
    static constexpr std::string_view ids[] = {"py", "pine", "luau", "js", "ts"};
    return ids[std::size_t(lang) < 5 ? std::size_t(lang) : 0];
}

ScriptsWalk walk_scripts_folder(const fs::path& folder) {
    ScriptsWalk out;
    walk(folder, "", 0, out);
    std::sort(out.files.begin(), out.files.end(), less_ignoring_case);
    std::sort(out.folders.begin(), out.folders.end(), less_ignoring_case);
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
