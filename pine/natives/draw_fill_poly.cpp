// linefill.new and its line getters, and polyline.new, which copies its
// points out of an array of chart.point.
#include "pine/natives/draw_handlers.hpp"

namespace orv::pine::draw {

// Both arguments must carry the Object tag, or the call answers na and adds nothing to the heap.
// Only the tag is tested here, and the lines themselves are not looked up.
Out linefill_new(SymbolContext& c, const Args& a, Value&) {
    const Value& l1 = draw_arg(a, 0);
    const Value& l2 = draw_arg(a, 1);
    if (l1.tag != ValueTag::Object || l2.tag != ValueTag::Object) return Value::na();
    // The ids are kept as given: the fill shows only while both name live lines.
    PineLinefill f{l1.small, l2.small, drawing_color_arg(draw_arg(a, 2), kLinefillBlue)};
    return Value::object(heap_add_drawing(c.heap, DrawingKind::Linefill, f));
}

// Hands back the id stored when the fill was made, without looking the line up, so the result may
// name a line deleted since. A first argument that names no live linefill gives na.
Out linefill_get_line1(SymbolContext& c, const Args& a, Value&) {
    const auto* f = c.heap.get_as<PineLinefill>(draw_arg(a, 0));
    return f ? Value::object(f->line1) : Value::na();
}

// Mirrors linefill_get_line1 for the second id, with the same na result when no live linefill is
// named.
Out linefill_get_line2(SymbolContext& c, const Args& a, Value&) {
    const auto* f = c.heap.get_as<PineLinefill>(draw_arg(a, 0));
    return f ? Value::object(f->line2) : Value::na();
}

namespace {
constexpr std::size_t kPolylineMaxPoints = 10'000;
}  // namespace

// Everything is gathered in a local polyline, and the heap gains an object only on the last line,
// so a failure part way leaves nothing behind. An array without usable points still makes a
// polyline, one with an empty point list.
Out polyline_new(SymbolContext& c, const Args& a, Value&) {
    // The xloc is needed before the loop because it picks which x each point gives.
    const series::XLoc loc = drawing_xloc_arg(draw_arg(a, 3));
    const Value& points = draw_arg(a, 0);
    // A value that is no object gives na, while an object that is not a live array is an error in
    // the script and fails below.
    if (points.tag != ValueTag::Object) return Value::na();
    const auto* array = c.heap.get_as<PineArray>(points);
    if (!array) return pine_fail("polyline.new needs an array of chart.point.", 0);
    series::DrawnPolyline p;
    for (const Value& item : array->items) {
        const auto point = chart_point_arg(c.heap, item);
        // An item that is not a chart.point is passed over: it neither breaks the polyline nor
        // counts towards the limit.
        if (!point) continue;
        // The test runs before the push and after the skip, so 10,000 usable points pass and the
        // next usable one fails the call.
        if (p.points.size() == kPolylineMaxPoints) return pine_fail("A polyline can have at most 10,000 points.", 0);
        p.points.push_back({point->x(loc), point->price});
    }
    p.xloc = loc;
    p.curved = drawing_flag_arg(draw_arg(a, 1));
    p.closed = drawing_flag_arg(draw_arg(a, 2));
    p.line_color = drawing_color_arg(draw_arg(a, 4), kDrawingBlue);
    p.fill_color = drawing_color_arg(draw_arg(a, 5), 0);
    p.line_style = text_arg(draw_arg(a, 6), "line.style_", "solid");
    p.line_width = drawing_width_arg(draw_arg(a, 7));
    // The array pointer must not be used from here on, since adding an object may change the heap
    // it points into.
    return Value::object(heap_add_drawing(c.heap, DrawingKind::Polyline, std::move(p)));
}

}  // namespace orv::pine::draw
