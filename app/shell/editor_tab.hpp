// The Script Editor tab of the bottom panel: before drawing, the editor's
// shortcuts, the check for open files changed on disk and the first script
// opened at the first showing; then the explorer column with its resize
// handle, the editor, and the status bar along the bottom.
#pragma once

#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <memory>

namespace orv::app {

class FolderWatch;
struct EditorContext;
struct PanelEnv;

// `watch` is the scripts folder's watch, made here once the tab shows.
void editor_tab_ui(core::StoreWrite can_write, const EditorContext& cx, std::shared_ptr<FolderWatch>& watch,
                   PanelEnv& env, Rect region);

// The explorer column's width for a stored width in a tab `tab_width` wide.
float explorer_column_width(float stored, float tab_width);

inline constexpr float kEditorStatusHeight = 24.0f;

}  // namespace orv::app
