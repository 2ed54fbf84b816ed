/*
 * Draws volume rows and the mean-close line over the main pane. paint_profile_studies picks the
 * studies to draw and branches on their id: "vap" goes to paint_vap, "vpvr" builds one profile
 * from the visible bars, and "vpsv" builds one for each session in view. Both kinds of profile end
 * in paint_volume_profile, which knows nothing of studies and takes a finished style and
 * placement. The mesh is scratch space shared by successive profiles, cleared before each is built
 * and flushed before its lines are drawn.
 */
#include "app/chart/view/profile.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/mapping.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/view/study_view.hpp"
#include "app/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

// The low byte is alpha: 4D is about 30 percent and B3 about 70, so rows from va_low to va_high
// stand out in the same hue.
constexpr series::Color kProfileUp = 0x2962FF4D;
constexpr series::Color kProfileDown = 0xFBC02D4D;
constexpr series::Color kProfileVaUp = 0x2962FFB3;
constexpr series::Color kProfileVaDown = 0xFBC02DB3;
constexpr series::Color kProfilePoc = 0xFF0000FF;
constexpr series::Color kVapDefault = 0xFF9800FF;
constexpr FontSpec kVapFont{FontFamily::Medium, 11.5f};

ProfileStyle profile_style_of(series::Color up, series::Color down, series::Color va_up, series::Color va_down,
                              series::Color poc) {
    // Only colours are set here; split_up_down, poc and va_lines keep the struct's defaults until
    // a caller changes them.
    ProfileStyle s;
    s.up = color_from_rgba_word(up);
    s.down = color_from_rgba_word(down);
    s.va_up = color_from_rgba_word(va_up);
    s.va_down = color_from_rgba_word(va_down);
    s.poc_color = color_from_rgba_word(poc);
    // Opaque from the straight colour; a fully transparent one has no colour left: black.
    s.va_line = (va_up & 0xFF) == 0 ? Rgba{0, 0, 0, 255} : color_from_rgba_word(va_up | 0xFF);
    return s;
}

// Draws a level at the plain mean of the closes from first to last, both included, without
// weighting by volume: closes 10, 11 and 15 give 12. The level moves as the visible range changes.
// Needs first <= last < chart.bars.size(), which keeps the divisor at least 1.
void paint_vap(Painter& painter, const StudyEntry& study, const Chart& chart, const PaneFrame& frame, std::size_t first,
               std::size_t last) {
    const series::Inputs& in = study.instance.inputs;
    const series::Color colour = series::study_input_color(in, "color", kVapDefault);
    const std::int64_t width = series::study_input_int(in, "width");
    const float w = float(std::clamp<std::int64_t>(width, 1, 4));
    double sum = 0.0;
    for (std::size_t i = first; i <= last; ++i) sum += chart.bars[i].close;
    const double mean = sum / double(last - first + 1);
    const PaneLayout& main = frame.main();
    const float y = main.scale.price_to_y(mean);
    const Rgba c = color_from_rgba_word(colour);
    painter.line({main.rect.min.x, y}, {frame.plot.max.x, y}, c, w);
    // The anchor is the text's bottom right corner, so the label ends 6 short of the plot's edge
    // and sits 3 above the line.
    paint_text_at(painter, {frame.plot.max.x - 6.0f, y - 3.0f}, 1.0f, 1.0f, kVapFont, c,
                  "VAP " + format_decimals(mean, chart_price_decimals(chart)));
}

}  // namespace

// Null inputs give the default colours and leave the switches at the struct's defaults; otherwise
// each input overrides its own field.
ProfileStyle volume_profile_style(const series::Inputs* inputs) {
    if (!inputs) return profile_style_of(kProfileUp, kProfileDown, kProfileVaUp, kProfileVaDown, kProfilePoc);
    ProfileStyle s = profile_style_of(series::study_input_color(*inputs, "up", kProfileUp),
                                      series::study_input_color(*inputs, "down", kProfileDown),
                                      series::study_input_color(*inputs, "va_up", kProfileVaUp),
                                      series::study_input_color(*inputs, "va_down", kProfileVaDown),
                                      series::study_input_color(*inputs, "poc_color", kProfilePoc));
    // Only the exact text "Total" turns the split off.
    s.split_up_down = series::study_input_text(*inputs, "volume") != "Total";
    s.poc = series::study_input_bool(*inputs, "poc");
    s.va_lines = series::study_input_bool(*inputs, "va_lines");
    return s;
}

ProfileStyle drawing_profile_style() {
    ProfileStyle s = volume_profile_style(nullptr);
    s.poc = true;
    return s;
}

