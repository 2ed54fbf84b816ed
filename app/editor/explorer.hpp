// The explorer column of the Script Editor tab: its header with the More,
// filter, new-folder and new-script buttons, the filter row, the SCRIPTS and
// BUILT-IN INDICATORS lists, the OUTLINE section, its keyboard and clipboard,
// and the requests its rows and menus hand back.
#pragma once

#include "app/editor/editor_state.hpp"
#include "app/ui/input.hpp"
#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct EditorContext;
class UiContext;
struct PanelEnv;

void editor_explorer(core::StoreWrite can_write, const EditorContext& cx, PanelEnv& env, Rect column);

// A row the SCRIPTS list drew this frame, for the keyboard.
struct VisibleRow {
    std::string path;
    bool folder = false;
};

// What the lists hand back in one frame.
struct ExplorerFrame {
    ExplorerAction action;
    std::optional<std::string> open_request;
    std::vector<VisibleRow> visible;
    std::optional<std::uint64_t> outline_jump;
    std::optional<float> reveal_by;  // scroll the list by this much to show the selected row
};

// The lists inside the scroll area; `filter` is trimmed and lower-cased.
void scripts_explorer_lists(const EditorContext& cx, PanelEnv& env, Rect area, float scroll, std::string_view filter,
                            ExplorerFrame& out, float& content_height);
// The keys and clipboard events the explorer takes while it holds the keyboard.
void explorer_keys(const EditorContext& cx, UiContext& ui, ExplorerFrame& out);
// Carries out the frame's open request and action.
void apply_explorer_frame(core::StoreWrite can_write, const EditorContext& cx, ExplorerFrame& out);

// The row of a script in the lists.
void paint_script_list_row(Painter& painter, const ThemePalette& theme, Rect row, std::uint8_t lang,
                           std::string_view label, bool selected, bool on_chart, bool unsaved, unsigned depth,
                           bool hovered);
// A collapsible section header; returns its response.
Response explorer_section_header(PanelEnv& env, Rect row, std::string_view title, bool open, std::size_t count);

}  // namespace orv::app
