// The document side of the Script Editor tab: the toolbar with the document
// tabs and the run and More buttons, the breadcrumb, the code view and the
// lower panel with PROBLEMS and OUTPUT.
#pragma once

#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

namespace orv::app {

struct EditorContext;
struct PanelEnv;

void editor_toolbar(core::StoreWrite can_write, const EditorContext& cx, PanelEnv& env, Rect region);
void editor_tabs(const EditorContext& cx, PanelEnv& env, Rect strip);

// The widest a tab's label may be with n documents in a strip w wide.
float editor_tab_label_width(float strip_width, std::size_t documents);

}  // namespace orv::app
