// The strict JSON reader every saved document is read with.
//
// `Reader` is a pull parser over the whole document text. Record readers ask it
// for exactly the values they expect; the first problem stops reading and is
// kept as a message plus the line and column where reading stopped, in the
// words users and logs see ("missing field `count` at line 1 column 2").
//
// Records are described once, as a table of `Field`s, and `read_record` /
// `write_record` do the rest: object or array form, unknown keys skipped,
// duplicate and missing keys refused, defaults for absent fields:
//
//   constexpr Field<Timeframe> timeframe_fields[] = {
//       field<&Timeframe::count>("count"),              // required
//       field<&Timeframe::unit>("unit", Need::Default), // keeps the default when absent
//   };
//   constexpr Record<Timeframe> timeframe_record{"struct Timeframe", timeframe_fields};
//   bool read_json(Reader& r, Timeframe& v) { return read_record(r, v, timeframe_record); }
//   void write_json(Writer& w, const Timeframe& v) { write_record(w, v, timeframe_record); }
//
// A field whose JSON form is not its member type's own gets a `Field` with
// two small functions instead of `field<>` (see the pane weight or the drawing
// parts that are left out when absent). Enumerations opt in with
// `variant_names`; variants with data use `begin_variant` / `end_variant`.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/json_write.hpp"

namespace orv::base::json {

// Why and where reading stopped. Lines count from 1; the column counts bytes
// within the line.
struct ReadError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
    // "<message> at line L column C"
    std::string text() const;
};

// Arrays and objects may nest this deep; opening one more level is an error.
inline constexpr int max_nesting = 127;

class Reader {
public:
    explicit Reader(std::string_view text);

    bool failed() const { return failed_; }
    const ReadError& error() const { return error_; }

    // Stops reading with `message` at the current position; always false.
    bool fail(std::string message);
    // Stops reading with `message` at the byte after the next one (where a
    // problem found by looking ahead is reported).
    bool fail_next(std::string message);
    // Reads whatever value comes next and stops with "invalid type: <what
    // was found>, expected <expected>".
    bool invalid_type(std::string_view expected);

    // Skips white space; the next byte, or -1 at the end of the text.
    int peek();
    // Consumes "null" when the next value is null.
    bool take_null(bool& was_null);

    // Arrays: after peek() showed '[', `enter_array`; then `next_element`
    // before each element (sets `more` to false at the closing bracket) and
    // finally `end_array`, which also refuses elements nobody read.
    bool enter_array();
    bool next_element(bool& first, bool& more);
    bool end_array();
    // Objects: `enter_object`, then `next_key` (sets `more` to false at the
    // closing brace), `colon` before each value, and `end_object`.
    bool enter_object();
    bool next_key(bool& first, bool& more, std::string_view& key);
    bool colon();
    bool end_object();

    // Skips one well-formed value of any shape. Skipped values do not count
    // toward the nesting limit unless `counted`.
    bool skip_value(bool counted = false);
    // Only white space may follow the document.
    bool finish();

    bool read_bool(bool& v);
    bool read_unsigned(std::uint64_t& v, std::uint64_t max, std::string_view type_name);
    bool read_signed(std::int64_t& v, std::int64_t min, std::int64_t max, std::string_view type_name);
    bool read_f64(double& v);
    bool read_f32(float& v);
    bool read_string(std::string& v);
    // The data of a unit variant given in object form: null only.
    bool read_unit();

    // The text between `from` and the current position (for capturing a value
    // to read it again in other shapes).
    std::string_view slice(std::size_t from) const { return text_.substr(from, pos_ - from); }
    std::size_t offset() const { return pos_; }

private:
    struct Number {
        enum Kind { Unsigned, Signed, Float } kind = Unsigned;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };
    bool fail_at(std::size_t index, std::string message);
    bool parse_number(Number& n);
    bool parse_string(std::string_view& out);
    bool parse_ident(std::string_view rest);
    // `null`, `true` or `false`, whose first letter peek() has shown.
    bool parse_literal(char first);
    // Takes the comma before the next item of a list or an object; `more`
    // is false when `close` ends the container instead.
    bool before_item(bool& first, bool& more, char close, std::string_view eof_message);
    bool hex4(std::uint32_t& v);
    std::string describe(const Number& n) const;

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool failed_ = false;
    ReadError error_;
    std::string scratch_;
};

// Reads one value of any shape (counted toward the nesting limit) and gives
// its text, to be read again in several shapes: an untagged enumeration tries
// each form on the captured text with a fresh `Reader`.
bool capture_value(Reader& r, std::string_view& text);

// ---------------------------------------------------------------------------
// Scalars and standard containers.

