#include "core/scripts_tree.hpp"

#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "base/text_case.hpp"

#include <algorithm>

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

std::optional<fs::file_time_type> script_modified_time(const fs::path& folder, const fs::path& file) {
    auto there = base::look_at_own_file(folder, file, base::LinkAtName::Followed);
    if (!there || there->kind == base::OwnEntry::Kind::Missing) return std::nullopt;
    return there->written;
}

bool script_path_inside(const fs::path& folder, std::string_view rel) {
    const auto plain = plain_script_path(rel);
    if (!plain || *plain != rel) return false;
    // Every folder on the way is held from the scripts folder: one that is a link (or no folder) refuses.
    auto there = base::look_at_own_file(folder, folder / *plain);
    return there && there->kind != base::OwnEntry::Kind::Link;
}

fs::path scripts_folder_in_use(const std::optional<fs::path>& own, const fs::path& workspace_dir) {
    return own ? *own : scripts_folder_path(workspace_dir, std::nullopt);
}

std::optional<ScriptLang> script_lang_from_path(std::string_view n) {
    if (n.size() < 3) return std::nullopt;
    if (n.ends_with(".py")) return ScriptLang::Python;
    if (n.ends_with(".pine")) return ScriptLang::Pine;
    if (n.ends_with(".luau") || n.ends_with(".lua")) return ScriptLang::Luau;
    if (n.ends_with(".js")) return ScriptLang::JavaScript;
    if (n.ends_with(".ts")) return ScriptLang::TypeScript;
    return std::nullopt;
}

std::string_view script_language_id(ScriptLang lang) {
    static constexpr std::string_view ids[] = {"py", "pine", "luau", "js", "ts"};
    return ids[std::size_t(lang) < 5 ? std::size_t(lang) : 0];
}

std::string make_script_study_id(ScriptLang lang, std::string_view path) {
    std::string out(script_language_id(lang));
    out += ':';
    out += path;
    return out;
}

std::optional<ScriptStudyId> parse_script_study_id(std::string_view id) {
    const std::size_t colon = id.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view path = id.substr(colon + 1);
    const auto lang = script_lang_from_path(path);
    if (!lang || id.substr(0, colon) != script_language_id(*lang)) return std::nullopt;
    return ScriptStudyId{*lang, std::string(path)};
}

bool is_script_file(std::string_view name) {
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && script_lang_from_path(name);
}

void collect_script_files(const fs::path& root, const std::string& prefix, unsigned depth, ScriptsTree& out) {
    if (depth > kDeepestRead) return;
    // Each folder is held from the root and its entries looked at as they
    // stand: a link to a folder is not entered (nor a folder swapped for one
    // meanwhile), so the walk stays inside the root. A link to a script is
    // listed as the user's script (its text is read through it by design).
    auto listed = base::list_own_folder(root, prefix.empty() ? root : root / prefix);
    if (!listed) return;
    using Kind = base::OwnEntry::Kind;
    for (const base::OwnEntry& e : *listed) {
        const std::string& name = e.name;
        if (name.empty() || name.front() == '.' || name == "__pycache__") continue;
        if (!base::is_valid_utf8(name)) {
            // No path of the program can name it whole; it is named as shown, never opened.
            if (e.kind == Kind::Folder || is_script_file(name))
                out.unreadable_names.push_back(prefix.empty() ? shown_file_name(name)
                                                              : prefix + "/" + shown_file_name(name));
            continue;
        }
        const std::string rel = prefix.empty() ? name : prefix + "/" + name;
        if (e.kind == Kind::Folder) {
            out.folders.push_back(rel);
            collect_script_files(root, rel, depth + 1, out);
        } else if (!is_script_file(name)) {
            continue;
        } else if (e.kind == Kind::File) {
            out.files.push_back(rel);
        } else if (e.kind == Kind::Link) {
            out.files.push_back(rel);
            out.links.push_back(rel);
        } else {
            out.not_regular.push_back(rel);
        }
    }
}

std::string shown_file_name(std::string_view name) {
    std::string out;
    for (std::size_t pos = 0; pos < name.size();) base::append_utf8(out, base::next_code_point(name, pos));
    return out;
}

ScriptsTree walk_scripts_folder(const fs::path& folder) {
    ScriptsTree out;
    collect_script_files(folder, "", 0, out);
    return out;
}

ScriptsTree list_scripts_tree(const fs::path& folder) {
    ScriptsTree tree = walk_scripts_folder(folder);
    std::stable_sort(tree.files.begin(), tree.files.end(), base::cmp_ignore_case);
    std::stable_sort(tree.folders.begin(), tree.folders.end(), base::cmp_ignore_case);
    std::stable_sort(tree.unreadable_names.begin(), tree.unreadable_names.end(), base::cmp_ignore_case);
    return tree;
}

std::optional<std::string> free_script_path(const fs::path& folder, std::string_view sub, std::string_view name) {
    const std::string candidate = sub.empty() ? std::string(name) : std::string(sub) + "/" + std::string(name);
    // Anything that cannot be examined counts as free; creating it reports a real failure.
    auto there = base::look_at_own_file(folder, folder / candidate);
    if (!there || there->kind == base::OwnEntry::Kind::Missing) return candidate;
    return std::nullopt;
}

}  // namespace orv::core
