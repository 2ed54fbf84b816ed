// Unsaved editor texts outlive the program: they are kept in the workspace
// while it runs and at exit, and open again as unsaved documents at the next
// start, so closing the window never drops typed work.
#pragma once

#include "app/workspace_writer.hpp"

#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct EditorContext;
struct EditorState;
struct NotesState;

inline constexpr std::string_view kEditorDraftsKey = "editor_drafts";

// Hands the unsaved text of every open script to the workspace writer, when
// it changed since the last hand-over.
void keep_editor_drafts(core::StoreWrite can_write, EditorState& editor, WorkspaceWriter& writer);
// The writer's outcome: a refusal tells the user, and the next keep (every
// 30 s and at exit) hands the texts over again.
void editor_drafts_written(EditorState& editor, NotesState& notes, const RowWritten& written);
// Opens the kept texts as unsaved documents; once, at start. A hand-over the
// writer has not yet stored is newer than the workspace's row.
void reopen_editor_drafts(const EditorContext& cx, core::Workspace& workspace, const WorkspaceWriter& writer);

}  // namespace orv::app
