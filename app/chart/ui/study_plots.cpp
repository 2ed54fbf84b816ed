/*
 * Draws one study into a pane: fills, then level lines, then each visible plot in index order,
 * then script drawings, so later layers cover earlier ones. paint_study_plots builds a Ctx with
 * the mapping, the visible range and the scratch buffers, and picks a painter by plot style. Most
 * painters walk a plot with PlotPoints, turn bars and values into screen points, and collect them
 * in the shared point list or mesh before handing them over. Those buffers are shared, so one
 * painter must finish with them before the next begins. Looks set on the study take precedence
 * over the defaults in its builtin entry.
 */
#include "app/chart/ui/study_plots.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/view/study_view.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orv::app {

namespace {

// One horizontal level with its look settled; a default one is invisible.
struct LevelView {
    double value = 0.0;
    Rgba colour{};
    float width = 1.0f;
    LineStyle style = LineStyle::Solid;
    bool visible = false;
};

// The study's own look wins, then the entry's level. With two looks and three entry levels, k = 2
// comes from the entry; past both, the result is the invisible default.
LevelView level_view(const StudyEntry& s, std::size_t k) {
    LevelView v;
    if (k < s.look.hlines.size()) {
        const HLineLook& h = s.look.hlines[k];
        return {h.value, color_from_rgba_word(h.color), float(h.width), h.style, h.visible};
    }
    const series::BuiltinEntry* e = s.instance.entry;
    if (e && k < e->levels.size()) {
        const series::LevelSpec& l = e->levels[k];
        return {l.value, color_from_rgba_word(l.color), float(l.width), l.style, l.visible};
    }
    return v;
}

// The larger count, so that entry levels without a look of their own are still reached.
std::size_t level_count(const StudyEntry& s) {
    const std::size_t spec = s.instance.entry ? s.instance.entry->levels.size() : 0;
    return std::max(s.look.hlines.size(), spec);
}

// Tried in turn: the position's own colour word (0 means it has none), the look's palette, the
// entry's palette, a fixed translucent blue. The flag at the position picks the palette slot, and
// a slot past the palette's end reads slot 0. A position outside the arrays, such as SIZE_MAX,
// skips the per-position data and gets slot 0.
Rgba fill_colour(const StudyEntry& s, std::size_t fill, std::size_t position) {
    const auto& o = s.instance.outputs;
    if (fill < o.fill_colors.size() && position < o.fill_colors[fill].size() && o.fill_colors[fill][position] != 0)
        return color_from_rgba_word(o.fill_colors[fill][position]);
    std::uint8_t slot = 0;
    if (fill < o.fill_flags.size() && position < o.fill_flags[fill].size()) slot = o.fill_flags[fill][position];
    if (fill < s.look.fills.size() && !s.look.fills[fill].colors.empty()) {
        const auto& c = s.look.fills[fill].colors;
        return color_from_rgba_word(c[slot < c.size() ? slot : 0]);
    }
    const series::BuiltinEntry* e = s.instance.entry;
    if (e && fill < e->fills.size() && !e->fills[fill].colors.empty()) {
        const auto& c = e->fills[fill].colors;
        return color_from_rgba_word(c[slot < c.size() ? slot : 0].color);
    }
    return Rgba{41, 98, 255, 40};
}

// The colour every point of a one-source walk shares: its first point's.
std::optional<Rgba> walk_colour(const PlotView& look, const PlotPoints& points) {
    // Walks a copy, so the caller's own walk still starts at its first point. An empty result
    // means there is no point to draw.
    PlotPoints peek = points;
    PlotPoint first;
    if (!peek.next(first)) return std::nullopt;
    return point_colour(look, first);
}

// Whether a fill's colour can change from bar to bar.
bool fill_has_colours_per_bar(const StudyEntry& s, std::size_t fill) {
    // Arrays that exist but are empty do not count. A colour array filled with zeros does, and
    // then each segment looks its colour up.
    const auto& o = s.instance.outputs;
    return (fill < o.fill_colors.size() && !o.fill_colors[fill].empty()) ||
           (fill < o.fill_flags.size() && !o.fill_flags[fill].empty());
}

// What the painters of one call share. It holds references to the caller's arguments, so it must
// not outlive paint_study_plots. `ppp` is pixels per point and `px` the size of one pixel in
// points.
struct Ctx {
    Painter& painter;
    PaintScratch& s;
    std::span<const Bar> bars;
    const StudyEntry& study;
    const ScaleWindow& scale;
    PriceToY py;
    const BarView& view;
    std::size_t first, last;
    float ppp, px;
    Rect rect;
};

// The second plot of a fill between plots, as screen heights by bar position
// from `from`: what the fill's segments are cut against.
struct FillEdgeHeights {
    // `by` and `py` refer to locals of paint_fills.
    std::vector<float>& by;
    std::size_t from;
    const PriceToY& py;
    // Named like a map's method so that record_plot_value can write into a flat array. The index
    // is not checked: bar must lie in the range `by` was sized for.
    void insert_or_assign(std::uint64_t bar, double value) { by[bar - from] = py(value); }
};

void paint_fills(Ctx& c) {
    const series::BuiltinEntry* e = c.study.instance.entry;
    if (!e) return;
    for (std::size_t k = 0; k < e->fills.size(); ++k) {
        const series::FillSpec& spec = e->fills[k];
        // The look decides visibility wherever it has an entry for this fill; the spec decides
        // only for the rest.
        const bool visible = k < c.study.look.fills.size() ? c.study.look.fills[k].visible : spec.visible;
        if (!visible) continue;
        // Here first and second index levels, and the fill is one band across the whole pane;
        // otherwise they index plots.
        if (spec.between == 1) {
            const LevelView a = level_view(c.study, spec.first), b = level_view(c.study, spec.second);
            // Hiding either level hides the band between them.
            if (!a.visible || !b.visible) continue;
            const float ya = c.py(a.value), yb = c.py(b.value);
            c.painter.rect_filled({{c.rect.min.x, std::min(ya, yb)}, {c.rect.max.x, std::max(ya, yb)}},
                                  fill_colour(c.study, k, 0), 0.0f);
            continue;
        }
        const std::int64_t off_a = study_plot_offset(c.study, spec.first);
        // One bar more on each side, so the segments that cross the pane's edges are filled too.
        // With first = 10, last = 20 and an offset of 3, the range is 9 to 24 and `by` gets 16
        // entries.
        const std::size_t from = c.first > 0 ? c.first - 1 : 0;
        const std::size_t to = c.last + 1 + std::size_t(std::max<std::int64_t>(off_a, 0));
        // Local copies: the mesh's calls would otherwise have every point
        // reload the mapping through the context.
        const PriceToY py = c.py;
        const BarView view = c.view;
        auto& by = c.s.by_position;
        by.assign(to - from + 1, std::nanf(""));
        PlotSource second;
        if (const auto& values = c.study.instance.outputs.values; spec.second < values.size()) {
            second.values = values[spec.second];
            second.usable = values[spec.second].size();
            second.start = study_plot_offset(c.study, spec.second);
        }
        FillEdgeHeights heights{by, from, py};
        // The second plot is placed once for the whole range, so the walk over the first plot
        // finds its partner height by index.
        for (std::size_t i = 0; i < by.size(); ++i) record_plot_value(from + i, second, heights);
        std::uint64_t bar = 0;
        double value = 0.0;
        // Without colours per bar the fill has one colour, worked out once.
        const std::optional<Rgba> one_colour = fill_has_colours_per_bar(c.study, k)
                                                   ? std::nullopt
                                                   : std::optional<Rgba>(fill_colour(c.study, k, SIZE_MAX));
        MeshOut mesh(c.painter, c.s.mesh);
        PlotPoints pa(c.study, spec.first, from, to);
        bool have = false;
        std::uint64_t prev_bar = 0;
        float prev_x = 0.0f, prev_y = 0.0f;
        while (pa.next_value(bar, value)) {
            // Each point is placed once and kept for the next segment.
            const float x = view.bar_to_x(bar), y = py(value);
            // Only neighbouring bars are joined: values on bars 5, 6 and 8 fill 5 to 6 and leave 6
            // to 8 open.
            if (have && bar == prev_bar + 1) {
                const float b0 = by[prev_bar - from], b1 = by[bar - from];
                // NaN marks a bar where the second plot has no height; a segment needs one at both
                // ends.
                if (!std::isnan(b0) && !std::isnan(b1)) {
                    // A segment takes the colour of its left bar, moved back by the plot's offset
                    // to the output position: bar 12 with offset 3 reads position 9. Bars that
                    // would fall below 0 read position 0.
                    const std::int64_t at = std::max<std::int64_t>(std::int64_t(prev_bar) - off_a, 0);
                    paint_split_at_crossing(mesh, prev_x, prev_y, b0, x, y, b1,
                                            one_colour ? *one_colour : fill_colour(c.study, k, std::size_t(at)));
                }
            }
            // Kept even when nothing was filled, so the next segment starts from this point and
            // not from an older one.
            prev_bar = bar;
            prev_x = x;
            prev_y = y;
            have = true;
        }
        mesh.close();
    }
}

void paint_levels(Ctx& c) {
    for (std::size_t k = 0; k < level_count(c.study); ++k) {
        const LevelView l = level_view(c.study, k);
        // A level without a finite value has no place on the scale.
        if (!l.visible || !std::isfinite(l.value)) continue;
        const float y = snap_to_pixel(c.py(l.value), c.ppp);
        paint_dashed_segment(c.painter, c.rect.min.x, c.rect.max.x, y, l.width, l.colour, l.style);
    }
}

// The screen height that columns and areas grow from, held inside the pane: in a pane from 100 to
// 300, a base that maps to 450 gives 300.
float base_y(Ctx& c, double base) {
    const float y = c.py(base);
    // std::clamp needs its lower bound not above the upper one. The negated test also catches NaN
    // bounds.
    if (!(c.rect.min.y <= c.rect.max.y)) return y;
    return std::clamp(y, c.rect.min.y, c.rect.max.y);
}

// A line of one colour: the same paths as the walk below, without asking
// each point for its colour.
void paint_one_colour_lines(Ctx& c, PlotPoints& points, Rgba colour, float width, PlotStyle style) {
    // Expects the list already emptied by paint_lines, since every path begins by appending to it.
    auto& pts = c.s.points;
    std::uint64_t bar = 0, prev_pos = 0;
    double value = 0.0;
    if (style == PlotStyle::Line) {
        // The common plot: one path through every point, without the tests per point below.
        const PriceToY py = c.py;
        const BarView view = c.view;
        while (points.next_value(bar, value)) pts.push_back({view.bar_to_x(bar), py(value)});
        if (!pts.empty()) paint_polyline(c.painter, pts, width, colour);
        return;
    }
    bool any = false;
    while (points.next_value(bar, value)) {
        const Vec2 v{c.view.bar_to_x(bar), c.py(value)};
        // The first point has no predecessor, so neither a gap nor a step applies. A step adds a
        // corner at the new x and the old height: going from (10, 50) to (20, 30) inserts (20,
        // 50).
        if (!pts.empty()) {
            // A LineBr gap starts afresh.
            if (style == PlotStyle::LineBr && bar != prev_pos + 1) paint_polyline(c.painter, pts, width, colour);
            else if (style == PlotStyle::StepLine) pts.push_back({v.x, pts.back().y});
        }
        pts.push_back(v);
        prev_pos = bar;
        any = true;
    }
    if (any) paint_polyline(c.painter, pts, width, colour);
}

// Strokes a plot as one path per run of equal colour source. Both this walk and the one-colour one
// count on paint_polyline leaving the point list empty, as they go on appending to the same list
// after each stroke.
void paint_lines(Ctx& c, std::size_t p, const PlotView& look, PlotStyle style, std::size_t to) {
    const float width = float(look.width);
    auto& pts = c.s.points;
    pts.clear();
    PlotPoints points(c.study, p, c.first, to);
    if (points.one_colour_source()) {
        // No colour means the walk has no points, so nothing is drawn.
        if (const auto colour = walk_colour(look, points)) paint_one_colour_lines(c, points, *colour, width, style);
        return;
    }
    PlotPoint pt;
    // The first point of the current run; the whole run is stroked in its colour.
    PlotPoint run_colour{};
    std::size_t prev_pos = 0;
    bool any = false;
    while (points.next(pt)) {
        const Vec2 v{c.view.bar_to_x(pt.bar), c.py(pt.value)};
        if (pts.empty()) {
            run_colour = pt;
        } else {
            // A new colour starts a new path at the shared point; a LineBr gap starts afresh.
            const bool gap = style == PlotStyle::LineBr && pt.bar != prev_pos + 1;
            if (gap || !same_colour_source(pt, run_colour)) {
                // Copied before the stroke, then put back as the start of the next path. For
                // points A and B in red and C in blue, A to B is red and B to C is blue: a segment
                // has the colour of its right end.
                const Vec2 joint = pts.back();
                paint_polyline(c.painter, pts, width, point_colour(look, run_colour));
                // After a gap the joint stays out, otherwise the new path would bridge the hole.
                if (!gap) pts.push_back(joint);
                run_colour = pt;
            }
            // Comes after the colour change, so the step's flat part already belongs to the new
            // run.
            if (style == PlotStyle::StepLine && !pts.empty()) pts.push_back({v.x, pts.back().y});
        }
        pts.push_back(v);
        prev_pos = pt.bar;
        any = true;
    }
    if (any) paint_polyline(c.painter, pts, width, point_colour(look, run_colour));
}

// Draws one rectangle per value between the value and the base, collected in a single mesh.
void paint_bars_style(Ctx& c, std::size_t p, const PlotView& look, PlotStyle style, std::size_t to, double base) {
    const float by = base_y(c, base);
    float w;
    if (style == PlotStyle::Histogram) {
        w = std::max(float(look.width), c.px);
    } else {
        // Columns take 80% of the bar spacing, rounded: a spacing of 10 gives 8. Below 3 points
        // they fill the whole spacing, but are at least one pixel wide.
        w = c.view.bar_spacing >= 3.0f ? std::round(0.8f * c.view.bar_spacing) : std::max(c.view.bar_spacing, c.px);
    }
    MeshOut mesh(c.painter, c.s.mesh);
    PlotPoints points(c.study, p, c.first, to);
    const PriceToY py = c.py;
    const BarView view = c.view;
    const float ppp = c.ppp, px = c.px;
    auto column = [&](std::uint64_t bar, double value, Rgba colour) {
        const float x = snap_to_pixel(view.bar_to_x(bar), ppp);
        const float y = py(value);
        // The order of value and base does not matter, and the height is at least one pixel, so a
        // value equal to its base still shows.
        const float top = std::min(y, by), bottom = std::max(std::max(y, by), top + px);
        mesh.rect(x - w * 0.5f, top, x + w * 0.5f, bottom, colour);
    };
    if (points.one_colour_source()) {
        if (const auto colour = walk_colour(look, points)) {
            std::uint64_t bar = 0;
            double value = 0.0;
            while (points.next_value(bar, value)) column(bar, value, *colour);
        }
    } else {
        PlotPoint pt;
        while (points.next(pt)) column(pt.bar, pt.value, point_colour(look, pt));
    }
    mesh.close();
}

// Fills between the plot's points and the base, then strokes the line on top.
void paint_area(Ctx& c, std::size_t p, const PlotView& look, std::size_t to, double base) {
    const float by = base_y(c, base);
    auto& pts = c.s.points;
    pts.clear();
    PlotPoints points(c.study, p, c.first, to);
    // The first point's colour colours the whole area.
    const Rgba colour = walk_colour(look, points).value_or(Rgba{});
    std::uint64_t bar = 0;
    double value = 0.0;
    while (points.next_value(bar, value)) pts.push_back({c.view.bar_to_x(bar), c.py(value)});
    // The same colour goes to both ends of the gradient, so the fill is even at 35% of the line's
    // colour.
    const Rgba fill = scale_colour(colour, 0.35f);
    // The mesh is shared scratch and may still hold another painter's triangles.
    c.s.mesh.clear();
    mesh_fill_area_gradient(c.s.mesh, pts, by, fill, fill, c.rect.min.y);
    flush_mesh(c.painter, c.s.mesh);
    // Last, because the fill needs the points and the stroke may use them up.
    paint_polyline(c.painter, pts, float(look.width), colour);
}

void paint_marks(Ctx& c, std::size_t p, const PlotView& look, PlotStyle style, std::size_t to) {
    PlotPoints points(c.study, p, c.first, to);
    PlotPoint pt;
    // A width of 2 gives circles of radius 3 and crosses with arms of 4; widths below 1 count as
    // 1.
    const float wd = std::max(float(look.width), 1.0f);
    while (points.next(pt)) {
        const Vec2 v{c.view.bar_to_x(pt.bar), c.py(pt.value)};
        const Rgba col = point_colour(look, pt);
        if (style == PlotStyle::Circles) {
            c.painter.circle_filled(v, wd + 1.0f, col);
        } else {
            const float h = wd + 2.0f;
            c.painter.line({v.x - h, v.y}, {v.x + h, v.y}, col, 1.5f);
            c.painter.line({v.x, v.y - h}, {v.x, v.y + h}, col, 1.5f);
        }
    }
}

// A missing plot or a position outside its values reads as NaN. The sign is tested before the
// cast, which would turn a negative position into a huge index.
double value_at(const StudyEntry& s, std::size_t plot, std::int64_t j) {
    const auto& v = s.instance.outputs.values;
    if (plot >= v.size() || j < 0 || std::size_t(j) >= v[plot].size()) return std::nan("");
    return v[plot][std::size_t(j)];
}

// Plot p holds the open; the next three plots hold high, low and close in that order, so their
// places in the outputs must stay together.
void paint_ohlc_plot(Ctx& c, std::size_t p, const PlotView& look, PlotStyle style, std::size_t to) {
    // 70% of the spacing, rounded: a spacing of 10 gives 7. Under 3 points a candle is one pixel
    // wide.
    const float w = c.view.bar_spacing >= 3.0f ? std::max(std::round(0.7f * c.view.bar_spacing), 1.0f) : c.px;
    const float tick = std::max(w / 2.0f, 2.0f), stem = std::max(c.px, 1.0f);
    const std::int64_t off = study_plot_offset(c.study, p);
    MeshOut mesh(c.painter, c.s.mesh);
    PlotPoints points(c.study, p, c.first, to);
    PlotPoint pt;
    while (points.next(pt)) {
        // The open's offset is taken off for all four values: bar 12 with offset 2 reads position
        // 10 of each plot.
        const std::int64_t j = std::int64_t(pt.bar) - off;
        const double h = value_at(c.study, p + 1, j), l = value_at(c.study, p + 2, j), cl = value_at(c.study, p + 3, j);
        // A bar with one of its prices missing is left out whole.
        if (!std::isfinite(h) || !std::isfinite(l) || !std::isfinite(cl)) continue;
        const Rgba col = point_colour(look, pt);
        const float x = snap_to_pixel(c.view.bar_to_x(pt.bar), c.ppp);
        const float yh = c.py(h), yl = c.py(l), yo = c.py(pt.value), yc = c.py(cl);
        mesh.rect(x - stem * 0.5f, std::min(yh, yl), x + stem * 0.5f, std::max(yh, yl), col);
        if (style == PlotStyle::Candle) {
            // The body reaches at least one pixel below its top, so a candle that closes at its
            // open still shows a line.
            const float t = c.py(std::max(pt.value, cl));
            mesh.rect(x - w * 0.5f, t, x + w * 0.5f, std::max(c.py(std::min(pt.value, cl)), t + c.px), col);
        } else {
            // The open's tick points left and the close's right, each meeting the stem at x.
            mesh.rect(x - tick, yo - stem * 0.5f, x, yo + stem * 0.5f, col);
            mesh.rect(x, yc - stem * 0.5f, x + tick, yc + stem * 0.5f, col);
        }
    }
    mesh.close();
}

void paint_shapes(Ctx& c, std::size_t p, const PlotView& look, std::size_t to) {
    const series::BuiltinEntry* e = c.study.instance.entry;
    // Shape, size, location and text come from the entry alone, so a study without one draws none.
    if (!e || p >= e->plots.size() || !e->plots[p].shape) return;
    const series::ShapeMark& mark = *e->plots[p].shape;
    const std::int64_t off = study_plot_offset(c.study, p);
    const float h = mark.size / 2.0f;
    const FontSpec label_font{FontFamily::Medium, 11.0f};
    const FontSpec text_font{FontFamily::Proportional, 11.0f};
    using K = series::ShapeKind;
    using L = series::ShapeLocation;
    PlotPoints points(c.study, p, c.first, to);
    PlotPoint pt;
    while (points.next(pt)) {
        // The offset moves a mark sideways only: with an offset of 5, a mark shown at bar 105
        // takes its height from the high or low of bar 100. A mark whose anchor falls outside the
        // bars is dropped, whatever its location.
        const std::int64_t anchor = std::int64_t(pt.bar) - off;
        if (anchor < 0 || std::size_t(anchor) >= c.bars.size()) continue;
        const Bar& bar = c.bars[std::size_t(anchor)];
        const float x = c.view.bar_to_x(pt.bar);
        float y = 0.0f;
        switch (mark.location) {
            // y is the shape's centre, so half its size is added to the gap of 4: with the high at
            // 200 and a size of 10, the centre is at 191 and the lower edge at 196.
            case L::AboveBar: y = c.py(bar.high) - 4.0f - h; break;
            case L::BelowBar: y = c.py(bar.low) + 4.0f + h; break;
            case L::Top: y = c.rect.min.y + 4.0f + h; break;
            case L::Bottom: y = c.rect.max.y - 4.0f - h; break;
            case L::Absolute: y = c.py(pt.value); break;
        }
        const Rgba col = point_colour(look, pt);
        // Turned off by the kinds that print the text themselves, so it does not appear twice.
        bool trailing_text = true;
        switch (mark.mark) {
            case K::TriangleUp:
            case K::ArrowUp: {
                // Screen y grows downwards, so y - h is the upper tip.
                const Vec2 tri[3] = {{x, y - h}, {x + h, y + h}, {x - h, y + h}};
                c.painter.convex_filled(tri, col);
                break;
            }
            case K::TriangleDown:
            case K::ArrowDown: {
                const Vec2 tri[3] = {{x, y + h}, {x + h, y - h}, {x - h, y - h}};
                c.painter.convex_filled(tri, col);
                break;
            }
            case K::Circle: c.painter.circle_filled({x, y}, h, col); break;
            case K::Cross:
                c.painter.line({x - h, y}, {x + h, y}, col, 2.0f);
                c.painter.line({x, y - h}, {x, y + h}, col, 2.0f);
                break;
            case K::XCross:
                c.painter.line({x - h, y - h}, {x + h, y + h}, col, 2.0f);
                c.painter.line({x - h, y + h}, {x + h, y - h}, col, 2.0f);
                break;
            case K::Diamond: {
                const Vec2 d[4] = {{x, y - h}, {x + h, y}, {x, y + h}, {x - h, y}};
                c.painter.convex_filled(d, col);
                break;
            }
            case K::Square: c.painter.rect_filled({{x - h, y - h}, {x + h, y + h}}, col, 0.0f); break;
            case K::LabelUp:
            case K::LabelDown: {
                // An empty text is measured as one space, so the label keeps the height of a line.
                const std::string_view text = mark.text.empty() ? std::string_view(" ") : std::string_view(mark.text);
                const Vec2 size = c.painter.text_size(label_font, text);
                const Rect box{{x - (size.x + 10.0f) / 2, y - (size.y + 6.0f) / 2},
                               {x + (size.x + 10.0f) / 2, y + (size.y + 6.0f) / 2}};
                c.painter.rect_filled(box, col, 3.0f);
                // Half of the 10 and 6 points of padding in the box, which centres the text in it.
                c.painter.text({box.min.x + 5.0f, box.min.y + 3.0f}, label_font, text_on_fill(col), text);
                trailing_text = false;
                break;
            }
            case K::Flag: {
                c.painter.line({x - 0.6f * h, y + h}, {x - 0.6f * h, y - h}, col, 1.5f);
                const Vec2 tri[3] = {{x - 0.6f * h, y - h}, {x + h, y - 0.5f * h}, {x - 0.6f * h, y}};
                c.painter.convex_filled(tri, col);
                break;
            }
            case K::Char:
                // Here the mark's size is the font size, not the extent of a shape.
                paint_text_at(c.painter, {x, y}, 0.5f, 0.5f, FontSpec{FontFamily::Medium, mark.size}, col, mark.text);
                trailing_text = false;
                break;
        }
        if (trailing_text && !mark.text.empty()) {
            // Marks placed under a bar carry their text below them, so it does not run back over
            // the bar.
            const bool below = mark.location == L::BelowBar || mark.location == L::Bottom;
            paint_text_at(c.painter, {x, below ? y + h + 8.0f : y - h - 8.0f}, 0.5f, 0.5f, text_font, col, mark.text);
        }
    }
}

}  // namespace

