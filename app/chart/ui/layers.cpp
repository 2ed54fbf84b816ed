/*
 * Paints the chart's stacked layers: the grid, the watermark and the main pane's contents in
 * paint_main_pane_layers, and the lower panes in paint_study_panes. Within a pane the call order
 * is the stacking order, since later shapes cover earlier ones, so moving a call changes what
 * hides what. The painting functions share one PaintScratch, whose buffers are reused from one
 * shape to the next. Each clip pushed is popped before its function returns, and the layers that
 * read the bars are painted only when frame.has_bars is set.
 */
#include "app/chart/ui/layers.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/plot_values.hpp"
#include "app/chart/view/profile.hpp"
#include "app/chart/view/axis_values.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/ui/main_series.hpp"
#include "app/chart/ui/price_scale.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/ui/strategy_marks.hpp"
#include "app/chart/ui/study_plots.hpp"
#include "app/chart/view/study_view.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "series/civil_date.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

// Rects that do not overlap give a result whose min exceeds its max on some axis; it is not
// normalised here.
Rect intersect(Rect a, Rect b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

void paint_horizontal_grid(Painter& painter, const PaneFrame& frame, const std::vector<std::vector<PriceTick>>& ticks,
                           Rgba colour) {
    // Tick lists pair with panes by position, and the loop stops at the shorter of the two.
    for (std::size_t i = 0; i < frame.panes.size() && i < ticks.size(); ++i) {
        const PaneLayout& p = frame.panes[i];
        const PriceToY py(p.scale);
        for (const PriceTick& t : ticks[i]) {
            const float y = snap_to_pixel(py(t.price), frame.pixels_per_point);
            // Lines within 2 pixels of a pane's top or bottom are left out, which keeps them off
            // the pane's border. The negated test also skips a NaN height.
            if (!(y > p.rect.min.y + 2.0f && y < p.rect.max.y - 2.0f)) continue;
            painter.line({p.rect.min.x, y}, {frame.plot.max.x, y}, colour, 1.0f);
        }
    }
}

void paint_compare_lines(Painter& painter, PaintScratch& s, const Chart& chart, const PaneFrame& frame) {
    const PaneLayout& main = frame.main();
    const PriceToY py(main.scale);
    for (const ChartCompare& c : chart.compares) {
        if (!c.visible || c.mode != CompareMode::Percent) continue;
        compare_points_in_view(chart, c, frame.first, frame.last, s.pairs);
        // Points are appended without a clear, so s.points must be empty on entry and again after
        // each paint_polyline call.
        for (const auto& [j, v] : s.pairs) s.points.push_back({frame.view.bar_to_x(j), py(v)});
        paint_polyline(painter, s.points, 2.0f, color_from_rgba_word(c.color));
    }
    for (const OwnScaleAxis& a : frame.own_axes) {
        if (a.compare >= chart.compares.size()) continue;
        const ChartCompare& c = chart.compares[a.compare];
        const auto usable = compare_usable_bars(c);
        const PriceToY ay(a.window());
        BarCursor cursor(usable);
        for (std::size_t i = frame.first; i <= frame.last; ++i) {
            // A chart bar for which the cursor finds no compare bar adds no point, so the line
            // runs straight from the previous point to the next one.
            const auto k = cursor.at(chart.bars[i].time);
            if (!k) continue;
            s.points.push_back({frame.view.bar_to_x(i), ay(usable[*k].close)});
        }
        paint_polyline(painter, s.points, 2.0f, color_from_rgba_word(c.color));
    }
}

// The greatest finite value, at least 0, over the study's shown plots in view.
double band_maximum(const StudyEntry& s, std::size_t first, std::size_t last) {
    // Starting from 0 means a study with no values, or only negative ones, yields 0; the caller
    // has to cope with that as a scale's top.
    double m = 0.0;
    std::uint64_t bar = 0;
    double value = 0.0;
    for (std::size_t p = 0; p < plot_count(s); ++p) {
        const PlotView look = plot_view(s, p);
        if (!look.visible || look.style == PlotStyle::Hidden) continue;
        // A positive offset lengthens the range read by that many entries past last, while a
        // negative one leaves it unchanged.
        const std::int64_t off = std::max<std::int64_t>(study_plot_offset(s, p), 0);
        PlotPoints points(s, p, first, last + std::size_t(off));
        while (points.next_value(bar, value)) m = std::max(m, value);
    }
    return m;
}

}  // namespace

