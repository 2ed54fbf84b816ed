// label.new, line.new with their point forms, the point setters and
// line.get_price; the plain setters and getters sit in the drawing table.
#include <limits>

#include "pine/natives/draw_handlers.hpp"

namespace orv::pine::draw {

// The caller must have had true from points_lead for the same n, because the points are
// dereferenced unchecked, and n may be at most 2, the size of p. For label.new with a point and a
// text, n is 1: the point fills places 0 and 1 as x and price, and the text moves from place 1 to
// place 2.
std::vector<Value> point_form_args(const PineHeap& heap, const Args& a, std::size_t n, std::size_t xloc_at) {
    ChartPoint p[2];
    for (std::size_t k = 0; k < n; ++k) p[k] = *chart_point_arg(heap, a[k]);
    std::vector<Value> out = normalize_point_args(a, n, n * 2);
    // A call with little more than its points can leave a list shorter than 2n, and the writes
    // below index it directly.
    if (out.size() < n * 2) out.resize(n * 2);
    // The xloc is looked up in the moved list, so xloc_at counts in coordinate form. It has to lie
    // at or past 2n, as 3 does for labels and 4 for lines, or a coordinate would take its place.
    const series::XLoc loc = drawing_xloc_arg(draw_arg(out, xloc_at));
    for (std::size_t k = 0; k < n; ++k) {
        out[k * 2] = Value::integer(p[k].x(loc));
        out[k * 2 + 1] = Value::floating(p[k].price);
    }
    return out;
}

// All n arguments have to be points. A line.new call with one point and one number is therefore
// read in the coordinate form.
bool points_lead(const PineHeap& heap, const Args& a, std::size_t n) {
    // The length is tested first because the loop indexes the list directly.
    if (a.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (!chart_point_arg(heap, a[k])) return false;
    return true;
}

// Both forms of the call end in one argument list, so the fields are read by the same indexes
// whichever form the script used.
Out label_new(SymbolContext& c, const Args& in, Value&) {
    // Declared outside the branch because the reference below may bind to it and is used until the
    // end of the function.
    std::vector<Value> moved;
    const bool point_form = points_lead(c.heap, in, 1);
    if (point_form) moved = point_form_args(c.heap, in, 1, 3);
    const Args& a = point_form ? moved : in;
    series::DrawnLabel l;
    l.x = drawing_x_or_na(draw_arg(a, 0));
    l.y = drawing_price_arg(draw_arg(a, 1));
    l.text = display_text_arg(draw_arg(a, 2));
    l.xloc = drawing_xloc_arg(draw_arg(a, 3));
    l.yloc = text_arg(draw_arg(a, 4), "yloc.", "price");
    l.color = drawing_color_arg(draw_arg(a, 5), kDrawingBlue);
    l.style = text_arg(draw_arg(a, 6), "label.style_", "label_down");
    l.textcolor = drawing_color_arg(draw_arg(a, 7), kDrawingTextColor);
    l.size = text_arg(draw_arg(a, 8), "size.", "normal");
    l.textalign = text_arg(draw_arg(a, 9), "text.align_", "center");
    l.tooltip = display_text_arg(draw_arg(a, 10));
    return Value::object(heap_add_drawing(c.heap, DrawingKind::Label, std::move(l)));
}

// The point is read in the xloc the label already has, which stays as it is. A value that is no
// point leaves both coordinates alone.
Out label_set_point(SymbolContext& c, const Args& a, Value&) {
    auto* l = c.heap.get_as<series::DrawnLabel>(draw_arg(a, 0));
    if (!l) return Value::na();
    if (const auto p = chart_point_arg(c.heap, draw_arg(a, 1))) {
        l->x = p->x(l->xloc);
        l->y = p->price;
    }
    return Value::na();
}

// Works as label_new does, but needs two leading points, which fill places 0 to 3 and put the xloc
// at place 4.
Out line_new(SymbolContext& c, const Args& in, Value&) {
    std::vector<Value> moved;
    const bool point_form = points_lead(c.heap, in, 2);
    if (point_form) moved = point_form_args(c.heap, in, 2, 4);
    const Args& a = point_form ? moved : in;
    series::DrawnLine l;
    l.x1 = drawing_x_or_na(draw_arg(a, 0));
    l.y1 = drawing_price_arg(draw_arg(a, 1));
    l.x2 = drawing_x_or_na(draw_arg(a, 2));
    l.y2 = drawing_price_arg(draw_arg(a, 3));
    l.xloc = drawing_xloc_arg(draw_arg(a, 4));
    l.extend = text_arg(draw_arg(a, 5), "extend.", "none");
    l.color = drawing_color_arg(draw_arg(a, 6), kDrawingBlue);
    l.style = text_arg(draw_arg(a, 7), "line.style_", "solid");
    l.width = drawing_width_arg(draw_arg(a, 8));
    return Value::object(heap_add_drawing(c.heap, DrawingKind::Line, std::move(l)));
}

namespace {
// Shared body of the two point setters, where `second` picks the end to move. Both coordinates of
// that end change together or not at all, and the x follows the line's own xloc.
Out set_line_point(SymbolContext& c, const Args& a, bool second) {
    auto* l = c.heap.get_as<series::DrawnLine>(draw_arg(a, 0));
    if (!l) return Value::na();
    if (const auto p = chart_point_arg(c.heap, draw_arg(a, 1))) {
        (second ? l->x2 : l->x1) = p->x(l->xloc);
        (second ? l->y2 : l->y1) = p->price;
    }
    return Value::na();
}
}  // namespace

Out line_set_first_point(SymbolContext& c, const Args& a, Value&) { return set_line_point(c, a, false); }
Out line_set_second_point(SymbolContext& c, const Args& a, Value&) { return set_line_point(c, a, true); }

// get_field deals with na, non-objects and dead ids, so the lambda sees only a live line.
Out line_get_price(SymbolContext& c, const Args& a, Value& s) {
    return get_field<series::DrawnLine, [](const series::DrawnLine& l, const Args& args) {
        // An end without an x gives no slope, so the answer is NaN.
        if (l.x1 == series::kXNa || l.x2 == series::kXNa)
            return Value::floating(std::numeric_limits<double>::quiet_NaN());
        // A vertical line would divide by zero below, so its first price is the answer for
        // whatever x was asked.
        if (l.x1 == l.x2) return Value::floating(l.y1);
        const double x = drawing_price_arg(draw_arg(args, 1));
        // The difference is taken in unsigned arithmetic, which wraps, because overflow in a
        // signed subtraction is undefined behaviour.
        const double run = double(std::int64_t(std::uint64_t(l.x2) - std::uint64_t(l.x1)));
        // The line is treated as endless, so an x beyond either end is extrapolated. With ends
        // (10, 100) and (20, 120), x = 15 gives 100 + 5 * 20 / 10 = 110, and x = 25 gives 130.
        return Value::floating(l.y1 + (x - double(l.x1)) * (l.y2 - l.y1) / run);
    }>(c, a, s);
}

}  // namespace orv::pine::draw
