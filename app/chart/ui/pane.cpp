/*
 * Runs one chart pane for a frame, from layout through pointer input to painting. chart_pane_view
 * steps the replay, has compute_pane_frame lay the panes out, then lets the sense functions change
 * the chart through one shared PaneSense; controls lying over the plot are sensed before it so
 * they win the pointer. Requests for the caller go into the returned actions. settle_pane_frame
 * then brings the frame in line with the changed view, and paint_chart_pane draws from it with the
 * chart const. ChartUiState carries drags and overlay rectangles from one frame to the next.
 */
#include "app/chart/ui/pane.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/compares.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/draw/layer.hpp"
#include "app/motion.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/ui/corporate_events.hpp"
#include "app/chart/ui/crosshair.hpp"
#include "app/chart/ui/layers.hpp"
#include "app/chart/ui/legend.hpp"
#include "app/chart/ui/measure.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/ui/navigation.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/ui/price_scale.hpp"
#include "app/chart/ui/replay_bar.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/ui/scale_buttons.hpp"
#include "app/ui/item_log.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr std::string_view kScaleTip = "Drag to scale \u00b7 double-click to reset chart view";
constexpr std::string_view kAddAlertTip = "Add alert";
constexpr std::string_view kOwnScaleTip =
    "Drag to scale \u00b7 double-click to reset chart view \u00b7 right-click for options";
constexpr std::string_view kTimeTip = "Drag to zoom \u00b7 double-click to reset chart view";

// The chart's request_id is part of the text, as in "chart-plot#7", so the same control in two
// charts gets different ids and a drag in one does not act on the other. The index tells apart
// repeated controls such as dividers.
WidgetId chart_id(std::string_view text, const Chart& chart, int index = 0) {
    return widget_id(fmt::format("{}#{}", text, chart.request_id), index);
}

// Records what lies over the main pane this frame (the legend's rows there,
// the selected drawing), for the floating drawing bar to keep clear of.
void note_overlays(ChartUiState& state, const Chart& chart, const PaneFrame& frame) {
    // Both rectangles are emptied first, so a legend or selection that is gone leaves nothing
    // behind. compute_pane_frame reads legend_rect in the next frame to keep room for the rows.
    state.legend_rect = {};
    state.selected_drawing_rect = {};
    if (frame.panes.empty()) return;
    const Rect main = frame.main().rect;
    bool any = false;
    Rect legend{};
    for (const Rect& r : frame.legend_rows) {
        if (r.min.y >= main.max.y) continue;  // a lower pane's rows
        // Grows the rectangle to the union of the rows seen so far; the first row is taken as it
        // is, because joining it with the empty start value would stretch the result to the
        // origin.
        legend = any ? Rect{{std::min(legend.min.x, r.min.x), std::min(legend.min.y, r.min.y)},
                            {std::max(legend.max.x, r.max.x), std::max(legend.max.y, r.max.y)}}
                     : r;
        any = true;
    }
    if (any) state.legend_rect = {legend.min.x, legend.min.y, legend.max.x, legend.max.y};
    if (const auto d = selected_drawing_extent(chart, state, frame))
        state.selected_drawing_rect = {d->min.x, d->min.y, d->max.x, d->max.y};
}

// Both edges count as inside, so a y on the border shared by two panes goes to the upper one,
// which is found first. Outside the panes, as over the time axis, there is no result.
std::optional<std::size_t> pane_at_y(const PaneFrame& frame, float y) {
    for (std::size_t i = 0; i < frame.panes.size(); ++i)
        if (y >= frame.panes[i].rect.min.y && y <= frame.panes[i].rect.max.y) return i;
    return std::nullopt;
}

