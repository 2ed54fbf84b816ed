// What the explorer does with the frame's open request and action.
#include "app/editor/explorer.hpp"

#include "app/editor/editor_context.hpp"
#include "app/notes/notes_state.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/entry_ops.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/open_in_text_editor.hpp"
#include "app/editor/script_actions.hpp"
#include "app/editor/script_paths.hpp"
#include "app/notes/reveal_notice.hpp"
#include "base/regular_file.hpp"

#include <fmt/format.h>

namespace orv::app {

namespace {

// Splits at the first NUL and gives nothing when there is none. Either half may be empty: a move
// to the scripts folder itself has an empty second half.
std::optional<std::pair<std::string, std::string>> split_at_nul(const std::string& text) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string::npos) return std::nullopt;
    return std::pair{text.substr(0, nul), text.substr(nul + 1)};
}

}  // namespace

// The open request goes first, then the one action. A frame without an action returns early and
// leaves the tree as it is.
void apply_explorer_frame(core::StoreWrite can_write, const EditorContext& cx, ExplorerFrame& out) {
    EditorState& e = cx.editor;
    if (out.open_request) {
        const std::string& path = *out.open_request;
        if (path.starts_with("builtin:")) {
            open_builtin_source(e, std::string_view(path).substr(8));
        } else {
            // Opening a script makes its folder the current one, which is where the header's New
            // folder button creates.
            e.current_folder = std::string(path_parent(path));
            open_script_in_editor(cx, path);
        }
    }
    // A reference into the action, so the action may be cleared only at the very end.
    const std::string& text = out.action.text;
    const auto scripts = editor_scripts_folder(cx);
    switch (out.action.kind) {
        case ExplorerActionKind::None: return;
        case ExplorerActionKind::AddToChart:
            // run_script is given no path, so the script has to be opened before it.
            open_script_in_editor(cx, text);
            cx.run_script(can_write);
            break;
        case ExplorerActionKind::Duplicate: copy_script_entry(cx, text, path_parent(text), false); break;
        case ExplorerActionKind::CommitRename: commit_script_rename(cx, text); break;
        case ExplorerActionKind::StartRename:
            // Keeps the old path for the commit and starts the field with the bare file name.
            e.rename = std::pair{text, std::string(path_name(text))};
            e.rename_focus = true;
            e.rename_was_active = false;
            break;
        case ExplorerActionKind::OpenExternally:
            if (inside_scripts_folder(scripts, text)) open_in_text_editor(scripts / text, cx.notes.late_reveals);
            break;
        case ExplorerActionKind::Delete:
            // The first Delete only remembers the path; the second for the same path removes the
            // file. Delete on a.py and then on b.py removes neither and leaves b.py waiting.
            if (e.pending_delete == text) {
                e.pending_delete.reset();
                delete_script_file(cx, text);
            } else {
                e.pending_delete = text;
                e.status_text = fmt::format("Delete {}? Choose Delete again to confirm.", text);
            }
            break;
        case ExplorerActionKind::CancelRename: e.rename.reset(); break;
        case ExplorerActionKind::NewFolderIn: create_script_folder(cx, text); break;
        case ExplorerActionKind::DeleteFolder: delete_script_folder(cx, text); break;
        case ExplorerActionKind::OpenFolderExternally:
            // Made from the scripts folder: a folder swapped for a link after the
            // check above makes nothing elsewhere, and the user is told.
            if (inside_scripts_folder(scripts, text)) {
                if (auto made = base::make_own_folder(scripts, scripts / text); !made)
                    e.status_text = fmt::format("Couldn't open {}: {}", text, made.error());
                else reveal_with_notice(cx.notes, scripts / text / ".");
            } else {
                e.status_text = fmt::format("Couldn't open {}: it is outside the scripts folder.", text);
            }
            break;
        case ExplorerActionKind::MoveEntry:
            if (auto parts = split_at_nul(text)) move_script_entry(cx, parts->first, parts->second);
            break;
        case ExplorerActionKind::NewScriptIn: {
            auto parts = split_at_nul(text);
            if (!parts) break;
            const auto lang = editor_lang_of("x" + parts->second);
            if (!lang) break;
            // create_new_script takes no folder, so the current one is set first. The folder is
            // expanded too, so that the new script's row can show; the scripts folder, with its
            // empty path, needs no entry.
            e.current_folder = parts->first;
            if (!parts->first.empty()) e.expanded_folders.insert(parts->first);
            create_new_script(cx, *lang);
            break;
        }
        case ExplorerActionKind::ToggleFolder:
            // erase returns how many it removed: 1 means the folder was open and is now closed, 0
            // means it was closed and gets inserted.
            if (!e.expanded_folders.erase(text)) e.expanded_folders.insert(text);
            e.current_folder = text;
            break;
    }
    // Reached after refused and failed actions as well, so the tree is read again whatever the
    // outcome.
    e.tree_stale = true;
    out.action = {};
}

}  // namespace orv::app
