// The handlers of the collection built-ins, one per Pine name (the array.new
// family shares one), for the collection table to list.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/heap.hpp"

namespace orv::pine {

struct SymbolContext;

// Stores a new array or matrix and returns its reference; `kind` what the
// maker knows of the array's items.
Value new_array_value(PineHeap& heap, std::vector<Value> items, ItemKind kind = ItemKind::Any);
Value new_matrix_value(PineHeap& heap, std::vector<Value> items, std::uint64_t rows, std::uint64_t columns);

namespace collection {

using Handler = NativeResult(SymbolContext&, const std::vector<Value>&, Value&);

// Arrays: creating, reading and changing.
Handler array_new, array_from, array_size, array_get, array_set, array_first, array_last, array_push, array_unshift,
    array_pop, array_shift, array_insert, array_remove, array_clear, array_concat, array_copy, array_slice, array_fill,
    array_reverse;
// Arrays: search, statistics, order, text.
Handler array_includes, array_indexof, array_lastindexof, array_sum, array_avg, array_min, array_max, array_range,
    array_median, array_mode, array_stdev, array_variance, array_covariance, array_percentile_linear_interpolation,
    array_percentile_nearest_rank, array_percentrank, array_standardize, array_abs, array_sort, array_sort_indices,
    array_join, array_every, array_some, array_binary_search, array_binary_search_leftmost,
    array_binary_search_rightmost;
// Maps.
Handler map_new, map_put, map_get, map_contains, map_remove, map_size, map_clear, map_keys, map_values, map_copy,
    map_put_all;
// Matrices: creation, access and shape.
Handler matrix_new, matrix_rows, matrix_columns, matrix_elements_count, matrix_get, matrix_set, matrix_row, matrix_col,
    matrix_add_row, matrix_add_col, matrix_remove_row, matrix_remove_col, matrix_fill, matrix_copy, matrix_transpose,
    matrix_reshape, matrix_is_square, matrix_swap_rows, matrix_swap_columns, matrix_submatrix;
// Matrices: arithmetic and statistics.
Handler matrix_sum, matrix_diff, matrix_mult, matrix_avg, matrix_min, matrix_max, matrix_median, matrix_trace,
    matrix_det, matrix_inv;

// The calls of one argument made straight from it (OneArgFn): array.new's
// family of a size alone, array.size, array.min and array.max.
using OneArg = bool(SymbolContext&, const Value&, Value&);
OneArg array_new_one, array_size_one, array_min_one, array_max_one;
// array.min(id) and array.max(id) of an array's items (`largest`), na where
// none is a number; array.new's array of n copies of `fill`.
Value array_extreme(const PineArray& a, bool largest);
Value array_of(PineHeap& heap, std::uint64_t n, const Value& fill);

// Row-major n×n floats: the determinant by elimination with partial pivoting
// (no tolerance), and the Gauss-Jordan inverse (none when a pivot is below 1e-12).
double matrix_determinant(std::vector<double> m, std::size_t n);
std::optional<std::vector<double>> matrix_inverse(std::vector<double> m, std::size_t n);

}  // namespace collection

}  // namespace orv::pine
