// The right sidebar's one entry: the open widget's header row and body,
// looked up in one ordered table of widgets, as the bottom panel's tabs are.
#pragma once

#include "app/arrangement_text.hpp"
#include "app/ui/painter.hpp"

#include <string_view>

namespace orv::app {

class App;
struct PanelEnv;
struct NotesState;

// The widget's header title.
std::string_view widget_title(Widget kind);

// The shared 26-point header row: the title and, for notifications while any
// exist, "Clear all". Returns the header's height.
float widget_header(PanelEnv& env, Rect row, Widget kind, NotesState& notes);

// The sidebar's width after its left edge moved by dx: within 220 to 560.
float sidebar_dragged_width(float width, float dx);

// Draws the open widget into the sidebar's card.
void sidebar_host(App& app, PanelEnv& env, Rect card, Widget kind);

}  // namespace orv::app
