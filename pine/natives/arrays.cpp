// The array built-ins that create, read and change arrays. Every check comes
// before any change, and nothing reads an array after a new object is stored,
// because storing may move the heap's objects.
#include <algorithm>
#include <cstring>

#include "pine/natives/args.hpp"
#include "pine/natives/collection_args.hpp"
#include "pine/natives/collection_handlers.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine {

Value new_array_value(PineHeap& heap, std::vector<Value> items, ItemKind kind) {
    return Value::object(heap_alloc_array(heap, PineArray{std::move(items), kind}));
}

namespace collection {

namespace {

const Value& array_param(const std::vector<Value>& a, std::size_t i) { return arg_at(a, i); }

// Grown arrays count towards the script's memory the way new objects do:
// by the room the list took, which may be more than its new items.
void note_added_items(PineHeap& heap, std::size_t capacity_before, const std::vector<Value>& items) {
    if (items.capacity() > capacity_before)
        heap_note_growth(heap, (items.capacity() - capacity_before) * sizeof(Value));
}

// Room for `more` items, or the memory failure before anything is taken.
PineResult<Unit> reserve_items(SymbolContext& c, std::vector<Value>& items, std::uint64_t more) {
    const std::uint64_t want = items.size() + more;
    if (want > items.capacity()) {
        if (!memory_allows(c, (want - items.capacity()) * sizeof(Value))) return pine_fail(memory_refused_text(c), 0);
        const std::size_t before = items.capacity();
        items.reserve(std::size_t(want));
        note_added_items(c.heap, before, items);
    }
    return Unit{};
}

// The half-open range [from, to) of array.slice and array.fill, clamped to 0..n.
struct ItemRange {
    std::uint64_t from = 0, to = 0;
};
ItemRange item_range(const Value& from_arg, const Value& to_arg, std::uint64_t n) {
    const std::int64_t sn = std::int64_t(n);
    const std::int64_t from = std::clamp<std::int64_t>(int_arg(from_arg, 0), 0, sn);
    const std::int64_t to = std::clamp<std::int64_t>(int_arg(to_arg, sn), from, sn);
    return {std::uint64_t(from), std::uint64_t(to)};
}

}  // namespace

Value array_of(PineHeap& heap, std::uint64_t n, const Value& fill) {
    // Items na (the commonest) are made as they are, with no copy of the value each.
    const Value na;
    const bool plain_na = std::memcmp(static_cast<const void*>(&fill), static_cast<const void*>(&na), sizeof na) == 0;
    // A list the collection freed with this room takes the items, as a new
    // list of them would: in the new array's own slot, where the fill holds
    // nothing to share.
    if (n <= ItemPool::kMaxRoom)
        if (const auto id = heap_alloc_pooled_array(heap, std::size_t(n), plain_na ? na : fill))
            return Value::object(*id);
    const ItemKind kind = fill.tag < ValueTag::String ? ItemKind::Numbers : ItemKind::Any;
    if (std::vector<Value> kept; heap.pool.take(std::size_t(n), plain_na ? na : fill, kept))
        return new_array_value(heap, std::move(kept), kind);
    return new_array_value(heap, plain_na ? std::vector<Value>(n) : std::vector<Value>(n, fill), kind);
}

NativeResult array_new(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto n = dimension_arg(array_param(a, 0));
    if (!n) return pine_fail(std::move(n.error()));
    return array_of(c.heap, *n, array_param(a, 1));
}

namespace {

// A size as dimension_arg reads it where it stands (an int, a float in
// range, truncated) of at most a room the pool keeps; past that room for
// any other, which the pool never holds.
std::size_t room_size(const Value& v) {
    constexpr std::size_t kNone = ItemPool::kMaxRoom + 1;
    if (v.tag == ValueTag::Int) return std::uint64_t(v.i) <= ItemPool::kMaxRoom ? std::size_t(v.i) : kNone;
    if (v.tag == ValueTag::Float && v.f >= 0 && v.f < double(kNone)) return std::size_t(v.f);
    return kNone;
}

// Any other size than a room the pool keeps, out of array_new_one's frame.
[[gnu::noinline]] bool array_new_unpooled(SymbolContext& c, const Value& size, Value& out) {
    auto n = dimension_arg(size);
    if (!n) return false;
    out = array_of(c.heap, *n, Value::na());
    return true;
}

}  // namespace

// The commonest (hundreds a bar in some scripts): a size of a room the
// collection freed, in a frame of its own size.
bool array_new_one(SymbolContext& c, const Value& size, Value& out) {
    if (const auto id = heap_alloc_pooled_na_array(c.heap, room_size(size))) {
        out = Value::object(*id);
        return true;
    }
    return array_new_unpooled(c, size, out);
}

bool array_size_one(SymbolContext& c, const Value& id, Value& out) {
    const PineArray* a = array_in_hand(c.heap, id);
    if (!a) return false;
    out = Value::integer(std::int64_t(a->items.size()));
    return true;
}

NativeResult array_from(SymbolContext& c, const std::vector<Value>& a, Value&) {
    return new_array_value(c.heap, std::vector<Value>(a.begin(), a.end()));
}

NativeResult array_size(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    return Value::integer(std::int64_t((*arr)->items.size()));
}

NativeResult array_get(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    auto i = index_arg(array_param(a, 1), items.size());
    if (!i) return pine_fail(std::move(i.error()));
    return items[*i];
}

NativeResult array_set(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    auto i = index_arg(array_param(a, 1), items.size());
    if (!i) return pine_fail(std::move(i.error()));
    items[*i] = array_param(a, 2);
    note_item(**arr, items[*i]);
    return Value::na();
}

NativeResult array_first(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    if ((*arr)->items.empty()) return pine_fail("The array is empty.", 0);
    return (*arr)->items.front();
}

NativeResult array_last(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    if ((*arr)->items.empty()) return pine_fail("The array is empty.", 0);
    return (*arr)->items.back();
}

NativeResult array_push(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    if (items.size() >= kCollectionItemLimit) return pine_fail("An array can't have more than 100,000 items.", 0);
    const std::size_t before = items.capacity();
    items.push_back(array_param(a, 1));
    note_item(**arr, items.back());
    note_added_items(c.heap, before, items);
    return Value::na();
}

NativeResult array_unshift(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    const std::size_t before = items.capacity();
    items.insert(items.begin(), array_param(a, 1));
    note_item(**arr, items.front());
    note_added_items(c.heap, before, items);
    return Value::na();
}

NativeResult array_pop(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    if (items.empty()) return pine_fail("Can't pop from an empty array.", 0);
    Value last = std::move(items.back());
    items.pop_back();
    return last;
}

NativeResult array_shift(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    if (items.empty()) return pine_fail("Can't shift an empty array.", 0);
    Value first = std::move(items.front());
    items.erase(items.begin());
    return first;
}

NativeResult array_insert(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    auto i = index_number(array_param(a, 1));
    if (!i) return pine_fail(std::move(i.error()));
    const __int128 n = __int128(items.size());
    const __int128 pos = *i < 0 ? __int128(*i) + n : __int128(*i);
    if (pos < 0 || pos > n) return pine_fail(index_out_of_bounds(*i, items.size()), 0);
    const std::size_t before = items.capacity();
    items.insert(items.begin() + std::ptrdiff_t(pos), array_param(a, 2));
    note_item(**arr, array_param(a, 2));
    note_added_items(c.heap, before, items);
    return Value::na();
}

NativeResult array_remove(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    auto i = index_arg(array_param(a, 1), items.size());
    if (!i) return pine_fail(std::move(i.error()));
    Value removed = std::move(items[*i]);
    items.erase(items.begin() + std::ptrdiff_t(*i));
    return removed;
}

NativeResult array_clear(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    (*arr)->items.clear();
    return Value::na();
}

NativeResult array_concat(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto second = array_arg(c.heap, array_param(a, 1));
    if (!second) return pine_fail(std::move(second.error()));
    auto first = array_arg(c.heap, array_param(a, 0));
    if (!first) return pine_fail(std::move(first.error()));
    auto& items = (*first)->items;
    const std::vector<Value>& added = (*second)->items;
    const std::size_t n = added.size();
    if (auto room = reserve_items(c, items, n); !room) return pine_fail(std::move(room.error()));
    // By position, since concat(a, a) reads the list it grows; no room is taken past the reserve.
    for (std::size_t k = 0; k < n; ++k) items.push_back(added[k]);
    if ((*second)->kind != ItemKind::Numbers) (*first)->kind = ItemKind::Any;
    return array_param(a, 0);
}

NativeResult array_copy(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    if (!memory_allows(c, (*arr)->items.size() * sizeof(Value))) return pine_fail(memory_refused_text(c), 0);
    std::vector<Value> items = (*arr)->items;
    return new_array_value(c.heap, std::move(items), (*arr)->kind);
}

NativeResult array_slice(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    const ItemRange r = item_range(array_param(a, 1), array_param(a, 2), items.size());
    if (!memory_allows(c, (r.to - r.from) * sizeof(Value))) return pine_fail(memory_refused_text(c), 0);
    std::vector<Value> part(items.begin() + std::ptrdiff_t(r.from), items.begin() + std::ptrdiff_t(r.to));
    return new_array_value(c.heap, std::move(part), (*arr)->kind);
}

NativeResult array_fill(SymbolContext& c, const std::vector<Value>& a, Value&) {
    const Value& value = array_param(a, 1);
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    const ItemRange r = item_range(array_param(a, 2), array_param(a, 3), items.size());
    std::fill(items.begin() + std::ptrdiff_t(r.from), items.begin() + std::ptrdiff_t(r.to), value);
    if (r.to > r.from) note_item(**arr, value);
    return Value::na();
}

NativeResult array_reverse(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, array_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    std::reverse((*arr)->items.begin(), (*arr)->items.end());
    return Value::na();
}

}  // namespace collection
}  // namespace orv::pine