// Moves weight between the panes above and below a divider; neither falls below 0.1.
void move_divider(Chart& chart, const PaneFrame& frame, std::size_t lower, float dy) {
    // lower is the index of the pane under the divider, so 0 has no pane above it; the upper bound
    // guards against a pane list that is shorter than the frame's.
    if (lower == 0 || lower >= chart.panes.size()) return;
    double total = 0.0;
    for (const Pane& p : chart.panes) total += std::max(p.weight, 0.05f);
    const double height = std::max(double(frame.plot.height()), 1.0);
    Pane& up = chart.panes[lower - 1];
    Pane& down = chart.panes[lower];
    // The limits on what the upper pane may gain: lo takes it down to 0.1, hi takes the lower pane
    // down to 0.1. They cross when the two weights add up to less than 0.2, and std::clamp must
    // not be called then.
    const double lo = 0.1 - double(up.weight), hi = double(down.weight) - 0.1;
    if (lo > hi) return;  // both panes already at their floor together
    // Points become weight in proportion to the plot's height. With weights 3 and 1 on 400 points,
    // a drag of 50 down moves 0.5 and gives 3.5 and 0.5; a drag of 100 would move 1.0 but is held
    // to 0.9, giving 3.9 and 0.1. The sum stays the same, so other panes keep their share.
    const double transfer = std::clamp(double(dy) * total / height, lo, hi);
    up.weight = float(double(up.weight) + transfer);
    down.weight = float(double(down.weight) - transfer);
    ++chart.revision;
}

}  // namespace

// The first half of a frame's layout, before the pointer is handled. The order matters: the panes
// must be laid out to know the plot's width, the view must be final before older history is
// judged, and the ranges come last because they depend on which bars are visible.
PaneFrame compute_pane_frame(Chart& chart, ChartUiState& state, const Painter& painter, Rect area,
                             float pixels_per_point, std::int64_t now_ms, std::vector<PaneAction>& actions) {
    PaneFrame frame = layout_chart_pane(chart, painter, area, pixels_per_point);
    // Fitting a range changes the spacing and the right edge after the layout has placed the bars,
    // so they are placed again.
    if (fit_date_range(chart, frame.plot.width(), now_ms)) place_visible_bars(chart, frame);
    if (take_older_history_request(chart, frame.plot.width())) actions.push_back({PaneActionKind::LoadOlderHistory});
    // The legend's rows of the last frame lie over the main pane's top: the
    // highest candles stay below them instead of running under them.
    float legend_room = 0.0f;
    if (!frame.panes.empty()) {
        const float top = frame.main().rect.min.y, legend_bottom = state.legend_rect[3];
        // With the main pane's top at 100 and the legend's bottom at 160 the room is 64 points. An
        // empty legend_rect has its bottom at 0 and leaves the room at zero.
        if (legend_bottom > top) legend_room = legend_bottom - top + 4.0f;
    }
    compute_pane_ranges(chart, frame, now_ms, state.year_curves, legend_room);
    compute_own_scale_ranges(chart, frame);
    return frame;
}

// Run after all pointer handling and before painting. The gestures move the view freely, so it is
// clamped first and the bars are placed from the clamped values. compute_pane_ranges is not run
// again here; chart_pane_view asks for another frame when the view has moved.
void settle_pane_frame(Chart& chart, PaneFrame& frame) {
    clamp_view(chart, frame.plot.width());
    place_visible_bars(chart, frame);
    copy_manual_ranges(chart, frame);
}

