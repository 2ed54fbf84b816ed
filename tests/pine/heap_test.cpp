/*
 * Checks the script heap's own functions directly, with no script compiled or run. Tests that need
 * a heap build one, so no state passes between them. Allocation returns ids, heap_collect takes
 * ids as roots, and an object no longer reached reads back as null while its id moves to free_ids.
 * Drawings take a longer path: they also sit in a queue for their kind, and one removed early
 * waits in released until a collection finds nothing holding it. The map, copy and percentile
 * helpers are checked on plain values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "pine/heap.hpp"

namespace orv::pine {
namespace {

// Goes through heap_add_drawing rather than heap_alloc, so that the drawing joins its kind's queue
// and counts toward that kind's limit.
std::uint32_t label(PineHeap& heap) { return heap_add_drawing(heap, DrawingKind::Label, series::DrawnLabel{}); }
std::uint32_t line(PineHeap& heap) { return heap_add_drawing(heap, DrawingKind::Line, series::DrawnLine{}); }

TEST(PineHeap, DrawingLimitRemovesTheOldestWhoseIdComesBackOnceNothingHoldsIt) {
    PineHeap heap;
    heap.limits[std::size_t(DrawingKind::Line)] = 2;
    // The declarators run left to right, so a is the oldest. With a limit of 2, adding c pushes a
    // out and leaves b and c queued, oldest first.
    const auto a = line(heap), b = line(heap), c = line(heap);
    EXPECT_EQ(heap.get(a), nullptr);
    ASSERT_EQ(heap.queues[1].size(), 2u);
    EXPECT_EQ(heap.queues[1][0], b);
    EXPECT_EQ(heap.queues[1][1], c);
    // A value may still hold the removed line: its id names no newer object
    // until a collection finds nothing holding it.
    const auto kept = heap_alloc(heap, PineArray{{Value::object(a)}});
    // The new array must not take a's id: it holds a itself, and a reused id would make the array
    // refer to itself.
    EXPECT_NE(kept, a);
    // With kept as a root, a is still held by the array's item, so the collection may not hand its
    // id back yet; the next allocation shows that.
    heap_collect(heap, {kept});
    EXPECT_EQ(heap.get(a), nullptr);
    EXPECT_NE(heap_alloc(heap, PineArray{}), a);
    // With no roots both arrays go too, so free_ids holds more than a; the check below searches
    // for a instead of comparing the whole list.
    heap_collect(heap, {});
    EXPECT_TRUE(heap.released.empty());
    EXPECT_NE(std::find(heap.free_ids.begin(), heap.free_ids.end(), a), heap.free_ids.end());
}

TEST(PineHeap, FreeDrawingOnlyFreesLiveDrawingsOfItsKind) {
    PineHeap heap;
    const auto l1 = label(heap), l2 = label(heap), l3 = label(heap);
    const auto ln = line(heap);
    // Na and a drawing of another kind are passed over without an error: the line freed as a label
    // stays live.
    heap_free_drawing(heap, Value::na(), DrawingKind::Label);
    heap_free_drawing(heap, Value::object(ln), DrawingKind::Label);
    EXPECT_NE(heap.get(ln), nullptr);
    heap_free_drawing(heap, Value::object(l2), DrawingKind::Label);
    heap_free_drawing(heap, Value::object(l2), DrawingKind::Label);  // twice: nothing more
    // Freeing l2 twice records it once, and its id stays out of free_ids because no collection has
    // run. A second entry could later give one id to two objects.
    EXPECT_EQ(heap.released, std::vector<std::uint32_t>{l2});
    EXPECT_TRUE(heap.free_ids.empty());
    // The list is itself a new array on the heap, so making it takes an id. It holds the live
    // labels in the order they were made.
    const Value all = drawings_of_kind(heap, DrawingKind::Label);
    auto* arr = heap.get_as<PineArray>(all);
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(arr->items.size(), 2u);
    EXPECT_EQ(arr->items[0].small, l1);
    EXPECT_EQ(arr->items[1].small, l3);
    EXPECT_NE(all.small, l2);  // the deleted label's id is not handed out again yet
}

TEST(PineHeap, CollectionThresholdAndReachability) {
    PineHeap heap;
    // On a fresh heap 4,096 allocations don't yet call for a collection; the 4,097th does.
    for (int k = 0; k < 4096; ++k) heap_alloc(heap, PineArray{});
    EXPECT_FALSE(heap_should_collect(heap));
    heap_alloc(heap, PineArray{});
    EXPECT_TRUE(heap_should_collect(heap));

    PineHeap h2;
    const auto inner = heap_alloc(h2, PineArray{});
    const auto outer = heap_alloc(h2, PineArray{{Value::object(inner)}});
    const auto key_arr = heap_alloc(h2, PineArray{});
    PineMap m;
    // key_arr is held only as a map key, so it survives only if the collection follows keys as
    // well as values.
    map_put_value(m, Value::object(key_arr), Value::integer(1));
    const auto map_id = heap_alloc(h2, std::move(m));
    const auto lost = heap_alloc(h2, PineArray{});
    const auto lbl = label(h2);
    const auto a = line(h2), b = line(h2);
    const auto fill = heap_add_drawing(h2, DrawingKind::Linefill, PineLinefill{a, b, 0});
    std::vector<std::uint32_t> roots;
    // The ids are gathered through the tuple, which has none of its own: outer becomes a root, and
    // inner is reached from outer's items.
    collect_value_heap_ids(roots, Value::make_tuple({Value::object(outer)}));
    roots.push_back(map_id);
    // The label, both lines and the linefill are in no root, yet they must survive: a drawing
    // still in its queue is kept without a holder. Only lost goes.
    heap_collect(h2, roots);
    for (auto id : {inner, outer, key_arr, map_id, lbl, a, b, fill}) EXPECT_NE(h2.get(id), nullptr) << id;
    EXPECT_EQ(h2.get(lost), nullptr);
    EXPECT_EQ(h2.free_ids, std::vector<std::uint32_t>{lost});
    // A collection starts the allocation count again from 0 and records the survivors, here the
    // eight ids of the loop above.
    EXPECT_EQ(h2.allocations, 0u);
    EXPECT_EQ(h2.survivors, 8u);
}

// Freed lists let go of the texts and tuples their items hold at any place
// among plain items (the collection frees lists of plain items without
// visiting each); a list still held keeps its items.
TEST(PineHeap, CollectionLetsGoOfWhatFreedItemsHoldWhereverTheyLie) {
    const Value plain[] = {Value::floating(1.5),      Value::na(),     Value::integer(-3), Value::boolean(true),
                           Value::color(0x11223344u), Value::object(0)};
    const Value text = Value::string("held");
    const Value tuple = Value::make_tuple({Value::integer(1)});
    for (const Value* held : {&text, &tuple}) {
        for (std::size_t n = 1; n <= 9; ++n) {
            // Tries the held value at each place of lists of 1 to 9 items, 45 lists for the text
            // and 45 for the tuple, so that a first, middle or last place can't be missed.
            for (std::size_t at = 0; at < n; ++at) {
                std::vector<Value> items;
                for (std::size_t k = 0; k < n; ++k) items.push_back(k == at ? *held : plain[k % std::size(plain)]);
                PineHeap heap;
                const auto kept = heap_alloc(heap, PineArray{items});
                const auto array = heap_alloc(heap, PineArray{items});
                const auto matrix = heap_alloc(heap, PineMatrix{items, 1, n});
                const auto object = heap_alloc(heap, PineObject{items, 3});
                ASSERT_EQ(held->share_count(), 6u);  // itself, `items` and the four objects
                heap_collect(heap, {kept});
                const std::string where = std::to_string(n) + " items, held at " + std::to_string(at);
                // Three shares are left: the value itself, `items` and the array kept as a root.
                EXPECT_EQ(held->share_count(), 3u) << where;
                for (auto id : {array, matrix, object}) EXPECT_EQ(heap.get(id), nullptr) << where;
                ASSERT_NE(heap.get_as<PineArray>(Value::object(kept)), nullptr);
                const auto& still = heap.get_as<PineArray>(Value::object(kept))->items;
                ASSERT_EQ(still.size(), n);
                EXPECT_EQ(still[at].tag, held->tag) << where;
            }
        }
    }
    // Lists of plain items only, empty ones and ones with room but no items are freed too.
    PineHeap heap;
    PineArray roomy;
    // Gives the list a buffer but no items, so its memory must be let go of though its size is 0.
    roomy.items.reserve(8);
    const auto ids = {heap_alloc(heap, PineArray{{plain[0], plain[1], plain[2], plain[3], plain[4]}}),
                      heap_alloc(heap, PineArray{}), heap_alloc(heap, std::move(roomy)),
                      heap_alloc(heap, PineMatrix{{plain[0], plain[2]}, 2, 1})};
    heap_collect(heap, {});
    for (auto id : ids) EXPECT_EQ(heap.get(id), nullptr);
    EXPECT_EQ(heap.free_ids.size(), ids.size());
    // The heaps of the loop are gone by now, and the arrays they kept with them, so each value is
    // back to its own single share.
    EXPECT_EQ(text.share_count(), 1u);
    EXPECT_EQ(tuple.share_count(), 1u);
}

// An array stored by heap_alloc_array costs what it costs stored as any
// object: the same bytes, work and slots.
TEST(PineHeap, ArraysStoredAsThemselvesCountAsObjectsDo) {
    PineHeap as_array, as_object;
    for (std::size_t n : {0, 1, 7, 100, 3, 0, 64}) {
        auto list = [n] {  // with room beyond its items
            std::vector<Value> items(n, Value::floating(2.5));
            // Makes the capacity differ from the size, as with 7 items and room for 10, so that
            // both ways of storing must treat spare room alike.
            items.reserve(n + n / 2);
            return items;
        };
        const auto a = heap_alloc_array(as_array, PineArray{list()});
        const auto o = heap_alloc(as_object, HeapObject{PineArray{list()}});
        EXPECT_EQ(a, o) << n;
        EXPECT_EQ(as_array.new_bytes, as_object.new_bytes) << n;
        EXPECT_EQ(as_array.work, as_object.work) << n;
        EXPECT_EQ(as_array.allocations, as_object.allocations) << n;
        ASSERT_NE(as_array.get_as<PineArray>(Value::object(a)), nullptr);
        EXPECT_EQ(as_array.get_as<PineArray>(Value::object(a))->items.size(), n);
        // Frees the four earlier arrays in both heaps at the same step, so the last two sizes are
        // stored after a collection and the ids must still agree.
        if (n == 3) {
            heap_collect(as_array, {a});
            heap_collect(as_object, {o});
        }
    }
    EXPECT_EQ(heap_bytes(as_array), heap_bytes(as_object));
}

TEST(PineHeap, MapKeysAndOrder) {
    PineMap m;
    EXPECT_EQ(map_put_value(m, Value::integer(2), Value::string("a")).tag, ValueTag::Na);
    // Integer 2 and float 2.0 are one key. The put replaces the value, returns the old one and
    // leaves the key first stored, so its tag stays Int.
    const Value prev = map_put_value(m, Value::floating(2.0), Value::string("b"));
    EXPECT_EQ(prev.text(), "a");
    ASSERT_EQ(m.keys.size(), 1u);
    EXPECT_EQ(m.keys[0].tag, ValueTag::Int);
    EXPECT_EQ(map_get_value(m, Value::integer(2))->text(), "b");

    map_put_value(m, Value::na(), Value::integer(1));
    // A NaN float is the same key as na, so the map grows to 2 keys and not 3.
    map_put_value(m, Value::floating(std::nan("")), Value::integer(2));
    EXPECT_EQ(m.keys.size(), 2u);
    // At 9e15 a float and the equal integer are separate keys, while at 8e15 below they still
    // meet; the change lies between the two.
    map_put_value(m, Value::floating(9e15), Value::integer(3));
    map_put_value(m, Value::integer(9000000000000000), Value::integer(4));
    EXPECT_EQ(m.keys.size(), 4u);
    map_put_value(m, Value::floating(8e15), Value::integer(5));
    EXPECT_EQ(map_get_value(m, Value::integer(8000000000000000))->i, 5);
    // An object value with id 0 finds nothing until integer -1 is put, and then finds that entry:
    // the two share one key.
    EXPECT_EQ(map_get_value(m, Value::object(0)), nullptr);
    map_put_value(m, Value::integer(-1), Value::integer(6));
    EXPECT_EQ(map_get_value(m, Value::object(0))->i, 6);

    PineMap o;
    for (int k = 0; k < 3; ++k) map_put_value(o, Value::string(std::string(1, char('a' + k))), Value::integer(k));
    // Removal returns the value taken out and closes the gap in keys, so "c" moves from place 2 to
    // 1 and must still be found there.
    EXPECT_EQ(map_remove_value(o, Value::string("a")).i, 0);
    EXPECT_EQ(map_remove_value(o, Value::string("zz")).tag, ValueTag::Na);
    ASSERT_EQ(o.keys.size(), 2u);
    EXPECT_EQ(o.keys[0].text(), "b");
    EXPECT_EQ(map_get_value(o, Value::string("c"))->i, 2);
    PineMap copy = map_copy(o);
    map_put_value(copy, Value::string("d"), Value::integer(9));
    EXPECT_EQ(o.keys.size(), 2u);
    EXPECT_EQ(copy.keys[1].text(), "c");
}

TEST(PineHeap, CopiesAreOneLevelDeep) {
    PineHeap heap;
    const auto inner = heap_alloc(heap, PineArray{});
    // The copy gets its own item list, but an item that names an object keeps the same id, so both
    // copies refer to the one inner array.
    HeapObject src = PineArray{{Value::integer(1), Value::object(inner)}};
    HeapObject dup = heap_copy_object(src);
    std::get<PineArray>(dup).items[0] = Value::integer(7);
    EXPECT_EQ(std::get<PineArray>(src).items[0].i, 1);
    EXPECT_EQ(std::get<PineArray>(dup).items[1].small, inner);
}

TEST(PineHeap, PercentileNearestRank) {
    // The NaN is left out, leaving 1, 2, 3. The 50th percentile has rank 1.5, rounded up to the
    // second value, 2. Percentages below 0 or above 100 give the lowest and highest value.
    const std::vector<double> v{3, std::nan(""), 1, 2};
    EXPECT_EQ(percentile_nearest_rank(v, 50), 2);
    EXPECT_EQ(percentile_nearest_rank(v, -10), 1);
    EXPECT_EQ(percentile_nearest_rank(v, 250), 3);
    EXPECT_TRUE(std::isnan(percentile_nearest_rank({std::nan("")}, 50)));
    EXPECT_TRUE(std::isnan(percentile_nearest_rank(v, std::nan(""))));
}

}  // namespace
}  // namespace orv::pine
