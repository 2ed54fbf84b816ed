/*
 * Turns the values in view into the low and high end of each vertical scale. compute_pane_ranges
 * gathers bars, compares, studies and drawings of a pane into a ValueSpan, fit_range adds the
 * margins, and the result goes into the frame's layout and, for automatic panes, back into the
 * chart. compute_own_scale_ranges does the like for compares with an axis of their own. Both
 * expect a frame whose panes, axes and visible bar indexes are already filled in. The button
 * functions change only the chart, and copy_manual_ranges brings manual ranges changed after the
 * computation into the same frame.
 */
#include "app/chart/ui/price_scale.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/plot_values.hpp"
#include "app/chart/view/axis_values.hpp"
#include "app/chart/view/study_view.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

// Margins are shares of the value range: 100 to 200 without labels or top room becomes 92 to 210.
// A span that gathered nothing starts out as 0 to 1.
std::pair<double, double> fit_range(const ValueSpan& span, bool log, float pane_height, float top_room) {
    double lo = span.any ? span.lo : 0.0, hi = span.any ? span.hi : 1.0;
    // A log needs a positive low end. If the high end is not positive either, the test further
    // down falls back to linear margins.
    if (log) lo = std::max(lo, 1e-12);
    // A flat range has no height to take shares of, so it is padded by 1% of its value, or by 1 at
    // zero: 50 becomes 49.5 to 50.5, then 49.42 to 50.6 with the margins.
    if (std::fabs(hi - lo) < 1e-12) {
        const double pad = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.01;
        lo -= pad;
        hi += pad;
    }
    double bottom = 0.08, top = 0.10;
    if (span.label_lines > 0) {
        // Three label lines in a pane 400 high add (48 + 20) / 400 = 0.17 to both margins. The
        // floor of 60 keeps a collapsed pane from dividing by almost nothing, and the cap of 0.3
        // keeps long labels from squeezing the values flat.
        const double grow =
            std::min((double(span.label_lines) * 16.0 + 20.0) / std::max(double(pane_height), 60.0), 0.3);
        bottom += grow;
        top += grow;
    }
    // The highest value lands `top_room` below the pane's top: its share r
    // of the pane's height is top / (1 + top + bottom).
    if (top_room > 0.0f && pane_height > 0.0f) {
        // With 60 points of a pane 400 high, r is 0.15 and top becomes 0.15 * 1.08 / 0.85, about
        // 0.19. The cap at one half also keeps 1 - r well away from zero.
        const double r = std::min(double(top_room) / double(pane_height), 0.5);
        top = std::max(top, r * (1.0 + bottom) / (1.0 - r));
    }
    if (log && lo > 0.0 && hi > 0.0) {
        // The margins are taken between the logs, so they fill the same share of the pane's height
        // as on a linear scale.
        const double l = std::log(lo), h = std::log(hi);
        return {std::exp(l - bottom * (h - l)), std::exp(h + top * (h - l))};
    }
    return {lo - bottom * (hi - lo), hi + top * (hi - lo)};
}

void ValueSpan::add_all(std::span<const double> values) {
    const std::size_t n = values.size();
    std::size_t i = 0;
    // The first finite value seeds both bounds, as in add(). When there is none the span is left
    // as it was, still without values.
    if (!any) {
        while (i < n && !std::isfinite(values[i])) ++i;
        if (i == n) return;
        lo = hi = values[i++];
        any = true;
    }
    // Four running bounds that do not wait on each other, met at the end,
    // with no test per value: a NaN never wins std::min nor std::max (it
    // compares false, the bound stays), and an infinity found leaves an
    // infinite bound. The least and greatest values are the same in any
    // order but for the sign of a zero, where the first one met wins. A bound
    // at zero or infinite is walked again in order, testing each value.
    const double lo0 = lo, hi0 = hi;
    // The second walk starts again from here with the bounds held before the loops, which may come
    // from earlier calls on the same span.
    const std::size_t from = i;
    double l[4] = {lo, lo, lo, lo}, h[4] = {hi, hi, hi, hi};
    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < 4; ++k) {
            // The running bound has to be the first argument: std::min and std::max return the
            // first one when the comparison is false, so swapping them would let a NaN in.
            l[k] = std::min(l[k], values[i + k]);
            h[k] = std::max(h[k], values[i + k]);
        }
    // The up to three values left over by the steps of four.
    for (; i < n; ++i) {
        l[0] = std::min(l[0], values[i]);
        h[0] = std::max(h[0], values[i]);
    }
    double l_all = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
    double h_all = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
    // With 3, infinity and 5 the fast pass ends at an infinite high; the walk below skips the
    // infinity and gives 3 to 5.
    if (l_all == 0.0 || h_all == 0.0 || !std::isfinite(l_all) || !std::isfinite(h_all)) {
        l_all = lo0;
        h_all = hi0;
        for (i = from; i < n; ++i) {
            const double v = values[i];
            if (!std::isfinite(v)) continue;
            l_all = std::min(l_all, v);
            h_all = std::max(h_all, v);
        }
    }
    lo = l_all;
    hi = h_all;
}

