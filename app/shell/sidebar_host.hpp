// The right sidebar's one entry: the open widget's header row and body,
// looked up in one ordered table of widgets, as the bottom panel's tabs are.
#pragma once

#include "app/arrangement_text.hpp"
#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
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
// Draws the open widget in `card`: its header (unless the widget draws its
// own) over its body, which `draw_body` draws, as the widget's feature does.
void sidebar_host(NotesState& notes, const std::function<void(Widget, Rect)>& draw_body, PanelEnv& env, Rect card,
                  Widget kind);

// The shell's own bodies. The notices, read as shown; a click on one shows its path in the file manager.
void notifications_body(NotesState& notes, PanelEnv& env, Rect area);
// The active symbol's market calendar, its folded sections kept in the workspace.
struct CalendarBodyContext {
    std::optional<std::set<std::string>>& folded;
    core::Workspace& workspace;
    NotesState& notes;
    const Chart& chart;
};
void calendar_body(core::StoreWrite can_write, const CalendarBodyContext& ctx, PanelEnv& env, Rect area);

}  // namespace orv::app
