// chart.point built-ins: points are plain user objects that the drawing
// built-ins read, never entered in a drawing list.
#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/draw_handlers.hpp"

namespace orv::pine::draw {

const Value& draw_arg(const Args& a, std::size_t i) { return arg_at(a, i); }

// The script passes time, index, price, but new_chart_point takes the index before the time, hence
// the order 1, 0, 2.
Out chart_point_new(SymbolContext& c, const Args& a, Value&) {
    return new_chart_point(c.heap, draw_arg(a, 1), draw_arg(a, 0), draw_arg(a, 2));
}

// The time stays na, so the point carries only a bar index to place it by.
Out chart_point_from_index(SymbolContext& c, const Args& a, Value&) {
    return new_chart_point(c.heap, draw_arg(a, 0), Value::na(), draw_arg(a, 1));
}

// The reverse of chart_point_from_index: the index is na and only the time places the point.
Out chart_point_from_time(SymbolContext& c, const Args& a, Value&) {
    return new_chart_point(c.heap, Value::na(), draw_arg(a, 0), draw_arg(a, 1));
}

// Fills in both the index and the time, so the point can serve under either xloc. Before there is
// a bar, the time is 0 and the default price NaN.
Out chart_point_now(SymbolContext& c, const Args& a, Value&) {
    const bool any = c.bar_len() > 0;
    const std::int64_t time = any ? c.bar_back(0).time : 0;
    Value price = draw_arg(a, 0);
    // A price the script gives wins, and the close of the current bar is used only for na.
    if (is_na(price)) price = Value::floating(any ? c.bar_back(0).close : std::nan(""));
    return new_chart_point(c.heap, Value::integer(c.bar_index), Value::integer(time), std::move(price));
}

// The tag is tested before `small` is read as an id. The copy is returned by value, so no pointer
// into the heap is held when the caller then adds the copy to that same heap.
std::optional<HeapObject> copy_of_live(const PineHeap& heap, const Value& id) {
    if (id.tag != ValueTag::Object) return std::nullopt;
    const HeapObject* o = heap.get(id.small);
    if (!o) return std::nullopt;
    return heap_copy_object(*o);
}

Out chart_point_copy(SymbolContext& c, const Args& a, Value&) {
    auto copy = copy_of_live(c.heap, draw_arg(a, 0));
    // heap_alloc is used where drawing_copy uses heap_add_drawing, which keeps the copy out of the
    // drawing lists.
    return copy ? Value::object(heap_alloc(c.heap, std::move(*copy))) : Value::na();
}

}  // namespace orv::pine::draw