// `first` and `last` bound the visible bars. pixels_per_point must not be zero, as the pixel size
// is its inverse.
void paint_study_plots(Painter& painter, PaintScratch& scratch, std::span<const Bar> bars, const StudyEntry& study,
                       const ScaleWindow& scale, const BarView& view, std::size_t first, std::size_t last,
                       float pixels_per_point, Rect rect) {
    Ctx c{painter,
          scratch,
          bars,
          study,
          scale,
          PriceToY(scale),
          view,
          first,
          last,
          pixels_per_point,
          1.0f / pixels_per_point,
          rect};
    paint_fills(c);
    paint_levels(c);
    const series::BuiltinEntry* e = study.instance.entry;
    for (std::size_t p = 0; p < plot_count(study); ++p) {
        const PlotView look = plot_view(study, p);
        if (!look.visible) continue;
        // A plot shifted to the right is walked further: last = 200 with an offset of 26 goes to
        // 226. A negative offset is raised to 0 before the cast, which would otherwise wrap.
        const std::size_t to = last + std::size_t(std::max<std::int64_t>(study_plot_offset(study, p), 0));
        // Without an entry for this plot, columns and areas grow from zero.
        const double base = e && p < e->plots.size() ? e->plots[p].base : 0.0;
        switch (look.style) {
            case PlotStyle::Line:
            case PlotStyle::LineBr:
            case PlotStyle::StepLine: paint_lines(c, p, look, look.style, to); break;
            case PlotStyle::Histogram:
            case PlotStyle::Columns: paint_bars_style(c, p, look, look.style, to, base); break;
            case PlotStyle::Area: paint_area(c, p, look, to, base); break;
            case PlotStyle::Circles:
            case PlotStyle::Cross: paint_marks(c, p, look, look.style, to); break;
            case PlotStyle::Candle:
            case PlotStyle::OhlcBar: paint_ohlc_plot(c, p, look, look.style, to); break;
            case PlotStyle::Shape: paint_shapes(c, p, look, to); break;
            // Nothing is drawn, yet its values still serve as the edge of a fill, since fills read
            // the outputs directly.
            case PlotStyle::Hidden: break;
        }
    }
    if (study.instance.drawings)
        paint_script_outputs(painter, *study.instance.drawings, bars, view, scale, rect, scratch.script);
}

}  // namespace orv::app
