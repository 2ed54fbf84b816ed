// The object heap of one Pine runtime: arrays, maps, matrices, user-type
// objects and the six drawing kinds, addressed by 32-bit ids that are reused
// (last freed first), with per-kind drawing limits and mark-and-sweep collection.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pine/value.hpp"
#include "series/drawing_output.hpp"

namespace orv::pine {

enum class DrawingKind : std::uint8_t { Label = 0, Line = 1, Box = 2, Table = 3, Linefill = 4, Polyline = 5 };
constexpr std::size_t kDrawingKinds = 6;

// The form in which a value is compared as a map key.
struct MapKey {
    enum class Kind : std::uint8_t { None, Integer, Float, Text, Bool, Color };
    Kind kind = Kind::None;
    std::uint64_t bits = 0;  // integer, float bits, bool, colour
    Value text;              // a text key shares the key's own text

    friend bool operator==(const MapKey& a, const MapKey& b) {
        return a.kind == b.kind && a.bits == b.bits && (a.kind != Kind::Text || a.text.text() == b.text.text());
    }
};
struct MapKeyHash {
    std::size_t operator()(const MapKey& k) const;
};
MapKey map_key_of(const Value& v);

// What an array's items may be: Numbers where each is na, a bool, an int,
// a float or a colour (nothing to let go, no object to follow), which the
// collection then passes by; Any where that isn't known. The makers that
// know it say so; a store of any other item makes it Any (note_item).
enum class ItemKind : std::uint8_t { Any, Numbers };
struct PineArray {
    std::vector<Value> items;
    ItemKind kind = ItemKind::Any;
};
inline void note_item(PineArray& a, const Value& v) {
    if (v.tag >= ValueTag::String) a.kind = ItemKind::Any;
}
struct PineHeap;
// The same, out of the callers' hot paths, for array `a` given an item that isn't a number.
[[gnu::cold, gnu::noinline]] void note_other_item(PineHeap& heap, const Value& a);
struct PineMap {
    std::vector<Value> keys;
    std::vector<Value> values;
    std::unordered_map<MapKey, std::uint64_t, MapKeyHash> index;
};
struct PineMatrix {
    std::vector<Value> items;  // row by row
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
};
// A user-type object; chart points carry the reserved type 0xFFFE.
struct PineObject {
    std::vector<Value> fields;
    std::uint16_t type = 0;
};
constexpr std::uint16_t kChartPointType = 0xFFFE;

using CellMerge = series::DrawnCellMerge;
// A table keeps its merges inside the drawn record, which the chart reads as is.
struct PineTable {
    series::DrawnTable table;
};
struct PineLinefill {
    std::uint32_t line1 = 0;
    std::uint32_t line2 = 0;
    std::uint32_t color = 0;
};

using HeapObject = std::variant<PineArray, PineMap, PineMatrix, PineObject, series::DrawnLabel, series::DrawnLine,
                                series::DrawnBox, PineTable, PineLinefill, series::DrawnPolyline>;

// The rooms of item lists the collection freed, kept by their size for
// array.new of that size to take back: a script that makes arrays by the
// hundred a bar (one a pass of a loop) then makes them without the
// allocator, which keeps only a few lists of a size at hand once a
// collection has freed thousands. The accounts stay as they are: a list
// taken back has exactly the room a new one would have. A copy of a heap
// starts with none.
class ItemPool {
public:
    // Lists of up to this many items' room, and this many items' room in all.
    static constexpr std::size_t kMaxRoom = 256;
    static constexpr std::size_t kMaxHeld = std::size_t(1) << 17;

    // The room it may hold in all (0 keeps nothing).
    std::size_t room = kMaxHeld;

    ItemPool() = default;
    ItemPool(const ItemPool& o) : room(o.room) {}
    ItemPool& operator=(const ItemPool& o) {
        room = o.room;
        return *this;
    }
    ItemPool(ItemPool&&) noexcept = default;
    ItemPool& operator=(ItemPool&&) noexcept = default;

