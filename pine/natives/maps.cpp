// The map built-ins: insertion-ordered key-to-value collections with a limit
// of 50,000 keys on map.put. Keys compare through their MapKey form.
#include "pine/natives/args.hpp"
#include "pine/natives/collection_args.hpp"
#include "pine/natives/collection_handlers.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine::collection {

namespace {

// Implements the map handlers, which take the map from argument 0 through map_arg and return its
// error before doing anything else; map_new takes no map, and map_put_all resolves its source
// first. Keys and values sit in two parallel lists, so values[k] belongs to keys[k]. Handlers that
// return a collection finish a local copy first and store it in the heap last. Growth is reported
// to the heap just for keys that the map doesn't hold yet.
constexpr std::size_t kMapKeyLimit = 50'000;

// Positions follow the Pine call: 0 is the map, 1 the key (or the source map of map_put_all), 2
// the value.
const Value& map_param(const std::vector<Value>& a, std::size_t i) { return arg_at(a, i); }

}  // namespace

NativeResult map_new(SymbolContext& c, const std::vector<Value>&, Value&) {
    return Value::object(heap_alloc(c.heap, PineMap{}));
}

NativeResult map_put(SymbolContext& c, const std::vector<Value>& a, Value&) {
    const Value& key = map_param(a, 1);
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    // Looked up before the limit check, so a full map still accepts a new value for a key it
    // holds: at 50,000 keys, replacing works and adding fails.
    const bool present = map_get_value(**m, key) != nullptr;
    if (!present && (*m)->keys.size() >= kMapKeyLimit) return pine_fail("A map can't have more than 50,000 keys.", 0);
    if (!present) heap_note_growth(c.heap, kMapKeyBytes);
    return map_put_value(**m, key, map_param(a, 2));
}

NativeResult map_get(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const Value* v = map_get_value(**m, map_param(a, 1));
    // A missing key and a key that holds na both give na; map_contains tells them apart.
    return v ? *v : Value::na();
}

NativeResult map_contains(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    // Tests the pointer, not the value behind it, so a key that holds na counts as present.
    return Value::boolean(map_get_value(**m, map_param(a, 1)) != nullptr);
}

NativeResult map_remove(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    return map_remove_value(**m, map_param(a, 1));
}

NativeResult map_size(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    return Value::integer(std::int64_t((*m)->keys.size()));
}

NativeResult map_clear(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    // The qualified name picks the operation on PineMap, not this handler of the same name.
    pine::map_clear(**m);
    return Value::na();
}

NativeResult map_keys(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    // A copy, so the map keeps its own keys when the array takes this list over.
    std::vector<Value> keys = (*m)->keys;
    return new_array_value(c.heap, std::move(keys));
}

NativeResult map_values(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    std::vector<Value> values = (*m)->values;
    return new_array_value(c.heap, std::move(values));
}

NativeResult map_copy(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = map_arg(c.heap, map_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    PineMap copy = pine::map_copy(**m);
    return Value::object(heap_alloc(c.heap, std::move(copy)));
}

NativeResult map_put_all(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto source = map_arg(c.heap, map_param(a, 1));
    if (!source) return pine_fail(std::move(source.error()));
    // Copied first, so that put_all(m, m) reads a list that isn't growing.
    std::vector<Value> keys = (*source)->keys, values = (*source)->values;
    auto target = map_arg(c.heap, map_param(a, 0));
    if (!target) return pine_fail(std::move(target.error()));
    for (std::size_t k = 0; k < keys.size() && k < values.size(); ++k) {
        // Must run before keys[k] is moved from. It also sees keys added earlier in this loop, so
        // none is counted twice.
        if (!map_get_value(**target, keys[k])) heap_note_growth(c.heap, kMapKeyBytes);
        map_put_value(**target, std::move(keys[k]), std::move(values[k]));
    }
    return Value::na();
}

}  // namespace orv::pine::collection
