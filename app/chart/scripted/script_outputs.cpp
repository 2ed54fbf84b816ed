#include "app/chart/scripted/script_outputs.hpp"

#include "app/chart/scripted/script_frame.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace orv::app {

namespace scripted {

namespace {

// The most records of each kind a script can keep alive: what one frame may
// have to paint at worst (labels, lines, boxes, tables, linefills, polylines).
constexpr std::size_t kMostLabels = 500, kMostLines = 500, kMostBoxes = 500, kMostTables = 40, kMostLinefills = 50,
                      kMostPolylines = 100;

// Lists the records of one kind that lie in the pane, then paints the newest
// `most` of them in stored order.
template <class Record, class Visible, class Paint>
void paint_kind(const std::vector<Record>& records, std::size_t most, std::vector<std::uint32_t>& visible,
                Visible&& is_visible, Paint&& paint) {
    visible.clear();
    for (std::size_t k = 0; k < records.size(); ++k)
        if (is_visible(records[k])) visible.push_back(std::uint32_t(k));
    const std::size_t from = visible.size() > most ? visible.size() - most : 0;
    for (std::size_t k = from; k < visible.size(); ++k) paint(records[visible[k]]);
}

std::int64_t bar_interval_ms(std::span<const Bar> bars) {
    if (bars.size() < 2) return 60'000;
    return std::max<std::int64_t>(bars[bars.size() - 1].time - bars[bars.size() - 2].time, 1);
}

}  // namespace

std::optional<std::pair<double, double>> clip_span(Vec2 a, Vec2 b, Rect r) {
    // Liang-Barsky: the parameter interval of a + t (b - a) inside r.
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {double(b.x) - a.x, double(b.y) - a.y};
    const double lo[2] = {double(r.min.x) - a.x, double(r.min.y) - a.y};
    const double hi[2] = {double(r.max.x) - a.x, double(r.max.y) - a.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0.0) {
            if (lo[axis] > 0.0 || hi[axis] < 0.0) return std::nullopt;
            continue;
        }
        double ta = lo[axis] / d[axis], tb = hi[axis] / d[axis];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return std::nullopt;
    }
    return std::pair{t0, t1};
}

void wrap_text(const Painter& painter, FontSpec font, std::string_view text, float wrap, WrappedText& out) {
    out.text = text;
    out.size = painter.text_size(font, text);
    if (out.size.x <= wrap || text.empty()) return;
    // Greedy breaks between words; a word wider than the wrap stays whole.
    // Each word is measured once and a line's width is the sum of its words
    // and spaces, so a long text costs its length, not its length squared.
    const float space = painter.text_size(font, " ").x;
    out.broken.clear();
    out.broken.reserve(text.size());
    bool line_empty = true;
    float line_width = 0.0f;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            out.broken.push_back('\n');
            line_empty = true;
            line_width = 0.0f;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
        const std::string_view word = text.substr(i, j - i);
        if (!word.empty()) {
            const float w = painter.text_size(font, word).x;
            if (line_empty) {
                line_width = w;
            } else if (line_width + space + w > wrap) {
                out.broken.push_back('\n');
                line_width = w;
            } else {
                out.broken.push_back(' ');
                line_width += space + w;
            }
            out.broken.append(word);
            line_empty = false;
        }
        i = j;
        while (i < text.size() && text[i] == ' ') ++i;
    }
    out.text = out.broken;
    out.size = painter.text_size(font, out.text);
}

}  // namespace scripted

float text_size_pixels(std::string_view size) {
    if (size.empty() || size == "normal" || size == "auto") return 12.0f;
    if (size == "tiny") return 8.0f;
    if (size == "small") return 10.0f;
    if (size == "large") return 16.0f;
    if (size == "huge") return 24.0f;
    // Anything else as a decimal number, "inf" and "nan" included.
    const std::string text(size);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || std::isnan(v)) return 12.0f;
    return float(std::clamp(v, 4.0, 64.0));
}