// In percent mode the compare is scaled to meet the main series at the first visible bar: with a
// main close of 200 and a compare base of 50, a compare close of 55 is placed at 220, both 10% up.
// `out` is emptied first, so a caller can reuse one vector.
void compare_points_in_view(const Chart& chart, const ChartCompare& compare, std::size_t first, std::size_t last,
                            std::vector<std::pair<std::size_t, double>>& out) {
    out.clear();
    const auto& bars = chart.bars;
    if (first >= bars.size()) return;
    const auto usable = compare_usable_bars(compare);
    if (usable.empty()) return;
    const std::int64_t t0 = bars[first].time;
    const double c0 = bars[first].close;
    const auto at0 = last_bar_at_or_before(usable, t0);
    // A compare that begins after the first visible bar has no close there, so its first usable
    // one serves as the base.
    const double base = at0 ? usable[*at0].close : usable.front().close;
    // The base is only divided by in percent mode, so a zero matters only then.
    if (chart.percent && base == 0.0) return;
    const std::size_t end = std::min(last, bars.size() - 1);
    // Bars are walked in time order: the compare's cursor only moves forward.
    std::size_t k = 0;
    bool have = false;
    for (std::size_t j = first; j <= end; ++j) {
        const std::int64_t t = bars[j].time;
        // Bars before the compare's first one get no point. The lookup is repeated until it finds
        // a bar, and from then on the cursor just steps.
        if (!have) {
            const auto at = last_bar_at_or_before(usable, t);
            if (!at) continue;
            k = *at;
            have = true;
        }
        while (k + 1 < usable.size() && usable[k + 1].time <= t) ++k;
        // Where the compare has no newer bar, its last close is repeated for each main bar.
        double v = usable[k].close;
        if (chart.percent) v = v * c0 / base;
        out.emplace_back(j, v);
    }
}

