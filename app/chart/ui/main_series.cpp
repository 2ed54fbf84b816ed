/*
 * Paints the visible bars of a chart's own price series. paint_main_series limits the bar range,
 * builds one price-to-y mapping and hands both to the painter for the chart type. All painters but
 * the Kagi one collect their shapes in the shared PaintScratch buffers, so two of them can't be at
 * work on the same scratch at once. Within a painter the order of flushing decides what lies on
 * top: wicks before bodies, fills before lines, bars before labels. The y axis grows downwards, so
 * a higher price has a smaller y.
 */
#include "app/chart/ui/main_series.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/format.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/view/study_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace orv::app {

namespace {

// Sizes in points for one bar spacing. The stroke serves both borders and the lines of OHLC bars,
// and tick is the length of their open and close arms.
struct Widths {
    float body, column, stroke, wick, tick;
};

// px is the size of one screen pixel in points. With spacing 10 and px 0.5 the body is 8, the
// column 7, the wick 1, the stroke 1 and the tick 4.
Widths widths_for(float spacing, float px) {
    Widths w;
    if (spacing >= 3.0f) {
        w.body = std::max(std::round(0.8f * spacing), 1.0f);
        w.column = std::max(std::round(0.7f * spacing), 1.0f);
        w.wick = std::max(px, 1.0f);
    } else {
        // Below a spacing of 3 there is no room for gaps, so bodies and columns fill the whole
        // spacing. They never get thinner than one pixel, or bars would drop out of a chart zoomed
        // far out.
        w.body = std::max(spacing, px);
        w.column = std::max(spacing, px);
        w.wick = px;
    }
    w.stroke = std::max(px, 1.0f);
    w.tick = std::max(0.4f * spacing, 1.0f);
    return w;
}

// The bar colours of main-pane studies, the last study first.
class BarColourOverrides {
public:
    // Keeps pointers into the studies' outputs and copies nothing, so an object of this class must
    // not outlive the chart or a change to its studies. Studies in other panes, hidden ones and
    // those without bar colours don't use up a slot. Once 32 lists are held, the studies nearer
    // the front are ignored.
    BarColourOverrides(const Chart& chart) {
        for (auto it = chart.studies.rbegin(); it != chart.studies.rend() && count_ < lists_.size(); ++it) {
            if (it->pane != 0 || !study_shows(*it, chart.tf.unit)) continue;
            if (it->instance.outputs.bar_colors.empty()) continue;
            lists_[count_++] = &it->instance.outputs.bar_colors;
        }
    }
    // The first list with a colour for the bar wins. A zero word means that the study leaves this
    // bar alone: if the last study holds 0 at bar 7 and the one before it holds red, the bar is
    // red. A list may be shorter than the bars; it then has no say on the later ones.
    std::optional<Rgba> at(std::size_t i) const {
        for (std::size_t k = 0; k < count_; ++k)
            if (i < lists_[k]->size() && (*lists_[k])[i] != 0) return color_from_rgba_word((*lists_[k])[i]);
        return std::nullopt;
    }

private:
    std::array<const std::vector<series::Color>*, 32> lists_{};
    std::size_t count_ = 0;
};

// Paints candles and OHLC bars, along with the Heikin Ashi, Renko and line break types, whose
// values it takes from chart.bars as they stand. The range includes last.
void paint_candles(Painter& painter, PaintScratch& s, const Chart& chart, const PriceToY& py_in, const BarView& view_in,
                   std::size_t first, std::size_t last, float ppp) {
    // Local copies: each shape's call to the mesh would otherwise have every
    // bar reload the mappings through the references.
    const PriceToY py = py_in;
    const BarView view = view_in;
    const ChartStyle& st = chart.style;
    const auto& bars = chart.bars;
    const float px = 1.0f / ppp;
    const Widths w = widths_for(view.bar_spacing, px);
    const BarColourOverrides overrides(chart);
    const Rgba up_body = color_from_rgba_word(st.up_body), down_body = color_from_rgba_word(st.down_body);
    const Rgba up_wick = color_from_rgba_word(st.up_wick), down_wick = color_from_rgba_word(st.down_wick);
    const Rgba up_border = color_from_rgba_word(st.up_border), down_border = color_from_rgba_word(st.down_border);
    const bool ohlc = st.kind == ChartType::Bars;
    // Renko and line break bricks get no wicks, whatever the style says.
    const bool wicks = st.show_wick && st.kind != ChartType::Renko && st.kind != ChartType::LineBreak;
    const bool hollow_kind = st.kind == ChartType::HollowCandles;
    const bool borders_possible = view.bar_spacing >= 3.0f;
    // The wicks lie under the bodies: each is one mesh, written in its own
    // pass over the bars so that neither has to wait in a buffer.
    for (int pass = 0; pass < (ohlc ? 1 : 2); ++pass) {
        const bool wick_pass = pass == 0;
        // OHLC bars are painted whole in the first pass, so the wick setting must not skip it for
        // them.
        if (wick_pass && !ohlc && !wicks) continue;
        MeshOut mesh(painter, wick_pass ? s.mesh : s.mesh2);
        for (std::size_t i = first; i <= last; ++i) {
            const Bar& b = bars[i];
            // The reference decides the colour, and a close equal to it counts as up. A bar that
            // opens at 10 and closes at 11 after a previous close of 12 is up against its open but
            // down against the previous close. Bar 0 has no predecessor and falls back to its
            // open.
            const double ref = st.color_on_prev_close && i > 0 ? bars[i - 1].close : b.open;
            const bool up = b.close >= ref;
            const std::optional<Rgba> over = overrides.at(i);
            // Snapping the centre to a pixel keeps thin wicks sharp and equally wide from bar to
            // bar.
            const float x = snap_to_pixel(view.bar_to_x(i), ppp);
            if (ohlc) {
                const float yh = py(b.high), yl = py(b.low), yo = py(b.open), yc = py(b.close);
                const Rgba c = over ? *over : up ? up_body : down_body;
                const float h = w.stroke * 0.5f;
                // The high has the smaller y, so it is the top edge. A bar whose high equals its
                // low would have no height; the bottom edge is therefore held at least one pixel
                // lower.
                mesh.rect(x - h, yh, x + h, std::max(yl, yh + px), c);
                // The open is the arm to the left of the stem, the close the arm to the right.
                mesh.rect(x - w.tick, yo - h, x, yo + h, c);
                mesh.rect(x, yc - h, x + w.tick, yc + h, c);
                continue;
            }
            if (wick_pass) {
                const float yh = py(b.high), yl = py(b.low);
                const Rgba c = over ? *over : up ? up_wick : down_wick;
                mesh.rect(x - w.wick * 0.5f, yh, x + w.wick * 0.5f, std::max(yl, yh + px), c);
                continue;
            }
            const float yo = py(b.open), yc = py(b.close);
            const float l = x - w.body * 0.5f, r = x + w.body * 0.5f;
            // When open and close are equal the body still gets one pixel, so that it shows as a
            // thin line.
            const float t = std::min(yo, yc), bot = std::max(std::max(yo, yc), t + px);
            // Hollowness follows the bar's own open and close, while the colour follows ref. The
            // bar from 10 to 11 after a close of 12 is thus hollow with the down colours when
            // colouring by previous close is on.
            const bool hollow = hollow_kind && b.close > b.open;
            const Rgba body = up ? up_body : down_body;
            if (st.show_body && !hollow) mesh.rect(l, t, r, bot, over ? *over : body);
            // A hollow candle has no filled body, so its outline is drawn even with borders
            // switched off.
            if (!borders_possible || !(hollow || st.show_borders)) continue;
            Rgba border;
            if (over) {
                // An override colour replaces the body colour of a solid candle, and no separate
                // border is drawn around it. A hollow one can show the override only in its
                // outline.
                if (!hollow) continue;
                border = *over;
            } else {
                border = up ? up_border : down_border;
                if (!hollow && border == body) continue;
            }
            // The four sides run inwards from the body's edges, so a border doesn't make the
            // candle wider.
            mesh.rect(l, t, r, t + w.stroke, border);
            mesh.rect(l, bot - w.stroke, r, bot, border);
            mesh.rect(l, t, l + w.stroke, bot, border);
            mesh.rect(r - w.stroke, t, r, bot, border);
        }
        mesh.close();
    }
}

// Gathers one list of points and uses it for the area fill, the markers and the line. The fill is
// flushed first so that the line stays visible on top of it.
void paint_lines(Painter& painter, PaintScratch& s, const Chart& chart, const PriceToY& py, const BarView& view,
                 std::size_t first, std::size_t last, Rect rect) {
    const ChartStyle& st = chart.style;
    const auto& bars = chart.bars;
    auto& pts = s.points;
    pts.clear();
    const bool step = st.kind == ChartType::StepLine;
    for (std::size_t i = first; i <= last; ++i) {
        // A close that isn't finite is dropped, and the line then runs straight from the bar
        // before it to the bar after it.
        if (!std::isfinite(bars[i].close)) continue;
        const float x = view.bar_to_x(i), y = py(bars[i].close);
        // A step holds the old level up to the new bar: the points (0, 50) and (10, 40) become (0,
        // 50), (10, 50), (10, 40).
        if (step && !pts.empty()) pts.push_back({x, pts.back().y});
        pts.push_back({x, y});
    }
    const Rgba colour = color_from_rgba_word(st.line_color);
    if (st.kind == ChartType::Area) {
        s.mesh.clear();
        mesh_fill_area_gradient(s.mesh, pts, rect.max.y, color_from_rgba_word(st.area_top),
                                color_from_rgba_word(st.area_bottom), rect.min.y);
        flush_mesh(painter, s.mesh);
    }
    if (st.kind == ChartType::LineMarkers && view.bar_spacing >= 3.0f) {
        // The radius follows the line width but stays within 0.45 of the spacing, so neighbouring
        // markers don't touch sideways. With line width 2 it is 3.5 at spacing 10 and 1.8 at
        // spacing 4.
        const float r = std::min(float(st.line_width) + 1.5f, 0.45f * view.bar_spacing);
        for (const Vec2& p : pts) painter.circle_filled(p, r, colour);
    }
    paint_polyline(painter, pts, float(st.line_width), colour);
}

void paint_baseline(Painter& painter, PaintScratch& s, const Chart& chart, const PriceToY& py, const BarView& view,
                    std::size_t first, std::size_t last, float ppp, Rect rect) {
    const ChartStyle& st = chart.style;
    const auto& bars = chart.bars;
    // The level is a percentage of the pane's height counted from the bottom, cut off at 100. In a
    // pane from y 0 to 400, level 25 puts the base at y 300.
    const float base = rect.max.y - float(std::min<int>(st.baseline_level, 100)) / 100.0f * rect.height();
    const Rgba up = color_from_rgba_word(st.baseline_up), down = color_from_rgba_word(st.baseline_down);
    const Rgba up_fill = scale_colour(up, 0.28f), down_fill = scale_colour(down, 0.28f);
    Mesh& fill = s.mesh;
    fill.clear();
    // Runs of one side are collected whole (start index and side) and painted after the fill.
    auto& all = s.points2;
    auto& runs = s.runs;
    all.clear();
    runs.clear();
    const float width = float(st.line_width);
    // Fills the area between one segment and the base, then files the segment under its side. A
    // segment on the same side as the last run adds only its end point, since its start is already
    // there; a change of side opens a new run with both points. The midpoint can decide the side
    // because segments that cross the base are cut before they get here.
    auto piece = [&](Vec2 a, Vec2 b) {
        const bool above = base >= (a.y + b.y) * 0.5f;
        paint_split_at_crossing(fill, a.x, a.y, base, b.x, b.y, base, above ? up_fill : down_fill);
        if (!runs.empty() && runs.back().second == above) {
            all.push_back(b);
            return;
        }
        // The run's start index has to be read before its points are appended.
        runs.emplace_back(all.size(), above);
        all.push_back(a);
        all.push_back(b);
    };
    bool have_prev = false;
    Vec2 prev{};
    for (std::size_t i = first; i <= last; ++i) {
        if (!std::isfinite(bars[i].close)) continue;
        const Vec2 p{view.bar_to_x(i), py(bars[i].close)};
        if (have_prev) {
            const bool a_above = prev.y <= base, b_above = p.y <= base;
            if (a_above != b_above && std::fabs(p.y - prev.y) > 0.001f) {
                // The segment is cut where it meets the base so that each half gets its own
                // colour. From (0, 90) to (10, 110) with the base at 100 the cut is at (5, 100).
                // The height test before it keeps a nearly flat segment from being divided by
                // almost zero.
                const Vec2 c{prev.x + (base - prev.y) / (p.y - prev.y) * (p.x - prev.x), base};
                piece(prev, c);
                piece(c, p);
            } else {
                piece(prev, p);
            }
        }
        prev = p;
        have_prev = true;
    }
    // The fills of both sides go out together before any line, so no fill covers a line.
    flush_mesh(painter, fill);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // A run ends where the next one starts, and the last one ends with the list.
        const std::size_t from = runs[r].first, to = r + 1 < runs.size() ? runs[r + 1].first : all.size();
        if (to - from < 2) continue;
        s.points.assign(all.begin() + std::ptrdiff_t(from), all.begin() + std::ptrdiff_t(to));
        paint_polyline(painter, s.points, width, runs[r].second ? up : down);
    }
    const float y = snap_to_pixel(base, ppp);
    const Rgba dot{90, 90, 90, 179};
    for (float d = 0.0f; d < rect.width(); d += 4.0f) painter.circle_filled({rect.min.x + d, y}, 0.6f, dot);
}

