#include "app/editor/drafts.hpp"

#include "app/editor/documents.hpp"
#include "app/editor/drafts_doc.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/script_paths.hpp"
#include "app/notes/save_notice.hpp"
#include "base/diag.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kDraftsWhat = "unsaved scripts";
// More open tabs than anyone keeps; a damaged record cannot open thousands.
constexpr std::size_t kMaxDrafts = 64;

}  // namespace

void keep_editor_drafts(core::StoreWrite can_write, EditorState& e, WorkspaceWriter& writer) {
    std::vector<EditorDraft> drafts;
    for (const EditorDoc& d : e.docs)
        if (doc_unsaved(d)) drafts.push_back({d.path, d.text});
    std::string json = editor_drafts_to_json(drafts);
    if (json == e.kept_drafts) return;
    e.kept_drafts = std::move(json);
    writer.put(can_write, StoredRow::Setting, std::string(kEditorDraftsKey),
               std::make_shared<const std::string>(e.kept_drafts));
}

void editor_drafts_written(EditorState& editor, NotesState& notes, const RowWritten& written) {
    // Forgetting what was handed over makes the next keep hand it over again.
    if (!note_save(notes, kDraftsWhat, written.result) && written.newest) editor.kept_drafts.clear();
}

void reopen_editor_drafts(const EditorContext& cx, core::Workspace& workspace, const WorkspaceWriter& writer) {
    EditorState& e = cx.editor;
    core::StorageResult<std::optional<std::string>> stored = std::optional<std::string>();
    if (const std::string* handed = writer.pending(StoredRow::Setting, kEditorDraftsKey))
        stored = std::optional<std::string>(*handed);
    else stored = core::get_setting(workspace, kEditorDraftsKey);
    if (!stored || !*stored) return;
    auto drafts = read_editor_drafts_json(**stored);
    if (!drafts) {
        base::note_action("editor: the kept unsaved scripts could not be read: " + drafts.error().message);
        return;
    }
    e.kept_drafts = std::move(**stored);
    const auto folder = editor_scripts_folder(cx);
    std::size_t opened = 0;
    for (EditorDraft& d : *drafts) {
        if (opened == kMaxDrafts) break;
        if (!editor_lang_of(d.path) || !inside_scripts_folder(folder, d.path)) continue;
        open_script_in_editor(cx, d.path);
        EditorDoc* doc = active_editor_doc(e);
        if (!doc || doc->path != d.path || doc->read_only) continue;
        doc->text = std::move(d.text);
        ++opened;
    }
}

}  // namespace orv::app
