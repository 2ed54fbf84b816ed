#include "app/editor/entry_ops.hpp"

#include "app/editor/editor_context.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/script_paths.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "core/scripts_tree.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"

#include <fmt/format.h>

#include <span>
#include <system_error>

namespace orv::app {

namespace {

std::string_view folder_label(std::string_view folder) { return folder.empty() ? "scripts" : folder; }

bool entry_exists(const std::filesystem::path& scripts, const std::filesystem::path& p) {
    // What cannot be looked at (a folder on its way that is a link) is left
    // to the held move, which refuses it in its words and never goes over a
    // name: a move or rename never risks an entry.
    auto there = base::look_at_own_file(scripts, p);
    return there && there->kind != base::OwnEntry::Kind::Missing;
}

// What stands at `path` in the scripts folder, looked at from it (a link itself).
base::OwnEntry::Kind entry_kind(const std::filesystem::path& scripts, std::string_view path) {
    auto there = base::look_at_own_file(scripts, scripts / path);
    return there ? there->kind : base::OwnEntry::Kind::Other;
}

// What uses the script or folder at `path`: the window's whole list, or
// this chart alone when the editor was given no list.
std::vector<std::string> uses_of(const EditorContext& cx, std::string_view path) {
    if (cx.script_uses) return cx.script_uses(path);
    if (chart_uses_path(cx.chart_scripts, path)) return {std::string(kUsedByThisChart)};
    return {};
}

// Why a rename or a move is refused: the chart's own words when only this
// chart uses it, else every place that does.
std::string refusal(std::string_view path, std::span<const std::string> uses, std::string_view chart_only,
                    std::string_view doing) {
    if (uses.size() == 1 && uses.front() == kUsedByThisChart) return std::string(chart_only);
    return fmt::format(fmt::runtime(kScriptInUse), path, joined_uses(uses), doing);
}

}  // namespace

std::string joined_uses(std::span<const std::string> uses) {
    std::string out;
    for (std::size_t i = 0; i < uses.size(); ++i) {
        if (i > 0) out += i + 1 == uses.size() ? " and " : ", ";
        out += uses[i];
    }
    return out;
}

bool chart_uses_path(const std::vector<ChartScript>& records, std::string_view path) {
    for (const ChartScript& s : records)
        if (rebase_script_path(path, path, s.path)) return true;
    return false;
}

void rebase_editor_paths(EditorState& e, std::string_view from, std::string_view to) {
    for (EditorDoc& doc : e.docs) {
        if (doc.read_only) continue;
        auto moved = rebase_script_path(from, to, doc.path);
        if (!moved) continue;
        doc.path = *moved;
        doc.name = std::string(path_name(doc.path));
        if (auto lang = editor_lang_of(doc.path)) doc.lang = *lang;
    }
    std::set<std::string> expanded;
    for (const std::string& f : e.expanded_folders) expanded.insert(rebase_script_path(from, to, f).value_or(f));
    e.expanded_folders = std::move(expanded);
    if (auto cf = rebase_script_path(from, to, e.current_folder)) e.current_folder = *cf;
    if (e.selected_path)
        if (auto sp = rebase_script_path(from, to, *e.selected_path)) e.selected_path = *sp;
}

void move_script_entry(const EditorContext& cx, std::string_view path, std::string_view folder) {
    EditorState& e = cx.editor;
    const auto scripts = editor_scripts_folder(cx);
    const std::string target = join_script_path(folder, path_name(path));
    if (target == path || path_parent(path) == folder) return;
    if (path.empty() || !inside_scripts_folder(scripts, path) || !inside_scripts_folder(scripts, folder)) return;
    // A folder never moves into itself.
    if (rebase_script_path(path, path, folder)) return;
    if (const auto uses = uses_of(cx, path); !uses.empty()) {
        e.status_text = refusal(path, uses, "Take it off the chart before moving it.", "moving");
        return;
    }
    if (entry_exists(scripts, scripts / target)) {
        e.status_text = fmt::format("{} already has a {}.", folder_label(folder), path_name(path));
        return;
    }
    // Held from the scripts folder: a folder swapped for a link since the check above is never followed.
    if (auto moved = base::move_own_file_to(scripts, scripts / path, scripts / target); !moved) {
        e.status_text = fmt::format("Couldn't move it: {}", moved.error());
        return;
    }
    const std::string from(path);
    rebase_editor_paths(e, from, target);
    if (!folder.empty()) e.expanded_folders.insert(std::string(folder));
    e.status_text = fmt::format("Moved to {}.", folder_label(folder));
}

void commit_script_rename(const EditorContext& cx, std::string_view typed) {
    EditorState& e = cx.editor;
    if (!e.rename) return;
    const std::string old = std::move(e.rename->first);
    e.rename.reset();
    const std::string t(base::trim(typed));
    if (t.empty() || t.find('/') != std::string::npos || t.find('\\') != std::string::npos || t.starts_with('.'))
        return;
    const auto scripts = editor_scripts_folder(cx);
    if (old.empty() || !inside_scripts_folder(scripts, old)) return;
    const bool is_folder = entry_kind(scripts, old) == base::OwnEntry::Kind::Folder;
    const auto old_lang = editor_lang_of(old);
    std::string name = t;
    if (!is_folder && old_lang && !editor_lang_of(t)) name += editor_language(*old_lang).extension;
    const std::string target = join_script_path(path_parent(old), name);
    if (target == old) return;
    if (const auto uses = uses_of(cx, old); !uses.empty()) {
        e.status_text = refusal(old, uses, "Take its scripts off the chart before renaming it.", "renaming");
        return;
    }
    if (entry_exists(scripts, scripts / target)) {
        e.status_text = fmt::format("There's already something called {} there.", name);
        return;
    }
    if (auto moved = base::move_own_file_to(scripts, scripts / old, scripts / target); !moved) {
        e.status_text = fmt::format("Couldn't rename it: {}", moved.error());
        return;
    }
    rebase_editor_paths(e, old, target);
}

void delete_script_file(const EditorContext& cx, std::string_view path) {
    EditorState& e = cx.editor;
    const auto scripts = editor_scripts_folder(cx);
    if (path.empty() || !inside_scripts_folder(scripts, path)) return;
    const auto there = entry_kind(scripts, path);
    if (there == base::OwnEntry::Kind::Folder) return;
    // Gone already counts as a failure too: the user asked for this file.
    if (there == base::OwnEntry::Kind::Missing) {
        e.status_text = fmt::format("Couldn't delete it: {}",
                                    os_error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
        return;
    }
    if (auto removed = base::remove_own_file(scripts, scripts / path); !removed) {
        e.status_text = fmt::format("Couldn't delete it: {}", removed.error());
        return;
    }
    for (std::uint64_t i = 0; i < e.docs.size(); ++i)
        if (e.docs[i].path == path) {
            close_editor_tab(e, i);
            break;
        }
    e.status_text = fmt::format("Deleted {}.", path);
}

void delete_script_folder(const EditorContext& cx, std::string_view f) {
    EditorState& e = cx.editor;
    const auto scripts = editor_scripts_folder(cx);
    if (f.empty() || !inside_scripts_folder(scripts, f)) return;
    // Listed from the scripts folder: a folder swapped for a link is refused, never listed through.
    auto listed = base::list_own_folder(scripts, scripts / f);
    if (!listed) {
        e.status_text = fmt::format("Couldn't delete it: {}", listed.error().text);
        return;
    }
    if (!listed->empty()) {
        e.status_text = fmt::format("{} isn't empty: move or delete what's in it first.", f);
        return;
    }
    if (auto removed = base::remove_own_empty_folder(scripts, scripts / f); !removed) {
        e.status_text = fmt::format("Couldn't delete it: {}", removed.error());
        return;
    }
    e.expanded_folders.erase(std::string(f));
    if (e.current_folder == f) e.current_folder = std::string(path_parent(f));
    e.status_text = fmt::format("Deleted the folder {}.", f);
}

void copy_script_entry(const EditorContext& cx, std::string_view p, std::string_view target, bool paste) {
    EditorState& e = cx.editor;
    const auto lang = editor_lang_of(p);
    if (!lang) return;
    const auto scripts = editor_scripts_folder(cx);
    if (!inside_scripts_folder(scripts, p) || !inside_scripts_folder(scripts, target)) {
        // A link on the way (a folder or the script) leads outside the folder.
        e.status_text =
            fmt::format("{}: it is outside the scripts folder.", paste ? "Couldn't paste it" : "Couldn't duplicate it");
        return;
    }
    const std::string_view ext = editor_language(*lang).extension;
    const std::string_view name = path_name(p);
    std::string stem(name.ends_with(ext) ? name.substr(0, name.size() - ext.size()) : name);
    const std::string_view folder = paste ? target : path_parent(p);
    if (!paste || folder == path_parent(p)) stem = fmt::format("{} copy", stem);
    const std::string copy = free_script_name(scripts, folder, stem, ext);
    // The copy is made new (never over anything at its name, never through a
    // link), from the text the editor would show.
    auto copied = [&]() -> std::expected<void, std::string> {
        auto text = read_script_text(scripts / p);
        if (!text) return std::unexpected(text.error().message);
        base::WriteOptions options;
        options.replace = false;
        // The script's own mode, looked at through a link the user made to it as its text is.
        if (auto there = base::look_at_own_file(scripts, scripts / p, base::LinkAtName::Followed);
            there && there->kind == base::OwnEntry::Kind::File)
            options.mode = there->mode & 0777;
        return base::write_own_file(scripts, scripts / copy, *text, options);
    }();
    if (!copied) {
        e.status_text = fmt::format("{}: {}", paste ? "Couldn't paste it" : "Couldn't duplicate it", copied.error());
        return;
    }
    if (!paste) {
        open_script_in_editor(cx, copy);
        return;
    }
    if (!folder.empty()) e.expanded_folders.insert(std::string(folder));
    e.selected_path = copy;
    e.status_text = fmt::format("Pasted {}.", copy);
}

}  // namespace orv::app
