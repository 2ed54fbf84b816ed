// The handlers of the drawing built-ins that the drawing table names, and the
// shapes every drawing kind shares: the setter of one field, delete, copy and all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/natives/draw_args.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine::draw {

using Args = std::vector<Value>;
using Out = NativeResult;

const Value& draw_arg(const Args& a, std::size_t i);

// Runs `Apply(object, args)` when the first argument names a live T; always na.
template <class T, auto Apply>
Out set_field(SymbolContext& c, const Args& a, Value&) {
    if (T* o = c.heap.get_as<T>(draw_arg(a, 0))) Apply(*o, a);
    return Value::na();
}

// A text setter: the first argument names a live T whose `Field` takes the
// second, sharing its text (display_text_arg).
template <class T, series::SharedText T::*Field>
Out set_text_field(SymbolContext& c, const Args& a, Value&) {
    if (T* o = c.heap.get_as<T>(draw_arg(a, 0))) o->*Field = display_text_arg(draw_arg(a, 1));
    return Value::na();
}

// A getter's result: na for na or another kind, a failure for a non-object.
template <class T, auto Read>
Out get_field(SymbolContext& c, const Args& a, Value&) {
    const Value& id = draw_arg(a, 0);
    if (is_na(id)) return Value::na();
    if (id.tag != ValueTag::Object) return pine_fail(std::string(kNotADrawingText), 0);
    const T* o = c.heap.get_as<T>(id);
    return o ? Read(*o, a) : Value::na();
}

template <DrawingKind K>
Out drawing_delete(SymbolContext& c, const Args& a, Value&) {
    return heap_free_drawing(c.heap, draw_arg(a, 0), K);
}

template <DrawingKind K>
Out drawing_all(SymbolContext& c, const Args&, Value&) {
    return drawings_of_kind(c.heap, K);
}

// A deep copy of the live object a value names, or none.
std::optional<HeapObject> copy_of_live(const PineHeap& heap, const Value& id);

// A deep copy of any live object, entered in the list of kind K.
template <DrawingKind K>
Out drawing_copy(SymbolContext& c, const Args& a, Value&) {
    auto copy = copy_of_live(c.heap, draw_arg(a, 0));
    return copy ? Value::object(heap_add_drawing(c.heap, K, std::move(*copy))) : Value::na();
}

// Whether the first n arguments are chart.points: the point form of a call.
bool points_lead(const PineHeap& heap, const Args& a, std::size_t n);
// The coordinate form's argument list of a point-form call: the n leading
// points' x values (by the xloc at `xloc_at` of the moved list) and prices
// written into the first 2n places.
std::vector<Value> point_form_args(const PineHeap& heap, const Args& a, std::size_t n, std::size_t xloc_at);

Out chart_point_new(SymbolContext& c, const Args& a, Value&);
Out chart_point_from_index(SymbolContext& c, const Args& a, Value&);
Out chart_point_from_time(SymbolContext& c, const Args& a, Value&);
Out chart_point_now(SymbolContext& c, const Args& a, Value&);
Out chart_point_copy(SymbolContext& c, const Args& a, Value&);

Out label_new(SymbolContext& c, const Args& a, Value&);
Out label_set_point(SymbolContext& c, const Args& a, Value&);
Out line_new(SymbolContext& c, const Args& a, Value&);
Out line_set_first_point(SymbolContext& c, const Args& a, Value&);
Out line_set_second_point(SymbolContext& c, const Args& a, Value&);
Out line_get_price(SymbolContext& c, const Args& a, Value&);

Out box_new(SymbolContext& c, const Args& a, Value&);
Out table_new(SymbolContext& c, const Args& a, Value&);
Out table_cell(SymbolContext& c, const Args& a, Value&);
Out table_clear(SymbolContext& c, const Args& a, Value&);
Out table_merge_cells(SymbolContext& c, const Args& a, Value&);

// The cell that entries 1 and 2 name, or the failure for a cell outside the grid.
PineResult<series::DrawnTableCell*> table_cell_ref(series::DrawnTable& t, const Args& a);

// A cell setter: runs `Apply(cell, value)` on a live table's cell.
template <auto Apply>
Out set_cell(SymbolContext& c, const Args& a, Value&) {
    auto* t = c.heap.get_as<PineTable>(draw_arg(a, 0));
    if (!t) return Value::na();
    auto cell = table_cell_ref(t->table, a);
    if (!cell) return pine_fail(std::move(cell.error()));
    Apply(**cell, draw_arg(a, 3));
    return Value::na();
}

// A cell text setter: `Field` of a live table's cell takes the value.
template <series::SharedText series::DrawnTableCell::*Field>
Out set_cell_text(SymbolContext& c, const Args& a, Value&) {
    auto* t = c.heap.get_as<PineTable>(draw_arg(a, 0));
    if (!t) return Value::na();
    auto cell = table_cell_ref(t->table, a);
    if (!cell) return pine_fail(std::move(cell.error()));
    (*cell)->*Field = display_text_arg(draw_arg(a, 3));
    return Value::na();
}

Out linefill_new(SymbolContext& c, const Args& a, Value&);
Out linefill_get_line1(SymbolContext& c, const Args& a, Value&);
Out linefill_get_line2(SymbolContext& c, const Args& a, Value&);
Out polyline_new(SymbolContext& c, const Args& a, Value&);

}  // namespace orv::pine::draw
