// box.new with its point form, table.new, table cells, clearing and merging;
// the plain setters and getters sit in the drawing table.
#include <algorithm>
#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/draw_handlers.hpp"

namespace orv::pine::draw {

Out box_new(SymbolContext& c, const Args& in, Value&) {
    // Declared out here because `a` below may refer to it for the rest of the function.
    std::vector<Value> moved;
    const bool point_form = points_lead(c.heap, in, 2);
    if (point_form) moved = point_form_args(c.heap, in, 2, 8);
    const Args& a = point_form ? moved : in;
    series::DrawnBox b;
    // An unreadable x is stored as series::kXNa and an unreadable price as NaN, so a box with na
    // corners is still created and gets a reference.
    b.left = drawing_x_or_na(draw_arg(a, 0));
    b.top = drawing_price_arg(draw_arg(a, 1));
    b.right = drawing_x_or_na(draw_arg(a, 2));
    b.bottom = drawing_price_arg(draw_arg(a, 3));
    b.border_color = drawing_color_arg(draw_arg(a, 4), kDrawingBlue);
    b.border_width = drawing_width_arg(draw_arg(a, 5));
    // The stored names are short: "line.style_dashed" is kept as "dashed", and a missing or
    // overlong text as "solid".
    b.border_style = text_arg(draw_arg(a, 6), "line.style_", "solid");
    b.extend = text_arg(draw_arg(a, 7), "extend.", "none");
    b.xloc = drawing_xloc_arg(draw_arg(a, 8));
    b.bgcolor = drawing_color_arg(draw_arg(a, 9), kDrawingBlue);
    b.text = display_text_arg(draw_arg(a, 10));
    b.text_size = text_arg(draw_arg(a, 11), "size.", "auto");
    b.text_color = drawing_color_arg(draw_arg(a, 12), kDrawingTextColor);
    b.text_halign = text_arg(draw_arg(a, 13), "text.align_", "center");
    b.text_valign = text_arg(draw_arg(a, 14), "text.align_", "center");
    return Value::object(heap_add_drawing(c.heap, DrawingKind::Box, std::move(b)));
}

namespace {

constexpr std::uint64_t kTableMaxSide = 100;

// Gives 1 for na, 0 or -3 and 100 for 250. A table made by table_new therefore has at least one
// column and row, which table_clear relies on when it subtracts 1 from the unsigned sides, and at
// most 10,000 cells.
std::uint64_t table_side_arg(const Value& v) {
    const std::int64_t n = arg_int(v).value_or(1);
    return std::uint64_t(std::clamp<std::int64_t>(n, 1, std::int64_t(kTableMaxSide)));
}

// Unlike drawing_width_arg, which reads NaN as 1, a missing width here is 0.
double table_width_arg(const Value& v) {
    const double w = drawing_price_arg(v);
    return std::isnan(w) ? 0.0 : w;
}

// A range bound of clear and merge: at least 0, unreadable values 0.
std::int64_t table_start_arg(const Value& v) { return std::max<std::int64_t>(arg_int(v).value_or(0), 0); }

}  // namespace

Out table_new(SymbolContext& c, const Args& a, Value&) {
    PineTable t;
    series::DrawnTable& d = t.table;
    d.position = text_arg(draw_arg(a, 0), "position.", "top_right");
    d.columns = table_side_arg(draw_arg(a, 1));
    d.rows = table_side_arg(draw_arg(a, 2));
    // Cells lie row by row in one vector, so its size must match both sides before a cell is
    // indexed.
    d.cells.resize(std::size_t(d.columns * d.rows));
    d.bgcolor = drawing_color_arg(draw_arg(a, 3), 0);
    d.frame_color = drawing_color_arg(draw_arg(a, 4), 0);
    d.frame_width = table_width_arg(draw_arg(a, 5));
    d.border_color = drawing_color_arg(draw_arg(a, 6), 0);
    d.border_width = table_width_arg(draw_arg(a, 7));
    return Value::object(heap_add_drawing(c.heap, DrawingKind::Table, std::move(t)));
}

// Finds the cell that places 1 and 2 name, or fails with a message giving the position and the
// table's size. The pointer leads into t.cells, so it holds only until that vector is resized.
PineResult<series::DrawnTableCell*> table_cell_ref(series::DrawnTable& t, const Args& a) {
    // A missing column or row becomes -1 and so takes the error path below, not cell 0.
    const std::int64_t column = arg_int(draw_arg(a, 1)).value_or(-1);
    const std::int64_t row = arg_int(draw_arg(a, 2)).value_or(-1);
    if (column < 0 || row < 0 || std::uint64_t(column) >= t.columns || std::uint64_t(row) >= t.rows)
        return pine_fail("Cell (" + std::to_string(column) + ", " + std::to_string(row) + ") is outside the table (" +
                             std::to_string(t.columns) + " columns \u00D7 " + std::to_string(t.rows) + " rows).",
                         0);
    // In a table of 4 columns, column 2 of row 1 is cell 2 + 1 * 4 = 6.
    const std::size_t k = std::size_t(std::uint64_t(column) + std::uint64_t(row) * t.columns);
    if (t.cells.size() <= k) t.cells.resize(std::size_t(t.columns * t.rows));
    return &t.cells[k];
}

// Rewrites the whole cell: a second call giving just a text also puts colours, sizes and tooltip
// back to their defaults. An id that names no live table answers na without an error, while a
// position outside the table stops the script.
Out table_cell(SymbolContext& c, const Args& a, Value&) {
    auto* t = c.heap.get_as<PineTable>(draw_arg(a, 0));
    if (!t) return Value::na();
    auto ref = table_cell_ref(t->table, a);
    if (!ref) return pine_fail(std::move(ref.error()));
    series::DrawnTableCell& cell = **ref;
    cell.text = display_text_arg(draw_arg(a, 3));
    cell.width = table_width_arg(draw_arg(a, 4));
    cell.height = table_width_arg(draw_arg(a, 5));
    cell.text_color = drawing_color_arg(draw_arg(a, 6), kDrawingTextColor);
    cell.text_halign = text_arg(draw_arg(a, 7), "text.align_", "center");
    cell.text_valign = text_arg(draw_arg(a, 8), "text.align_", "center");
    cell.text_size = text_arg(draw_arg(a, 9), "size.", "normal");
    cell.bgcolor = drawing_color_arg(draw_arg(a, 10), 0);
    cell.tooltip = display_text_arg(draw_arg(a, 11));
    return Value::na();
}

Out table_clear(SymbolContext& c, const Args& a, Value&) {
    auto* t = c.heap.get_as<PineTable>(draw_arg(a, 0));
    if (!t) return Value::na();
    series::DrawnTable& d = t->table;
    const std::int64_t start_column = table_start_arg(draw_arg(a, 1));
    const std::int64_t start_row = table_start_arg(draw_arg(a, 2));
    // Ends are unsigned: a negative end reaches the last column or row.
    const std::uint64_t end_column =
        std::min(std::uint64_t(arg_int(draw_arg(a, 3)).value_or(start_column)), d.columns - 1);
    const std::uint64_t end_row = std::min(std::uint64_t(arg_int(draw_arg(a, 4)).value_or(start_row)), d.rows - 1);
    // Ends are cut to the table but starts are not: start column 7 of 5 meets end 4 and nothing is
    // cleared. Past this test the loops stay inside the cells.
    if (std::uint64_t(start_row) > end_row || std::uint64_t(start_column) > end_column) return Value::na();
    d.cells.resize(std::size_t(d.columns * d.rows));
    for (std::uint64_t r = std::uint64_t(start_row); r <= end_row; ++r)
        for (std::uint64_t col = std::uint64_t(start_column); col <= end_column; ++col)
            d.cells[std::size_t(col + r * d.columns)] = series::DrawnTableCell{};
    return Value::na();
}

// Records the merge in the table's list, its bounds in argument order and raised to at least 0;
// the cells themselves are not changed.
Out table_merge_cells(SymbolContext& c, const Args& a, Value&) {
    auto* t = c.heap.get_as<PineTable>(draw_arg(a, 0));
    if (!t) return Value::na();
    t->table.merges.push_back(
        {std::uint64_t(table_start_arg(draw_arg(a, 1))), std::uint64_t(table_start_arg(draw_arg(a, 2))),
         std::uint64_t(table_start_arg(draw_arg(a, 3))), std::uint64_t(table_start_arg(draw_arg(a, 4)))});
    // The table is already on the heap when its list grows, so the added bytes are reported here.
    heap_note_growth(c.heap, sizeof(series::DrawnCellMerge));
    return Value::na();
}

}  // namespace orv::pine::draw
