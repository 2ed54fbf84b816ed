// An in-memory JSON value: documents built as a tree (tool answers, exports)
// and values kept whole inside records (a study specification's inputs).
//
// Objects keep their members in ascending byte order of the key and hold each
// key once (setting a key again replaces its value), so a printed value always
// lists keys sorted, whatever order they were added in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"

namespace orv::base::json {

class Value {
public:
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>;  // sorted by key, keys unique

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : data_(v) {}
    Value(int v) : Value(std::int64_t(v)) {}
    Value(std::int64_t v);
    Value(std::uint64_t v) : data_(v) {}
    // Non-finite floats become null, as they are written.
    Value(double v);
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(Array v) : data_(std::move(v)) {}

    static Value object() { return Value(Object{}); }
    static Value array() { return Value(Array{}); }

    bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
    bool is_bool() const { return std::holds_alternative<bool>(data_); }
    bool is_number() const { return is_unsigned() || is_signed() || is_float(); }
    // Whole numbers: non-negative ones are unsigned, negative ones signed.
    bool is_unsigned() const { return std::holds_alternative<std::uint64_t>(data_); }
    bool is_signed() const { return std::holds_alternative<std::int64_t>(data_); }
    bool is_float() const { return std::holds_alternative<double>(data_); }
    bool is_string() const { return std::holds_alternative<std::string>(data_); }
    bool is_array() const { return std::holds_alternative<Array>(data_); }
    bool is_object() const { return std::holds_alternative<Object>(data_); }

    bool as_bool() const { return std::get<bool>(data_); }
    std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
    std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
    // Any number as a float.
    double as_double() const;
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    const Object& as_object() const { return std::get<Object>(data_); }

    // Sets member `key` of an object, replacing an earlier value of that key.
    Value& set(std::string_view key, Value v);
    // The member `key` of an object, or null when there is none.
    const Value* find(std::string_view key) const;
    // Appends to an array.
    void push(Value v) { as_array().push_back(std::move(v)); }

    friend bool operator==(const Value&, const Value&) = default;

private:
    explicit Value(Object v) : data_(std::move(v)) {}
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

void write_json(Writer& w, const Value& v);
// Any well-formed JSON value, within the nesting limit. A key that comes twice
// in an object keeps its later value.
bool read_json(Reader& r, Value& v);

// Whole documents.
Result<Value> parse_value(std::string_view text);
inline std::string to_compact(const Value& v) { return to_json(v); }
inline std::string to_pretty(const Value& v) { return to_pretty_json(v); }

// Reads a record from a value parsed earlier, by the same rules as from text.
// The error message carries no position (there is no text to point into).
template <class T, class F>
Result<T> read_from_value(const Value& v, F&& read) {
    std::string text = to_compact(v);
    Reader r(text);
    T out{};
    if (read(r, out) && r.finish()) return out;
    return fail(r.error().message);
}

}  // namespace orv::base::json
