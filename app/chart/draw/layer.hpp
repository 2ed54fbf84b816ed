// The drawings as a layer of the chart pane: painted over the series and the
// studies of the main pane (the drawing being placed last), and the pointer
// work on them: hover, select, move, erase and place.
#pragma once

#include "app/chart/draw/paint.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/ui/painter.hpp"

#include <optional>

namespace orv::app {

struct Chart;
struct ChartUiState;
struct PaneFrame;

// The chart's drawings in list order (unless hidden), the open note of the
// selected pin, the drawing being placed and the Zoom tool's band.
void paint_drawings_layer(Painter& painter, DrawScratch& scratch, const Chart& chart, const ChartUiState& state,
                          const PaneFrame& frame, Rgba pane_background, bool hide_drawings,
                          std::optional<Vec2> pointer);

// Where the selected drawing's anchors lie on screen (their bounding box, cut
// to the main pane); none without a selected drawing in view.
std::optional<Rect> selected_drawing_extent(const Chart& chart, const ChartUiState& state, const PaneFrame& frame);

// What the pane's plot reported this frame, toolkit-free.
struct DrawingPointer {
    std::optional<Vec2> pointer;
    Vec2 press{};
    bool clicked = false;
    bool double_clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    bool shift = false;
};

struct DrawingSettings {
    DrawTool tool = DrawTool::Cross;
    DrawStyle style;  // the tool's default style
    bool magnet = false;
    bool lock_all = false;  // every drawing of the chart is locked
    bool hide = false;      // drawings are neither shown nor hit
};

enum class DrawingCursor : std::uint8_t { None, Plain, Move, Grab };

struct DrawingOutcome {
    bool taken = false;  // the pointer worked on drawings: no panning this frame
    DrawingCursor cursor = DrawingCursor::None;
};

DrawingOutcome drawing_interaction(Chart& chart, ChartUiState& state, const PaneFrame& frame, const Painter& text,
                                   DrawScratch& scratch, const DrawingPointer& in, const DrawingSettings& settings);

}  // namespace orv::app
