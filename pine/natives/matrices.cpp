// The matrix built-ins that make matrices, reach their elements, rows and
// columns, and change their shape. Elements are kept row by row; every check
// runs before the matrix changes, and nothing reads a matrix after a new
// object is stored, because storing may move the heap's objects.
#include <algorithm>
#include <string>

#include "pine/natives/args.hpp"
#include "pine/natives/collection_args.hpp"
#include "pine/natives/collection_handlers.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine {

// Stores cells and a shape as a new heap matrix, and with the handlers below builds, reads and
// edits such matrices. Cell (r, k) is items[r * columns + k], so items.size() must equal rows *
// columns; this function takes the shape on trust from its caller, and each edit of the shape must
// restore that equality. Handlers resolve argument 0, check the others against the shape, then
// either edit in place and return na or gather cells in a local vector and store that last. A
// matrix may have columns but no rows, or rows but no columns.
Value new_matrix_value(PineHeap& heap, std::vector<Value> items, std::uint64_t rows, std::uint64_t columns) {
    return Value::object(heap_alloc(heap, PineMatrix{std::move(items), rows, columns}));
}

namespace collection {

namespace {

const Value& matrix_param(const std::vector<Value>& a, std::size_t i) { return arg_at(a, i); }

// The half-open range of matrix.fill and matrix.submatrix against `bound`.
struct MatrixSpan {
    // Callers rely on from <= to <= bound: they loop over the range and subtract its ends as
    // unsigned numbers.
    std::uint64_t from = 0, to = 0;
};
// Bounds outside the matrix are clamped, not refused, and missing ones cover everything. With
// bound 5, the arguments 3 and 9 give 3 to 5. The arguments 4 and 2 give 4 to 4, an empty range,
// where the bare values would make to - from wrap around.
MatrixSpan matrix_span(const Value& from_arg, const Value& to_arg, std::uint64_t bound) {
    const std::int64_t b = std::int64_t(bound);
    const std::int64_t from = std::clamp<std::int64_t>(int_arg(from_arg, 0), 0, b);
    const std::int64_t to = std::clamp<std::int64_t>(int_arg(to_arg, b), 0, b);
    return {std::uint64_t(from), std::uint64_t(std::max(from, to))};
}

// The row or column that array_id adds: none for na, else the array's items.
PineResult<std::optional<std::vector<Value>>> added_items(PineHeap& heap, const Value& v) {
    // The empty optional means "fill with na" and differs from an array without items, which is a
    // line of length zero.
    if (v.tag == ValueTag::Na || v.is_absent()) return std::optional<std::vector<Value>>{};
    auto arr = array_arg(heap, v);
    if (!arr) return pine_fail(std::move(arr.error()));
    // Copies the items, so the callers may move from the result while the script's array keeps its
    // own.
    return std::optional<std::vector<Value>>((*arr)->items);
}

// An insert position: a whole number with the default `count`, anything beyond `count` (negatives too) appends.
std::uint64_t insert_position(const Value& v, std::uint64_t count) {
    // The cast turns a negative number into a huge unsigned one, which the minimum then cuts to
    // count. With count 3, position 1 stays 1, while 7 and -1 both become 3.
    const auto pos = std::uint64_t(int_arg(v, std::int64_t(count)));
    return std::min(pos, count);
}

// A row or column to remove: the last one for na, else an index.
PineResult<std::uint64_t> removed_position(const Value& v, std::uint64_t count) {
    // Needs count > 0, since 0 - 1 would wrap; remove_matrix_line refuses an empty matrix before
    // it calls this.
    if (v.tag == ValueTag::Na || v.is_absent()) return count - 1;
    return index_arg(v, count);
}

// The element that the row and column arguments name (a bad row is reported first).
PineResult<Value*> matrix_cell(PineHeap& heap, const std::vector<Value>& a) {
    auto m = matrix_arg(heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    PineMatrix& mx = **m;
    auto r = index_arg(matrix_param(a, 1), mx.rows);
    if (!r) return pine_fail(std::move(r.error()));
    auto col = index_arg(matrix_param(a, 2), mx.columns);
    if (!col) return pine_fail(std::move(col.error()));
    // Points into the matrix's own storage, so it holds only until the items are resized or the
    // heap stores a new object. matrix_get and matrix_set use it at once.
    return &mx.items[*r * mx.columns + *col];
}

// Takes a row (or a column) out into a new array; the last one when the
// position is na. A row is one contiguous run; a column is gathered in one pass.
NativeResult remove_matrix_line(SymbolContext& c, const std::vector<Value>& a, bool row) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    PineMatrix& mx = **m;
    const std::uint64_t count = row ? mx.rows : mx.columns;
    // Must come before removed_position and before the columns - 1 below, both of which need at
    // least one line.
    if (count == 0) return pine_fail(row ? "The matrix has no rows." : "The matrix has no columns.", 0);
    auto pos = removed_position(matrix_param(a, 1), count);
    if (!pos) return pine_fail(std::move(pos.error()));
    std::vector<Value> removed;
    if (row) {
        // In a matrix of 3 rows and 2 columns, row 1 is the run of items 2 and 3. Its values are
        // moved out first, then the erase closes the gap and shifts the later rows up.
        const auto first = mx.items.begin() + std::ptrdiff_t(*pos * mx.columns);
        const auto last = first + std::ptrdiff_t(mx.columns);
        removed.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        mx.items.erase(first, last);
        --mx.rows;
    } else {
        std::vector<Value> rest;
        removed.reserve(mx.rows);
        rest.reserve(mx.rows * (mx.columns - 1));
        // Sends each cell to one of two lists in row order. Taking column 1 out of a b c / d e f
        // puts b e in removed and a c d f in rest, which is already the layout of the narrower
        // matrix.
        for (std::uint64_t r = 0; r < mx.rows; ++r)
            for (std::uint64_t k = 0; k < mx.columns; ++k)
                (k == *pos ? removed : rest).push_back(std::move(mx.items[r * mx.columns + k]));
        mx.items = std::move(rest);
        // Lowered after the loop, whose index arithmetic needs the old width.
        --mx.columns;
    }
    // The matrix has its final items and shape by now, so it need not be touched once the new
    // array is stored.
    return new_array_value(c.heap, std::move(removed));
}

// Exchanges two rows (or two columns) element by element.
NativeResult swap_matrix_lines(SymbolContext& c, const std::vector<Value>& a, bool rows) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    PineMatrix& mx = **m;
    const std::uint64_t bound = rows ? mx.rows : mx.columns;
    auto first = index_arg(matrix_param(a, 1), bound);
    if (!first) return pine_fail(std::move(first.error()));
    auto second = index_arg(matrix_param(a, 2), bound);
    if (!second) return pine_fail(std::move(second.error()));
    // Both indexes have been checked by now, so a bad index fails even when the two are equal.
    if (*first == *second) return Value::na();
    // The number of cells in one line: a row has as many as there are columns, and the other way
    // round.
    const std::uint64_t count = rows ? mx.columns : mx.rows;
    for (std::uint64_t k = 0; k < count; ++k) {
        // A row's cells are adjacent and a column's are one row width apart. Swapping columns 0
        // and 2 of a matrix with 3 columns exchanges, at k = 1, items 3 and 5.
        const std::uint64_t p = rows ? *first * mx.columns + k : k * mx.columns + *first;
        const std::uint64_t q = rows ? *second * mx.columns + k : k * mx.columns + *second;
        mx.items[p].swap(mx.items[q]);
    }
    return Value::na();
}

}  // namespace