namespace {

// For these types only closes enter the range, so highs and lows that are not drawn take no room.
bool shows_bars_as_close(ChartType kind) {
    switch (kind) {
        case ChartType::Line:
        case ChartType::LineMarkers:
        case ChartType::StepLine:
        case ChartType::Area:
        case ChartType::Baseline:
        case ChartType::Columns: return true;
        default: return false;
    }
}

// A replay holds live quotes back once it has its bars, except while a start is being picked.
bool replay_blocks_quotes(const Chart& chart) {
    return chart.replay && !chart.replay->full_bars.empty() && !chart.replay->picking_start;
}

// The extended-hours price counts when it is fresh, in the current phase, and
// the chart does not already show those hours as bars.
bool ext_price_counts(const Chart& chart, std::int64_t now_ms) {
    if (!chart.ext_quote || !chart.style.ext_price_label || chart.broker_feed || replay_blocks_quotes(chart))
        return false;
    if (chart.ext && core::is_intraday(chart.tf.unit) &&
        core::market_of_symbol(chart.symbol) == core::Market::UnitedStates)
        return false;
    const ExtendedQuote& q = *chart.ext_quote;
    // Fresh means less than ten minutes old. A younger quote is still dropped when the phase has
    // changed since it was made.
    return q.phase != core::ExtendedPhase::Outside && q.phase == core::us_extended_phase(now_ms) &&
           now_ms - q.time_ms < 600'000;
}

// A script drawing's x as a fractional bar index: times interpolate between
// bars and extrapolate with the interval of the last two bars.
double drawing_x(std::span<const Bar> bars, series::XLoc loc, std::int64_t x) {
    if (loc == series::XLoc::BarIndex) return double(x);
    // The floor of 1 keeps two bars with equal times from giving a step of zero. With fewer than
    // two bars a fixed step is used.
    const std::int64_t step =
        bars.size() >= 2 ? std::max<std::int64_t>(bars.back().time - bars[bars.size() - 2].time, 1) : 60'000;
    return time_to_bar_index(bars, step, x);
}

// A text without a line break counts as one line, even an empty one.
std::uint64_t text_lines(const std::string& text) {
    return std::max<std::uint64_t>(1, std::uint64_t(std::count(text.begin(), text.end(), '\n')) + 1);
}

void gather_drawings(const series::DrawingOutput& d, std::span<const Bar> bars, std::size_t first, std::size_t last,
                     ValueSpan& span) {
    // Half a bar is allowed on each side: bars 10 to 20 take in x from 9.5 to 20.5.
    const double lo = double(first) - 0.5, hi = double(last) + 0.5;
    auto in = [&](series::XLoc loc, std::int64_t x) {
        const double i = drawing_x(bars, loc, x);
        return i >= lo && i <= hi;
    };
    for (const series::DrawnLabel& l : d.labels) {
        if (!in(l.xloc, l.x)) continue;
        // A label placed other than by price has no value for the range, but its lines still widen
        // the margins.
        if (l.yloc == "price") span.add(l.y);
        span.label_lines = std::max(span.label_lines, text_lines(l.text));
    }
    for (const series::DrawnLine& l : d.lines) {
        // Each end counts by itself, so an end outside the view does not stretch the range.
        if (in(l.xloc, l.x1)) span.add(l.y1);
        if (in(l.xloc, l.x2)) span.add(l.y2);
    }
    for (const series::DrawnBox& b : d.boxes) {
        // One side in view is enough for the box's full height to count.
        if (!in(b.xloc, b.left) && !in(b.xloc, b.right)) continue;
        span.add(b.top);
        span.add(b.bottom);
    }
}

void gather_study(const StudyEntry& s, std::size_t first, std::size_t last, bool sub_pane, ValueSpan& span) {
    for (std::size_t p = 0; p < plot_count(s); ++p) {
        const PlotView look = plot_view(s, p);
        if (!look.visible || look.style == PlotStyle::Shape || look.style == PlotStyle::Hidden) continue;
        // A positive offset lengthens the slice read by that many places. A negative one counts as
        // 0, since it would turn into a huge number in the cast to std::size_t.
        const std::int64_t off = std::max<std::int64_t>(study_plot_offset(s, p), 0);
        span.add_all(plot_values_at(s, p, first, last + std::size_t(off)));
    }
    // Levels count only in a sub-pane; in the main pane they do not stretch the price range.
    if (!sub_pane) return;
    for (const HLineLook& h : s.look.hlines)
        if (h.visible) span.add(h.value);
    // The entry's levels stand in only when the study has no lines of its own. Lines that exist
    // but are all hidden still keep them out.
    if (s.look.hlines.empty() && s.instance.entry)
        for (const series::LevelSpec& l : s.instance.entry->levels)
            if (l.visible) span.add(l.value);
}

}  // namespace