    // Takes `items` where there is room for it; false where it stays as it
    // is. Its items must hold nothing to let go (kinds below texts): they
    // stay in it until a list made in its room writes over them.
    bool keep(std::vector<Value>& items) {
        const std::size_t n = items.capacity();
        if (n == 0 || n > kMaxRoom || held_ + n > room) return false;
        lists_[n].push_back(std::move(items));
        held_ += n;
        return true;
    }
    // `out` (an empty list) made `n` copies of `fill` in a kept room of
    // exactly `n` items; false, `out` as it was, when none is kept.
    bool take(std::size_t n, const Value& fill, std::vector<Value>& out);
    // take of na items where holds(n): the room's items written as zero
    // bytes, a plain na's, with no fill to look at.
    std::vector<Value> take_na(std::size_t n);
    // Whether take would find a room of `n` items.
    bool holds(std::size_t n) const { return n != 0 && n <= kMaxRoom && !lists_[n].empty(); }
    // Frees the lists kept: what one collection frees is kept until the next,
    // so lists of a room nothing makes again never fill the pool.
    void clear();
    std::size_t held() const { return held_; }

private:
    std::array<std::vector<std::vector<Value>>, kMaxRoom + 1> lists_;
    std::size_t held_ = 0;
};

struct PineHeap {
    std::vector<std::optional<HeapObject>> objects;
    std::vector<std::uint32_t> free_ids;
    // Drawings deleted or pushed out by their kind's limit. Their ids come back
    // only once a collection finds nothing holding them, so an id a script
    // still holds names the deleted drawing (reading as na), never a newer object.
    std::vector<std::uint32_t> released;
    std::array<std::deque<std::uint32_t>, kDrawingKinds> queues;
    std::uint64_t allocations = 0;
    std::uint64_t survivors = 0;
    std::array<std::uint64_t, kDrawingKinds> limits{50, 50, 50, 40, 50, 50};
    // Rough bytes held by live objects at the last collection plus those
    // allocated since; guards the machine against runaway scripts. The texts
    // the objects hold count in the runtime's text account instead.
    std::uint64_t live_bytes = 0;
    std::uint64_t new_bytes = 0;
    // Items the collection built-ins have had in hand since the interpreter
    // last read the clock: a long built-in makes it read the clock sooner.
    std::uint64_t work = 0;
    ItemPool pool;

    HeapObject* get(std::uint32_t id) { return id < objects.size() && objects[id] ? &*objects[id] : nullptr; }
    const HeapObject* get(std::uint32_t id) const {
        return id < objects.size() && objects[id] ? &*objects[id] : nullptr;
    }
    template <class T>
    T* get_as(const Value& v) {
        if (v.tag != ValueTag::Object) return nullptr;
        HeapObject* o = get(v.small);
        return o ? std::get_if<T>(o) : nullptr;
    }
};

// Rough memory an object holds, for the per-script memory limit.
std::uint64_t heap_object_bytes(const HeapObject& o);
// A map key's node in the index (its key, position, hash and link) as the
// allocator hands it out, and what one more key costs a map as it grows: its
// key and value cells, that node and a bucket.
inline constexpr std::uint64_t kMapNodeBytes = 80;
inline constexpr std::uint64_t kMapKeyBytes = 2 * sizeof(Value) + kMapNodeBytes + sizeof(void*);

std::uint32_t heap_alloc(PineHeap& heap, HeapObject object);
// heap_alloc of an array, made in its slot without passing through a
// HeapObject of its own (array.new makes hundreds a bar in some scripts).
std::uint32_t heap_alloc_array(PineHeap& heap, PineArray array);
// The same of an array of `n` copies of `fill` (a kind below texts, so of
// Numbers) in a room the pool keeps (ItemPool::take), the room taken straight into the
// object's slot; none where the pool keeps no room of n items.
std::optional<std::uint32_t> heap_alloc_pooled_array(PineHeap& heap, std::size_t n, const Value& fill);
// The same of n na items (array.new of a size alone, hundreds a bar in some
// scripts), with nothing of a fill to look at.
std::optional<std::uint32_t> heap_alloc_pooled_na_array(PineHeap& heap, std::size_t n);
std::uint32_t heap_add_drawing(PineHeap& heap, DrawingKind kind, HeapObject drawing);
Value heap_free_drawing(PineHeap& heap, const Value& v, DrawingKind kind);
Value drawings_of_kind(PineHeap& heap, DrawingKind kind);
inline bool heap_should_collect(const PineHeap& heap) {
    return heap.allocations > std::max<std::uint64_t>(4096, heap.survivors);
}
void heap_collect(PineHeap& heap, const std::vector<std::uint32_t>& roots);
// Lets built-ins that grow an object in place count the growth.
inline void heap_note_growth(PineHeap& heap, std::uint64_t bytes) { heap.new_bytes += bytes; }
inline std::uint64_t heap_bytes(const PineHeap& heap) { return heap.live_bytes + heap.new_bytes; }

// Appends the heap ids a value holds (tuples followed element by element).
void collect_value_heap_ids(std::vector<std::uint32_t>& out, const Value& v);

// ---- maps, equality helpers, percentile --------------------------------------

const Value* map_get_value(const PineMap& m, const Value& key);
Value map_put_value(PineMap& m, Value key, Value value);
Value map_remove_value(PineMap& m, const Value& key);
void map_clear(PineMap& m);
double percentile_nearest_rank(const std::vector<double>& values, double p);

// ---- copies ---------------------------------------------------------------

HeapObject heap_copy_object(const HeapObject& o);
PineMap map_copy(const PineMap& m);

}  // namespace orv::pine
