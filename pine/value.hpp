// The Pine runtime value, shared by the compiler's constants and the
// interpreter, with the one implementation of the binary operators.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv::pine {

enum class ValueTag : std::uint8_t {
    Na = 0, Bool = 1, Int = 2, Float = 3, Color = 4, String = 5, Tuple = 6, Object = 7,
    // Only in per-call-site state cells of the built-ins.
    RandomState = 8, TimeState = 9, BuiltinState = 10,
    Absent = 255
};

struct Value {
    ValueTag tag = ValueTag::Na;
    bool flag = false;           // Bool
    std::uint32_t small = 0;     // Color (0xRRGGBBAA) or Object id
    std::int64_t i = 0;          // Int, RandomState, TimeState
    double f = 0.0;              // Float
    std::shared_ptr<const std::string> str;           // String (shared, immutable)
    std::shared_ptr<const std::vector<Value>> tuple;  // Tuple (shared, immutable)

    static Value na() { return Value{}; }
    static Value absent() { Value v; v.tag = ValueTag::Absent; return v; }
    static Value boolean(bool b) { Value v; v.tag = ValueTag::Bool; v.flag = b; return v; }
    static Value integer(std::int64_t x) { Value v; v.tag = ValueTag::Int; v.i = x; return v; }
    static Value floating(double x) { Value v; v.tag = ValueTag::Float; v.f = x; return v; }
    static Value color(std::uint32_t c) { Value v; v.tag = ValueTag::Color; v.small = c; return v; }
    static Value string(std::string s) {
        Value v;
        v.tag = ValueTag::String;
        v.str = std::make_shared<const std::string>(std::move(s));
        return v;
    }
    static Value make_tuple(std::vector<Value> items) {
        Value v;
        v.tag = ValueTag::Tuple;
        v.tuple = std::make_shared<const std::vector<Value>>(std::move(items));
        return v;
    }
    static Value object(std::uint32_t id) { Value v; v.tag = ValueTag::Object; v.small = id; return v; }

    bool is_absent() const { return tag == ValueTag::Absent; }
    std::string_view text() const { return str ? std::string_view(*str) : std::string_view(); }
};

// na, or a float holding NaN.
bool is_na(const Value& v);
// bool itself; int non-zero; float neither zero nor NaN; na false; any other kind true.
bool truth(const Value& v);
// bool 1 or 0, int as double, float itself, anything else NaN.
double numeric_view(const Value& v);

std::string float_to_string(double x);
// The text `+` uses when a string is involved.
std::string value_to_text(const Value& v);
bool values_equal(const Value& a, const Value& b);

// Operator codes: + 0, - 1, * 2, / 3, % 4, == 5, != 6, < 7, <= 8, > 9, >= 10.
Value binary_op(std::uint8_t code, const Value& left, const Value& right);

}  // namespace orv::pine