NativeResult matrix_new(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto rows = dimension_arg(matrix_param(a, 0));
    if (!rows) return pine_fail(std::move(rows.error()));
    auto columns = dimension_arg(matrix_param(a, 1));
    if (!columns) return pine_fail(std::move(columns.error()));
    // Exactly 100,000 elements still pass. The test comes before the vector is built, so an
    // oversized request allocates nothing.
    if (*rows * *columns > kCollectionItemLimit) return pine_fail("A matrix can't have more than 100,000 elements.", 0);
    return new_matrix_value(c.heap, std::vector<Value>(*rows * *columns, matrix_param(a, 2)), *rows, *columns);
}

NativeResult matrix_copy(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    // A separate object in a local first: heap_alloc may move the matrix that m points to.
    PineMatrix copy = **m;
    return Value::object(heap_alloc(c.heap, std::move(copy)));
}

NativeResult matrix_rows(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    return Value::integer(std::int64_t((*m)->rows));
}

NativeResult matrix_columns(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    return Value::integer(std::int64_t((*m)->columns));
}

NativeResult matrix_elements_count(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    // Zero when either dimension is zero, even if the other is not.
    return Value::integer(std::int64_t((*m)->rows * (*m)->columns));
}

NativeResult matrix_is_square(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    // A matrix of 0 rows and 0 columns counts as square.
    return Value::boolean((*m)->rows == (*m)->columns);
}

NativeResult matrix_get(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto cell = matrix_cell(c.heap, a);
    if (!cell) return pine_fail(std::move(cell.error()));
    // Returns the cell's Value itself, not the pointer, so the result doesn't depend on the matrix
    // afterwards.
    return **cell;
}