// Works in two passes: the first finds the largest row total, the second scales each row against
// it, so the longest row is exactly max_width wide. Returning early leaves the mesh untouched and
// draws no lines either.
void paint_volume_profile(Painter& painter, Mesh& mesh, const series::VolumeProfile& p, const ProfileStyle& style,
                          const ScaleWindow& scale, const ProfilePlacement& place) {
    // The shorter list sets the count, so neither is read past its end.
    const std::size_t rows = std::min(p.up.size(), p.down.size());
    if (rows == 0) return;
    double peak = 0.0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double total = p.up[i] + p.down[i];
        if (!std::isnan(total)) peak = std::max(peak, total);
    }
    // peak divides every total below. The negated comparison also rejects a NaN width.
    if (!(place.max_width > 0.0f) || !(peak > 0.0)) return;
    const PriceToY to_y(scale);
    const float ax = place.anchor_x;
    mesh.clear();
    for (std::size_t i = 0; i < rows; ++i) {
        // Row i covers low + i * row_height up to the next multiple: with low 100 and height 2,
        // row 3 runs from 106 to 108. The higher price is the smaller y, hence top.
        float top = to_y(p.low + double(i + 1) * p.row_height);
        float bottom = to_y(p.low + double(i) * p.row_height);
        // Trimming half a unit from each side leaves a gap of one between neighbours. Thinner rows
        // stay whole, or they would shrink to almost nothing.
        if (bottom - top > 3.0f) {
            top += 0.5f;
            bottom -= 0.5f;
        }
        const bool in_va = i >= p.va_low && i <= p.va_high;
        const Rgba up = in_va ? style.va_up : style.up;
        const Rgba down = in_va ? style.va_down : style.down;
        const double total = p.up[i] + p.down[i];
        const float full = float(total / peak * double(place.max_width));
        // With peak 200 and max_width 120, a total of 50 is 30 wide; if 20 of it is up, first is
        // 12 and the down part fills 12 to 30. The test on total avoids dividing by zero, and a
        // NaN row gets NaN widths, which mesh_fill_rect drops.
        const float first = style.split_up_down && total > 0.0 ? float(p.up[i] / total * double(full)) : full;
        if (place.grow_left) mesh_fill_rect(mesh, ax - first, top, ax, bottom, up);
        else mesh_fill_rect(mesh, ax, top, ax + first, bottom, up);
        if (style.split_up_down && full > first) {
            if (place.grow_left) mesh_fill_rect(mesh, ax - full, top, ax - first, bottom, down);
            else mesh_fill_rect(mesh, ax + first, top, ax + full, bottom, down);
        }
    }
    // Flushed before the lines, so that they reach the painter after the rows and lie over them.
    flush_mesh(painter, mesh);
    if (style.poc) {
        // The half puts the line through the middle of the row, not on its edge.
        const float y = to_y(p.low + (double(p.poc) + 0.5) * p.row_height);
        painter.line({place.line_x0, y}, {place.line_x1, y}, style.poc_color, 1.0f);
    }
    if (style.va_lines) {
        // One row further gives the upper edge of row va_high, so the two lines enclose the whole
        // range: rows 2 to 5 of height 2 from 100 give 112 and 104.
        const float hi = to_y(p.low + double(p.va_high + 1) * p.row_height);
        const float lo = to_y(p.low + double(p.va_low) * p.row_height);
        painter.line({place.line_x0, hi}, {place.line_x1, hi}, style.va_line, 1.0f);
        painter.line({place.line_x0, lo}, {place.line_x1, lo}, style.va_line, 1.0f);
    }
}

void paint_profile_studies(Painter& painter, Mesh& mesh, const Chart& chart, const PaneFrame& frame) {
    // An empty chart must leave here, since size() - 1 below would wrap around.
    if (chart.bars.empty() || !frame.has_bars || frame.panes.empty() || frame.first >= chart.bars.size()) return;
    const std::size_t first = frame.first;
    const std::size_t last = std::min(frame.last, chart.bars.size() - 1);
    const PaneLayout& main = frame.main();
    for (const StudyEntry& study : chart.studies) {
        // The entry must be known to be set before its id is read below.
        if (study.pane != 0 || !study_shows(study, chart.tf.unit) || !study.instance.entry) continue;
        const std::string& id = study.instance.entry->id;
        const series::Inputs& in = study.instance.inputs;
        if (id == "vap") {
            paint_vap(painter, study, chart, frame, first, last);
            continue;
        }
        if (id != "vpvr" && id != "vpsv") continue;
        const auto rows = std::size_t(series::study_input_count(in, "rows"));
        // Both inputs are percentages: 70 becomes 0.7.
        const double va = series::study_input_float(in, "va") / 100.0;
        const double width = series::study_input_float(in, "width") / 100.0;
        const ProfileStyle style = volume_profile_style(&in);
        if (id == "vpvr") {
            // Only visible bars count, so this profile is rebuilt from a different range as the
            // chart is scrolled.
            const auto profile = series::volume_profile_rows(chart.bars.data() + first, last - first + 1, rows, va);
            if (!profile) continue;
            const float left = main.rect.min.x, right = frame.plot.max.x;
            const bool at_left = series::study_input_text(in, "placement") == "Left";
            // Rows start at the chosen edge and grow inward, while the lines cross the full plot:
            // a width of 30 percent on a plot 800 wide allows rows up to 240.
            paint_volume_profile(painter, mesh, *profile, style, main.scale,
                                 {at_left ? left : right, float(width * double(right - left)), !at_left, left, right});
            continue;
        }
        // Sessions: the first is taken whole, even when it began off screen.
        const std::size_t flagged = std::min(chart.bars.size(), chart.day_flags.size());
        // A nonzero flag starts a session. With flags 1, 0, 0, 1, 0 and first at 2, s walks back
        // to 0; the sessions are then bars 0 to 2 and 3 to 4.
        std::size_t s = first;
        if (s > 0 && s < chart.day_flags.size())
            while (s > 0 && chart.day_flags[s] == 0) --s;
        while (s <= last) {
            // e is bounded by the flags, not by last, so a session running off the right side is
            // also taken whole.
            std::size_t e = s;
            while (e + 1 < flagged && chart.day_flags[e + 1] == 0) ++e;
            const auto profile = series::volume_profile_rows(chart.bars.data() + s, e - s + 1, rows, va);
            if (profile) {
                // Half a bar on each side covers the outer bars fully: bars 10 to 14 at spacing 8
                // span 40, not 32.
                const float half = frame.view.bar_spacing * 0.5f;
                const float x0 = frame.view.index_to_x(double(s)) - half;
                const float x1 = frame.view.index_to_x(double(e)) + half;
                paint_volume_profile(painter, mesh, *profile, style, main.scale,
                                     {x0, float(double(x1 - x0) * width), false, x0, x1});
            }
            s = e + 1;
        }
    }
}

}  // namespace orv::app