void paint_columns(Painter& painter, PaintScratch& s, const Chart& chart, const PriceToY& py, const BarView& view,
                   std::size_t first, std::size_t last, float ppp, Rect rect) {
    const ChartStyle& st = chart.style;
    const auto& bars = chart.bars;
    const Widths w = widths_for(view.bar_spacing, 1.0f / ppp);
    const Rgba up = scale_colour(color_from_rgba_word(st.up_body), 0.85f),
               down = scale_colour(color_from_rgba_word(st.down_body), 0.85f);
    MeshOut mesh(painter, s.mesh);
    for (std::size_t i = first; i <= last; ++i) {
        // Columns compare with the previous close whatever color_on_prev_close says; only bar 0
        // uses its own open.
        const double ref = i > 0 ? bars[i - 1].close : bars[i].open;
        const bool is_up = bars[i].close >= ref;
        const float x = snap_to_pixel(view.bar_to_x(i), ppp);
        // A column stands on the pane's bottom edge, not on the price zero, so its height depends
        // on the visible scale.
        mesh.rect(x - w.column * 0.5f, py(bars[i].close), x + w.column * 0.5f, rect.max.y, is_up ? up : down);
    }
    mesh.close();
}

void paint_high_low(Painter& painter, PaintScratch& s, const Chart& chart, const PriceToY& py, const BarView& view,
                    std::size_t first, std::size_t last, float ppp) {
    const ChartStyle& st = chart.style;
    const auto& bars = chart.bars;
    const float px = 1.0f / ppp;
    const Widths w = widths_for(view.bar_spacing, px);
    const Rgba c = color_from_rgba_word(st.line_color);
    MeshOut mesh(painter, s.mesh);
    for (std::size_t i = first; i <= last; ++i) {
        const float x = snap_to_pixel(view.bar_to_x(i), ppp);
        const float yh = py(bars[i].high);
        mesh.rect(x - w.column * 0.5f, yh, x + w.column * 0.5f, std::max(py(bars[i].low), yh + px), c);
    }
    // The mesh is closed before the labels are painted, so that the numbers come after the bars.
    // Narrower than 38 units a bar has no room for them.
    mesh.close();
    if (view.bar_spacing < 38.0f) return;
    const int decimals = chart_price_decimals(chart);
    const FontSpec font{FontFamily::Proportional, 10.5f};
    auto text = [&](double v) { return format_decimals(v, std::uint64_t(decimals)); };
    for (std::size_t i = first; i <= last; ++i) {
        const float x = snap_to_pixel(view.bar_to_x(i), ppp);
        // The anchor places the high's text above its point and the low's text below, each 2 units
        // clear of the bar.
        paint_text_at(painter, {x, py(bars[i].high) - 2.0f}, 0.5f, 1.0f, font, c, text(bars[i].high));
        paint_text_at(painter, {x, py(bars[i].low) + 2.0f}, 0.5f, 0.0f, font, c, text(bars[i].low));
    }
}