// Paints from back to front, so the order of the calls decides what covers what: background, main
// pane, events, price lines, study panes, drawings, then axes, badges and crosshair. The buffers
// in b are reused between frames, so each part must be refilled or cleared before it is read.
void paint_chart_pane(Painter& painter, PaneBuffers& b, const Chart& chart, ChartUiState& state, const PaneFrame& frame,
                      const ChartColors& colors, const ThemePalette& palette, std::optional<Vec2> pointer,
                      std::int64_t now_ms, bool hide_drawings, std::span<const PriceLine> price_lines) {
    painter.push_clip(frame.area);
    if (colors.gradient) {
        Mesh& m = b.scratch.mesh;
        m.clear();
        const Rect r = frame.area;
        const auto base = std::uint32_t(m.vertices.size());
        m.vertices.push_back({r.min, colors.background});
        m.vertices.push_back({{r.max.x, r.min.y}, colors.background});
        m.vertices.push_back({{r.min.x, r.max.y}, *colors.gradient});
        m.vertices.push_back({r.max, *colors.gradient});
        // Two triangles over the corners top left, top right, bottom left, bottom right: 0-1-2 and
        // 2-1-3. The upper corners carry one colour and the lower ones the other, so the blend
        // runs from top to bottom.
        for (std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) m.indices.push_back(base + i);
        flush_mesh(painter, m);
    } else {
        painter.rect_filled(frame.area, colors.background, 0.0f);
    }
    painter.pop_clip();

    if (frame.has_bars)
        select_time_labels(chart.bars, frame.first, frame.last, frame.view.bar_spacing, chart.tf.unit,
                           chart.display_zone, b.label_scratch, b.time_labels);
    else b.time_labels.clear();
    // One tick list per pane; the main pane's layers and the axis labels both read these, so grid
    // and labels agree.
    b.ticks.resize(frame.panes.size());
    const MarketGroup market = number_style_group(chart.symbol);
    for (std::size_t i = 0; i < frame.panes.size(); ++i)
        price_axis_ticks(frame.panes[i], market, b.scratch.ticks, b.ticks[i]);

    paint_main_pane_layers(painter, b.scratch, chart, frame, colors, palette, b.time_labels, b.ticks);
    // The hit test happens while the events are painted, so the tip is shown through a made-up
    // hovered response instead of one from interact.
    if (const auto tip = paint_corporate_events(painter, chart, frame, pointer))
        hover_text(Response{.hovered = true}, *tip);
    // The price lines in the order given (the bare ones first, so the pills
    // over them stay readable): over the corporate events, under the panes below.
    if (!frame.panes.empty())
        paint_price_lines(painter, palette, frame.main(), price_lines, state.price_line_drag, frame.legend_rows);
    paint_study_panes(painter, b.scratch, chart, frame, colors, state.year_curves);
    paint_drawings_layer(painter, b.drawings, chart, state, frame, colors.background, hide_drawings, pointer);
    if (!frame.panes.empty()) {
        const Rect m = frame.main().rect;
        state.main_pane_rect = {m.min.x, m.min.y, m.max.x, m.max.y};
    }

    painter.push_clip(frame.area);
    paint_axis_borders(painter, frame.plot, frame.area, frame.area.max.y, frame.pixels_per_point, colors.axis_line);
    // The badges are placed before the tick labels are painted, so the labels can take the placed
    // badges into account, but they are painted later so that they end up on top.
    place_price_axis_badges(chart, frame, palette, now_ms, price_lines, b.badges);
    paint_price_tick_labels(painter, frame, b.ticks, colors, b.badges.placed);
    paint_own_scale_axes(painter, chart, frame, colors, b.scratch.ticks);
    paint_time_labels(painter, b.time_labels, frame.view, frame.plot, frame.time_axis, frame.axis_font,
                      colors.scale_text);
    // Over both axes' labels, so a measured time or price is never read through a tick label.
    paint_measure_axes(painter, chart, frame, state.measure);
    paint_price_axis_badges(painter, chart, palette, b.badges);
    paint_own_scale_badges(painter, chart, frame);
    paint_crosshair(painter, chart, frame, colors, pointer, state);
    if (!frame.panes.empty()) paint_chart_status(painter, chart, palette, frame.main().rect);
    painter.pop_clip();
}

