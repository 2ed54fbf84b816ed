// The table of the collection built-ins: arrays, maps and matrices. None
// keeps state between calls and none is folded while compiling, so every
// call makes its own objects.
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/collection_handlers.hpp"

namespace orv::pine {

namespace {

// The array.new family's row: every size and initial value to the one
// handler, and a size alone made straight from it.
constexpr BuiltinRow new_row(std::string_view name) {
    // The two null entries only hold the places before the last member; dropping one would put
    // array_new_one into the wrong slot. Neither function's signature carries the called name, so
    // array.new_int(3) and array.new_string(3) reach the same code with the same argument, and the
    // family name adds no item type through this row. A call giving just the size, such as
    // array.new(3), can go to array_new_one, which takes that size as a single Value and needs no
    // argument list; array.new(3, 0) has two arguments and goes to array_new.
    return {name, "size,initial_value", kNoFlags, collection::array_new, nullptr, nullptr, collection::array_new_one};
}

}  // namespace

// A new built-in needs its handler declared in collection_handlers.hpp and a row here; the array
// takes its length from its initialisers, so there is no count to keep in step. The handlers share
// one signature, so the compiler cannot notice two of them swapped: map.keys listed with
// map_values would still build. Names may share a handler, as matrix.new and matrix.new_float do,
// and a change to matrix_new then changes both.
BuiltinRows collection_builtins() {
    // Handlers receive their arguments as a plain list, so the order of the names in the parameter
    // text is part of each handler's contract: for matrix.fill, value is place 1, from_row place 2
    // and to_column place 5. The text "*" stands where arguments have no fixed names, as in
    // array.from, and the text is empty for map.new, which takes none. Members left out at the end
    // of a row take their defaults. array.min and array.max name an nth parameter and still carry
    // a one-argument function, which serves the calls that give id alone.
    static const BuiltinRow rows[] = {
        new_row("array.new"),
        new_row("array.new_float"),
        new_row("array.new_int"),
        new_row("array.new_bool"),
        new_row("array.new_string"),
        new_row("array.new_color"),
        new_row("array.new_line"),
        new_row("array.new_label"),
        new_row("array.new_box"),
        new_row("array.new_table"),
        new_row("array.new_linefill"),
        {"array.from", "*", kNoFlags, collection::array_from},
        {"array.size", "id", kNoFlags, collection::array_size, nullptr, nullptr, collection::array_size_one},
        {"array.get", "id,index", kNoFlags, collection::array_get},
        {"array.set", "id,index,value", kNoFlags, collection::array_set},
        {"array.first", "id", kNoFlags, collection::array_first},
        {"array.last", "id", kNoFlags, collection::array_last},
        {"array.push", "id,value", kNoFlags, collection::array_push},
        {"array.unshift", "id,value", kNoFlags, collection::array_unshift},
        {"array.pop", "id", kNoFlags, collection::array_pop},
        {"array.shift", "id", kNoFlags, collection::array_shift},
        {"array.insert", "id,index,value", kNoFlags, collection::array_insert},
        {"array.remove", "id,index", kNoFlags, collection::array_remove},
        {"array.clear", "id", kNoFlags, collection::array_clear},
        {"array.concat", "id1,id2", kNoFlags, collection::array_concat},
        {"array.copy", "id", kNoFlags, collection::array_copy},
        {"array.slice", "id,index_from,index_to", kNoFlags, collection::array_slice},
        {"array.includes", "id,value", kNoFlags, collection::array_includes},
        {"array.indexof", "id,value", kNoFlags, collection::array_indexof},
        {"array.lastindexof", "id,value", kNoFlags, collection::array_lastindexof},
        {"array.sum", "id", kNoFlags, collection::array_sum},
        {"array.avg", "id", kNoFlags, collection::array_avg},
        {"array.min", "id,nth", kNoFlags, collection::array_min, nullptr, nullptr, collection::array_min_one},
        {"array.max", "id,nth", kNoFlags, collection::array_max, nullptr, nullptr, collection::array_max_one},
        {"array.range", "id", kNoFlags, collection::array_range},
        {"array.median", "id", kNoFlags, collection::array_median},
        {"array.mode", "id", kNoFlags, collection::array_mode},
        {"array.stdev", "id,biased", kNoFlags, collection::array_stdev},
        {"array.variance", "id,biased", kNoFlags, collection::array_variance},
        {"array.covariance", "id1,id2,biased", kNoFlags, collection::array_covariance},
        {"array.percentile_linear_interpolation", "id,percentage", kNoFlags,
         collection::array_percentile_linear_interpolation},
        {"array.percentile_nearest_rank", "id,percentage", kNoFlags, collection::array_percentile_nearest_rank},
        {"array.percentrank", "id,index", kNoFlags, collection::array_percentrank},
        {"array.standardize", "id", kNoFlags, collection::array_standardize},
        {"array.abs", "id", kNoFlags, collection::array_abs},
        {"array.sort", "id,order", kNoFlags, collection::array_sort},
        {"array.sort_indices", "id,order", kNoFlags, collection::array_sort_indices},
        {"array.reverse", "id", kNoFlags, collection::array_reverse},
        {"array.fill", "id,value,index_from,index_to", kNoFlags, collection::array_fill},
        {"array.join", "id,separator", kNoFlags, collection::array_join},
        {"array.every", "id", kNoFlags, collection::array_every},
        {"array.some", "id", kNoFlags, collection::array_some},
        {"array.binary_search", "id,val", kNoFlags, collection::array_binary_search},
        {"array.binary_search_leftmost", "id,val", kNoFlags, collection::array_binary_search_leftmost},
        {"array.binary_search_rightmost", "id,val", kNoFlags, collection::array_binary_search_rightmost},
        {"map.new", "", kNoFlags, collection::map_new},
        {"map.put", "id,key,value", kNoFlags, collection::map_put},
        {"map.get", "id,key", kNoFlags, collection::map_get},
        {"map.contains", "id,key", kNoFlags, collection::map_contains},
        {"map.remove", "id,key", kNoFlags, collection::map_remove},
        {"map.size", "id", kNoFlags, collection::map_size},
        {"map.clear", "id", kNoFlags, collection::map_clear},
        {"map.keys", "id", kNoFlags, collection::map_keys},
        {"map.values", "id", kNoFlags, collection::map_values},
        {"map.copy", "id", kNoFlags, collection::map_copy},
        {"map.put_all", "id,id2", kNoFlags, collection::map_put_all},
        {"matrix.new", "rows,columns,initial_value", kNoFlags, collection::matrix_new},
        {"matrix.rows", "id", kNoFlags, collection::matrix_rows},
        {"matrix.columns", "id", kNoFlags, collection::matrix_columns},
        {"matrix.elements_count", "id", kNoFlags, collection::matrix_elements_count},
        {"matrix.get", "id,row,column", kNoFlags, collection::matrix_get},
        {"matrix.set", "id,row,column,value", kNoFlags, collection::matrix_set},
        {"matrix.row", "id,row", kNoFlags, collection::matrix_row},
        {"matrix.col", "id,column", kNoFlags, collection::matrix_col},
        {"matrix.add_row", "id,row,array_id", kNoFlags, collection::matrix_add_row},
        {"matrix.add_col", "id,column,array_id", kNoFlags, collection::matrix_add_col},
        {"matrix.remove_row", "id,row", kNoFlags, collection::matrix_remove_row},
        {"matrix.remove_col", "id,column", kNoFlags, collection::matrix_remove_col},
        {"matrix.fill", "id,value,from_row,to_row,from_column,to_column", kNoFlags, collection::matrix_fill},
        {"matrix.copy", "id", kNoFlags, collection::matrix_copy},
        {"matrix.transpose", "id", kNoFlags, collection::matrix_transpose},
        {"matrix.reshape", "id,rows,columns", kNoFlags, collection::matrix_reshape},
        {"matrix.sum", "id1,id2", kNoFlags, collection::matrix_sum},
        {"matrix.diff", "id1,id2", kNoFlags, collection::matrix_diff},
        {"matrix.mult", "id1,id2", kNoFlags, collection::matrix_mult},
        {"matrix.avg", "id", kNoFlags, collection::matrix_avg},
        {"matrix.min", "id", kNoFlags, collection::matrix_min},
        {"matrix.max", "id", kNoFlags, collection::matrix_max},
        {"matrix.median", "id", kNoFlags, collection::matrix_median},
        {"matrix.trace", "id", kNoFlags, collection::matrix_trace},
        {"matrix.det", "id", kNoFlags, collection::matrix_det},
        {"matrix.inv", "id", kNoFlags, collection::matrix_inv},
        {"matrix.is_square", "id", kNoFlags, collection::matrix_is_square},
        {"matrix.swap_rows", "id,row1,row2", kNoFlags, collection::matrix_swap_rows},
        {"matrix.swap_columns", "id,column1,column2", kNoFlags, collection::matrix_swap_columns},
        {"matrix.submatrix", "id,from_row,to_row,from_column,to_column", kNoFlags, collection::matrix_submatrix},
        {"matrix.new_float", "rows,columns,initial_value", kNoFlags, collection::matrix_new},
    };
    // The array is static, so it outlives the call and whatever the returned BuiltinRows refers to
    // stays valid; a plain local would be gone after this return. It is const and set up once, on
    // the first call. No row carries kPure as color.new does, or kState as fixnan does. An array
    // value is a reference into the heap, so if array.new(3) were folded to a constant, repeated
    // runs of that call would hand out one array, and a push through one result would show in the
    // others.
    return rows;
}

}  // namespace orv::pine
