// What every per-record step of the script-output painter shares: the
// conversion of drawing coordinates to the screen, and the steps themselves.
#pragma once

#include "app/chart/scripted/script_outputs.hpp"
#include "series/drawing_output.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace orv::app::scripted {

struct ScriptFrame {
    std::span<const Bar> bars;
    std::int64_t interval_ms = 60'000;
    BarView view;
    ScaleWindow scale;
    PriceToY to_y;
    Rect pane;

    // The fractional bar index of a coordinate.
    double index_of(std::int64_t x, series::XLoc loc) const {
        return loc == series::XLoc::BarTime ? time_to_bar_index(bars, interval_ms, x) : double(x);
    }
    float x_of(std::int64_t x, series::XLoc loc) const { return view.index_to_x(index_of(x, loc)); }
    // NaN for na, whatever the scale.
    float y_of(double price) const { return std::isnan(price) ? std::numeric_limits<float>::quiet_NaN() : to_y(price); }
};

inline bool finite_y(float y) { return std::isfinite(y); }

// Whether two rectangles (min/max corners, any order of growth) overlap.
inline bool overlaps(Rect a, Rect b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y;
}

// The part of the segment a-b inside r, as an interval of 0..1; none outside.
std::optional<std::pair<double, double>> clip_span(Vec2 a, Vec2 b, Rect r);

// Where dashes and dots are worth laying: the pane and a margin.
inline Rect stroke_bounds(const ScriptFrame& f, float width) { return f.pane.expanded(width + 4.0f); }

// Text wrapped at `wrap` pixels: the text itself when it fits, else a copy
// with line breaks between words.
struct WrappedText {
    std::string_view text;
    std::string broken;
    Vec2 size;
};
void wrap_text(const Painter& painter, FontSpec font, std::string_view text, float wrap, WrappedText& out);

// The per-record steps, each with the frame's mapping; each returns whether
// the record lay inside the pane (and so was painted).
bool line_visible(const ScriptFrame& f, const series::DrawnLine& l);
void paint_script_line(Painter& painter, const ScriptFrame& f, const series::DrawnLine& l);
bool linefill_visible(const ScriptFrame& f, const series::DrawnLinefill& l);
void paint_script_linefill(Painter& painter, const ScriptFrame& f, const series::DrawnLinefill& l, Mesh& mesh);
bool label_visible(const ScriptFrame& f, const series::DrawnLabel& l);
void paint_script_label(Painter& painter, const ScriptFrame& f, const series::DrawnLabel& l);
bool box_visible(const ScriptFrame& f, const series::DrawnBox& b);
void paint_script_box(Painter& painter, const ScriptFrame& f, const series::DrawnBox& b);
bool polyline_visible(const ScriptFrame& f, const series::DrawnPolyline& p);
void paint_script_polyline(Painter& painter, const ScriptFrame& f, const series::DrawnPolyline& p,
                           ScriptPaintScratch& scratch);
void paint_script_table(Painter& painter, Rect pane, const series::DrawnTable& t, ScriptPaintScratch& scratch);

}  // namespace orv::app::scripted