// Plays at most one bar per call and returns the seconds until the next one is due, or nothing
// when no replay is playing. A late frame is not caught up with several bars, because last_step is
// set to now and not moved on by the interval.
std::optional<double> step_replay(Chart& chart, std::chrono::steady_clock::time_point now) {
    if (!chart.replay || chart.replay->full_bars.empty() || !chart.replay->playing) return std::nullopt;
    ReplayState& r = *chart.replay;
    const auto interval = replay_speed_interval(std::min<std::size_t>(r.speed, 5));
    // A last_step that was never set makes the first bar play at once instead of after a full
    // interval.
    if (r.last_step == Instant{} || now - r.last_step >= interval) {
        r.last_step = now;
        // Playback driven by the layout, a start bar still being picked, or the end of the
        // recorded bars all stop this chart's own stepping.
        if (r.layout || r.picking_start || r.cursor >= r.full_bars.size()) {
            r.playing = false;
            return std::nullopt;
        }
        // cursor is the index of the next bar to reveal; it moves on before the bar is applied
        // through the same function as a live bar.
        const Bar bar = r.full_bars[r.cursor++];
        ++chart.data_version;
        apply_live_bar(chart, bar);
    }
    // Looked up again through the chart and not through r, because apply_live_bar may change the
    // chart it is given. With an interval of 500 ms and a step 200 ms ago the result is 0.3.
    if (!chart.replay || !chart.replay->playing) return std::nullopt;
    const auto left = interval - (now - chart.replay->last_step);
    return std::max(0.0, std::chrono::duration<double>(left).count());
}

