/*
 * Picks the bars that deserve a time label and draws the grid, borders and texts.
 * select_time_labels weighs bars by how large a calendar step they begin, then accepts them
 * heaviest first while they keep their distance from those already accepted. The grid and text
 * painters take the resulting list with the same BarView, so lines and labels fall on the same
 * bars.
 */
#include "app/chart/ui/time_axis.hpp"

#include "app/chart/mod/time_texts.hpp"
#include "app/chart/view/primitives.hpp"
#include "series/civil_date.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

// The largest field that differs sets the band, and the roundness of its new value the rank inside
// it. From 09:58 to 10:03 the hour differs, so the weight is 30 whatever the minutes are.
std::uint8_t time_label_weight(const CivilTime& prev, const CivilTime& now) {
    if (prev.year != now.year) return 70;
    if (prev.month != now.month) return 60;
    if (prev.day != now.day) return 50;
    if (prev.hour != now.hour) {
        const int h = now.hour;
        if (h == 0 || h == 12) return 34;
        if (h == 6 || h == 18) return 33;
        if (h % 6 == 3) return 32;
        return 30;
    }
    if (prev.minute != now.minute) {
        const int m = now.minute;
        if (m == 0 || m == 30) return 24;
        if (m == 15 || m == 45) return 23;
        if (m % 5 == 0) return 22;
        return 20;
    }
    if (prev.second != now.second) return 10;
    return 0;
}

std::string time_label_text(std::uint8_t weight, const CivilTime& t) {
    switch (weight) {
        case 70: return fmt::format("{}", t.year);
        // The clamp keeps the table index within 0 to 11 even for a month out of range.
        case 60: return std::string(kMonthNames[std::size_t(std::clamp<int>(t.month, 1, 12) - 1)]);
        case 50: return fmt::format("{}", t.day);
        case 10: return fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
        default: return fmt::format("{:02}:{:02}", t.hour, t.minute);
    }
}

void select_time_labels(std::span<const Bar> bars, std::size_t first, std::size_t last, float bar_spacing,
                        core::TimeUnit unit, const date::time_zone* zone, TimeLabelScratch& scratch,
                        std::vector<TimeLabel>& out) {
    out.clear();
    if (bars.empty() || last < first) return;
    last = std::min(last, bars.size() - 1);
    // first may lie past the data once last is clamped; the unsigned count below would then wrap
    // around.
    if (first > last) return;
    const bool intraday =
        unit == core::TimeUnit::Second || unit == core::TimeUnit::Minute || unit == core::TimeUnit::Hour;
    series::ZoneOffsets offsets(intraday ? zone : nullptr);
    const std::size_t n = last - first + 1;
    const std::size_t step = std::max<std::size_t>(1, n / 2000);
    auto& cands = scratch.candidates;
    cands.clear();
    // With first at 0 the bar is compared with itself, gets weight 0 and so never carries a label.
    std::optional<CivilTime> ref = civil_time_in_zone(bars[first > 0 ? first - 1 : 0].time, offsets);
    for (std::size_t i = first; i <= last; i += step) {
        const std::optional<CivilTime> now = civil_time_in_zone(bars[i].time, offsets);
        if (now && ref) {
            const std::uint8_t w = time_label_weight(*ref, *now);
            if (w != 0) cands.push_back({i, w, *now});
        }
        // From 4000 bars on, step is at least 2, so the reference must be the bar just before the
        // next sample, not the last sample. With 10000 bars step is 5: after bar 0 comes bar 5,
        // weighed against bar 4.
        if (n >= 4000 && i + step <= last) ref = civil_time_in_zone(bars[i + step - 1].time, offsets);
        else ref = now;
    }
    // Heaviest first, earlier bars first within a weight. The candidates come
    // in bar order, so a stable counting sort on the weight gives that order
    // in two passes.
    std::array<std::size_t, 257> at{};
    // Counts go one place up, so after the running sum at[k] is where key k starts. Weight 70 has
    // key 185 and is counted in at[186]; weight 0 would need at[256], hence 257 places.
    for (const TimeLabelCandidate& c : cands) ++at[std::size_t(255 - c.weight) + 1];
    for (std::size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
    auto& ordered = scratch.ordered;
    ordered.resize(cands.size());
    for (const TimeLabelCandidate& c : cands) ordered[at[std::size_t(255 - c.weight)]++] = c;
    // The gap is in bars, rounded up: a spacing of 8 points gives 11.25, so 12 bars.
    const double gap_f = std::ceil(90.0 / double(std::max(bar_spacing, 0.01f)));
    const std::size_t gap = gap_f >= 1.8e19 ? SIZE_MAX : std::size_t(gap_f);
    auto& kept = scratch.kept;
    kept.clear();
    for (const TimeLabelCandidate& c : ordered) {
        // kept stays sorted, so checking the nearest bar on each side is enough, and neither
        // subtraction can go below zero. With gap 12 and bar 40 kept, bar 51 is dropped and bar 52
        // passes.
        const auto it = std::lower_bound(kept.begin(), kept.end(), c.bar);
        if (it != kept.begin() && c.bar - *(it - 1) < gap) continue;
        if (it != kept.end() && *it - c.bar < gap) continue;
        kept.insert(it, c.bar);
        out.push_back({time_label_text(c.weight, c.fields), c.bar, c.weight});
    }
    // Labels were accepted in order of weight, so bar order has to be restored.
    std::sort(out.begin(), out.end(), [](const TimeLabel& a, const TimeLabel& b) { return a.bar < b.bar; });
}

void paint_time_grid(Painter& painter, std::span<const TimeLabel> labels, const BarView& view, Rect plot,
                     float pixels_per_point, Rgba colour) {
    for (const TimeLabel& l : labels) {
        const float x = snap_to_pixel(view.index_to_x(double(l.bar)), pixels_per_point);
        painter.line({x, plot.min.y}, {x, plot.max.y}, colour, 1.0f);
    }
}

void paint_axis_borders(Painter& painter, Rect plot, Rect area, float time_axis_bottom, float pixels_per_point,
                        Rgba colour) {
    // This border runs on below the plot to the foot of the time axis, and the horizontal one
    // spans the whole area.
    const float x = snap_to_pixel(plot.max.x, pixels_per_point);
    painter.line({x, plot.min.y}, {x, time_axis_bottom}, colour, 1.0f);
    const float y = snap_to_pixel(plot.max.y, pixels_per_point);
    painter.line({area.min.x, y}, {area.max.x, y}, colour, 1.0f);
}

void paint_time_labels(Painter& painter, std::span<const TimeLabel> labels, const BarView& view, Rect plot,
                       Rect time_axis, FontSpec axis_font, Rgba colour) {
    const float mid = (time_axis.min.y + time_axis.max.y) * 0.5f;
    for (const TimeLabel& l : labels) {
        const float x = view.index_to_x(double(l.bar));
        // Labels centred within 16 points of a plot edge are left out; the negated test also drops
        // a NaN x.
        if (!(x > plot.min.x + 16.0f && x < plot.max.x - 16.0f)) continue;
        const FontSpec font = l.weight >= 60 ? FontSpec{FontFamily::Semibold, 12.0f} : axis_font;
        paint_text_at(painter, {x, mid}, 0.5f, 0.5f, font, colour, l.text);
    }
}

}  // namespace orv::app
