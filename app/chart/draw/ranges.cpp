// The price, date and date-and-price ranges and the long and short positions.
#include "app/chart/draw/candles.hpp"
#include "app/chart/draw/figures.hpp"
#include "app/chart/draw/geometry.hpp"
#include "app/chart/draw/labels.hpp"
#include "app/chart/draw/measure_text.hpp"
#include "app/chart/draw/paint.hpp"
#include "app/chart/draw/profile.hpp"
#include "app/chart/view/profile.hpp"
#include "app/chart/view/small_painters.hpp"
#include "app/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

// The times may come in either order. Subtracting as unsigned gives the right distance even where
// the signed difference would overflow.
std::string span_duration_text(std::int64_t t0, std::int64_t t1) {
    const std::uint64_t d = t1 >= t0 ? std::uint64_t(t1) - std::uint64_t(t0) : std::uint64_t(t0) - std::uint64_t(t1);
    // The smaller units are remainders of the larger: 5,400,000 ms is 1 hour and 90 % 60 = 30
    // minutes, shown as "1h 30m". From one day on the minutes are dropped, so 90,000,000 ms reads
    // "1d 1h", and anything under a minute reads "0m".
    const std::uint64_t days = d / 86'400'000, hours = (d / 3'600'000) % 24, minutes = (d / 60'000) % 60;
    if (d > 86'399'999) return fmt::format("{}d {}h", days, hours);
    if (hours != 0) return fmt::format("{}h {}m", hours, minutes);
    return fmt::format("{}m", minutes);
}

std::string range_percent_text(double from, double to) {
    // A change measured from 0 has no percentage: show the missing mark
    // rather than a made-up 0.00 %.
    if (from == 0.0) return std::string(kMissing);
    const double pc = (to - from) / from * 100.0;
    return format_signed_percent(pc);
}

namespace {

constexpr Rgba kRiseBox{41, 98, 255, 255};
constexpr Rgba kFallBox{242, 54, 69, 255};
constexpr Rgba kRangeWhite{255, 255, 255, 255};

void paint_measure_arrow(Painter& painter, Vec2 from, Vec2 tip, Rgba colour) {
    painter.line(from, tip, colour, 1.0f);
    const Vec2 d = tip - from;
    const float len = length(d);
    // Coinciding ends leave a zero direction instead of dividing by zero, and the barbs shrink to
    // nothing.
    const Vec2 u = len > 0.0f ? d * (1.0f / len) : Vec2{};
    const float c = std::cos(0.6283185f), s = std::sin(0.6283185f);
    for (const float sign : {1.0f, -1.0f}) {
        // Rotates the direction by 36 degrees one way, then the other. Each barb runs back from
        // the tip for a quarter of the arrow's length, so a 40 pixel arrow gets barbs of 10.
        const Vec2 r{u.x * c - u.y * s * sign, u.x * s * sign + u.y * c};
        painter.line(tip, tip - r * (len / 4.0f), colour, 1.0f);
    }
}

// Relies on the caller having checked that there are two screen points; the test here covers the
// anchors.
void paint_range_measure(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    if (d.pts.size() < 2) return;
    const double p0 = d.pts[0].p, p1 = d.pts[1].p, dp = p1 - p0;
    // The count keeps its sign, so it is negative when the second anchor is the earlier one, while
    // the duration text has no sign.
    const double bars = std::round(p.mapping.time_to_bar_index(d.pts[1].t) - p.mapping.time_to_bar_index(d.pts[0].t));
    const std::int64_t n = saturate_ms(bars);
    const std::string price = format_decimals(dp, p.mapping.decimals);
    const std::string percent = range_percent_text(p0, p1);
    const std::string span = span_duration_text(d.pts[0].t, d.pts[1].t);
    std::string text;
    if (d.tool == DrawTool::PriceRange) text = fmt::format("{} ({})", price, percent);
    else if (d.tool == DrawTool::DateRange) text = fmt::format("{} bars, {}", n, span);
    else text = fmt::format("{} ({})\n{} bars, {}", price, percent, n, span);

    const Vec2 a = p.points[0], b = p.points[1];
    const float xm = (std::min(a.x, b.x) + std::max(a.x, b.x)) * 0.5f;
    const float ym = (std::min(a.y, b.y) + std::max(a.y, b.y)) * 0.5f;
    const Rgba colour = color_from_rgba_word(d.style.color);
    // Both arrows are drawn for all three range tools, through the middle of the box and pointing
    // from the first anchor towards the second.
    paint_measure_arrow(p.painter, {xm, a.y}, {xm, b.y}, colour);
    paint_measure_arrow(p.painter, {a.x, ym}, {b.x, ym}, colour);

    std::vector<std::string> lines;
    // Wrapping comes before measuring, because the label box is sized from the wrapped lines: the
    // widest line by the sum of the heights.
    wrap_text_lines(p.painter, kMeasureFont, text, 300.0f, lines);
    Vec2 size{};
    for (const std::string& line : lines) {
        const Vec2 s = p.painter.text_size(kMeasureFont, line);
        size = {std::max(size.x, s.x), size.y + s.y};
    }
    // The padding is twice the offset the text is painted at, 7 and 4, which leaves equal margins
    // on both sides.
    size = size + Vec2{14.0f, 8.0f};
    const Vec2 corner{xm - size.x * 0.5f, std::max(a.y, b.y) + 6.0f};
    // No change in price counts as a rise.
    p.painter.rect_filled({corner, corner + size}, dp >= 0.0 ? kRiseBox : kFallBox, 5.0f);
    paint_text_galley(p.painter, corner + Vec2{7.0f, 4.0f}, {lines, kMeasureFont, kRangeWhite});
}

// Paints the two zones first, then the entry line, then the labels, so that the text ends up on
// top.
void paint_position(const DrawPaint& p) {
    const auto g = position_tool_geometry(p.drawing.pts, p.points);
    if (!g) return;
    const double entry = g->entry, target = g->target, stop = g->stop;
    const float left = g->left, right = g->right;
    const PriceToY py(p.mapping.scale);
    const float ye = py(entry), yt = py(target), ys = py(stop);
    p.painter.rect_filled({{left, std::min(ye, yt)}, {right, std::max(ye, yt)}}, color_from_rgba_word(0x0899813C),
                          0.0f);
    p.painter.rect_filled({{left, std::min(ye, ys)}, {right, std::max(ye, ys)}}, color_from_rgba_word(0xF236453C),
                          0.0f);
    p.painter.line({left, ye}, {right, ye}, color_from_rgba_word(0x8C8C8CFF), 1.0f);
    const float xm = (left + right) * 0.5f;
    auto change = [&](double price) {
        // An entry of 0 makes this infinite or not a number, and the missing mark is shown
        // instead. An entry of 100 and a target of 101.6 give 1.6.
        const double pc = (price / entry - 1.0) * 100.0;
        return std::isfinite(pc) ? format_signed_percent(pc) : std::string(kMissing);
    };
    const Rect pane = p.pane();
    // The labels stay inside the pane, whatever part of the box shows.
    auto centre_inside = [&](const std::string& text) {
        const float half = (p.painter.text_size(kDrawPillFont, text).x + 12.0f) * 0.5f;
        // The left limit is applied last, so a label wider than the pane keeps its start visible.
        // In a pane from 0 to 200, a label 60 wide centred on 190 moves to 168.
        return std::max(std::min(xm, pane.max.x - 2.0f - half), pane.min.x + 2.0f + half);
    };
    const std::string target_text =
        "Target: " + drawing_price_text(target, p.mapping.decimals) + " (" + change(target) + ")";
    const std::string stop_text = "Stop: " + drawing_price_text(stop, p.mapping.decimals) + " (" + change(stop) + ")";
    // Screen y grows downwards, so ye > yt means the target is above the entry. The label then
    // goes above the target's edge, otherwise below it, which keeps it outside the coloured zone.
    // The stop label follows the same rule.
    paint_anchored_label(p.painter, {centre_inside(target_text), ye > yt ? yt - 4.0f : yt + 4.0f},
                         ye > yt ? kAlignCentreBottom : kAlignCentreTop, target_text, kRangeWhite,
                         color_from_rgba_word(0x089981FF));
    paint_anchored_label(p.painter, {centre_inside(stop_text), ye > ys ? ys - 4.0f : ys + 4.0f},
                         ye > ys ? kAlignCentreBottom : kAlignCentreTop, stop_text, kRangeWhite,
                         color_from_rgba_word(0xF23645FF));
    // A stop equal to the entry would divide by zero and shows 0.00. Entry 100, target 101.6 and
    // stop 99.2 give 1.6 / 0.8 = 2.00, the ratio a newly placed position starts with.
    const double ratio = entry == stop ? 0.0 : std::fabs((target - entry) / (entry - stop));
    const std::string rr = fmt::format("Risk/reward ratio: {:.2f}", ratio);
    // Right of the box; where the pane ends there, left of it; inside the pane either way.
    const float width = p.painter.text_size(kDrawPillFont, rr).x + 12.0f;
    float x = right + 6.0f;
    // In a pane from 0 to 500 with the box from 300 to 420 and a label 150 wide, 426 would end at
    // 576, so the label moves to 144. With the box starting at 100 the left side would give -56,
    // and the last step puts it at 348, over the box.
    if (x + width > pane.max.x - 2.0f) x = left - 6.0f - width;
    if (x < pane.min.x + 2.0f) x = std::max(pane.min.x + 2.0f, pane.max.x - 2.0f - width);
    paint_anchored_label(p.painter, {x, ye}, kAlignLeftCentre, rr, kRangeWhite, color_from_rgba_word(0x5A5A5AFF));
}

}  // namespace

// Returns false for a tool it does not handle or one with too few points. True means the tool was
// dealt with, even if there was nothing to draw.
bool paint_range_body(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    switch (d.tool) {
        case DrawTool::PriceRange:
        case DrawTool::DateRange:
        case DrawTool::DatePriceRange: {
            if (p.points.size() < 2) return false;
            const Vec2 a = p.points[0], b = p.points[1];
            // The fill goes down first so that the arrows and the label are painted over it.
            p.painter.rect_filled({{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}},
                                  p.fill, 0.0f);
            paint_range_measure(p);
            return true;
        }
        case DrawTool::PositionForecast: {
            if (p.points.size() < 2) return false;
            const Segment s = extended_segment(p.points[0], p.points[1], false, false, p.pane());
            p.styled(s.a, s.b);
            if (const auto label = info_line_label(d, p.mapping, p.painter)) {
                p.painter.rect_filled(label->box, p.stroke.colour, 4.0f);
                paint_lines(p.painter, label->box.min + Vec2{6.0f, 3.0f}, kMeasureFont, kRangeWhite, label->text);
            }
            p.painter.circle_filled(s.a, 3.0f, p.stroke.colour);
            p.painter.circle_filled(s.b, 3.0f, p.stroke.colour);
            return true;
        }
        case DrawTool::BarsPattern: {
            // Captured bars that yield no run draw nothing; the source stretch is shown only while
            // no bars have been captured.
            if (const auto run = bars_pattern_geometry(d, p.mapping)) {
                paint_candle_run(p.painter, *run, d, p.mapping, p.stroke);
            } else if (pattern_bars(d).empty()) {
                // Before capture: the stretch of bars the pattern will copy.
                const auto source = bars_pattern_source(d, p.mapping.bars);
                if (!source.empty()) {
                    // Bar positions are centres, so half a bar on each side covers the first and
                    // last candle whole.
                    const float half = p.mapping.view.bar_spacing / 2.0f;
                    const float l = p.mapping.view.index_to_x(p.mapping.time_to_bar_index(source.front().time)) - half;
                    const float r = p.mapping.view.index_to_x(p.mapping.time_to_bar_index(source.back().time)) + half;
                    p.painter.rect_filled({{l, p.pane().min.y}, {r, p.pane().max.y}},
                                          fade_colour(p.stroke.colour, 0.18f), 0.0f);
                }
            }
            return true;
        }
        case DrawTool::FixedRangeVolumeProfile:
        case DrawTool::AnchoredVolumeProfile: {
            if (d.pts.empty()) return false;
            if (const auto range = range_volume_profile_geometry(d, p.mapping)) {
                Mesh mesh;
                const float x0 = range->left, x1 = range->right;
                // The rows get 30 % of the range's width but at least 40 pixels: a range 200 wide
                // gives 60, and one 100 wide gives 40 rather than 30.
                paint_volume_profile(p.painter, mesh, range->profile, drawing_profile_style(), p.mapping.scale,
                                     {x0, std::max(0.3f * (x1 - x0), 40.0f), false, x0, x1});
                const auto [top, bottom] = profile_y_span(*range, p.mapping.scale);
                p.painter.rect_stroke({{range->left, top}, {range->right, bottom}}, fade_colour(p.stroke.colour, 0.5f),
                                      0.0f, 1.0f);
            }
            return true;
        }
        case DrawTool::GhostFeed:
            if (const auto run = ghost_feed_geometry(d, p.mapping))
                paint_candle_run(p.painter, *run, d, p.mapping, p.stroke);
            return true;
        case DrawTool::AnchoredVwap: {
            if (d.pts.empty()) return false;
            // The path is a shared scratch buffer that the geometry call fills, so it must be
            // painted before anything else reuses it.
            std::vector<Vec2>& line = p.scratch.path;
            const auto ends = anchored_vwap_geometry(d, p.mapping, line);
            if (line.size() >= 2) p.painter.polyline(line, p.stroke.colour, p.stroke.width, false);
            // The label and the dot belong to the whole line's ends, not to the
            // stretch in view.
            if (ends && d.style.labels)
                paint_anchored_label(p.painter, {ends->last.x + 6.0f, ends->last.y}, kAlignLeftCentre, "VWAP",
                                     kRangeWhite, p.stroke.colour);
            // Without line ends the dot falls back to the first screen point, so the tool still
            // leaves a mark.
            p.painter.circle_filled(ends ? ends->first : p.points.front(), 3.0f, p.stroke.colour);
            return true;
        }
        case DrawTool::LongPosition:
        case DrawTool::ShortPosition:
            // With fewer than three anchors nothing is painted, yet the tool still counts as
            // handled.
            if (d.pts.size() >= 3) paint_position(p);
            return true;
        default: return false;
    }
}

}  // namespace orv::app