namespace {

// What every step of a frame's pointer handling reads, and what they build.
struct PaneSense {
    Chart& chart;
    ChartUiState& state;
    const PaneContext& context;
    PaneFrame& frame;
    std::vector<PaneAction>& actions;
    std::optional<Vec2> pointer{};
    Sense sense = Sense::Hover;
    bool interactive = false;
    bool chart_pick = false;  // a click picks the start bar of this chart's replay
    bool picking = false;     // ... of this chart's or of the layout's
    bool reset = false;       // a double-click asked for the view's reset
};

// The "+" by the price axis at the pointer's height: an alert at that price.
// It sits on the plot's side of the axis, where it never covers the
// crosshair's price readout or a badge.
std::optional<Rect> sense_alert_plus(PaneSense& s) {
    const PaneFrame& frame = s.frame;
    if (!s.interactive || !s.pointer || frame.panes.empty() || frame.main().percent || s.picking) return std::nullopt;
    const PaneLayout& main = frame.main();
    // The band takes in the axis as well as the plot, so the button stays up while the pointer
    // moves from one to the other.
    const Rect band{{main.rect.min.x, main.rect.min.y}, {frame.plot.max.x + frame.axis_width, main.rect.max.y}};
    if (!band.contains(*s.pointer)) return std::nullopt;
    // An 18-point square centred on the pointer's height, so its centre gives the price under the
    // pointer. With the plot ending at x = 800 it spans 781 to 799.
    const Rect r{{frame.plot.max.x - 19.0f, s.pointer->y - 9.0f}, {frame.plot.max.x - 1.0f, s.pointer->y + 9.0f}};
    const Response plus = interact(r, chart_id("alert-plus", s.chart), Sense::Click, true);
    hover_text(plus, kAddAlertTip);
    if (plus.clicked) s.actions.push_back({PaneActionKind::AddPriceAlert, 0, main.scale.y_to_price(r.center().y)});
    return r;
}

// The plot: grid toggle, drawings, the zoom box, pan, the replay's first
// bar, chart settings, wheel zoom and the double-click reset.
void sense_plot(PaneSense& s, const Painter& painter, PaneBuffers& buffers, bool line_hovered) {
    Chart& chart = s.chart;
    ChartUiState& state = s.state;
    const PaneContext& context = s.context;
    PaneFrame& frame = s.frame;
    const std::optional<Vec2>& pointer = s.pointer;
    const Response plot = interact(frame.plot, chart_id("chart-plot", chart), s.sense, s.interactive);
    // With several charts an Alt-click toggles the grid and nothing else: the drawings, both
    // replay picks and the double-click reset below all check alt_click.
    const bool alt_click = context.several_charts && plot.clicked && alt_only_held();
    if (alt_click) s.actions.push_back({PaneActionKind::ToggleGrid});
    // Drawings: hover, select, move, erase and place; a drawing tool keeps the pointer from panning.
    DrawingOutcome drawing;
    if (s.interactive && !alt_click && !s.picking && !line_hovered && context.tool != DrawTool::Zoom &&
        !chart.bars.empty()) {
        // At the start of a drag the position is where the button went down, since the pointer has
        // already moved on from the point that was grabbed.
        const DrawingPointer in{
            pointer,           pointer && plot.drag_started ? press_position() : pointer.value_or(Vec2{}),
            plot.clicked,      plot.double_clicked,
            plot.drag_started, plot.dragged,
            plot.drag_stopped, shift_held()};
        drawing = drawing_interaction(
            chart, state, frame, painter, buffers.drawings, in,
            {context.tool, context.tool_style, context.magnet, context.lock_drawings, context.hide_drawings});
        if (drawing.cursor == DrawingCursor::Grab) set_cursor(Cursor::Grab);
        else if (drawing.cursor == DrawingCursor::Move) set_cursor(Cursor::PointingHand);
    }
    // The zoom tool's box, with the pointer in the main pane: it takes the drag from panning.
    const bool zoom_tool = context.tool == DrawTool::Zoom;
    if (zoom_tool && plot.drag_started && !frame.panes.empty()) {
        const Vec2 press = press_position();
        if (press.y <= frame.main().rect.max.y) state.zoom_box = ZoomBox{true, press.x, press.y};
    }
    // Read before the release below clears it, so the frame that ends the box still counts as
    // boxing and does not pan.
    const bool boxing = state.zoom_box.active;
    if (boxing && plot.drag_stopped) {
        // A box narrower than two bars leaves the view as it was, and an unknown pointer skips the
        // zoom; the tool is finished in either case.
        if (pointer) zoom_to_box(chart, frame.plot.max.x, frame.plot.width(), state.zoom_box.start_x, pointer->x);
        state.zoom_box.active = false;
        state.tool_finished = true;
    }
    if (plot.dragged && !boxing && !drawing.taken && !line_hovered) {
        pan_view(chart, plot.drag_delta.x);
        // pan_range turns the pane to a manual scale, so a drag step with no vertical movement
        // must not reach it. The pane under the pointer is the one that moves.
        if (plot.drag_delta.y != 0.0f && pointer) {
            for (std::size_t i = 0; i < frame.panes.size() && i < chart.panes.size(); ++i) {
                const Rect r = frame.panes[i].rect;
                if (pointer->y < r.min.y || pointer->y > r.max.y) continue;
                pan_range(chart.panes[i].scale, frame.panes[i].scale, plot.drag_delta.y);
                break;
            }
        }
    }
    if (context.layout_replay_pick && plot.clicked && !alt_click && pointer && !chart.bars.empty()) {
        const std::size_t i = replay_pick_bar(chart, frame.view, pointer->x);
        // The layout's replay is started by the bar's time, since an index holds just for this
        // chart's bars; the chart's own replay below takes the index directly.
        s.actions.push_back({PaneActionKind::LayoutReplayStart, std::uint64_t(chart.bars[i].time)});
    }
    if (s.chart_pick && s.interactive && plot.clicked && !alt_click && pointer && !chart.bars.empty())
        start_chart_replay_at(chart, replay_pick_bar(chart, frame.view, pointer->x));
    if (plot.secondary_clicked) s.actions.push_back({PaneActionKind::ChartSettings});
    if (s.interactive && plot.hovered && pointer) {
        const Vec2 scroll = scroll_delta();
        wheel_view(chart, frame.plot.max.x, pointer->x, scroll.x, scroll.y, 1.0f);
    }
    // A drawing or zoom tool uses double-clicks for itself or ignores them, so the reset is
    // limited to the cross tool.
    if (plot.double_clicked && !alt_click && !s.picking && !line_hovered && context.tool == DrawTool::Cross)
        s.reset = true;
}

// The main price scale and the own-scale compare axes: drag to scale,
// double-click to reset.
void sense_price_scales(PaneSense& s) {
    Chart& chart = s.chart;
    const PaneFrame& frame = s.frame;
    const Rect scale_rect{{frame.plot.max.x, frame.plot.min.y},
                          {frame.plot.max.x + frame.axis_width, frame.plot.max.y}};
    const Response scale = interact(scale_rect, chart_id("chart-scale", chart), s.sense, s.interactive);
    // The pane is fixed when the drag starts and kept in the state, so a drag that crosses into
    // another pane goes on scaling the first one.
    if (scale.drag_started && s.pointer) s.state.price_scale_drag = pane_at_y(frame, s.pointer->y);
    if (scale.dragged && s.state.price_scale_drag && *s.state.price_scale_drag < chart.panes.size()) {
        const std::size_t i = *s.state.price_scale_drag;
        PaneScale& ps = chart.panes[i].scale;
        // Starts from the range shown this frame, so an automatic scale turns manual without a
        // jump. The centre is taken on a log scale in the main pane alone, and there if the chart
        // is logarithmic.
        ps.lo = frame.panes[i].scale.lo;
        ps.hi = frame.panes[i].scale.hi;
        scale_range_about_centre(ps.lo, ps.hi, scale_drag_factor(scale.drag_delta.y), i == 0 && chart.log);
        ps.autoscale = false;
    }
    if (scale.drag_stopped) s.state.price_scale_drag.reset();
    if (scale.double_clicked) s.reset = true;
    if (scale.hovered) {
        set_cursor(Cursor::ResizeVertical);
        hover_text(scale, kScaleTip);
    }
    for (const OwnScaleAxis& a : frame.own_axes) {
        const Response r = interact({{a.left, a.top}, {a.right, a.bottom}},
                                    chart_id("own-scale", chart, int(a.compare)), s.sense, s.interactive);
        // The axes were laid out at the start of the frame and the legend has had the chart since,
        // so the index is checked before use.
        if (a.compare >= chart.compares.size()) continue;
        ChartCompare& c = chart.compares[a.compare];
        if (r.dragged) {
            scale_range_about_centre(c.scale.lo, c.scale.hi, scale_drag_factor(r.drag_delta.y), c.log);
            c.scale.autoscale = false;
        }
        if (r.double_clicked) s.reset = true;
        if (r.secondary_clicked && s.pointer)
            s.actions.push_back({PaneActionKind::CompareMenu, a.compare, 0.0, *s.pointer});
        if (r.hovered) {
            set_cursor(Cursor::ResizeVertical);
            hover_text(r, kOwnScaleTip);
        }
    }
}

// A corner cell under an axis with its scale-mode buttons.
struct CornerCell {
    Rect cell;
    std::optional<std::size_t> compare;  // none: the main axis
    std::optional<ScaleButton> hovered;
};

// The corner cells' buttons: sensed here, painted over the axes at the end.
std::vector<CornerCell> sense_corner_cells(PaneSense& s, Rect area) {
    Chart& chart = s.chart;
    const PaneFrame& frame = s.frame;
    std::vector<CornerCell> corners;
    corners.push_back(
        {{{frame.plot.max.x, frame.plot.max.y}, {frame.plot.max.x + frame.axis_width, area.max.y}}, {}, {}});
    for (const OwnScaleAxis& a : frame.own_axes)
        corners.push_back({{{a.left, frame.plot.max.y}, {a.right, area.max.y}}, a.compare, {}});
    for (CornerCell& c : corners) {
        // The salt keeps the buttons of the main axis and of each compare axis apart.
        const WidgetId salt = c.compare ? chart_id("axis-own", chart, int(*c.compare)) : chart_id("axis-main", chart);
        const ScaleButtonsInput in = scale_mode_buttons_input(c.cell, salt, s.interactive);
        c.hovered = in.hovered;
        if (!in.pressed) continue;
        if (c.compare) press_own_scale_button(chart, *c.compare, *in.pressed);
        else press_main_scale_button(chart, *in.pressed);
    }
    return corners;
}

// The time axis: drag to zoom, double-click to reset.
void sense_time_axis(PaneSense& s) {
    const Response time = interact(s.frame.time_axis, chart_id("chart-time", s.chart), s.sense, s.interactive);
    if (time.dragged) time_axis_zoom(s.chart, time.drag_delta.x);
    if (time.double_clicked) s.reset = true;
    if (time.hovered) {
        set_cursor(Cursor::ResizeHorizontal);
        hover_text(time, kTimeTip);
    }
}

void paint_corner_cells(Painter& painter, const Chart& chart, const ThemePalette& palette, const ChartColors& colors,
                        const std::vector<CornerCell>& corners) {
    for (const CornerCell& c : corners) {
        // The modes are read from the chart at paint time, so a button pressed this frame already
        // shows its new state.
        ScaleModes modes{!chart.panes.empty() && chart.panes.front().scale.autoscale, chart.log, chart.percent};
        if (c.compare) {
            if (*c.compare >= chart.compares.size()) continue;
            const ChartCompare& cmp = chart.compares[*c.compare];
            modes = {cmp.scale.autoscale, cmp.log, cmp.pct};
        }
        paint_scale_mode_buttons(painter, palette, colors, c.cell, modes, c.hovered);
    }
}

void paint_alert_plus(Painter& painter, const ThemePalette& palette, Rect r) {
    painter.rect_filled(r, palette[kRaised], 4.0f);
    painter.rect_stroke(r, palette[kBorder], 4.0f, 1.0f);
    const FontSpec f{FontFamily::Medium, 14.0f};
    const Vec2 size = painter.text_size(f, "+");
    painter.text({r.center().x - size.x * 0.5f, r.center().y - size.y * 0.5f}, f, palette[kStrongText], "+");
}

}  // namespace