// The line's thickness at a bar depends on all the columns before it, so the walk starts at bar 0
// and merely paints nothing until first; starting at first would change the look while scrolling.
// It reads bars[0] at once, so there must be at least one bar.
void paint_kagi(Painter& painter, const Chart& chart, const PriceToY& py, const BarView& view, std::size_t first,
                std::size_t last) {
    const ChartStyle& st = chart.style;
    const auto& bars = chart.bars;
    const Rgba yang_c = color_from_rgba_word(st.up_body), yin_c = color_from_rgba_word(st.down_body);
    const float yang_w = std::max(float(st.line_width) + 1.0f, 2.0f), yin_w = 1.0f;
    bool yang = bars[0].close >= bars[0].open;
    std::optional<double> last_top, last_bottom;
    auto seg = [&](Vec2 a, Vec2 b, bool thick) { painter.line(a, b, thick ? yang_c : yin_c, thick ? yang_w : yin_w); };
    for (std::size_t k = 0; k <= last; ++k) {
        const Bar& b = bars[k];
        const bool rising = b.close >= b.open;
        const bool paint = k >= first;
        const float x = view.index_to_x(double(k));
        // The horizontal link from the column before is drawn at this column's open, in the
        // thickness that held before this column could change it.
        if (paint && k > 0) seg({view.index_to_x(double(k - 1)), py(b.open)}, {x, py(b.open)}, yang);
        std::optional<double> level;
        // A thin line turns thick where a rising column passes the previous top. With that top at
        // 105, a column from 98 to 110 is thin up to 105 and thick from there. The next line is
        // the mirror case, for a falling column below the previous bottom.
        if (rising && !yang && last_top && b.close > *last_top) level = *last_top;
        if (!rising && yang && last_bottom && b.close < *last_bottom) level = *last_bottom;
        if (!level) {
            if (paint) seg({x, py(b.open)}, {x, py(b.close)}, yang);
        } else {
            if (paint) {
                seg({x, py(b.open)}, {x, py(*level)}, yang);
                seg({x, py(*level)}, {x, py(b.close)}, !yang);
            }
            // The state flips for columns left of the visible range too, or the first painted one
            // would start in the wrong thickness.
            yang = !yang;
        }
        // Stored after the test, so that a column is compared with the one before it in the same
        // direction and not with itself.
        if (rising) last_top = b.close;
        else last_bottom = b.close;
    }
}