bool read_json(Reader& r, bool& v);
bool read_json(Reader& r, std::uint8_t& v);
bool read_json(Reader& r, std::uint16_t& v);
bool read_json(Reader& r, std::uint32_t& v);
bool read_json(Reader& r, std::uint64_t& v);
bool read_json(Reader& r, std::int32_t& v);
bool read_json(Reader& r, std::int64_t& v);
bool read_json(Reader& r, double& v);
bool read_json(Reader& r, float& v);
bool read_json(Reader& r, std::string& v);
// A count or position: an unsigned 64-bit integer named "usize" in messages.
bool read_usize(Reader& r, std::uint64_t& v);

// A float field whose writer turns non-finite values into null: null reads as
// `if_null` so such documents still read.
bool read_f64_or(Reader& r, double& v, double if_null);
bool read_f32_or(Reader& r, float& v, float if_null);

template <class T>
bool read_json(Reader& r, std::optional<T>& v) {
    bool was_null = false;
    if (!r.take_null(was_null)) return false;
    if (was_null) {
        v.reset();
        return true;
    }
    T inner{};
    if (!read_json(r, inner)) return false;
    v = std::move(inner);
    return true;
}

// Reads an array, one element at a time, with `element(r)`; "a sequence"
// when the value is not an array.
template <class F>
bool read_array(Reader& r, F&& element) {
    if (r.peek() != '[') return r.invalid_type("a sequence");
    if (!r.enter_array()) return false;
    bool first = true, more = true;
    while (true) {
        if (!r.next_element(first, more)) return false;
        if (!more) break;
        if (!element(r)) return false;
    }
    return r.end_array();
}

template <class T>
bool read_json(Reader& r, std::vector<T>& v) {
    v.clear();
    return read_array(r, [&](Reader& rr) {
        v.emplace_back();
        return read_json(rr, v.back());
    });
}

bool fail_array_length(Reader& r, std::size_t got, std::size_t n);

template <class T, std::size_t N>
bool read_json(Reader& r, std::array<T, N>& v) {
    if (r.peek() != '[') return r.invalid_type("an array of length " + std::to_string(N));
    if (!r.enter_array()) return false;
    bool first = true, more = true;
    for (std::size_t i = 0; i < N; ++i) {
        if (!r.next_element(first, more)) return false;
        if (!more) return r.end_array() && fail_array_length(r, i, N);
        if (!read_json(r, v[i])) return false;
    }
    return r.end_array();
}

// A pair is a two-element array; "a tuple of size 2" in messages.
template <class A, class B>
bool read_json(Reader& r, std::pair<A, B>& v) {
    if (r.peek() != '[') return r.invalid_type("a tuple of size 2");
    if (!r.enter_array()) return false;
    bool first = true, more = true;
    if (!r.next_element(first, more)) return false;
    if (!more) return r.end_array() && r.fail("invalid length 0, expected a tuple of size 2");
    if (!read_json(r, v.first) || !r.next_element(first, more)) return false;
    if (!more) return r.end_array() && r.fail("invalid length 1, expected a tuple of size 2");
    return read_json(r, v.second) && r.end_array();
}

// Reads an object entry by entry with `entry(r, key)`; "a map" when the
// value is not an object.
template <class F>
bool read_map(Reader& r, F&& entry) {
    if (r.peek() != '{') return r.invalid_type("a map");
    if (!r.enter_object()) return false;
    bool first = true, more = true;
    std::string_view key;
    while (true) {
        if (!r.next_key(first, more, key)) return false;
        if (!more) break;
        std::string k(key);
        if (!r.colon() || !entry(r, k)) return false;
    }
    return r.end_object();
}

// A key that comes twice keeps its later value.
template <class T>
bool read_json(Reader& r, std::map<std::string, T>& m) {
    m.clear();
    return read_map(r, [&](Reader& rr, const std::string& k) {
        T value{};
        if (!read_json(rr, value)) return false;
        m.insert_or_assign(k, std::move(value));
        return true;
    });
}

// ---------------------------------------------------------------------------
// Enumerations.

// "unknown variant `x`, expected one of `A`, `B`, ..." (or "`A` or `B`", "`A`").
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names);

// Where a variant's name was read from: the bare string form or the one-key
// object form (whose data the caller reads next, then calls `end_variant`).
struct VariantTag {
    std::size_t index = 0;
    bool object_form = false;
};
bool begin_variant(Reader& r, std::span<const std::string_view> names, VariantTag& tag);
bool end_variant(Reader& r);
// A unit variant: its name, or its one-key object form with null.
bool read_unit_variant(Reader& r, std::span<const std::string_view> names, std::size_t& index);
// A variant with data named by the bare string: "invalid type: unit variant, expected <kind> variant".
bool fail_unit_for_data(Reader& r, std::string_view kind = "newtype");