// Each frame: lay the panes out, take the pointer (the controls over the plot
// first, so they win it), settle the view, then paint.
std::vector<PaneAction> chart_pane_view(UiContext& ui, Painter& painter, Rect area, Chart& chart, ChartUiState& state,
                                        const PaneContext& context) {
    std::vector<PaneAction> actions;
    // Cleared at the start of each frame and set again when the zoom box ends, so a finished tool
    // is reported once.
    state.tool_finished = false;
    state.chart_rect = {area.min.x, area.min.y, area.max.x, area.max.y};
    const ThemePalette& palette = context.palette;
    const bool interactive = context.interactive;
    const std::int64_t now_ms = context.now_ms;
    // Before the layout, so a bar revealed now is laid out and painted in this same frame.
    if (const auto wait = step_replay(chart, context.now)) ui.request_repaint_after(*wait);
    const ChartColors colors = chart_colors(chart.style, palette);
    const float ppp = pixels_per_point();

    PaneFrame frame = compute_pane_frame(chart, state, painter, area, ppp, now_ms, actions);
    // The panes' plots pan their content both ways: what passes their edges is cut by design.
    for (const PaneLayout& pane : frame.panes) {
        const Rect plot{{frame.plot.min.x, pane.rect.min.y}, {frame.plot.max.x, pane.rect.max.y}};
        note_scroll_view(plot, true);
        note_scroll_view(plot, false);
    }
    PaneSense s{chart, state, context, frame, actions};
    s.pointer = pointer_known() ? std::optional<Vec2>(pointer_position()) : std::nullopt;
    s.sense = interactive ? Sense::ClickAndDrag : Sense::Hover;
    s.interactive = interactive;
    // The chart's own pick gives way to a replay of the whole layout, so one click cannot start
    // both.
    s.chart_pick =
        chart.replay && chart.replay->picking_start && !in_layout_replay(chart) && !context.layout_replay_pick;
    s.picking = context.layout_replay_pick || s.chart_pick;
    // Taken after the date range was fitted, so that the comparison before painting catches what
    // the pointer changed.
    const double view_before = chart.right_bar;
    const std::optional<Rect> alert_plus = sense_alert_plus(s);

    LegendInput legend{frame.panes, frame.area, state.legend_bar, interactive, now_ms, context.now, context.logos};
    LegendHits legend_hits;
    // While a click picks the replay's first bar the legend takes no pointer:
    // a click on a bar under its rows starts the replay there.
    if (!s.picking) sense_chart_legend(ui, painter, chart, colors, palette, legend, legend_hits, actions);
    frame.legend_rows = legend_hits.covered;
    const ReplayBarPlace replay_place{frame.panes.empty() ? frame.plot : frame.main().rect, frame.plot.max.x,
                                      interactive};
    ReplayBarHits replay_hits;
    for (ReplayBarAction a : sense_replay_bar(ui, painter, chart, replay_place, replay_hits)) {
        apply_replay_bar_action(chart, a);
        ui.request_repaint();
    }
    const float spacing_before = chart.bar_spacing;

    // Pane dividers: sensed before the plot they overlap, applied after the
    // axes; one under an open list of folded rows waits until it folds.
    std::vector<Response> dividers;
    for (std::size_t i = 1; i < frame.panes.size(); ++i) {
        const float top = frame.panes[i].rect.min.y;
        const Rect band{{area.min.x, top - kDividerGrip}, {area.max.x, top + kDividerGrip}};
        const std::optional<Rect>& open = legend_hits.open_list;
        if (open && open->min.y < band.max.y && band.min.y < open->max.y) {
            // An empty response holds the place, because the loop that applies the dividers takes
            // the lower pane from the index: entry 0 belongs to pane 1.
            dividers.emplace_back();
            continue;
        }
        dividers.push_back(interact(band, chart_id("chart-divider", chart, int(i)),
                                    interactive ? Sense::Drag : Sense::Hover, interactive));
    }

    // The painting buffers live in the interface memory so a frame reuses the last one's.
    const WidgetId buffers_id = chart_id("chart-buffers", chart);
    PaneBuffers* kept = ui.memory().find<PaneBuffers>(buffers_id);
    PaneBuffers& buffers = kept ? *kept : ui.memory().put(buffers_id, PaneBuffers{});
    buffers.drawings.images = context.images;

    // The price lines' close buttons and pills come before the plot, which they cover.
    const bool line_hovered = interactive && !frame.panes.empty() &&
                              price_line_controls(painter, frame.main(), context.price_lines, state.price_line_drag,
                                                  chart.symbol.tick_size, chart.request_id, actions, frame.legend_rows);
    sense_plot(s, painter, buffers, line_hovered);
    sense_price_scales(s);
    const std::vector<CornerCell> corners = sense_corner_cells(s, area);
    sense_time_axis(s);
    // The reset of any double-click happens here.
    if (s.reset) {
        reset_view(chart);
        ui.request_repaint();
    }
    for (std::size_t i = 0; i < dividers.size(); ++i) {
        const Response& r = dividers[i];
        const std::size_t lower = i + 1;
        if (r.drag_started) state.divider_drag = lower;
        // The state names the divider being dragged, so a drag acts on one divider even where two
        // grip bands overlap.
        if (r.dragged && state.divider_drag == lower) move_divider(chart, frame, lower, r.drag_delta.y);
        if (r.drag_stopped) state.divider_drag.reset();
        if (r.hovered || r.dragged) set_cursor(Cursor::ResizeVertical);
    }

    settle_pane_frame(chart, frame);
    // After settling, so the selected drawing's extent is measured in the view that is about to be
    // painted.
    note_overlays(state, chart, frame);
    if (chart.right_bar != view_before || chart.bar_spacing != spacing_before) ui.request_repaint();
    if (countdown_ticking(chart, now_ms)) ui.request_repaint_after(1.0);

    const std::optional<Vec2> pointer = s.pointer;
    paint_chart_pane(painter, buffers, chart, state, frame, colors, palette, interactive ? pointer : std::nullopt,
                     now_ms, context.hide_drawings, context.price_lines);
    // Gets the pointer even when the pane is not interactive, unlike the painting above, which
    // then receives none.
    if (s.picking) paint_replay_pick(painter, chart, frame, colors, palette, pointer, ppp);
    legend.bar = state.legend_bar;
    chart_legend(ui, painter, chart, colors, palette, legend, legend_hits);
    paint_measure_overlay(painter, chart, frame, state.measure);
    if (!frame.panes.empty()) paint_replay_bar(ui, painter, chart, palette, replay_place, replay_hits);
    // The buttons and the alert's "+" come last, over the axes and overlays, although they were
    // sensed early in the frame.
    paint_corner_cells(painter, chart, palette, colors, corners);
    if (alert_plus) paint_alert_plus(painter, palette, *alert_plus);
    return actions;
}

}  // namespace orv::app
