#include "pine/heap.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>

namespace orv::pine {

// ---- map keys ---------------------------------------------------------------

std::size_t MapKeyHash::operator()(const MapKey& k) const {
    std::size_t h = std::size_t(k.kind) * 0x9E3779B97F4A7C15ull;
    if (k.kind == MapKey::Kind::Text) return h ^ std::hash<std::string_view>{}(k.text.text());
    return h ^ std::hash<std::uint64_t>{}(k.bits);
}

MapKey map_key_of(const Value& v) {
    MapKey k;
    switch (v.tag) {
        case ValueTag::Int:
            k.kind = MapKey::Kind::Integer;
            k.bits = std::uint64_t(v.i);
            break;
        case ValueTag::Float:
            if (std::isnan(v.f)) break;
            if (v.f == std::trunc(v.f) && std::fabs(v.f) < 9e15) {
                k.kind = MapKey::Kind::Integer;
                k.bits = std::uint64_t(std::int64_t(v.f));
            } else {
                k.kind = MapKey::Kind::Float;
                k.bits = std::bit_cast<std::uint64_t>(v.f);
            }
            break;
        case ValueTag::Object:
            k.kind = MapKey::Kind::Integer;
            k.bits = std::uint64_t(-(std::int64_t(v.small) + 1));
            break;
        case ValueTag::String:
            k.kind = MapKey::Kind::Text;
            k.text = v;
            break;
        case ValueTag::Bool:
            k.kind = MapKey::Kind::Bool;
            k.bits = v.flag ? 1 : 0;
            break;
        case ValueTag::Color:
            k.kind = MapKey::Kind::Color;
            k.bits = v.small;
            break;
        default: break;  // na, tuple: the one "none" key
    }
    return k;
}

const Value* map_get_value(const PineMap& m, const Value& key) {
    if (m.keys.empty()) return nullptr;
    auto it = m.index.find(map_key_of(key));
    return it == m.index.end() ? nullptr : &m.values[it->second];
}

Value map_put_value(PineMap& m, Value key, Value value) {
    MapKey k = map_key_of(key);
    if (!m.keys.empty()) {
        auto it = m.index.find(k);
        if (it != m.index.end()) {
            std::swap(m.values[it->second], value);
            return value;
        }
    }
    m.index.emplace(std::move(k), m.keys.size());
    m.keys.push_back(std::move(key));
    m.values.push_back(std::move(value));
    return Value::na();
}

Value map_remove_value(PineMap& m, const Value& key) {
    auto it = m.index.find(map_key_of(key));
    if (it == m.index.end()) return Value::na();
    const std::uint64_t pos = it->second;
    m.index.erase(it);
    Value removed = std::move(m.values[pos]);
    m.keys.erase(m.keys.begin() + std::ptrdiff_t(pos));
    m.values.erase(m.values.begin() + std::ptrdiff_t(pos));
    for (auto& [_, p] : m.index) {
        if (p > pos) --p;
    }
    return removed;
}

void map_clear(PineMap& m) {
    m.keys.clear();
    m.values.clear();
    m.index.clear();
}

double percentile_nearest_rank(const std::vector<double>& values, double p) {
    std::vector<double> v;
    v.reserve(values.size());
    for (double x : values) {
        if (!std::isnan(x)) v.push_back(x);
    }
    if (v.empty() || std::isnan(p)) return std::nan("");
    std::sort(v.begin(), v.end());
    p = std::clamp(p, 0.0, 100.0);
    const double n = double(v.size());
    double rank = std::ceil(n * (p / 100.0));
    if (!(rank > 0)) rank = 0;
    std::size_t index = rank >= 1 ? std::size_t(rank) - 1 : 0;
    if (index > v.size() - 1) index = v.size() - 1;
    return v[index];
}

// ---- copies -----------------------------------------------------------------

PineMap map_copy(const PineMap& m) { return m; }
HeapObject heap_copy_object(const HeapObject& o) { return o; }

// ---- allocation and drawings --------------------------------------------------

namespace {
// What a list of values holds: its reserved cells (its texts count themselves).
std::uint64_t values_bytes(const std::vector<Value>& values) { return values.capacity() * sizeof(Value); }
// The style names a drawing keeps (its shown texts and tooltips share the
// script's texts, which count themselves).
std::uint64_t texts_bytes(std::initializer_list<const std::string*> texts) {
    std::uint64_t bytes = 0;
    for (const std::string* t : texts) bytes += t->size();
    return bytes;
}
}  // namespace

namespace {
// What every object costs before what it holds.
constexpr std::uint64_t kObjectBaseBytes = 64;
std::uint64_t array_bytes(const PineArray& a) { return kObjectBaseBytes + values_bytes(a.items); }
}  // namespace

std::uint64_t heap_object_bytes(const HeapObject& o) {
    constexpr std::uint64_t base = kObjectBaseBytes;
    return std::visit(
        [](const auto& x) -> std::uint64_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, PineArray>) return array_bytes(x);
            else if constexpr (std::is_same_v<T, PineMap>)
                // Each key's node in the index, with the allocator's own keeping, and the index's buckets.
                return base + values_bytes(x.keys) + values_bytes(x.values) + x.keys.size() * kMapNodeBytes +
                       x.index.bucket_count() * sizeof(void*);
            else if constexpr (std::is_same_v<T, PineMatrix>) return base + values_bytes(x.items);
            else if constexpr (std::is_same_v<T, PineObject>) return base + values_bytes(x.fields);
            else if constexpr (std::is_same_v<T, series::DrawnLabel>)
                return base + sizeof(T) + texts_bytes({&x.yloc, &x.style, &x.size, &x.textalign});
            else if constexpr (std::is_same_v<T, series::DrawnBox>)
                return base + sizeof(T) +
                       texts_bytes({&x.border_style, &x.extend, &x.text_size, &x.text_halign, &x.text_valign});
            else if constexpr (std::is_same_v<T, PineTable>) {
                std::uint64_t bytes = base + sizeof(T) + x.table.position.size() +
                                      x.table.cells.capacity() * sizeof(series::DrawnTableCell) +
                                      x.table.merges.capacity() * sizeof(series::DrawnCellMerge);
                for (const auto& c : x.table.cells)
                    bytes += texts_bytes({&c.text_halign, &c.text_valign, &c.text_size});
                return bytes;
            } else if constexpr (std::is_same_v<T, series::DrawnPolyline>)
                return base + sizeof(T) + x.points.capacity() * sizeof(series::DrawnPoint) + x.line_style.size();
            else if constexpr (std::is_same_v<T, series::DrawnLine>)
                return base + sizeof(T) + texts_bytes({&x.extend, &x.style});
            else return base + sizeof(T);
        },
        o);
}