// Unit enumerations opt in with a `variant_names(E)` function beside the
// type, giving the names in declaration order.
template <class E>
concept UnitEnum = std::is_enum_v<E> && requires(E e) {
    { variant_names(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

template <UnitEnum E>
bool read_json(Reader& r, E& e) {
    std::size_t i = 0;
    if (!read_unit_variant(r, variant_names(E{}), i)) return false;
    e = static_cast<E>(i);
    return true;
}

template <UnitEnum E>
void write_json(Writer& w, E e) {
    w.string(variant_names(e)[static_cast<std::size_t>(e)]);
}

// The enumerator named `name`, if any (exact, case-sensitive).
template <UnitEnum E>
std::optional<E> enum_from_name(std::string_view name) {
    auto names = variant_names(E{});
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

template <UnitEnum E>
std::string_view enum_name(E e) {
    return variant_names(e)[static_cast<std::size_t>(e)];
}

// ---------------------------------------------------------------------------
// Records.

// How a reader treats an absent field.
enum class Need : std::uint8_t {
    Required,  // missing key: "missing field `k`"; short array: invalid length
    Default,   // keeps the value the record was built with
    Optional,  // absent key reads as absent; in the array form it must be given (null)
};

template <class T>
struct Field {
    std::string_view key;
    bool (*read)(Reader&, T&);
    void (*write)(Writer&, const T&);
    Need need = Need::Required;
    // When set and true for a record, the writer leaves the key out.
    bool (*omit)(const T&) = nullptr;
};

namespace detail {
template <class M>
struct member_of;
template <class C, class V>
struct member_of<V C::*> {
    using record = C;
    using value = V;
};
template <auto M>
using record_t = typename member_of<decltype(M)>::record;

template <auto M>
bool read_member(Reader& r, record_t<M>& t) {
    return read_json(r, t.*M);
}
template <auto M>
void write_member(Writer& w, const record_t<M>& t) {
    write_json(w, t.*M);
}
}  // namespace detail

// A field stored in member `M` with its type's own reader and writer.
template <auto M>
constexpr Field<detail::record_t<M>> field(std::string_view key, Need need = Need::Required,
                                           bool (*omit)(const detail::record_t<M>&) = nullptr) {
    return {key, &detail::read_member<M>, &detail::write_member<M>, need, omit};
}

// The description of one record: its name in messages ("struct Timeframe")
// and its fields in declaration order.
template <class T>
struct Record {
    std::string_view name;
    std::span<const Field<T>> fields;
};

// "invalid length <got>, expected <name> with <n> elements"
bool fail_record_length(Reader& r, std::string_view name, std::size_t got, std::size_t n);

// Starts from a default-built record, so absent fields take their defaults.
template <class T>
bool read_record(Reader& r, T& out, const Record<T>& rec) {
    out = T{};
    const auto& fields = rec.fields;
    int c = r.peek();
    if (c == '{') {
        if (!r.enter_object()) return false;
        std::uint64_t seen = 0;  // records have at most 64 fields
        bool first = true, more = true;
        std::string_view key;
        while (true) {
            if (!r.next_key(first, more, key)) return false;
            if (!more) break;
            std::size_t i = 0;
            while (i < fields.size() && fields[i].key != key) ++i;
            if (i == fields.size()) {
                if (!r.colon() || !r.skip_value()) return false;
                continue;
            }
            if (seen >> i & 1) return r.fail("duplicate field `" + std::string(key) + "`");
            seen |= std::uint64_t(1) << i;
            if (!r.colon() || !fields[i].read(r, out)) return false;
        }
        if (!r.end_object()) return false;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!(seen >> i & 1)) {
                if (fields[i].need == Need::Required)
                    return r.fail("missing field `" + std::string(fields[i].key) + "`");
            }
        return true;
    }
    if (c == '[') {
        if (!r.enter_array()) return false;
        bool first = true, more = true;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (more && !r.next_element(first, more)) return false;
            if (!more) {
                if (fields[i].need == Need::Default) continue;
                return r.end_array() && fail_record_length(r, rec.name, i, fields.size());
            }
            if (!fields[i].read(r, out)) return false;
        }
        return r.end_array();
    }
    return r.invalid_type(rec.name);
}

template <class T>
void write_record(Writer& w, const T& value, const Record<T>& rec) {
    w.begin_object();
    for (const auto& f : rec.fields) {
        if (f.omit && f.omit(value)) continue;
        w.key(f.key);
        f.write(w, value);
    }
    w.end_object();
}

// ---------------------------------------------------------------------------
// Whole documents.

// Reads `text` as one `T`; only white space may follow it. The error text
// ends with " at line L column C".
template <class T>
Result<T> from_json(std::string_view text) {
    Reader r(text);
    T value{};
    if (read_json(r, value) && r.finish()) return value;
    return fail(r.error().text());
}

// The same with an explicit reader function.
template <class T, class F>
Result<T> read_document(std::string_view text, F&& read) {
    Reader r(text);
    T value{};
    if (read(r, value) && r.finish()) return value;
    return fail(r.error().text());
}

}  // namespace orv::base::json
