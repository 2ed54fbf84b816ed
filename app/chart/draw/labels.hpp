// The label boxes of the text-bearing tools (price label, price note,
// callout, signpost, note, pin, comment, social post) and the grid of a
// table drawing. The layout is shared by the painter, the hit test and the
// pin's hover card, so that the box hit is the box shown.
#pragma once

#include "app/chart/draw/strokes.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/mapping.hpp"
#include "app/ui/text_wrap.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct DrawingLabel {
    Rect box;
    Vec2 point;                      // the point the box belongs to
    std::vector<std::string> lines;  // laid out, wrapped
    FontSpec font;
};

std::optional<DrawingLabel> drawing_label_layout(const Drawing& d, const PaneMapping& m, const Painter& text);
void paint_label_text(Painter& painter, const DrawingLabel& label, Rgba colour);
// A box with corners of radius 4: filled, outlined inside its edge with the
// stroke, and its laid-out lines in white from its top-left + (6, 3).
void paint_rounded_rect(Painter& painter, Rect box, std::span<const std::string> lines, FontSpec font, Rgba fill,
                        DrawStroke stroke);
// The grid and the cell texts (at most 8 by 8) of a table drawing.
void paint_table_drawing(Painter& painter, Rect clip, const Drawing& d, Rect table, DrawStroke stroke, Rgba fill);

}  // namespace orv::app
