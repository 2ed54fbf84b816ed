// Compact and pretty JSON text: the one writer every saved document goes through.
//
// Keys come out in the order they are written, floats in their shortest
// round-trip digits, non-finite floats as null, strings escaped only where JSON
// requires it. `write_json` overloads for the scalar and standard types live
// here; records add their own beside their types.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::base::json {

// Appends `v` as JSON number text: shortest digits that read back to the same
// value, fixed notation with a mandatory ".0" for decimal exponents -5..15 and
// e+N / e-N outside them; NaN and infinities give null.
void append_f64(std::string& out, double v);
// The same for a 32-bit float: its own shortest digits, fixed for exponents -6..12.
void append_f32(std::string& out, float v);
// Appends `s` as a quoted JSON string, escaping `"`, `\` and U+0000..U+001F.
void append_string(std::string& out, std::string_view s);
// A finite float in plain positional notation, always with a fraction ("1.0",
// "100000000000000000000.0"): the form error messages quote.
std::string display_float(double v);
// The same for a 32-bit float, from its own shortest digits ("0.1", "300.0").
std::string display_float32(float v);

class Writer {
public:
    // Appends to `out`. A pretty writer puts every element and member on a line
    // of its own, indented two spaces per level.
    explicit Writer(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // Starts the member `k`; the next value written is its value.
    void key(std::string_view k);

    void null();
    void boolean(bool v);
    void uint(std::uint64_t v);
    void sint(std::int64_t v);
    void f64(double v);
    void f32(float v);
    void string(std::string_view v);
    // A value that is already JSON text.
    void raw(std::string_view json);

    std::string& out() { return out_; }

private:
    void before_value();
    void open(char c);
    void close(char c);
    void newline_indent(std::size_t depth);

    std::string& out_;
    bool pretty_;
    bool after_key_ = false;
    std::vector<bool> has_value_;  // one entry per open array or object
};

inline void write_json(Writer& w, bool v) { w.boolean(v); }
inline void write_json(Writer& w, std::uint8_t v) { w.uint(v); }
inline void write_json(Writer& w, std::uint16_t v) { w.uint(v); }
inline void write_json(Writer& w, std::uint32_t v) { w.uint(v); }
inline void write_json(Writer& w, std::uint64_t v) { w.uint(v); }
inline void write_json(Writer& w, std::int32_t v) { w.sint(v); }
inline void write_json(Writer& w, std::int64_t v) { w.sint(v); }
inline void write_json(Writer& w, double v) { w.f64(v); }
inline void write_json(Writer& w, float v) { w.f32(v); }
inline void write_json(Writer& w, const std::string& v) { w.string(v); }

template <class T>
void write_json(Writer& w, const std::optional<T>& v) {
    if (v) write_json(w, *v);
    else w.null();
}

template <class A, class B>
void write_json(Writer& w, const std::pair<A, B>& v) {
    w.begin_array();
    write_json(w, v.first);
    write_json(w, v.second);
    w.end_array();
}

template <class T>
void write_json(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) write_json(w, e);
    w.end_array();
}

template <class T, std::size_t N>
void write_json(Writer& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const auto& e : v) write_json(w, e);
    w.end_array();
}

template <class T>
void write_json(Writer& w, const std::map<std::string, T>& m) {
    w.begin_object();
    for (const auto& [k, v] : m) {
        w.key(k);
        write_json(w, v);
    }
    w.end_object();
}

// The compact document text of any value with a `write_json` overload.
template <class T>
std::string to_json(const T& value) {
    std::string out;
    Writer w(out);
    write_json(w, value);
    return out;
}

// The same value as pretty text (two-space indentation, members in the order written).
template <class T>
std::string to_pretty_json(const T& value) {
    std::string out;
    Writer w(out, true);
    write_json(w, value);
    return out;
}

}  // namespace orv::base::json
