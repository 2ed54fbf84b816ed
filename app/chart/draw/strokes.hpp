// The painting primitives of drawings: a segment in a line style whose dash
// pattern stays put when the pane cuts the segment, a rounded text box, a
// label pill placed against a point, and the texts of levels and prices.
#pragma once

#include "app/ui/painter.hpp"
#include "series/study_styles.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

struct DrawStroke {
    float width = 1.0f;
    Rgba colour{};
};

// Alignment of a label box against its point: low byte horizontal (0 left,
// 1 centre, else right), high byte vertical (0 top, 2 bottom, else centre).
enum : std::uint16_t {
    kAlignLeftTop = 0,
    kAlignCentreTop = 1,
    kAlignLeftCentre = 256,
    kAlignCentreCentre = 257,
    kAlignRightCentre = 258,
    kAlignLeftBottom = 512,
    kAlignCentreBottom = 513,
    kAlignRightBottom = 514,
};

// Solid: one line. Dashed (7 on, 5 off) and dotted (dots every 4): clipped to
// the painter's clip grown by the width, the pattern phased from `a`.
void stroke_styled_polyline(Painter& painter, Rect clip, Vec2 a, Vec2 b, DrawStroke stroke, series::LineStyle style);
// A path in a line style with the dash pattern running on along it; only the
// parts inside the clip (grown by the width) are dashed, each visible run
// starting its pattern afresh.
void stroke_clipped_path(Painter& painter, Rect clip, std::span<const Vec2> path, DrawStroke stroke,
                         series::LineStyle style);
// A dashed path with its own on and off lengths (guides, middle lines), the
// pattern running on across its corners.
void stroke_dashed(Painter& painter, std::span<const Vec2> path, float on, float off, DrawStroke stroke);
inline void stroke_dashed(Painter& painter, Vec2 a, Vec2 b, float on, float off, DrawStroke stroke) {
    const Vec2 segment[2] = {a, b};
    stroke_dashed(painter, segment, on, off, stroke);
}

// The top-left corner of a box of `size` placed at `at` by the alignment.
Vec2 aligned_corner(Vec2 at, Vec2 size, std::uint16_t align);
// Text placed by the alignment of its own box.
void paint_aligned_text(Painter& painter, Vec2 at, std::uint16_t align, FontSpec font, Rgba colour,
                        std::string_view text);
// A pill of "medium" 12 points: the text's size + (12, 6), corner radius 4.
// Returns the box.
Rect paint_anchored_label(Painter& painter, Vec2 at, std::uint16_t align, std::string_view text, Rgba text_colour,
                          Rgba background);

// A premultiplied colour with every byte scaled by k.
Rgba fade_colour(Rgba c, float k);
// 0, 0.236, 1, 4.236: the shortest text that reads back as the value.
std::string level_value_text(double v);
// A price in the pane's decimals, "—" when not finite.
std::string drawing_price_text(double price, std::uint64_t decimals);

inline constexpr FontSpec kLevelLabelFont{FontFamily::Proportional, 11.0f};
inline constexpr FontSpec kDrawPillFont{FontFamily::Medium, 12.0f};

}  // namespace orv::app
