/*
 * Flattens a collection into a caller's list, trying array, map, then matrix; na adds nothing and
 * succeeds, and any other value fails the run.
 */
#include "pine/exec/loop_items.hpp"

namespace orv::pine::detail {

Flow loop_items(PineRuntime& rt, const Value& coll, std::vector<Value>& items, std::size_t& stride) {
    stride = 1;
    if (coll.tag == ValueTag::Na) return Flow::Normal;
    PineHeap& heap = rt.ctx.heap;
    if (auto* a = heap.get_as<PineArray>(coll)) {
        items.assign(a->items.begin(), a->items.end());
        return Flow::Normal;
    }
    if (auto* m = heap.get_as<PineMap>(coll)) {
        // The shorter list bounds the walk, so `k` is valid in both.
        const std::size_t n = std::min(m->keys.size(), m->values.size());
        stride = 2;
        // The map and matrix paths append where the array's replaces, so `items` must arrive
        // empty.
        items.reserve(2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            items.push_back(m->keys[k]);
            items.push_back(m->values[k]);
        }
        return Flow::Normal;
    }
    if (auto* mx = heap.get_as<PineMatrix>(coll)) {
        const std::uint64_t rows = mx->rows, cols = mx->columns;
        std::vector<std::vector<Value>> row_values;
        for (std::uint64_t r = 0; r < rows; ++r) {
            std::vector<Value> row;
            // The second test stops at the end of the cells: 2 rows by 3 columns over 5 items give
            // rows of 3 and 2.
            for (std::uint64_t c = 0; c < cols && r * cols + c < mx->items.size(); ++c)
                row.push_back(mx->items[r * cols + c]);
            row_values.push_back(std::move(row));
        }
        // Allocating may move the matrix; it was read out first.
        for (std::uint64_t r = 0; r < rows; ++r)
            items.push_back(Value::object(heap_alloc(heap, PineArray{std::move(row_values[r])})));
        // Only the matrix path allocates on the heap, so it alone ends with this check.
        return heap_guard(rt);
    }
    return rt.fail("for\u2026in needs an array, a map or a matrix.");
}

}  // namespace orv::pine::detail
