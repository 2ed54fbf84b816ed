// The code view: the active document's text with line numbers, the current
// and error lines, indent guides, syntax colours and (above 520 points) a
// minimap, edited in place. Only the rows in view are laid out and painted.
#pragma once

#include "app/editor/editor_state.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <vector>

namespace orv::app {

struct ChartScript;
class UiContext;

// The inputs of one frame of the view, without the application.
struct CodeViewFrame {
    UiContext& ui;
    Painter& painter;
    const ThemePalette& theme;
    Rect rect;
    std::optional<std::uint64_t> error_line;  // 1-based
};

// Draws and edits the active document; writes the cursor's line and column.
// The active chart's scripts give the line of the document's error.
void editor_code_view(EditorState& editor, const std::vector<ChartScript>& chart_scripts, UiContext& ui,
                      Painter& painter, const ThemePalette& theme, Rect rect);
// The same for one document and the editor's fields.
void code_view(EditorState& editor, EditorDoc& doc, const CodeViewFrame& f);

// The gutter's width for a text of `lines` lines and a character advance.
float code_gutter_width(std::size_t lines, float char_width);
inline constexpr float kMinimapWidth = 84.0f;
inline constexpr float kMinimapFromWidth = 520.0f;
inline constexpr FontSpec kCodeFont{FontFamily::Monospace, 13.5f};

}  // namespace orv::app
