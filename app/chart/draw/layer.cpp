/*
 * Draws the layer of drawings over the main pane and turns pointer input into changes to them.
 * Each interaction call goes one way: a measurement that claims the pointer comes first, then a
 * placing tool builds the drawing in progress, and otherwise the cross and the eraser hover,
 * select, erase or drag. What must last between calls, such as the selection, the running drag and
 * the half-placed drawing, lives in the chart's UI state, which painting only reads. Both sides
 * build their mapping from the same frame, so a drawing is hit where it is painted.
 */
#include "app/chart/draw/layer.hpp"

#include "app/chart/draw/figures.hpp"
#include "app/chart/draw/hit.hpp"
#include "app/chart/draw/labels.hpp"
#include "app/chart/draw/measuring.hpp"
#include "app/chart/draw/placing.hpp"
#include "app/chart/view/drawing_delete.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/view/anchors.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/pane_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

namespace {

// The overlap of the main pane and the frame's area. If they don't overlap, the result has its
// minimum beyond its maximum, so callers must not take it for a valid box.
Rect clip_of(const PaneFrame& frame) {
    const Rect a = frame.main().rect, b = frame.area;
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

PaneMapping main_mapping(const Chart& chart, const PaneFrame& frame) {
    return pane_mapping_for(chart, frame.view, frame.main().scale, frame.main().rect);
}

// The tools that place no drawing. Any tool not listed here is sent to the placing code, so a new
// cursor tool must be added.
bool is_cursor_tool(DrawTool t) {
    return t == DrawTool::Cross || t == DrawTool::Eraser || t == DrawTool::Zoom || t == DrawTool::Measure;
}

// The result points into the chart's own list: use it before drawings are added or removed. It is
// null once the drawing is gone.
Drawing* find_drawing(Chart& chart, std::uint64_t id) {
    for (Drawing& d : chart.drawings)
        if (d.id == id) return &d;
    return nullptr;
}

// Reads the pointer as a chart point in one of two ways. With `bar_exact` the position is
// converted directly and the magnet has no say; otherwise it goes through the same anchor reading
// as placing does.
ChartPoint free_anchor(const Chart& chart, const PaneFrame& frame, const PaneMapping& m, Vec2 at, bool bar_exact,
                       bool magnet) {
    if (bar_exact) {
        const auto [t, p] = m.screen_to_bar_price(at);
        return {t, p};
    }
    const auto [t, p] = pointer_to_drawing_anchor(chart, frame.view, frame.main().scale, frame.main().rect, at, magnet);
    return {t, p};
}

// Needs a running drag in the state. Each call hands the drawing the step from the last point to
// the present one, so `last` must follow the pointer. If the drawing has been deleted meanwhile,
// the drag runs on without effect until the release.
void run_drag(Chart& chart, ChartUiState& state, const PaneFrame& frame, const PaneMapping& m, const DrawingPointer& in,
              bool magnet) {
    DrawingDrag& drag = *state.drawing_drag;
    if (in.dragged && in.pointer) {
        // The highlighter is placed from direct positions, so it is dragged the same way. Handles
        // from index 2 on of the curve tools are not among the two points the user clicks, and
        // they are read directly too.
        const bool exact = drag.tool == DrawTool::Highlighter ||
                           ((drag.tool == DrawTool::Curve || drag.tool == DrawTool::DoubleCurve) &&
                            drag.target.handle && *drag.target.handle >= 2);
        // The magnet acts only when a single handle is dragged; moving a whole drawing doesn't
        // snap.
        const ChartPoint now =
            free_anchor(chart, frame, m, *in.pointer, exact, magnet && drag.target.handle.has_value());
        // A pointer beyond what the scale can read moves nothing.
        Drawing* d = std::isfinite(now.p) ? find_drawing(chart, drag.id) : nullptr;
        if (d) {
            drag_drawing(*d, drag.target, drag.last, now, m);
            ++chart.drawings_revision;
        }
        // After an unreadable position the last good point is kept, so the next good one makes up
        // the whole distance.
        if (std::isfinite(now.p)) drag.last = now;
    }
    // Ended after the move above, so motion that arrives together with the release still counts.
    if (in.drag_stopped) state.drawing_drag.reset();
}

void select_and_move(Chart& chart, ChartUiState& state, const PaneFrame& frame, const Painter& text,
                     DrawScratch& scratch, const PaneMapping& m, const DrawingPointer& in, const DrawingSettings& s,
                     DrawingOutcome& out) {
    const Rect main = frame.main().rect;
    // Hidden drawings are neither hovered nor hit.
    auto hit_at = [&](Vec2 at) { return drawing_at_pointer(s.hide, chart.drawings, m, at, text, scratch); };
    // Cleared on each call and set again only by a hit, so no stale hover stays when the pointer
    // leaves.
    state.hovered_drawing.reset();
    if (in.pointer && main.contains(*in.pointer)) {
        if (const auto hit = hit_at(*in.pointer)) {
            state.hovered_drawing = hit->id;
            out.cursor = hit->locked || s.lock_all      ? DrawingCursor::Plain
                         : hit->part == HitPart::Handle ? DrawingCursor::Grab
                                                        : DrawingCursor::Move;
        }
    }
    if (in.clicked && in.pointer) {
        const auto hit = hit_at(*in.pointer);
        if (s.tool == DrawTool::Eraser) {
            if (hit) {
                (void)delete_drawings(chart, state, std::span<const std::uint64_t>(&hit->id, 1));
                out.taken = true;
            }
        } else {
            // A click on empty space clears the selection.
            state.selected_drawing = hit ? std::optional(hit->id) : std::nullopt;
            if (hit) {
                // A click on a pin opens its note; a second click on the same open pin closes it.
                if (hit->tool == DrawTool::Pin)
                    state.pin_open = state.last_clicked_drawing != hit->id || !state.pin_open;
                // Set after the pin test, which needs the previous click: the first click on pin 7
                // opens it, the second finds 7 again with the note open and closes it.
                state.last_clicked_drawing = hit->id;
            }
        }
    }
    // The eraser keeps a drag to itself: the chart doesn't pan under it.
    if (s.tool == DrawTool::Eraser && (in.drag_started || in.dragged || in.drag_stopped)) out.taken = true;
    if (in.drag_started && s.tool == DrawTool::Cross) {
        // Tested at the press position, as the pointer may have left the drawing by the time the
        // drag is recognised.
        const auto hit = hit_at(in.press);
        if (hit && !hit->locked && !s.lock_all) {
            const bool exact = hit->tool == DrawTool::Highlighter;
            // Saved once, before the first change, so one undo takes back the whole drag and not a
            // single step of it.
            push_drawings_undo(chart);
            state.selected_drawing = hit->id;
            DragTarget target;
            // A target without a handle means the whole drawing moves.
            if (hit->part == HitPart::Handle) target.handle = hit->handle;
            state.drawing_drag =
                DrawingDrag{hit->id, hit->tool, target, free_anchor(chart, frame, m, in.press, exact, false)};
        }
    }
    // Checked after the start above, so one call can both begin a drag and apply its first step.
    if (state.drawing_drag) {
        out.taken = true;
        run_drag(chart, state, frame, m, in, s.magnet);
    }
}

// Builds the drawing in progress. Its last point follows the pointer until a click fixes it, and
// `placement_clicks` counts the fixed ones. For a tool of three points, click 1 starts the
// drawing, click 2 fixes a point and appends a new follower, and click 3 fixes that one and
// commits.
void place(Chart& chart, ChartUiState& state, const PaneFrame& frame, const PaneMapping& m, const DrawingPointer& in,
           const DrawingSettings& s) {
    const DrawTool tool = s.tool;
    const PaneLayout& pane = frame.main();
    // The price range in view, made positive because the scale may run either way. It serves as
    // the yardstick for freehand points and new drawings.
    const double span = std::fabs(pane.scale.y_to_price(pane.rect.min.y) - pane.scale.y_to_price(pane.rect.max.y));
    auto anchor_at = [&](Vec2 at) {
        const auto [t, p] = pointer_to_drawing_anchor(chart, frame.view, pane.scale, pane.rect, at, s.magnet);
        return Anchor{t, p};
    };
    auto start = [&](Anchor a) {
        state.drawing_in_progress = initial_drawing_points(new_drawing_id(chart), tool, a.t, a.p, s.style, m, span);
        state.placement_clicks = 1;
    };
    std::optional<Drawing>& progress = state.drawing_in_progress;
    // Points placed with one tool mean nothing to another, so a change of tool drops them.
    if (progress && progress->tool != tool) {
        progress.reset();
        state.placement_clicks = 0;
    }

    if (tool == DrawTool::Brush || tool == DrawTool::Highlighter) {
        auto freehand_at = [&](Vec2 at) {
            if (tool == DrawTool::Brush) return anchor_at(at);
            const auto [t, p] = m.screen_to_bar_price(at);
            return Anchor{t, p};
        };
        if (in.drag_started) start(freehand_at(in.press));
        if (progress && (in.dragged || in.drag_stopped) && in.pointer) {
            const Anchor a = freehand_at(*in.pointer);
            const Anchor last = progress->pts.back();
            // Skips a point on the same bar whose price moved by at most 0.2% of the range in
            // view: with a range of 50, a move of 0.1 or less. This keeps a resting pointer from
            // piling up points.
            if (!(a.t == last.t && std::fabs(a.p - last.p) <= 0.002 * span)) progress->pts.push_back(a);
        }
        // Committed after the release point has been added, so the stroke reaches the place of
        // release.
        if (progress && in.drag_stopped) commit_drawing(chart, state);
        return;
    }

    if (progress && in.pointer && pane.rect.contains(*in.pointer)) progress->pts.back() = anchor_at(*in.pointer);
    // A polyline with fewer than three clicks doesn't end here; the input goes on to be handled as
    // an ordinary click.
    if (progress && in.double_clicked &&
        (tool == DrawTool::Path || (tool == DrawTool::Polyline && state.placement_clicks >= 3))) {
        auto& pts = progress->pts;
        // Drops the last two points but leaves at least two if there were that many: 5 points
        // become 3, and 3 become 2.
        pts.resize(
            std::max<std::size_t>(pts.size() >= 2 ? pts.size() - 2 : pts.size(), std::min<std::size_t>(2, pts.size())));
        commit_drawing(chart, state);
        return;
    }
    std::optional<Vec2> at;
    bool release = false;
    // A point can come from a click, from the press that starts a drag or from its release. A
    // two-point drawing can thus be made with two clicks or in one drag. A release counts only
    // when a drawing is under way.
    if (in.clicked) at = in.pointer;
    else if (in.drag_started) at = in.press;
    else if (in.drag_stopped && progress) {
        at = in.pointer;
        release = true;
    }
    if (!at) return;
    const Anchor a = anchor_at(*at);
    // A Gann fan's second anchor can't share the first one's bar.
    if (progress && tool == DrawTool::GannFan && !progress->pts.empty() && a.t == progress->pts.front().t) return;
    if (!progress) {
        start(a);
        if (drawing_tool_points(tool) == 1) commit_drawing(chart, state);
        return;
    }
    Drawing& d = *progress;
    if (tool == DrawTool::Polyline && state.placement_clicks >= 3 && in.clicked) {
        const Vec2 first = m.time_price_to_screen(d.pts[0].t, d.pts[0].p);
        // A click within 8 pixels of the first point closes the figure. The distance is taken on
        // screen, so it feels the same at any zoom.
        if (std::hypot(at->x - first.x, at->y - first.y) <= 8.0f) {
            // Keeps no more points than clicks, which cuts off the follower: after 3 clicks, 3
            // points remain.
            d.pts.resize(std::min<std::size_t>(d.pts.size(), state.placement_clicks));
            d.closed = true;
            commit_drawing(chart, state);
            return;
        }
    }
    // A release on the point just fixed adds nothing; otherwise a drag that ends where it began
    // would give two equal points.
    if (release && d.pts.size() >= 2 && d.pts[d.pts.size() - 2] == a) return;
    d.pts.back() = a;
    ++state.placement_clicks;
    // The curves take two clicks, and their other anchors are filled in just before the commit.
    const int needed = tool == DrawTool::Curve || tool == DrawTool::DoubleCurve ? 2 : drawing_tool_points(tool);
    // A count that isn't positive never ends the drawing here, so it goes on taking points. The
    // test also keeps a negative count out of the unsigned cast.
    if (needed > 0 && state.placement_clicks >= std::uint64_t(needed)) {
        complete_curve_anchors(d, m);
        commit_drawing(chart, state);
    } else {
        // The new follower starts at the point just fixed and is moved by the next pointer
        // position in the pane.
        d.pts.push_back(a);
    }
}

// The note of the selected pin, open after a click on it.
void paint_open_pin_note(Painter& painter, const Chart& chart, const ChartUiState& state, const PaneMapping& m) {
    // The selection must also be the last clicked drawing, so selecting a pin by other means
    // doesn't open its note.
    if (chart.drawings.empty() || !state.selected_drawing || !state.pin_open ||
        state.selected_drawing != state.last_clicked_drawing)
        return;
    const auto it = std::find_if(chart.drawings.begin(), chart.drawings.end(),
                                 [&](const Drawing& d) { return d.id == *state.selected_drawing; });
    if (it == chart.drawings.end() || it->tool != DrawTool::Pin || it->hidden || it->text.empty()) return;
    if (const auto card = drawing_label_layout(*it, m, painter)) {
        paint_rounded_rect(painter, card->box, card->lines, card->font, color_from_rgba_word(it->style.fill),
                           {float(it->style.width) + 0.5f, color_from_rgba_word(it->style.color)});
    }
}

}  // namespace

void paint_drawings_layer(Painter& painter, DrawScratch& scratch, const Chart& chart, const ChartUiState& state,
                          const PaneFrame& frame, Rgba pane_background, bool hide_drawings,
                          std::optional<Vec2> pointer) {
    if (frame.panes.empty()) return;
    const PaneMapping m = main_mapping(chart, frame);
    painter.push_clip(clip_of(frame));
    if (!hide_drawings) {
        for (const Drawing& d : chart.drawings) {
            // An empty selection or hover equals no id, so it needs no test of its own.
            const bool emphasised = state.selected_drawing == d.id || state.hovered_drawing == d.id;
            paint_drawings(painter, scratch, d, m, emphasised, pane_background);
        }
        paint_open_pin_note(painter, chart, state, m);
    }
    // Outside the test for hidden drawings: the one being placed is shown even while the others
    // are hidden.
    if (state.drawing_in_progress)
        paint_drawings(painter, scratch, *state.drawing_in_progress, m, true, pane_background);
    if (state.zoom_box.active && pointer) {
        const Rect r = frame.main().rect;
        // Ordered so that the box may be pulled to either side of its start. It spans the full
        // height of the pane.
        const float x0 = std::min(state.zoom_box.start_x, pointer->x),
                    x1 = std::max(state.zoom_box.start_x, pointer->x);
        painter.rect_filled({{x0, r.min.y}, {x1, r.max.y}}, color_from_rgba_word(0x2962FF1E), 0.0f);
    }
    painter.pop_clip();
}

std::optional<Rect> selected_drawing_extent(const Chart& chart, const ChartUiState& state, const PaneFrame& frame) {
    if (frame.panes.empty() || !state.selected_drawing) return std::nullopt;
    const auto it =
        std::ranges::find_if(chart.drawings, [&](const Drawing& d) { return d.id == *state.selected_drawing; });
    if (it == chart.drawings.end() || it->pts.empty()) return std::nullopt;
    const PaneMapping m = main_mapping(chart, frame);
    constexpr float kFar = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first finite point sets all four edges. If there is none, the box
    // stays inside out and the last test refuses it.
    Rect box{{kFar, kFar}, {-kFar, -kFar}};
    for (const Anchor& a : it->pts) {
        const Vec2 p = m.time_price_to_screen(a.t, a.p);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        box = {{std::min(box.min.x, p.x), std::min(box.min.y, p.y)},
               {std::max(box.max.x, p.x), std::max(box.max.y, p.y)}};
    }
    const Rect pane = clip_of(frame);
    box = {{std::max(box.min.x, pane.min.x), std::max(box.min.y, pane.min.y)},
           {std::min(box.max.x, pane.max.x), std::min(box.max.y, pane.max.y)}};
    // Equal edges pass: a single anchor or a level line still has an extent. Only a box wholly
    // outside the pane is refused.
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y)) return std::nullopt;
    return box;
}