namespace {
// Stores an object of `bytes` in the last freed slot or a new one.
template <class Object>
std::uint32_t place_object(PineHeap& heap, Object&& object, std::uint64_t bytes) {
    ++heap.allocations;
    heap.new_bytes += bytes;
    heap.work += bytes / sizeof(Value);
    if (!heap.free_ids.empty()) {
        const std::uint32_t id = heap.free_ids.back();
        heap.free_ids.pop_back();
        heap.objects[id].emplace(std::forward<Object>(object));
        return id;
    }
    // The slot list itself counts: slots of released drawings still held stay taken.
    const std::size_t capacity = heap.objects.capacity();
    heap.objects.emplace_back(std::forward<Object>(object));
    heap.new_bytes += (heap.objects.capacity() - capacity) * sizeof(heap.objects[0]);
    return std::uint32_t(heap.objects.size() - 1);
}
}  // namespace

std::uint32_t heap_alloc(PineHeap& heap, HeapObject object) {
    const std::uint64_t bytes = heap_object_bytes(object);
    return place_object(heap, std::move(object), bytes);
}

std::uint32_t heap_alloc_array(PineHeap& heap, PineArray array) {
    const std::uint64_t bytes = array_bytes(array);
    return place_object(heap, std::move(array), bytes);
}

// In one frame with the look-ups it makes (hundreds a bar in some scripts).
[[gnu::flatten]] std::optional<std::uint32_t> heap_alloc_pooled_array(PineHeap& heap, std::size_t n,
                                                                      const Value& fill) {
    if (fill.tag >= ValueTag::String || !heap.pool.holds(n)) return std::nullopt;
    // A kept room has exactly n items' room: the array's bytes as array_bytes counts them.
    const std::uint32_t id = place_object(heap, PineArray{{}, ItemKind::Numbers}, kObjectBaseBytes + n * sizeof(Value));
    heap.pool.take(n, fill, std::get_if<PineArray>(&*heap.objects[id])->items);
    return id;
}

