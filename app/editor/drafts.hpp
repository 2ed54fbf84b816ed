// Unsaved editor texts outlive the program: they are kept in the workspace
// while it runs and at exit, and open again as unsaved documents at the next
// start, so closing the window never drops typed work.
#pragma once

#include "app/workspace_writer.hpp"

#include <string_view>

namespace orv::app {

class App;

inline constexpr std::string_view kEditorDraftsKey = "editor_drafts";

// Hands the unsaved text of every open script to the workspace writer, when
// it changed since the last hand-over.
void keep_editor_drafts(App& app);
// The writer's outcome: a refusal tells the user, and the next keep (every
// 30 s and at exit) hands the texts over again.
void editor_drafts_written(App& app, const RowWritten& written);
// Opens the kept texts as unsaved documents; once, at start.
void reopen_editor_drafts(App& app);

}  // namespace orv::app
