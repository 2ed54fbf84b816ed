// In-memory JSON values.
#include "base/json_value.hpp"

#include <algorithm>
#include <cmath>

namespace orv::base::json {

// The tree of JSON values is built, searched, printed and parsed here. Constructors settle which
// alternative of `data_` holds a number, so 5 given as a signed integer and 5 parsed from text are
// both unsigned and compare equal. `set` and `find` share one binary search, which works only
// while members stay sorted by key. `read_json` recurses through the reader's array and map
// helpers and fills objects through `set`, while `write_json` walks the finished tree in stored
// order.
Value::Value(std::int64_t v) {
    if (v >= 0) data_ = std::uint64_t(v);
    else data_ = v;
}

Value::Value(double v) {
    if (std::isfinite(v)) data_ = v;
}

// Integers beyond 2^53 may round. A value that is not a number throws `std::bad_variant_access`.
double Value::as_double() const {
    if (is_unsigned()) return double(as_unsigned());
    if (is_signed()) return double(as_signed());
    return std::get<double>(data_);
}

// Gives the first member whose key is not less than `key`, or the end. That is either the match or
// the place to insert.
static auto member_pos(Value::Object& o, std::string_view key) {
    return std::lower_bound(o.begin(), o.end(), key,
                            [](const Value::Member& m, std::string_view k) { return m.first < k; });
}

// Throws unless the value is already an object; null is not turned into one. The returned
// reference points into the member vector, so adding another key can invalidate it.
Value& Value::set(std::string_view key, Value v) {
    auto& o = std::get<Object>(data_);
    auto it = member_pos(o, key);
    if (it != o.end() && it->first == key) {
        it->second = std::move(v);
        return it->second;
    }
    return o.insert(it, Member{std::string(key), std::move(v)})->second;
}

// A null pointer means the key is absent; a key holding JSON null gives a pointer to a null value.
const Value* Value::find(std::string_view key) const {
    const auto& o = std::get<Object>(data_);
    auto it =
        std::lower_bound(o.begin(), o.end(), key, [](const Member& m, std::string_view k) { return m.first < k; });
    return it != o.end() && it->first == key ? &it->second : nullptr;
}

void write_json(Writer& w, const Value& v) {
    if (v.is_null()) w.null();
    else if (v.is_bool()) w.boolean(v.as_bool());
    else if (v.is_unsigned()) w.uint(v.as_unsigned());
    else if (v.is_signed()) w.sint(v.as_signed());
    else if (v.is_float()) w.f64(v.as_double());
    else if (v.is_string()) w.string(v.as_string());
    else if (v.is_array()) {
        w.begin_array();
        for (const auto& e : v.as_array()) write_json(w, e);
        w.end_array();
    } else {
        w.begin_object();
        for (const auto& [k, e] : v.as_object()) {
            w.key(k);
            write_json(w, e);
        }
        w.end_object();
    }
}

// The first byte picks the shape. `v` is assigned only after a whole value was read, so a failure
// leaves it unchanged.
bool read_json(Reader& r, Value& v) {
    int c = r.peek();
    switch (c) {
        case 'n': {
            bool was_null = false;
            if (!r.take_null(was_null)) return false;
            v = Value();
            return true;
        }
        case 't':
        case 'f': {
            bool b = false;
            if (!r.read_bool(b)) return false;
            v = Value(b);
            return true;
        }
        case '"': {
            std::string s;
            if (!r.read_string(s)) return false;
            v = Value(std::move(s));
            return true;
        }
        case '[': {
            Value::Array a;
            if (!read_array(r, [&](Reader& rr) {
                    a.emplace_back();
                    return read_json(rr, a.back());
                }))
                return false;
            v = Value(std::move(a));
            return true;
        }
        case '{': {
            Value o = Value::object();
            if (!read_map(r, [&](Reader& rr, const std::string& k) {
                    Value e;
                    if (!read_json(rr, e)) return false;
                    o.set(k, std::move(e));
                    return true;
                }))
                return false;
            v = std::move(o);
            return true;
        }
        default: break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        // Whole numbers keep their integer form; the reader tells which by
        // trying the unsigned and signed ranges before the float one.
        std::size_t start = r.offset();
        double d = 0;
        // Reading as a float first consumes the number in `r`, whose text is then sliced out for
        // the integer attempts.
        if (!r.read_f64(d)) return false;
        std::string_view t = r.slice(start);
        bool whole = t.find_first_of(".eE") == std::string_view::npos;
        if (whole) {
            // A separate reader keeps a refused attempt from marking `r` as failed.
            // 18446744073709551616 is one too large for 64 bits, so it falls through to the float.
            Reader again(t);
            std::uint64_t u = 0;
            std::int64_t i = 0;
            if (t[0] != '-' && again.read_unsigned(u, UINT64_MAX, "u64")) {
                v = Value(u);
                return true;
            }
            Reader again2(t);
            // "-0" stays a float because an integer would lose its sign.
            if (t[0] == '-' && t != "-0" && again2.read_signed(i, INT64_MIN, INT64_MAX, "i64")) {
                v = Value(i);
                return true;
            }
        }
        v = Value(d);
        return true;
    }
    return r.invalid_type("any valid JSON value");
}

Result<Value> parse_value(std::string_view text) { return from_json<Value>(text); }

}  // namespace orv::base::json