std::string watermark_text(const Chart& chart) {
    return fmt::format("{}, {}", core::symbol_ticker(chart.symbol.id), core::format_timeframe(chart.tf));
}

// The size grows with the pane between two limits: a width of 600 gives 50, widths up to 216 give
// 18, and widths from 672 give 56.
float watermark_size(float pane_width) { return std::clamp(pane_width / 12.0f, 18.0f, 56.0f); }

void extended_hours_runs(const Chart& chart, std::size_t first, std::size_t last, std::vector<ExtendedRun>& out) {
    // Cleared before the early returns, so a reused vector never keeps runs from an earlier call.
    out.clear();
    const core::Market market = core::market_of_symbol(chart.symbol);
    if (!chart.ext || !core::is_intraday(chart.tf.unit) || market != core::Market::UnitedStates || chart.bars.empty())
        return;
    if (first >= chart.bars.size()) return;
    last = std::min(last, chart.bars.size() - 1);
    series::ZoneOffsets zone(core::market_time_zone(market));
    for (std::size_t i = first; i <= last; ++i) {
        const auto t = civil_time_in_zone(chart.bars[i].time, zone);
        if (!t) continue;
        const int m = t->hour * 60 + t->minute;
        // The opening minute counts as regular and the closing minute as after hours. 0 is before
        // the open, 1 after the close, and -1 a regular bar that gets no run.
        const int tint = m < core::kUsRegularOpen.minutes() ? 0 : m >= core::kUsRegularClose.minutes() ? 1 : -1;
        if (tint < 0) continue;
        const bool after = tint == 1;
        // A run grows only through adjacent bars of the same kind. If bars 10 to 14 are before the
        // open, 15 to 40 regular and 41 to 43 after the close, the result is {10, 14, false} and
        // {41, 43, true}. A bar whose time cannot be converted also ends a run.
        if (!out.empty() && out.back().after_hours == after && out.back().last + 1 == i) out.back().last = i;
        else out.push_back({i, i, after});
    }
}

void paint_main_pane_layers(Painter& painter, PaintScratch& s, const Chart& chart, const PaneFrame& frame,
                            const ChartColors& colors, const ThemePalette& palette,
                            const std::vector<TimeLabel>& time_labels,
                            const std::vector<std::vector<PriceTick>>& ticks) {
    painter.push_clip(frame.area);
    if (chart.style.show_grid_vert)
        paint_time_grid(painter, time_labels, frame.view, frame.plot, frame.pixels_per_point, colors.grid_vert);
    if (chart.style.show_grid_horz) paint_horizontal_grid(painter, frame, ticks, colors.grid_horz);
    if (!frame.panes.empty() && chart.style.watermark) {
        const Rect r = frame.main().rect;
        // Scaling alpha together with the colour keeps the tint premultiplied, so the text comes
        // out faint rather than dark.
        const Rgba tint = scale_colour(palette[kStrongText], palette.dark ? 0.05f : 0.06f);
        paint_text_at(painter, r.center(), 0.5f, 0.5f, FontSpec{FontFamily::Display, watermark_size(r.width())}, tint,
                      watermark_text(chart));
    }
    painter.pop_clip();
    // The grid's clip is already popped here, so this return leaves the clip stack balanced;
    // frame.main() below needs at least one pane.
    if (frame.panes.empty()) return;

    const PaneLayout& main = frame.main();
    painter.push_clip(intersect(main.rect, frame.area));
    const bool bars = frame.has_bars;
    const core::TimeUnit unit = chart.tf.unit;
    if (bars) {
        for (const StudyEntry& st : chart.studies) {
            // Bottom-band studies come first in this clip, so the price series is painted over
            // them.
            if (st.pane != 0 || !study_shows(st, unit) || !in_bottom_band(st)) continue;
            const double m = band_maximum(st, frame.first, frame.last);
            // The band is the lowest fifth of the pane: in a pane 400 pixels tall it starts 80
            // pixels above the bottom.
            const float top = main.rect.max.y - 0.2f * main.rect.height();
            // The band has its own scale from 0 to the greatest value in view, separate from the
            // price scale. The tiny floor keeps the range from being empty when that value is 0.
            const ScaleWindow band{0.0, std::max(m, 1e-12), top, main.rect.max.y, false};
            paint_study_plots(painter, s, chart.bars, st, band, frame.view, frame.first, frame.last,
                              frame.pixels_per_point, main.rect);
        }
        for (const StudyEntry& st : chart.studies) {
            if (st.pane != 0 || !study_shows(st, unit)) continue;
            paint_bar_background_columns(painter, s.mesh, st.instance.outputs.bg_colors, frame.view, frame.first,
                                         frame.last, main.rect.min.y, main.rect.max.y);
        }
        std::vector<ExtendedRun>& runs = s.extended_runs;
        extended_hours_runs(chart, frame.first, frame.last, runs);
        // Each run is widened by half a slot on both sides, so the tint covers its first and last
        // bars whole and neighbouring runs meet without a gap.
        const float half = frame.view.bar_spacing * 0.5f;
        for (const ExtendedRun& r : runs) {
            const float l = std::max(frame.view.index_to_x(double(r.first)) - half, main.rect.min.x);
            const float rr = std::min(frame.view.index_to_x(double(r.last)) + half, frame.plot.max.x);
            // Both tints are premultiplied, so no channel exceeds the alpha of 20.
            painter.rect_filled({{l, main.rect.min.y}, {rr, main.rect.max.y}},
                                r.after_hours ? Rgba{3, 8, 20, 20} : Rgba{20, 12, 0, 20}, 0.0f);
        }
        paint_main_series(painter, s, chart, main.scale, frame.view, frame.first, frame.last, frame.pixels_per_point,
                          main.rect);
        paint_compare_lines(painter, s, chart, frame);
        paint_profile_studies(painter, s.mesh, chart, frame);
        // Overlay studies use the main price scale and follow the series and the compares, so
        // their lines stay on top of the bars.
        for (const StudyEntry& st : chart.studies) {
            if (st.pane != 0 || !study_shows(st, unit) || !is_overlay(st)) continue;
            paint_study_plots(painter, s, chart.bars, st, main.scale, frame.view, frame.first, frame.last,
                              frame.pixels_per_point, main.rect);
        }
        // Strategy marks come last in the pane, above the studies.
        if (chart.strategy_marks) {
            const MarksView where{&frame.view, &main.scale, main.rect,        frame.plot.max.x,
                                  frame.first, frame.last,  frame.legend_rows};
            paint_strategy_marks(painter, *chart.strategy_marks, chart.bars, where, s.mark_labels);
        }
    }
    painter.pop_clip();
}