void compute_pane_ranges(Chart& chart, PaneFrame& frame, std::int64_t now_ms, YearCurveCache& year_curves,
                         float main_top_room) {
    const auto& bars = chart.bars;
    const bool bars_in_view = frame.has_bars;
    const std::size_t first = frame.first, last = frame.last;
    std::vector<std::pair<std::size_t, double>> points;
    // Layouts and chart panes are matched by position, up to the end of the shorter list; the
    // first pair is the main pane.
    for (std::size_t pi = 0; pi < frame.panes.size() && pi < chart.panes.size(); ++pi) {
        PaneLayout& layout = frame.panes[pi];
        const std::uint64_t id = layout.id;
        const bool main = pi == 0;
        ValueSpan span;
        if (main && bars_in_view) {
            for (const ChartCompare& c : chart.compares) {
                if (!c.visible || c.mode != CompareMode::Percent) continue;
                compare_points_in_view(chart, c, first, last, points);
                for (const auto& [j, v] : points) span.add(v);
            }
            const bool close_only = shows_bars_as_close(chart.style.kind);
            for (std::size_t i = first; i <= last; ++i) {
                if (close_only) {
                    span.add(bars[i].close);
                } else {
                    span.add(bars[i].high);
                    span.add(bars[i].low);
                }
            }
            // The extended-hours price belongs after the newest bar, so it counts only while that
            // bar is in view.
            if (last + 1 == bars.size() && ext_price_counts(chart, now_ms)) span.add(chart.ext_quote->price);
        }
        if (bars_in_view) {
            for (const ChartCompare& c : chart.compares) {
                if (!c.visible || c.mode != CompareMode::Pane || c.pane != id) continue;
                const auto usable = compare_usable_bars(c);
                BarCursor cursor(usable);
                for (std::size_t i = first; i <= last; ++i) {
                    const auto k = cursor.at(bars[i].time);
                    if (!k) continue;
                    span.add(usable[*k].high);
                    span.add(usable[*k].low);
                }
            }
        }
        bool format_set = false;
        for (const StudyEntry& s : chart.studies) {
            if (s.pane != id || !study_shows(s, chart.tf.unit) || in_bottom_band(s)) continue;
            // The first study shown in a sub-pane that has an entry decides how the axis writes
            // its values; later ones in that pane do not override it.
            if (!main && !format_set && s.instance.entry) {
                layout.value_kind = std::uint8_t(s.instance.entry->value_format);
                layout.own_decimals = s.instance.entry->decimals;
                format_set = true;
            }
            if (is_seasonality(s)) {
                // All points of the yearly curves count, whichever bars are in view.
                for (const auto& curve : cached_year_curves(year_curves, chart, seasonality_years(s)))
                    for (const auto& [x, v] : curve.points) span.add(v);
            }
            if (bars_in_view && s.instance.drawings) gather_drawings(*s.instance.drawings, bars, first, last, span);
            if (bars_in_view) gather_study(s, first, last, !main, span);
        }
        const bool log = main && chart.log;
        const Pane& pane = chart.panes[pi];
        const auto [lo, hi] = fit_range(span, log, layout.rect.height(), main ? main_top_room : 0.0f);
        layout.scale.log = log;
        // A manual pane keeps its stored range, and the fitted one is dropped.
        if (pane.scale.autoscale) {
            layout.scale.lo = lo;
            layout.scale.hi = hi;
        } else {
            layout.scale.lo = pane.scale.lo;
            layout.scale.hi = pane.scale.hi;
        }
        // Percent is only switched on here, never off, so the layout has to arrive with it
        // cleared. The base is the first visible bar's close, so scrolling changes the
        // percentages.
        if (main && chart.percent && bars_in_view) {
            layout.percent = true;
            layout.percent_base = bars[first].close;
        }
    }
    // Automatic ranges are stored in the chart, so a pane switched to manual starts from the range
    // last computed for it.
    for (std::size_t pi = 0; pi < frame.panes.size() && pi < chart.panes.size(); ++pi) {
        PaneScale& s = chart.panes[pi].scale;
        if (!s.autoscale) continue;
        s.lo = frame.panes[pi].scale.lo;
        s.hi = frame.panes[pi].scale.hi;
    }
}

void compute_own_scale_ranges(Chart& chart, PaneFrame& frame) {
    for (OwnScaleAxis& axis : frame.own_axes) {
        if (axis.compare >= chart.compares.size()) continue;
        ChartCompare& c = chart.compares[axis.compare];
        axis.log = c.log;
        if (c.scale.autoscale) {
            ValueSpan span;
            if (frame.has_bars) {
                const auto usable = compare_usable_bars(c);
                BarCursor cursor(usable);
                for (std::size_t i = frame.first; i <= frame.last; ++i) {
                    const auto k = cursor.at(chart.bars[i].time);
                    if (!k) continue;
                    const double v = usable[*k].close;
                    // In log mode the logs themselves are gathered, so the margins below are in
                    // logs and exp brings the ends back. Closes of zero or less have no log and
                    // are passed over.
                    if (c.log) {
                        if (v > 0.0) span.add(std::log(v));
                    } else {
                        span.add(v);
                    }
                }
            }
            double lo, hi;
            if (!span.any) {
                lo = c.log ? 1.0 : 0.0;
                hi = c.log ? 10.0 : 1.0;
            } else {
                // A flat series gets a millionth of its value as height: a constant 100 spans
                // 99.999992 to 100.00001. Flat at zero this is still 0, so the next line sets a
                // smallest height.
                double s = std::max(span.hi - span.lo, std::fabs(span.hi) * 1e-6);
                if (!(s > 1e-12)) s = 1e-12;
                lo = span.lo - 0.08 * s;
                hi = span.hi + 0.10 * s;
                if (c.log) {
                    lo = std::exp(lo);
                    hi = std::exp(hi);
                }
            }
            c.scale.lo = lo;
            c.scale.hi = hi;
        }
        // Read from the compare in both modes: its scale holds either the range just computed or
        // the manual one.
        axis.lo = c.scale.lo;
        axis.hi = c.scale.hi;
    }
}

