/*
 * Paints the whole chart from its arguments on each call and keeps nothing between calls. The
 * value range is worked out first, because the mapping from percentages to pixels depends on it.
 * Then come the grid, the years, the average, the end labels and the read-out, later parts
 * covering earlier ones. The early returns come before the clip is pushed, so push and pop stay
 * paired.
 */
#include "app/seasonality/seasonality_chart.hpp"

#include "app/chart/view/axis_values.hpp"
#include "app/format.hpp"
#include "app/widgets/side_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

namespace {

constexpr std::array<std::string_view, 12> kChartMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Zero-based first days in a 366-day year: March starts at 60 because February counts 29 days. The
// quarter lines use the same 91, 182 and 274 for April, July and October.
constexpr std::array<int, 12> kMonthStarts = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

// The dash state carries over between segments, so the pattern runs on around corners. With dash 6
// and gap 4, a segment 8 long draws 6 and skips 2, and the next one starts with the other 2 of the
// gap. Both lengths must be above zero for the inner loop to advance.
void dashed_polyline(Painter& painter, const std::vector<Vec2>& pts, float dash, float gap, Rgba colour, float width) {
    bool on = true;
    float left = dash;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        Vec2 a = pts[i - 1];
        const Vec2 b = pts[i];
        float len = std::hypot(b.x - a.x, b.y - a.y);
        while (len > 0.0f) {
            const float step = std::min(left, len);
            const float t = step / len;
            const Vec2 m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            if (on) painter.line(a, m, colour, width);
            a = m;
            len -= step;
            left -= step;
            if (left <= 0.0f) {
                on = !on;
                left = on ? dash : gap;
            }
        }
    }
}

std::string season_value_text(double v) { return format_signed_percent(v); }

}  // namespace