void paint_seasonality(Painter& painter, PaintScratch& s, const std::vector<series::SeasonalCurve>& curves,
                       const PaneLayout& pane, const ChartColors& colors) {
    static constexpr series::Color kYearColours[10] = {0x2962FFFF, 0xFF9800FF, 0x089981FF, 0xF23645FF, 0x9C27B0FF,
                                                       0x00BCD4FF, 0x795548FF, 0xE91E63FF, 0x607D8BFF, 0x4CAF50FF};
    static constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The curves and the month names share this 8-pixel inset, so a point's fraction of the width
    // lines up with the names below it.
    const float left = pane.rect.min.x + 8.0f, width = pane.rect.width() - 16.0f;
    const PriceToY py(pane.scale);
    const std::size_t n = curves.size();
    const FontSpec year_font{FontFamily::Medium, 11.0f};
    for (std::size_t i = 0; i < n; ++i) {
        const auto& curve = curves[i];
        if (curve.points.empty()) continue;
        // Colours are counted back from the last curve, which therefore keeps the first colour
        // however many there are. With 12 curves, i = 11 and i = 1 both take entry 0, because the
        // table repeats after ten.
        const Rgba colour = color_from_rgba_word(kYearColours[(n - 1 - i) % 10]);
        // The last curve is drawn thicker to stand out from the others.
        const float w = i + 1 == n ? 2.0f : 1.25f;
        for (const auto& [f, v] : curve.points) s.points.push_back({left + float(f) * width, py(v)});
        // The end point is copied before the polyline is painted, because the label needs it after
        // the scratch points have been handed over.
        const Vec2 end = s.points.back();
        paint_polyline(painter, s.points, w, colour);
        const std::string year = fmt::format("{}", curve.year);
        // The year goes to the right of the curve's end if 36 pixels are free there; otherwise it
        // is right-aligned and raised 9 pixels, to stay within the pane and off the line.
        if (end.x + 36.0f < pane.rect.max.x)
            paint_text_at(painter, {end.x + 4.0f, end.y}, 0.0f, 0.5f, year_font, colour, year);
        else paint_text_at(painter, {end.x - 4.0f, end.y - 9.0f}, 1.0f, 0.5f, year_font, colour, year);
    }
    const FontSpec month_font{FontFamily::Proportional, 10.5f};
    // Each name is centred on its twelfth of the width: with a width of 600, "Jan" sits 25 pixels
    // from the left and "Feb" 75.
    for (int k = 0; k < 12; ++k)
        paint_text_at(painter, {left + (float(k) + 0.5f) / 12.0f * width, pane.rect.max.y - 4.0f}, 0.5f, 1.0f,
                      month_font, colors.text_weak, kMonths[k]);
}

