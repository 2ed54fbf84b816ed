// How the array, map and matrix built-ins read their arguments: the object a
// reference names, positions, counts and the numbers of a list of values.
// Every function checks only; none changes the heap.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "pine/error.hpp"
#include "pine/heap.hpp"
#include "pine/value.hpp"

namespace orv::pine {

inline constexpr std::uint64_t kCollectionItemLimit = 100'000;

// The live array a value names, or "The array is na (create it with
// array.new first)." / "This isn't an array.".
PineResult<PineArray*> array_arg(PineHeap& heap, const Value& v);
// The array `v` refers to, its items counted as array_arg counts them; none,
// with nothing counted, where array_arg would fail.
PineArray* array_in_hand(PineHeap& heap, const Value& v);
// The live map a value names, or "The map is na (create it with map.new
// first)." / "This isn't a map.".
PineResult<PineMap*> map_arg(PineHeap& heap, const Value& v);
// The live matrix a value names, or "The matrix is na." / "This isn't a matrix.".
PineResult<PineMatrix*> matrix_arg(PineHeap& heap, const Value& v);

// A position below `bound`; negative positions count from the end.
PineResult<std::uint64_t> index_arg(const Value& v, std::uint64_t bound);
// The signed whole number an index argument reads as, or "The index is na.".
PineResult<std::int64_t> index_number(const Value& v);
// "Index <i> is out of bounds. The array has <n> items."
std::string index_out_of_bounds(std::int64_t i, std::uint64_t n);
// A whole number, or `fallback` for anything that isn't a bool, an int or a finite float.
std::int64_t int_arg(const Value& v, std::int64_t fallback);
// A count of items in 0..100,000: an int or a float in range (nearly every
// call) read here, truncated toward zero as int_arg does; the rest by
// dimension_arg_rest.
PineResult<std::uint64_t> dimension_arg_rest(const Value& v);
inline PineResult<std::uint64_t> dimension_arg(const Value& v) {
    if (v.tag == ValueTag::Int && std::uint64_t(v.i) <= kCollectionItemLimit) return std::uint64_t(v.i);
    if (v.tag == ValueTag::Float && v.f >= 0 && v.f < double(kCollectionItemLimit + 1)) return std::uint64_t(v.f);
    return dimension_arg_rest(v);
}

// bool 1/0, int as a float, float itself; every other kind NaN.
inline double value_number(const Value& v) {
    switch (v.tag) {
        case ValueTag::Float: return v.f;
        case ValueTag::Int: return double(v.i);
        case ValueTag::Bool: return v.flag ? 1.0 : 0.0;
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}
// value_number of each item in order, NaN results left out.
std::vector<double> array_numbers(std::span<const Value> items);
// The median of the values that aren't NaN; NaN when none is left.
double median_of(std::vector<double> values);
// A key whose integer order is the total order of floats (-0 before +0).
inline std::int64_t float_order_key(double x) {
    const auto bits = std::bit_cast<std::int64_t>(x);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits - 1 : bits;
}
// Sorts by the total order of floats (-0 before +0), stably.
void sort_float_list(std::vector<double>& values, bool descending);

// "<rows>×<columns>", as messages about matrix shapes write it.
std::string matrix_shape_text(std::uint64_t rows, std::uint64_t columns);

// Every item na or an int (an empty list counts).
bool int_valued(std::span<const Value> items);

}  // namespace orv::pine