// Automatic panes are skipped because their layouts already hold the computed range. Own axes are
// copied in either mode, together with their log flag.
void copy_manual_ranges(const Chart& chart, PaneFrame& frame) {
    for (std::size_t i = 0; i < frame.panes.size() && i < chart.panes.size(); ++i) {
        const PaneScale& s = chart.panes[i].scale;
        if (s.autoscale) continue;
        frame.panes[i].scale.lo = s.lo;
        frame.panes[i].scale.hi = s.hi;
    }
    for (OwnScaleAxis& a : frame.own_axes) {
        if (a.compare >= chart.compares.size()) continue;
        const ChartCompare& c = chart.compares[a.compare];
        a.lo = c.scale.lo;
        a.hi = c.scale.hi;
        a.log = c.log;
    }
}

// Being exponential, opposite drags cancel out: 100 points give about 1.82, -100 about 0.55, and
// their product is 1.
double scale_drag_factor(float dy) { return std::exp(double(dy) * 0.006); }

// A factor above 1 widens the range: 100 to 200 with 2 becomes 50 to 250. In log mode the centre
// is the geometric mean, so 10 to 1000 with 0.5 becomes about 31.6 to 316 around 100. Ends that
// are not positive are scaled linearly.
void scale_range_about_centre(double& lo, double& hi, double factor, bool log) {
    if (log && lo > 0.0 && hi > 0.0) {
        const double l = std::log(lo), h = std::log(hi);
        const double mid = (l + h) * 0.5, half = (h - l) * 0.5 * factor;
        lo = std::exp(mid - half);
        hi = std::exp(mid + half);
        return;
    }
    const double mid = (lo + hi) * 0.5, half = (hi - lo) * 0.5 * factor;
    lo = mid - half;
    hi = mid + half;
}

void press_main_scale_button(Chart& chart, ScaleButton button) {
    if (chart.panes.empty()) return;
    PaneScale& main = chart.panes.front().scale;
    switch (button) {
        case ScaleButton::Auto: main.autoscale = !main.autoscale; break;
        case ScaleButton::Log:
            // Log and percent exclude each other on the main scale. Log also returns the pane to
            // automatic, while Percent leaves that setting alone.
            chart.log = !chart.log;
            chart.percent = false;
            main.autoscale = true;
            ++chart.revision;
            break;
        case ScaleButton::Percent:
            chart.percent = !chart.percent;
            chart.log = false;
            ++chart.revision;
            break;
    }
}

void press_own_scale_button(Chart& chart, std::size_t compare, ScaleButton button) {
    if (compare >= chart.compares.size()) return;
    ChartCompare& c = chart.compares[compare];
    switch (button) {
        case ScaleButton::Auto: c.scale.autoscale = !c.scale.autoscale; break;
        case ScaleButton::Log:
            // A change of log mode drops a manual range, so the next computation fits the scale
            // anew.
            c.log = !c.log;
            c.scale.autoscale = true;
            break;
        case ScaleButton::Percent: c.pct = !c.pct; break;
    }
    ++chart.revision;
}

// Only the flags change; the stored ends stay until the ranges are next computed.
void all_scales_automatic(Chart& chart) {
    for (Pane& p : chart.panes) p.scale.autoscale = true;
    for (ChartCompare& c : chart.compares) c.scale.autoscale = true;
}

}  // namespace orv::app