void paint_point_figure(Painter& painter, PaintScratch& s, const Chart& chart, const PriceToY& py, const BarView& view,
                        std::size_t first, std::size_t last, Rect rect) {
    const double box = chart.transform_param;
    // Written as a negation so that a NaN box size returns here as well as zero and negative ones,
    // before anything is divided by it.
    if (!(box > 0.0)) return;
    const ChartStyle& st = chart.style;
    const float h = std::fabs(py(0.0) - py(box));
    // The mark takes up to 0.8 of the spacing but is held back by the box height. At spacing 10
    // and h 8 the size is 8, the half width 3.2, the half height 3.36 and the stroke 1.
    const float size = std::max(std::min(0.8f * view.bar_spacing, std::max(h, 2.0f) * 1.2f), 2.0f);
    const float hw = 0.4f * size, hh = std::min(0.42f * h, 0.45f * size);
    const float stroke = size > 8.0f ? 1.5f : 1.0f;
    const Rgba up = color_from_rgba_word(st.up_body), down = color_from_rgba_word(st.down_body);
    for (std::size_t i = first; i <= last; ++i) {
        const Bar& b = chart.bars[i];
        const float x = view.bar_to_x(i);
        // Rounding turns prices into whole box numbers and removes floating-point residue. With a
        // box of 2, a column from 100 to 104 covers numbers 50 to 52 and gets three marks.
        const double j0 = std::round(b.low / box), j1 = std::round(b.high / box);
        if (!std::isfinite(j0) || !std::isfinite(j1)) continue;
        const bool rising = b.close >= b.open;
        // The cap ends the loop after 2001 marks. It also guards against box numbers so large that
        // adding 1 to a double no longer changes it.
        for (double j = j0, steps = 0; j <= j1 && steps <= 2000; j += 1.0, steps += 1) {
            const float cy = py(j * box);
            // Marks fully outside the pane are not painted, but they still count towards the cap.
            if (cy < rect.min.y - size || cy > rect.max.y + size) continue;
            // Rising columns are drawn as crosses, falling ones as closed rings of 16 segments.
            if (rising) {
                painter.line({x - hw, cy - hh}, {x + hw, cy + hh}, up, stroke);
                painter.line({x - hw, cy + hh}, {x + hw, cy - hh}, up, stroke);
                continue;
            }
            auto& ring = s.points;
            ring.clear();
            constexpr int kSegments = 16;
            for (int k = 0; k < kSegments; ++k) {
                const float a = float(k) * 2.0f * std::numbers::pi_v<float> / kSegments;
                ring.push_back({x + hw * std::cos(a), cy + hh * std::sin(a)});
            }
            painter.polyline(ring, down, stroke, true);
            ring.clear();
        }
    }
}

}  // namespace

