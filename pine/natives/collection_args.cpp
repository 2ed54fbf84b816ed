/*
 * Checks and converts the arguments of collection built-ins, and supplies the number-list helpers
 * for sorting and medians. The lookups turn a reference into a pointer to the live heap object and
 * add its item count to the heap's work total, or report why they can't. Index and count readers
 * build on one whole-number reading and differ in how they treat na and negatives. Sorting and
 * medians work on integer keys instead of the floats, so that every bit pattern has a definite
 * place.
 */
#include "pine/natives/collection_args.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "pine/natives/args.hpp"

namespace orv::pine {

namespace {

// Callers must check for the Object tag first, as the id is read without looking at the tag. The
// result is null both when the heap has no such object and when it is of another kind.
template <class T>
T* live_collection_object(PineHeap& heap, const Value& v) {
    HeapObject* o = heap.get(v.small);
    return o ? std::get_if<T>(o) : nullptr;
}

}  // namespace

PineArray* array_in_hand(PineHeap& heap, const Value& v) {
    PineArray* a = v.tag == ValueTag::Object ? live_collection_object<PineArray>(heap, v) : nullptr;
    if (a) heap.work += a->items.size();
    return a;
}

// The pointer leads into the heap, so it must not be used after a new object is stored. Na is
// tested first to give it its own message; a number or string gets the second one.
PineResult<PineArray*> array_arg(PineHeap& heap, const Value& v) {
    if (v.tag == ValueTag::Na || v.is_absent())
        return pine_fail("The array is na (create it with array.new first).", 0);
    PineArray* a = array_in_hand(heap, v);
    if (!a) return pine_fail("This isn't an array.", 0);
    return a;
}

PineResult<PineMap*> map_arg(PineHeap& heap, const Value& v) {
    if (v.tag != ValueTag::Object) return pine_fail("The map is na (create it with map.new first).", 0);
    PineMap* m = live_collection_object<PineMap>(heap, v);
    if (!m) return pine_fail("This isn't a map.", 0);
    heap.work += m->keys.size();
    return m;
}

PineResult<PineMatrix*> matrix_arg(PineHeap& heap, const Value& v) {
    if (v.tag != ValueTag::Object) return pine_fail("The matrix is na.", 0);
    PineMatrix* m = live_collection_object<PineMatrix>(heap, v);
    if (!m) return pine_fail("This isn't a matrix.", 0);
    heap.work += m->items.size();
    return m;
}

PineResult<std::int64_t> index_number(const Value& v) {
    const std::optional<std::int64_t> i = arg_int(v);
    if (!i) return pine_fail("The index is na.", 0);
    return *i;
}

std::string index_out_of_bounds(std::int64_t i, std::uint64_t n) {
    return "Index " + std::to_string(i) + " is out of bounds. The array has " + std::to_string(n) + " items.";
}

// With 5 items, -1 reads as 4 and -5 as 0, while -6 and 5 fail. A bound of 0 refuses every index.
// The message shows the index as it was given, before the bound is added.
PineResult<std::uint64_t> index_arg(const Value& v, std::uint64_t bound) {
    auto i = index_number(v);
    if (!i) return pine_fail(std::move(i.error()));
    // Signed arithmetic in 128 bits: the bound and the index may both be near the limits.
    const __int128 pos = *i < 0 ? __int128(*i) + __int128(bound) : __int128(*i);
    if (pos < 0 || pos >= __int128(bound)) return pine_fail(index_out_of_bounds(*i, bound), 0);
    return std::uint64_t(pos);
}

std::int64_t int_arg(const Value& v, std::int64_t fallback) { return arg_int(v).value_or(fallback); }

PineResult<std::uint64_t> dimension_arg_rest(const Value& v) {
    const std::int64_t n = int_arg(v, 0);
    // Na has become 0 and passes as an empty size. A negative count turns huge in the unsigned
    // cast, so the single comparison refuses it too.
    if (std::uint64_t(n) > kCollectionItemLimit)
        return pine_fail("An array can have 0 to 100,000 items (asked for " + std::to_string(n) + ").", 0);
    return std::uint64_t(n);
}

// Leaving out NaN shifts later numbers forward, so positions here needn't match those in the
// items.
std::vector<double> array_numbers(std::span<const Value> items) {
    std::vector<double> out;
    out.reserve(items.size());
    for (const Value& v : items) {
        const double x = value_number(v);
        if (!std::isnan(x)) out.push_back(x);
    }
    return out;
}

namespace {
// The float whose total-order key this is.
double float_of_order_key(std::int64_t key) {
    // The mapping is its own inverse, so this repeats float_order_key's formula. Negative floats
    // have bits that grow with their magnitude, and the subtraction reverses that: -0 has key -1,
    // just below +0 with key 0.
    return std::bit_cast<double>(key < 0 ? std::numeric_limits<std::int64_t>::min() - key - 1 : key);
}
}  // namespace

// Comparing keys also keeps the sort valid when NaN is present, which a plain < on floats would
// not.
void sort_float_list(std::vector<double>& values, bool descending) {
    // Floats equal in the total order have one bit pattern, so an unstable sort of the keys is as good.
    std::vector<std::int64_t> keys(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) keys[k] = float_order_key(values[k]);
    if (descending) std::sort(keys.begin(), keys.end(), std::greater<>());
    else std::sort(keys.begin(), keys.end());
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = float_of_order_key(keys[k]);
}

double median_of(std::vector<double> values) {
    std::erase_if(values, [](double x) { return std::isnan(x); });
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    if (values.size() == 1) return values[0];
    // Only the middle one or two of the sorted order are wanted: they are
    // picked out by their keys, each the one a full sort puts there.
    std::vector<std::int64_t> keys(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) keys[k] = float_order_key(values[k]);
    const std::size_t n = keys.size(), mid = n / 2;
    // This leaves nothing larger than the middle key before it, so for an even count the largest
    // key in that front part is the lower middle. For 4, 1, 3, 2 the upper is 3, the lower 2 and
    // the median 2.5.
    std::nth_element(keys.begin(), keys.begin() + std::ptrdiff_t(mid), keys.end());
    const double upper = float_of_order_key(keys[mid]);
    if (n % 2 == 1) return upper;
    const double lower = float_of_order_key(*std::max_element(keys.begin(), keys.begin() + std::ptrdiff_t(mid)));
    return (lower + upper) * 0.5;
}

std::string matrix_shape_text(std::uint64_t rows, std::uint64_t columns) {
    return std::to_string(rows) + "\u00d7" + std::to_string(columns);
}

// A single bool or float makes this false, even if the float is whole.
bool int_valued(std::span<const Value> items) {
    return std::all_of(items.begin(), items.end(),
                       [](const Value& v) { return v.tag == ValueTag::Na || v.tag == ValueTag::Int; });
}

}  // namespace orv::pine