DrawingOutcome drawing_interaction(Chart& chart, ChartUiState& state, const PaneFrame& frame, const Painter& text,
                                   DrawScratch& scratch, const DrawingPointer& in, const DrawingSettings& s) {
    DrawingOutcome out;
    if (frame.panes.empty()) return out;
    const PaneMapping m = main_mapping(chart, frame);
    Measurement& measure = state.measure;
    const bool measure_tool = s.tool == DrawTool::Measure, cross_tool = s.tool == DrawTool::Cross;
    // Comes before everything else, so a click meant for a measurement can't also select or place
    // a drawing.
    if (measurement_takes_pointer(measure, measure_tool, cross_tool, in.shift)) {
        if (step_measurement(measure, m, in, {measure_tool, s.magnet})) state.tool_finished = true;
        state.hovered_drawing.reset();
        out.taken = true;
        return out;
    }
    // A click or drag the measurement doesn't claim dismisses it, and the same input is then
    // handled as usual.
    if (measure.phase != Measurement::Phase::None && (in.clicked || in.drag_started))
        measure.phase = Measurement::Phase::None;
    if (!is_cursor_tool(s.tool)) {
        state.hovered_drawing.reset();
        state.drawing_drag.reset();
        // Without bars nothing is placed, yet the pointer is still taken.
        if (!chart.bars.empty()) place(chart, state, frame, m, in, s);
        out.taken = true;
        return out;
    }
    // Going back to a cursor tool abandons a half-placed drawing.
    if (state.drawing_in_progress) {
        state.drawing_in_progress.reset();
        state.placement_clicks = 0;
    }
    if (s.tool == DrawTool::Cross || s.tool == DrawTool::Eraser)
        select_and_move(chart, state, frame, text, scratch, m, in, s, out);
    return out;
}

}  // namespace orv::app
