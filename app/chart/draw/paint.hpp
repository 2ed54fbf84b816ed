// Painting one drawing of a chart pane: the colours and stroke derived from
// its style, the body by its kind, the caption and, while it is selected,
// hovered or being placed, the stroke 0.5 px wider and the handles.
#pragma once

#include "app/chart/draw/polygon.hpp"
#include "app/chart/draw/strokes.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/mapping.hpp"

#include <vector>

namespace orv::app {

struct ChartImageHost;

// Buffers reused from drawing to drawing and frame to frame.
struct DrawScratch {
    std::vector<Vec2> points;
    std::vector<Vec2> handles;
    std::vector<Vec2> path;
    PolygonCache polygons;
    ChartImageHost* images = nullptr;  // what Image drawings paint their pictures with
};

void paint_drawings(Painter& painter, DrawScratch& scratch, const Drawing& drawing, const PaneMapping& mapping,
                    bool emphasised, Rgba pane_background);

// What every kind's body painting receives.
struct DrawPaint {
    Painter& painter;
    DrawScratch& scratch;
    const Drawing& drawing;
    const PaneMapping& mapping;
    bool emphasised = false;
    Rgba background{};
    DrawStroke stroke;
    Rgba fill{};
    bool has_fill = false;
    const std::vector<Vec2>& points;

    Rect pane() const { return mapping.rect; }
    series::LineStyle line() const { return drawing.style.line; }
    // A segment in the drawing's stroke and line style.
    void styled(Vec2 a, Vec2 b) const;
    // A curve in the line style, the dash pattern running on along it.
    void styled_path(std::span<const Vec2> path) const;
};

// The family painters: each paints the kinds it owns and answers true, or
// false for a kind of another family or too few points (the fallback then).
bool paint_line_body(const DrawPaint& p);
bool paint_fib_body(const DrawPaint& p);
bool paint_shape_body(const DrawPaint& p);
bool paint_range_body(const DrawPaint& p);
bool paint_pattern_body(const DrawPaint& p);

// Kinds that paint their own text and get no caption.
bool paints_own_text(DrawTool tool);

}  // namespace orv::app