void seasonality_chart(Painter& painter, const ThemePalette& p, const std::vector<SeasonalYear>& years, Rect a,
                       std::optional<Vec2> pointer, int current_year) {
    if (years.empty()) return;
    const Rect c{a.min, {a.max.x - 118.0f, a.max.y}};
    // The margins leave room for the month names below and the tick texts at the right. With the
    // label column also taken off, an area under 266 wide or 88 high paints nothing.
    const Rect plot{{c.min.x + 4.0f, c.min.y + 8.0f}, {c.max.x - 64.0f, c.max.y - 20.0f}};
    if (plot.width() < 80.0f || plot.height() < 60.0f) return;
    // Starting at 0 keeps the zero line in range.
    double lo = 0.0, hi = 0.0;
    for (const SeasonalYear& y : years)
        for (const SeasonalPoint& pt : y.points)
            if (!std::isnan(pt.y)) {
                lo = std::min(lo, pt.y);
                hi = std::max(hi, pt.y);
            }
    // Padding by at least 1 keeps hi above lo, so py doesn't divide by zero: all-zero data gives
    // -1 to 1, and -10 to 30 becomes -12.4 to 32.4.
    const double pad = std::max((hi - lo) * 0.06, 1.0);
    lo -= pad;
    hi += pad;
    auto px = [&](double x) { return plot.min.x + float(x) * plot.width(); };
    auto py = [&](double v) { return plot.max.y - float((v - lo) / (hi - lo)) * plot.height(); };
    painter.push_clip(a);
    // Quarter lines and the axes.
    for (const double q : {91.0 / 366.0, 182.0 / 366.0, 274.0 / 366.0})
        dashed_polyline(painter, {{px(q), plot.min.y}, {px(q), plot.max.y}}, 4.0f, 4.0f, fade(p[kBorder], 0.8f), 1.0f);
    const FontSpec small{FontFamily::Proportional, 11.0f};
    for (int i = 0; i < 12; ++i)
        text_at(painter, TextAnchor::Centre, plot.min.x + (float(i) + 0.5f) * plot.width() / 12.0f, a.max.y - 10.0f,
                small, p[kFaintText], kChartMonths[i]);
    std::vector<double> ticks;
    nice_axis_ticks(lo, hi, plot.height(), 56.0f, ticks);
    // Negative zero equals 0.0, so the swap stops a tick from reading "-0.00%".
    for (const double t : ticks)
        text_at(painter, TextAnchor::Left, plot.max.x + 10.0f, py(t), small, p[kFaintText],
                fmt::format("{:.2f}%", t == 0.0 ? 0.0 : t));
    painter.line({plot.min.x, py(0.0)}, {plot.max.x, py(0.0)}, fade(p[kFaintText], 0.7f), 1.0f);
    // Years, oldest first so the newest is on top.
    const std::vector<SeasonalLabel> labels = seasonal_year_labels(years, lo, hi, plot.min.y, plot.max.y);
    std::vector<Vec2> pts;
    for (std::size_t i = 0; i < years.size(); ++i) {
        const SeasonalYear& y = years[i];
        // labels[i] is taken to belong to years[i]; the accent colour covers a shorter list.
        const Rgba colour = i < labels.size() ? labels[i].colour : p[kAccent];
        const bool current = y.year == current_year;
        pts.clear();
        for (const SeasonalPoint& pt : y.points) pts.push_back({px(pt.x), py(pt.y)});
        if (pts.size() >= 2) painter.polyline(pts, colour, current ? 2.5f : 1.25f, false);
        if (current && !pts.empty()) painter.circle_filled(pts.back(), 4.0f, colour);
    }
    const std::vector<SeasonalPoint> avg = seasonal_average(years, 0, 365);
    if (avg.size() >= 2) {
        pts.clear();
        for (const SeasonalPoint& pt : avg) pts.push_back({px(pt.x), py(pt.y)});
        dashed_polyline(painter, pts, 6.0f, 4.0f, p[kStrongText], 1.5f);
    }
    // End labels, one per year and the average's, spread 22 px apart down and then up.
    struct EndLabel {
        float y;
        std::string text, value;
        Rgba colour;
    };
    std::vector<EndLabel> ends;
    for (const SeasonalLabel& l : labels) ends.push_back({l.y, l.year, l.value, l.colour});
    if (!avg.empty()) ends.push_back({py(avg.back().y), "Avg", season_value_text(avg.back().y), p[kWeakText]});
    std::stable_sort(ends.begin(), ends.end(), [](const EndLabel& x, const EndLabel& y) { return x.y < y.y; });
    // Needs the sorted order. Going down, labels at 100, 105 and 200 become 100, 122 and 200.
    for (std::size_t k = 0; k < ends.size(); ++k)
        ends[k].y = std::max(ends[k].y, k == 0 ? a.min.y + 10.0f : ends[k - 1].y + 22.0f);
    // If the lowest place is 130, going up then gives 86, 108 and 130. This pass runs last, so the
    // bottom limit wins over the top one.
    for (std::size_t k = ends.size(); k-- > 0;)
        ends[k].y = std::min(ends[k].y, k + 1 == ends.size() ? plot.max.y + 10.0f : ends[k + 1].y - 22.0f);
    const FontSpec lf{FontFamily::Medium, 11.5f};
    const Rgba white{255, 255, 255, 255};
    for (const EndLabel& l : ends) {
        painter.rect_filled(Rect{{c.max.x, l.y - 10.0f}, {c.max.x + 116.0f, l.y + 10.0f}}, l.colour, 3.0f);
        painter.line({c.max.x + 44.0f, l.y - 7.0f}, {c.max.x + 44.0f, l.y + 7.0f}, Rgba{0, 0, 0, 90}, 1.0f);
        text_at(painter, TextAnchor::Left, c.max.x + 7.0f, l.y, lf, white, l.text);
        text_at(painter, TextAnchor::Right, c.max.x + 109.0f, l.y, lf, white, l.value);
    }
    // Read-out for the day under the pointer.
    if (pointer && plot.contains(*pointer)) {
        const int day = std::clamp(int(std::lround((pointer->x - plot.min.x) / plot.width() * 365.0f)), 0, 365);
        const double x = day / 365.0;
        painter.line({px(x), plot.min.y}, {px(x), plot.max.y}, fade(p[kFaintText], 0.6f), 1.0f);
        std::vector<std::pair<std::size_t, double>> rows;
        // Newest year first; each row keeps its index so that its colour can be found.
        for (std::size_t i = years.size(); i-- > 0;) {
            const auto& ps = years[i].points;
            // A year whose points don't reach this day is left out; 1e-9 absorbs rounding.
            if (ps.empty() || x < ps.front().x - 1e-9 || x > ps.back().x + 1e-9) continue;
            // Finds the first point after the day and steps back one, so a day without a point
            // shows the last value before it. The points must be in order of x.
            auto it = std::upper_bound(ps.begin(), ps.end(), x + 1e-9,
                                       [](double v, const SeasonalPoint& q) { return v < q.x; });
            if (it != ps.begin()) rows.push_back({i, std::prev(it)->y});
        }
        const float h = 20.0f * float(rows.size()) + 36.0f;
        float bx = pointer->x + 14.0f;
        // 164 is the box's width of 150 plus the gap of 14, which puts the box left of the
        // pointer.
        if (bx + 150.0f > c.max.x) bx = pointer->x - 164.0f;
        const Rect box{{bx, plot.min.y + 4.0f}, {bx + 150.0f, plot.min.y + 4.0f + h}};
        painter.rect_filled(box, p[kFloating], 8.0f);
        painter.rect_stroke(box, p[kBorder], 8.0f, 1.0f);
        float ry = box.min.y + 16.0f;
        for (const auto& [i, v] : rows) {
            const Rgba colour = i < labels.size() ? labels[i].colour : p[kAccent];
            painter.circle_filled({box.min.x + 14.0f, ry}, 4.0f, colour);
            text_at(painter, TextAnchor::Left, box.min.x + 24.0f, ry, small, p[kWeakText],
                    std::to_string(years[i].year));
            text_at(painter, TextAnchor::Right, box.max.x - 10.0f, ry, lf, p[kStrongText], season_value_text(v));
            ry += 20.0f;
        }
        // Finds the last month starting on or before the day: day 50 is past 31 but not 60, so 50
        // - 31 + 1 reads "20 Feb".
        int m = 11;
        while (m > 0 && kMonthStarts[m] > day) --m;
        text_at(painter, TextAnchor::Centre, box.center().x, box.max.y - 16.0f, {FontFamily::Proportional, 11.5f},
                p[kFaintText], fmt::format("{} {}", day - kMonthStarts[m] + 1, kChartMonths[m]));
    }
    painter.pop_clip();
}

}  // namespace orv::app