[[gnu::flatten]] std::optional<std::uint32_t> heap_alloc_pooled_na_array(PineHeap& heap, std::size_t n) {
    if (!heap.pool.holds(n)) return std::nullopt;
    // A kept room has exactly n items' room: the array's bytes as array_bytes counts them.
    return place_object(heap, PineArray{heap.pool.take_na(n), ItemKind::Numbers}, kObjectBaseBytes + n * sizeof(Value));
}

namespace {
// Ends a list whose items hold nothing to let go without their destructors,
// which would only test each one's kind: an empty list takes its place and
// its room is handed back.
void give_back_plain(std::vector<Value>& items) {
    Value* const room = items.data();
    const std::size_t capacity = items.capacity();
    std::construct_at(&items);
    if (room) std::allocator<Value>().deallocate(room, capacity);
}

// Whether no item holds a text, a tuple or a built-in's state: the kinds
// below strings hold nothing to let go, and the kinds of items or-ed together
// stay below strings only where every item's kind does.
bool holds_only_plain_values(const std::vector<Value>& items) {
    std::uint8_t kinds = 0;
    const Value* p = items.data();
    const Value* const end = p + items.size();
    const Value* const fours_end = p + (items.size() & ~std::size_t(3));
    for (; p != fours_end; p += 4)
        kinds |= std::uint8_t(p[0].tag) | std::uint8_t(p[1].tag) | std::uint8_t(p[2].tag) | std::uint8_t(p[3].tag);
    for (; p != end; ++p) kinds |= std::uint8_t(p->tag);
    return kinds < std::uint8_t(ValueTag::String);
}

// The item list of an object that has one (arrays, matrices, user objects).
std::vector<Value>* item_list(HeapObject& o) {
    if (auto* a = std::get_if<PineArray>(&o)) return &a->items;
    if (auto* m = std::get_if<PineMatrix>(&o)) return &m->items;
    if (auto* u = std::get_if<PineObject>(&o)) return &u->fields;
    return nullptr;
}

}  // namespace

bool ItemPool::take(std::size_t n, const Value& fill, std::vector<Value>& out) {
    if (n == 0 || n > kMaxRoom || lists_[n].empty()) return false;
    out = std::move(lists_[n].back());
    lists_[n].pop_back();
    held_ -= n;
    if (fill.tag >= ValueTag::String) {
        out.assign(n, fill);
        return true;
    }
    // Neither the kept items nor the fill hold anything to let go: the fill
    // is written over the items as they lie, and the room past them filled.
    std::uint64_t words[sizeof(Value) / 8];
    static_assert(sizeof words == sizeof(Value));
    __builtin_memcpy(words, static_cast<const void*>(&fill), sizeof words);
    auto* const items = static_cast<unsigned char*>(static_cast<void*>(out.data()));
    const std::size_t kept = out.size();
    // A plain na (the commonest fill) is all zero bytes.
    if ((words[0] | words[1] | words[2]) == 0) {
        __builtin_memset(items, 0, kept * sizeof(Value));
    } else {
        for (std::size_t k = 0; k < kept; ++k) __builtin_memcpy(items + k * sizeof(Value), words, sizeof words);
    }
    out.resize(n, fill);
    return true;
}

void ItemPool::clear() {
    // Every kept list holds plain items only.
    for (auto& lists : lists_) {
        for (auto& items : lists) give_back_plain(items);
        lists.clear();
    }
    held_ = 0;
}

std::vector<Value> ItemPool::take_na(std::size_t n) {
    std::vector<Value> out = std::move(lists_[n].back());
    lists_[n].pop_back();
    held_ -= n;
    __builtin_memset(static_cast<void*>(out.data()), 0, out.size() * sizeof(Value));
    if (out.size() != n) [[unlikely]]
        out.resize(n);
    return out;
}

namespace {

// Frees an object. A list of plain items (an array of Numbers without a
// look) goes to the pool where there is room, or gives its room back at once
// (give_back_plain). In one frame with the object's destructor, which for the
// arrays that go to the pool (thousands a collection in some scripts) ends an
// empty list.
[[gnu::flatten]] void free_object(ItemPool& pool, std::optional<HeapObject>& slot) {
    std::vector<Value>* items = item_list(*slot);
    const auto* array = std::get_if<PineArray>(&*slot);
    if (items && ((array && array->kind == ItemKind::Numbers) || holds_only_plain_values(*items)) && !pool.keep(*items))
        give_back_plain(*items);
    slot.reset();
}

void vacate(PineHeap& heap, std::uint32_t id) {
    free_object(heap.pool, heap.objects[id]);
    heap.free_ids.push_back(id);
}
void release_drawing(PineHeap& heap, std::uint32_t id) {
    heap.objects[id].reset();
    heap.released.push_back(id);
}
}  // namespace