void stroke_script_path(Painter& painter, std::span<const Vec2> points, float width, Rgba colour,
                        std::string_view style, Rect within) {
    if (points.size() < 2 || colour.a == 0) return;
    const bool dashed = style == "dashed";
    if (!dashed && style != "dotted") {
        painter.polyline(points, colour, width, false);
        return;
    }
    // The pattern runs along the whole path, carried over its vertices:
    // 7 px dashes and 5 px gaps, or a dot every 4 px, from the first point.
    // Only the part of each segment inside `within` is walked, so a line
    // reaching far off the pane costs no more than one that fits.
    const double period = dashed ? 12.0 : 4.0;
    const float radius = std::max(0.6f * width, 1.0f);
    double pos = 0.0;  // where in the pattern the segment starts
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const Vec2 a = points[k], b = points[k + 1];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (!(len > 0.0) || !std::isfinite(len)) continue;
        const auto span = scripted::clip_span(a, b, within);
        if (span) {
            const double ux = dx / len, uy = dy / len;
            auto at = [&](double t) { return Vec2{float(a.x + ux * t), float(a.y + uy * t)}; };
            const double t0 = span->first * len, t1 = span->second * len;
            // The first pattern start at or after t0.
            const double phase = std::fmod(pos + t0, period);
            double start = t0 - phase;
            for (; start < t1; start += period) {
                if (dashed) {
                    const double d0 = std::max(start, t0), d1 = std::min(start + 7.0, t1);
                    if (d1 > d0) painter.line(at(d0), at(d1), colour, width);
                } else if (start >= t0 - 1e-9) {
                    painter.circle_filled(at(start), radius, colour);
                }
            }
            // A dot that lands on the path's last point.
            if (!dashed && k + 2 == points.size() && std::fabs(start - len) < 1e-6 && t1 >= len - 1e-9)
                painter.circle_filled(b, radius, colour);
        }
        pos = std::fmod(pos + len, period);
    }
}

void paint_arrow_head(Painter& painter, Vec2 tip, Vec2 from, float width, Rgba colour) {
    Vec2 d{tip.x - from.x, tip.y - from.y};
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len > 0.0f) d = {d.x / len, d.y / len};
    if (!std::isfinite(d.x)) return;
    const float size = 2.0f * width + 6.0f;
    const Vec2 base{tip.x - d.x * size, tip.y - d.y * size};
    const Vec2 n{-d.y * size * 0.5f, d.x * size * 0.5f};
    const Vec2 tri[3] = {tip, {base.x + n.x, base.y + n.y}, {base.x - n.x, base.y - n.y}};
    painter.convex_filled(tri, colour);
}

std::pair<Vec2, Vec2> extend_script_segment(Vec2 p1, Vec2 p2, std::string_view extend, Rect pane) {
    const bool right = extend == "right", left = extend == "left", both = extend == "both";
    if (!right && !left && !both) return {p1, p2};
    const float L = pane.min.x - 10.0f, R = pane.max.x + 10.0f;
    if (std::fabs(p2.x - p1.x) < 1e-6f) {
        if (right) return {p1, {p1.x, p1.y <= p2.y ? pane.max.y : pane.min.y}};
        if (left) return {{p1.x, p2.y <= p1.y ? pane.max.y : pane.min.y}, p2};
        return {{p1.x, pane.min.y}, {p1.x, pane.max.y}};
    }
    auto y_at = [&](float X) { return p1.y + (X - p1.x) * (p2.y - p1.y) / (p2.x - p1.x); };
    const Vec2 lo = p2.x >= p1.x ? p1 : p2, hi = p2.x >= p1.x ? p2 : p1;
    if (right) return {lo, {R, y_at(R)}};
    if (left) return {{L, y_at(L)}, hi};
    return {{L, y_at(L)}, {R, y_at(R)}};
}

void paint_script_outputs(Painter& painter, const series::DrawingOutput& output, std::span<const Bar> bars,
                          const BarView& view, const ScaleWindow& scale, Rect pane, ScriptPaintScratch& scratch) {
    using namespace scripted;
    const ScriptFrame f{bars, bar_interval_ms(bars), view, scale, PriceToY(scale), pane};
    auto& vis = scratch.visible;
    paint_kind(
        output.linefills, kMostLinefills, vis, [&](const auto& r) { return linefill_visible(f, r); },
        [&](const auto& r) { paint_script_linefill(painter, f, r, scratch.mesh); });
    paint_kind(
        output.boxes, kMostBoxes, vis, [&](const auto& r) { return box_visible(f, r); },
        [&](const auto& r) { paint_script_box(painter, f, r); });
    paint_kind(
        output.polylines, kMostPolylines, vis, [&](const auto& r) { return polyline_visible(f, r); },
        [&](const auto& r) { paint_script_polyline(painter, f, r, scratch); });
    paint_kind(
        output.lines, kMostLines, vis, [&](const auto& r) { return line_visible(f, r); },
        [&](const auto& r) { paint_script_line(painter, f, r); });
    paint_kind(
        output.labels, kMostLabels, vis, [&](const auto& r) { return label_visible(f, r); },
        [&](const auto& r) { paint_script_label(painter, f, r); });
    paint_kind(
        output.tables, kMostTables, vis, [](const auto&) { return true; },
        [&](const auto& r) { paint_script_table(painter, pane, r, scratch); });
}

}  // namespace orv::app
