#include "app/editor/documents.hpp"

#include "app/editor/editor_context.hpp"
#include "app/editor/builtin_sources.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/script_check.hpp"
#include "app/editor/script_paths.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"

#include <fmt/format.h>

namespace orv::app {

namespace {

constexpr std::string_view kBuiltinPrefix = "builtin:";

std::optional<std::uint64_t> find_doc(const EditorState& e, std::string_view path) {
    for (std::uint64_t i = 0; i < e.docs.size(); ++i)
        if (e.docs[i].path == path) return i;
    return std::nullopt;
}

}  // namespace

bool doc_unsaved(const EditorDoc& doc) { return !doc.read_only && doc.text != doc.saved_text; }

void open_script_in_editor(const EditorContext& cx, std::string_view path) {
    EditorState& e = cx.editor;
    if (auto i = find_doc(e, path)) {
        e.active_doc = *i;
        return;
    }
    const auto lang = editor_lang_of(path);
    if (!lang) return;
    const auto folder = editor_scripts_folder(cx);
    EditorDoc doc;
    doc.path = std::string(path);
    doc.name = std::string(path_name(path));
    doc.lang = *lang;
    e.status_text.clear();
    if (!inside_scripts_folder(folder, path)) {
        doc.unreadable = true;
        e.status_text = fmt::format("Couldn't read {}: it is outside the scripts folder.", path);
    } else if (auto text = read_script_text(folder / path)) {
        doc.text = std::move(*text);
    } else if (!text.error().missing) {
        // The document opens empty, but a save must not put that over the file unasked.
        doc.unreadable = true;
        e.status_text = fmt::format("Couldn't read {}: {}", path, text.error().message);
    }
    doc.saved_text = doc.text;
    doc.modified = core::script_modified_time(folder, folder / path);
    e.docs.push_back(std::move(doc));
    e.active_doc = e.docs.size() - 1;
}

bool open_builtin_source(EditorState& e, std::string_view id) {
    const std::string path = std::string(kBuiltinPrefix) + std::string(id);
    if (auto i = find_doc(e, path)) {
        e.active_doc = *i;
        return true;
    }
    const auto source = builtin_pine_source(id);
    if (!source) return false;
    EditorDoc doc;
    doc.path = path;
    doc.name = builtin_display_name(id).value_or(std::string(id));
    doc.text = std::string(*source);
    doc.saved_text = doc.text;
    doc.lang = kLangPine;
    doc.read_only = true;
    e.docs.push_back(std::move(doc));
    e.active_doc = e.docs.size() - 1;
    e.status_text.clear();
    return true;
}

void reload_chart_scripts_of(const EditorContext& cx, std::string_view path) {
    if (!cx.script_runs) return;
    for (ChartScript& s : cx.chart_scripts)
        if (s.path == path && s.language != ScriptLang::Python) load_chart_script(*cx.script_runs, cx.chart, s);
}

bool save_editor_script(const EditorContext& cx) {
    EditorState& e = cx.editor;
    EditorDoc* doc = active_editor_doc(e);
    if (!doc || doc->read_only) return false;
    const auto folder = editor_scripts_folder(cx);
    if (!inside_scripts_folder(folder, doc->path)) {
        e.status_text = "Couldn't save: the file lies outside the scripts folder.";
        return false;
    }
    const auto full = folder / doc->path;
    const auto on_disk = core::script_modified_time(folder, full);
    const bool changed = doc->changed_on_disk || (on_disk && doc->modified && *on_disk != *doc->modified);
    if ((doc->unreadable || changed) && e.pending_overwrite != doc->path) {
        e.pending_overwrite = doc->path;
        e.status_text = doc->unreadable
                            ? fmt::format(
                                  "{} couldn't be read, so this tab doesn't hold its content. Save again to "
                                  "replace the file with what is shown.",
                                  doc->path)
                            : fmt::format(
                                  "{} changed on disk since it was opened. Save again to replace that "
                                  "version, or close the tab without saving to keep it.",
                                  doc->path);
        return false;
    }
    if (e.pending_overwrite == doc->path) e.pending_overwrite.reset();
    if (auto written = write_script_atomically(folder, full, doc->text); !written) {
        e.status_text = fmt::format("Couldn't save: {}", written.error());
        return false;
    }
    doc->saved_text = doc->text;
    doc->modified = core::script_modified_time(folder, full);
    doc->unreadable = false;
    doc->changed_on_disk = false;
    e.status_text = fmt::format("Saved {}.", doc->path);
    reload_chart_scripts_of(cx, doc->path);
    start_editor_check(cx, *doc);
    return true;
}

void close_editor_tab(EditorState& e, std::uint64_t index) {
    if (index >= e.docs.size()) return;
    e.docs.erase(e.docs.begin() + static_cast<std::ptrdiff_t>(index));
    const std::uint64_t n = e.docs.size();
    if ((e.active_doc > index || e.active_doc >= n) && e.active_doc > 0) --e.active_doc;
}

void request_close_editor_tab(EditorState& e, std::uint64_t index) {
    if (index >= e.docs.size()) return;
    const EditorDoc& doc = e.docs[index];
    if (doc_unsaved(doc) && e.pending_close != doc.path) {
        e.pending_close = doc.path;
        e.status_text = fmt::format("{} has unsaved changes: close again to discard them.", doc.name);
        return;
    }
    // The warning spoke of this tab: with the tab gone it would still say so.
    if (e.pending_close == doc.path) e.status_text.clear();
    e.pending_close.reset();
    close_editor_tab(e, index);
}

void check_editor_files_on_disk(const EditorContext& cx, double now) {
    EditorState& e = cx.editor;
    if (now - e.disk_checked_at < kDiskCheckSeconds && now >= e.disk_checked_at) return;
    e.disk_checked_at = now;
    if (e.docs.empty()) return;
    const auto folder = editor_scripts_folder(cx);
    std::vector<std::string> reloaded;
    for (EditorDoc& doc : e.docs) {
        if (doc.read_only || !inside_scripts_folder(folder, doc.path)) continue;
        const auto full = folder / doc.path;
        const auto t = core::script_modified_time(folder, full);
        if (!t || (doc.modified && *doc.modified == *t)) continue;
        if (doc_unsaved(doc)) {
            // The edits stay; the user hears of the other version once, and a save asks first.
            if (!doc.changed_on_disk) {
                doc.changed_on_disk = true;
                e.status_text = fmt::format(
                    "{} changed on disk. Your edits are kept; saving asks before it replaces that version.", doc.path);
            }
            continue;
        }
        auto text = read_script_text(full);
        doc.modified = t;
        if (!text) {
            doc.unreadable = true;
            e.status_text =
                fmt::format("Couldn't read {} after it changed on disk: {}", doc.path, text.error().message);
            continue;
        }
        doc.text = std::move(*text);
        doc.saved_text = doc.text;
        doc.unreadable = false;
        doc.changed_on_disk = false;
        reloaded.push_back(doc.path);
        // The new text is checked as a save's would be: the last check spoke of the old one.
        start_editor_check(cx, doc);
    }
    for (const std::string& path : reloaded) {
        e.status_text = fmt::format("Reloaded {}: it changed on disk.", path);
        reload_chart_scripts_of(cx, path);
    }
}

}  // namespace orv::app