std::uint32_t heap_add_drawing(PineHeap& heap, DrawingKind kind, HeapObject drawing) {
    const std::uint32_t id = heap_alloc(heap, std::move(drawing));
    auto& q = heap.queues[std::size_t(kind)];
    q.push_back(id);
    while (q.size() > heap.limits[std::size_t(kind)]) {
        const std::uint32_t old = q.front();
        q.pop_front();
        release_drawing(heap, old);
    }
    return id;
}

Value heap_free_drawing(PineHeap& heap, const Value& v, DrawingKind kind) {
    if (v.tag != ValueTag::Object) return Value::na();
    auto& q = heap.queues[std::size_t(kind)];
    auto it = std::find(q.begin(), q.end(), v.small);
    if (it == q.end()) return Value::na();
    q.erase(it);
    release_drawing(heap, v.small);
    return Value::na();
}

Value drawings_of_kind(PineHeap& heap, DrawingKind kind) {
    PineArray a;
    for (std::uint32_t id : heap.queues[std::size_t(kind)]) a.items.push_back(Value::object(id));
    return Value::object(heap_alloc(heap, std::move(a)));
}

void collect_value_heap_ids(std::vector<std::uint32_t>& out, const Value& v) {
    if (v.tag == ValueTag::Object) {
        out.push_back(v.small);
    } else if (v.tag == ValueTag::Tuple) {
        for (const Value& e : v.items()) collect_value_heap_ids(out, e);
    }
}

void heap_collect(PineHeap& heap, const std::vector<std::uint32_t>& roots) {
    heap.pool.clear();
    std::vector<std::uint8_t> marks(heap.objects.size(), 0);
    std::vector<std::uint32_t> work = roots;
    for (const auto& q : heap.queues) work.insert(work.end(), q.begin(), q.end());
    auto push_values = [&](const std::vector<Value>& vs) {
        for (const Value& v : vs) collect_value_heap_ids(work, v);
    };
    while (!work.empty()) {
        const std::uint32_t id = work.back();
        work.pop_back();
        if (id >= marks.size() || marks[id]) continue;
        marks[id] = 1;
        if (!heap.objects[id]) continue;
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, PineArray>) {
                    if (x.kind != ItemKind::Numbers) push_values(x.items);
                } else if constexpr (std::is_same_v<T, PineMatrix>) push_values(x.items);
                else if constexpr (std::is_same_v<T, PineObject>) push_values(x.fields);
                else if constexpr (std::is_same_v<T, PineMap>) {
                    push_values(x.keys);
                    push_values(x.values);
                } else if constexpr (std::is_same_v<T, PineLinefill>) {
                    work.push_back(x.line1);
                    work.push_back(x.line2);
                }
            },
            *heap.objects[id]);
    }
    // Released drawings nothing holds give their ids back in the sweep, in id order.
    constexpr std::uint8_t kGiveBack = 2;
    std::erase_if(heap.released, [&](std::uint32_t id) {
        if (marks[id]) return false;
        marks[id] = kGiveBack;
        return true;
    });
    std::uint64_t survivors = 0, bytes = heap.objects.capacity() * sizeof(heap.objects[0]);
    for (std::uint32_t id = 0; id < heap.objects.size(); ++id) {
        if (marks[id] == 1) {
            ++survivors;
            if (heap.objects[id]) bytes += heap_object_bytes(*heap.objects[id]);
        } else if (heap.objects[id]) {
            vacate(heap, id);
        } else if (marks[id] == kGiveBack) {
            heap.free_ids.push_back(id);
        }
    }
    heap.allocations = 0;
    heap.survivors = survivors;
    heap.live_bytes = bytes;
    heap.new_bytes = 0;
}

void note_other_item(PineHeap& heap, const Value& a) {
    if (PineArray* arr = heap.get_as<PineArray>(a)) arr->kind = ItemKind::Any;
}

}  // namespace orv::pine