void paint_main_series(Painter& painter, PaintScratch& scratch, const Chart& chart, const ScaleWindow& scale,
                       const BarView& view, std::size_t first, std::size_t last, float pixels_per_point, Rect rect) {
    // This also returns for a chart without bars, so size() - 1 on the next line can't wrap
    // around. The painters rely on it: they index up to and including last without checks of their
    // own.
    if (first >= chart.bars.size()) return;
    last = std::min(last, chart.bars.size() - 1);
    const PriceToY py(scale);
    // There is no default case, so a new chart type paints nothing until it is given a branch
    // here.
    switch (chart.style.kind) {
        case ChartType::Candles:
        case ChartType::HollowCandles:
        case ChartType::Bars:
        case ChartType::HeikinAshi:
        case ChartType::Renko:
        case ChartType::LineBreak:
            paint_candles(painter, scratch, chart, py, view, first, last, pixels_per_point);
            break;
        case ChartType::Line:
        case ChartType::LineMarkers:
        case ChartType::StepLine:
        case ChartType::Area: paint_lines(painter, scratch, chart, py, view, first, last, rect); break;
        case ChartType::Baseline:
            paint_baseline(painter, scratch, chart, py, view, first, last, pixels_per_point, rect);
            break;
        case ChartType::Columns:
            paint_columns(painter, scratch, chart, py, view, first, last, pixels_per_point, rect);
            break;
        case ChartType::HighLow:
            paint_high_low(painter, scratch, chart, py, view, first, last, pixels_per_point);
            break;
        case ChartType::Kagi: paint_kagi(painter, chart, py, view, first, last); break;
        case ChartType::PointFigure: paint_point_figure(painter, scratch, chart, py, view, first, last, rect); break;
    }
}

}  // namespace orv::app
