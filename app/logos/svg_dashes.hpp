// The dash pieces of a document's strokes: a dash pattern a hundredth of a
// unit long cuts one path into millions of pieces, each drawn with its caps,
// which costs the SVG library seconds and a gigabyte. Counted from the text,
// before parsing, as the drawn elements are.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// What the dash count reads of one tag.
struct DashAttributes {
    std::string_view name, dasharray, font_size, style, view_box, width, height;
};

// The attributes that give a shape its outline's length.
struct ShapeAttributes {
    std::string_view name, d, points, x1, y1, x2, y2, width, height, r, rx, ry, path_length;
};

// Gathers the dash patterns, font sizes and sizes a document sets anywhere
// (attributes, style attributes, style sheets, however a reference or an
// escape spells them), then tells how densely any
// stroke of it may be cut. Where an element's pattern comes from (its own,
// an ancestor's, a rule, a referencing <use>) is not followed: the densest
// pattern of the document counts for every stroke.
class DashScan {
public:
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

    void tag(const DashAttributes& a);
    void sheet(std::string_view css);
    // After every tag and sheet was seen.
    void finish();

    // Dash pieces per unit of stroke length: 0 when nothing is dashed,
    // unbounded when a pattern cannot be read safely.
    double pieces_per_unit() const { return per_unit_; }
    // An upper bound of a shape's outline length in its own units (0 for an
    // element that is no shape); unbounded when a size cannot be read.
    double outline(const ShapeAttributes& s) const;
    // An upper bound of the outline of one glyph of text.
    double glyph_outline() const;

private:
    void css(std::string_view text);
    // The largest of `largest` and the length `text` gives; a percentage is
    // of the widest viewport, or unbounded where it is relative to another size.
    void length_of(std::string_view text, bool relative_unbounded, double& largest) const;

    // As the library reads them: references and escapes replaced.
    std::vector<std::string> patterns_, font_sizes_, sizes_;
    double per_unit_ = 0.0;
    double font_size_ = 0.0;
    double css_size_ = 0.0;  // the largest r, rx, ry, width or height a CSS text sets
    double viewport_min_ = kUnbounded, viewport_max_ = 0.0;
};

// The pieces a stroke of `length` makes at `per_unit`, saturated at `top`.
std::uint64_t dash_pieces(double length, double per_unit, std::uint64_t top);

// A text as the XML parser hands it on: character references and the five
// predefined entities replaced (others kept as they stand).
std::string xml_decoded(std::string_view text);
// A CSS text with its escapes replaced by the characters they stand for
// (those beyond ASCII by a placeholder: no property name holds one).
std::string css_decoded(std::string_view text);

// An upper bound of the length of a path's outline: straight pieces exactly,
// curves by their control polygons (never shorter than the curve), arcs by the
// whole ellipse they lie on; unbounded when the data cannot be read.
double path_outline(std::string_view d);

}  // namespace orv::app