NativeResult matrix_set(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto cell = matrix_cell(c.heap, a);
    if (!cell) return pine_fail(std::move(cell.error()));
    **cell = matrix_param(a, 3);
    return Value::na();
}

NativeResult matrix_row(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const PineMatrix& mx = **m;
    auto r = index_arg(matrix_param(a, 1), mx.rows);
    if (!r) return pine_fail(std::move(r.error()));
    // The index check guarantees that a whole row follows: row 1 of a matrix with 3 columns is
    // items 3 to 5.
    const auto first = mx.items.begin() + std::ptrdiff_t(*r * mx.columns);
    std::vector<Value> row(first, first + std::ptrdiff_t(mx.columns));
    return new_array_value(c.heap, std::move(row));
}

NativeResult matrix_col(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const PineMatrix& mx = **m;
    auto col = index_arg(matrix_param(a, 1), mx.columns);
    if (!col) return pine_fail(std::move(col.error()));
    std::vector<Value> column;
    column.reserve(mx.rows);
    // Steps through the items one row width at a time, from the top row down.
    for (std::uint64_t r = 0; r < mx.rows; ++r) column.push_back(mx.items[r * mx.columns + *col]);
    return new_array_value(c.heap, std::move(column));
}

NativeResult matrix_add_row(SymbolContext& c, const std::vector<Value>& a, Value&) {
    // The array is resolved before the matrix, so its error is the one reported when both
    // arguments are bad.
    auto added = added_items(c.heap, matrix_param(a, 2));
    if (!added) return pine_fail(std::move(added.error()));
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    PineMatrix& mx = **m;
    const std::uint64_t pos = insert_position(matrix_param(a, 1), mx.rows);
    std::vector<Value> row;
    if (*added) {
        row = std::move(**added);
        // A matrix that has rows fixes the length of a new one. Without rows there are no cells to
        // agree with, so any length is accepted.
        if (mx.rows > 0 && row.size() != mx.columns)
            return pine_fail("The row has " + std::to_string(row.size()) + " items; the matrix has " +
                                 std::to_string(mx.columns) + " columns.",
                             0);
        // The first row sets the width. It has to be set before the insert offset below is
        // computed and before the row is counted.
        if (mx.rows == 0) mx.columns = row.size();
    } else {
        // The matrix's own width is used, so adding na to a matrix of 0 rows and 3 columns makes
        // it 1 by 3.
        row.assign(mx.columns, Value::na());
    }
    heap_note_growth(c.heap, row.size() * sizeof(Value));
    // The offset is the start of row pos. In a matrix with 3 columns, position 1 inserts before
    // item 3, and a position equal to the row count appends at the end.
    mx.items.insert(mx.items.begin() + std::ptrdiff_t(pos * mx.columns), std::make_move_iterator(row.begin()),
                    std::make_move_iterator(row.end()));
    ++mx.rows;
    return Value::na();
}

NativeResult matrix_add_col(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto added = added_items(c.heap, matrix_param(a, 2));
    if (!added) return pine_fail(std::move(added.error()));
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    PineMatrix& mx = **m;
    const std::uint64_t pos = insert_position(matrix_param(a, 1), mx.columns);
    // Kept apart because rows may grow below, and the copy loop must not read cells of rows that
    // didn't exist.
    const std::uint64_t old_rows = mx.rows;
    std::uint64_t rows = mx.rows;
    std::vector<Value> column;
    if (*added) {
        column = std::move(**added);
        // A matrix without rows takes its row count from the array. One of 0 rows and 2 columns
        // that gets three items at position 2 becomes 3 by 3, each row reading na, na, item.
        if (rows == 0) rows = column.size();
    } else {
        column.assign(rows, Value::na());
    }
    // Can fail only for a given array on a matrix that already has rows; in the other cases the
    // size was made to match just above.
    if (column.size() != rows)
        return pine_fail("The column has " + std::to_string(column.size()) + " items; the matrix has " +
                             std::to_string(rows) + " rows.",
                         0);
    // A matrix of columns without rows gains rows here: their other cells are na.
    std::vector<Value> items;
    // A column can't be inserted as one run, so the whole cell list is rebuilt in a single pass
    // with one reservation.
    items.reserve(rows * (mx.columns + 1));
    for (std::uint64_t r = 0; r < rows; ++r) {
        for (std::uint64_t k = 0; k < mx.columns; ++k) {
            // Puts the new cell before the old one at pos: adding 8 9 at position 1 to 1 2 / 3 4
            // gives 1 8 2 / 3 9 4.
            if (k == pos) items.push_back(std::move(column[r]));
            items.push_back(r < old_rows ? std::move(mx.items[r * mx.columns + k]) : Value::na());
        }
        // The loop over k never reaches pos when the column is appended. Exactly one of the two
        // pushes runs per row, so column[r] is moved from once.
        if (pos == mx.columns) items.push_back(std::move(column[r]));
    }
    // Must precede the assignment below, because it takes the growth from the old item count. The
    // cells moved out above still count in that size.
    heap_note_growth(c.heap, (items.size() - mx.items.size()) * sizeof(Value));
    mx.items = std::move(items);
    mx.rows = rows;
    ++mx.columns;
    return Value::na();
}