void paint_study_panes(Painter& painter, PaintScratch& s, const Chart& chart, const PaneFrame& frame,
                       const ChartColors& colors, YearCurveCache& year_curves) {
    const core::TimeUnit unit = chart.tf.unit;
    // Starts at 1 because pane 0 is the main pane, painted by paint_main_pane_layers.
    for (std::size_t pi = 1; pi < frame.panes.size(); ++pi) {
        const PaneLayout& pane = frame.panes[pi];
        painter.push_clip(intersect(pane.rect, frame.area));
        if (frame.has_bars) {
            for (const StudyEntry& st : chart.studies) {
                // Studies and compares are matched by the pane's id, not by its position in
                // frame.panes, so the two numbers need not agree.
                if (st.pane != pane.id || !study_shows(st, unit)) continue;
                paint_bar_background_columns(painter, s.mesh, st.instance.outputs.bg_colors, frame.view, frame.first,
                                             frame.last, pane.rect.min.y, pane.rect.max.y);
            }
            const PriceToY py(pane.scale);
            const Rgba up = color_from_rgba_word(chart.style.up_body),
                       down = color_from_rgba_word(chart.style.down_body);
            for (const ChartCompare& c : chart.compares) {
                if (!c.visible || c.mode != CompareMode::Pane || c.pane != pane.id) continue;
                const auto usable = compare_usable_bars(c);
                // The candle body takes 70% of the slot, 7 pixels at a spacing of 10, and never
                // less than 1 pixel when zoomed far out.
                const float w = std::max(0.7f * frame.view.bar_spacing, 1.0f);
                std::optional<std::size_t> drawn;
                MeshOut mesh(painter, s.mesh);
                BarCursor cursor(usable);
                for (std::size_t i = frame.first; i <= frame.last; ++i) {
                    const auto k = cursor.at(chart.bars[i].time);
                    // When several chart bars in a row yield the same compare bar, its candle is
                    // drawn once, at the first of them: if bars 40 to 43 all give bar 7, it
                    // appears at 40 only.
                    if (!k || k == drawn) continue;
                    drawn = k;
                    const Bar& b = usable[*k];
                    const float x = frame.view.bar_to_x(i);
                    // An open equal to the close counts as up.
                    const Rgba col = b.open <= b.close ? up : down;
                    const float yo = py(b.open), yc = py(b.close);
                    mesh.rect(x - 0.5f, py(b.high), x + 0.5f, py(b.low), col);
                    const float t = std::min(yo, yc);
                    // The body is at least 1 pixel tall, so a bar whose open equals its close
                    // still shows. Pixel y grows downward, which makes the smaller of the two
                    // heights the top.
                    mesh.rect(x - w * 0.5f, t, x + w * 0.5f, std::max(std::max(yo, yc), t + 1.0f), col);
                }
                mesh.close();
            }
        }
        for (const StudyEntry& st : chart.studies) {
            if (st.pane != pane.id || !study_shows(st, unit)) continue;
            // Seasonality is handled before the has_bars test because its curves run over the year
            // rather than the visible bars, so it is painted even when the frame has none.
            if (is_seasonality(st)) {
                paint_seasonality(painter, s, cached_year_curves(year_curves, chart, seasonality_years(st)), pane,
                                  colors);
                continue;
            }
            if (frame.has_bars)
                paint_study_plots(painter, s, chart.bars, st, pane.scale, frame.view, frame.first, frame.last,
                                  frame.pixels_per_point, pane.rect);
        }
        painter.pop_clip();
        // The separator is drawn after the pane's clip is popped, so it can run on to the right
        // edge of the chart's area.
        const float y = snap_to_pixel(pane.rect.min.y, frame.pixels_per_point);
        painter.line({frame.plot.min.x, y}, {frame.area.max.x, y}, colors.axis_line, 1.0f);
    }
}

}  // namespace orv::app
