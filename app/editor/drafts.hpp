// Unsaved editor texts outlive the program: they are kept in the workspace
// while it runs and at exit, and open again as unsaved documents at the next
// start, so closing the window never drops typed work.
#pragma once

#include <string_view>

namespace orv::app {

class App;

inline constexpr std::string_view kEditorDraftsKey = "editor_drafts";

// Writes the unsaved text of every open script to the workspace, when it
// changed since the last write.
void keep_editor_drafts(App& app);
// Opens the kept texts as unsaved documents; once, at start.
void reopen_editor_drafts(App& app);

}  // namespace orv::app