NativeResult matrix_remove_row(SymbolContext& c, const std::vector<Value>& a, Value&) {
    return remove_matrix_line(c, a, true);
}

NativeResult matrix_remove_col(SymbolContext& c, const std::vector<Value>& a, Value&) {
    return remove_matrix_line(c, a, false);
}

NativeResult matrix_fill(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    PineMatrix& mx = **m;
    // Refers to the argument, not to a cell, so overwriting the cells can't change it halfway.
    const Value& value = matrix_param(a, 1);
    // The ends are exclusive: with 4 rows, the arguments 1 and 3 fill rows 1 and 2.
    const MatrixSpan rows = matrix_span(matrix_param(a, 2), matrix_param(a, 3), mx.rows);
    const MatrixSpan cols = matrix_span(matrix_param(a, 4), matrix_param(a, 5), mx.columns);
    for (std::uint64_t r = rows.from; r < rows.to; ++r)
        for (std::uint64_t k = cols.from; k < cols.to; ++k) mx.items[r * mx.columns + k] = value;
    return Value::na();
}

NativeResult matrix_transpose(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const PineMatrix& mx = **m;
    std::vector<Value> items;
    items.reserve(mx.items.size());
    // Walks the old columns as the new rows: 1 2 3 / 4 5 6 becomes 1 4 / 2 5 / 3 6.
    for (std::uint64_t k = 0; k < mx.columns; ++k)
        for (std::uint64_t r = 0; r < mx.rows; ++r) items.push_back(mx.items[r * mx.columns + k]);
    // Read from the matrix before the new one is stored, after which mx may no longer be valid.
    const std::uint64_t rows = mx.columns, columns = mx.rows;
    return new_matrix_value(c.heap, std::move(items), rows, columns);
}

NativeResult matrix_reshape(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto rows = dimension_arg(matrix_param(a, 1));
    if (!rows) return pine_fail(std::move(rows.error()));
    auto columns = dimension_arg(matrix_param(a, 2));
    if (!columns) return pine_fail(std::move(columns.error()));
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    PineMatrix& mx = **m;
    // The items stay where they are and just the row width changes, so the counts must be equal. 1
    // 2 3 / 4 5 6 reshaped to 3 by 2 reads 1 2 / 3 4 / 5 6, unlike a transpose.
    if (*rows * *columns != mx.items.size())
        return pine_fail("Can't reshape " + std::to_string(mx.items.size()) + " elements into " +
                             matrix_shape_text(*rows, *columns) + ".",
                         0);
    mx.rows = *rows;
    mx.columns = *columns;
    return Value::na();
}

NativeResult matrix_submatrix(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, matrix_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const PineMatrix& mx = **m;
    const MatrixSpan rows = matrix_span(matrix_param(a, 1), matrix_param(a, 2), mx.rows);
    const MatrixSpan cols = matrix_span(matrix_param(a, 3), matrix_param(a, 4), mx.columns);
    std::vector<Value> items;
    items.reserve((rows.to - rows.from) * (cols.to - cols.from));
    for (std::uint64_t r = rows.from; r < rows.to; ++r)
        for (std::uint64_t k = cols.from; k < cols.to; ++k) items.push_back(mx.items[r * mx.columns + k]);
    // An empty range still gives a matrix: with no rows but all 3 columns selected, the result is
    // 0 by 3.
    return new_matrix_value(c.heap, std::move(items), rows.to - rows.from, cols.to - cols.from);
}

NativeResult matrix_swap_rows(SymbolContext& c, const std::vector<Value>& a, Value&) {
    return swap_matrix_lines(c, a, true);
}

NativeResult matrix_swap_columns(SymbolContext& c, const std::vector<Value>& a, Value&) {
    return swap_matrix_lines(c, a, false);
}

}  // namespace collection
}  // namespace orv::pine
