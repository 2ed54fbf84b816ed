// The drawing bar: the floating row over the active chart that edits the
// selected drawing. Each frame it edits a working copy; the frame step then
// commits the copy when it differs, with one undo step per burst of edits.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <optional>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

class FontAtlas;
class UiContext;
struct Chart;
struct ChartImagesState;
struct ChartUiState;
struct DrawingBarState;
struct NotesState;
struct WindowFrame;

struct DrawingBarContext {
    DrawTool drawing_kind = DrawTool::Cross;  // from the unchanged copy
    ThemePalette palette{};
    Drawing working_copy;
    std::uint64_t bar_key = 0;  // the chart and the drawing: keys the bar's widget memory
    std::uint64_t drawings_revision = 0;
    bool image_busy = false;
    // Requests that need more than the drawing, carried out by the frame step.
    bool choose_image = false;
    bool save_style = false;
    bool remove_drawing = false;
    bool add_alert = false;
};

// Where the bar's controls go: a row that starts at `origin` and grows to the right.
struct DrawingBarRow {
    UiContext& ui;
    FontAtlas& fonts;
    Painter& painter;
    Vec2 origin{};
    float height = 26.0f;
    float x = 0.0f;  // the next free x; the row's width once laid out

    Rect take(float width, float item_height);
};

inline constexpr std::string_view kDrawingBarId = "drawing-bar";

void drawing_properties_editor(DrawingBarRow& row, DrawingBarContext& ctx);

// Where the bar's top-left corner goes over a chart's area: centred across
// it, 44 points below its top, unless the bar would cover the legend or the
// drawing there; then under the legend, then 44 points above the area's
// bottom. The first place that covers neither, else the first that keeps
// off the legend, else the first. `kept_top`, the bar's top in the frames
// before, stays while the bar there still fits the area and keeps off the
// legend: a drawing moved under the bar does not make it jump away.
Vec2 drawing_bar_place(Rect chart, Vec2 bar_size, std::optional<Rect> legend, std::optional<Rect> drawing,
                       std::optional<float> kept_top = std::nullopt);

// What the frame step's bar works on: the active chart and its interface
// state, the picture picks, and where a tool's default style is saved.
struct DrawingBarHost {
    Chart& chart;
    ChartUiState& chart_ui;
    std::uint64_t chart_index = 0;  // of the active chart in the layout: keys the bar's memory
    bool covered = false;           // a modal dialog, the settings or the market map takes the chart's place
    const ThemePalette& palette;
    DrawingBarState& bar;
    ChartImagesState& chart_images;
    DrawStyleDefaults& drawing_styles;
    core::Workspace& workspace;
    NotesState& notes;
};

// What the bar leaves to its caller: the alert dialog on a drawing's line.
struct DrawingBarRequest {
    std::optional<std::uint64_t> alert_on_drawing;
};

// The frame step: shows the bar for the active chart's selected drawing and
// applies its edits and the requests that need no more than the host.
DrawingBarRequest show_drawing_bar(core::StoreWrite can_write, const DrawingBarHost& host, WindowFrame& frame);

}  // namespace orv::app
