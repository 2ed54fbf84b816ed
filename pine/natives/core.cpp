#include "pine/natives/core.hpp"

#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/format.hpp"

namespace orv::pine {

Value nz(const Value& source, const Value& replacement) {
    if (!is_na(source)) return source;
    if (replacement.tag != ValueTag::Na) return replacement;
    return source.tag == ValueTag::Float ? Value::floating(0.0) : Value::integer(0);
}

Value fixnan(Value& held, const Value& source) {
    if (held.tag == ValueTag::Absent || held.tag == ValueTag::BuiltinState) held = Value::na();
    if (is_na(source)) return held;
    held = source;
    return source;
}

Value cast_int(const Value& x) {
    switch (x.tag) {
        case ValueTag::Bool: return Value::integer(x.flag ? 1 : 0);
        case ValueTag::Int: return x;
        case ValueTag::Float: {
            auto v = truncate_saturating(x.f);
            return v ? Value::integer(*v) : Value::na();
        }
        default: return Value::na();
    }
}

Value cast_float(const Value& x) {
    switch (x.tag) {
        case ValueTag::Na: return Value::na();
        case ValueTag::Bool: return Value::floating(x.flag ? 1.0 : 0.0);
        case ValueTag::Int: return Value::floating(double(x.i));
        case ValueTag::Float: return x;
        default: return Value::floating(std::nan(""));
    }
}

Value cast_bool(const Value& x) {
    switch (x.tag) {
        case ValueTag::Na: return Value::boolean(false);
        case ValueTag::Bool: return x;
        case ValueTag::Int: return Value::boolean(x.i != 0);
        case ValueTag::Float: return Value::boolean(!std::isnan(x.f) && x.f != 0.0);
        default: return Value::boolean(true);
    }
}

Value cast_string(const Value& x) {
    if (x.tag == ValueTag::String) return x;
    return Value::string(value_to_string(x, std::nullopt, 0.01));
}

PineError runtime_error(const Value& message) {
    return PineError{message.tag == ValueTag::String ? std::string(message.text()) : std::string("Error."), 0};
}

std::string alert_frequency(const Value& freq) {
    std::string_view f = arg_text_or(freq, "alert.freq_once_per_bar");
    while (f.starts_with("alert.freq_")) f.remove_prefix(11);
    return std::string(f);
}

}  // namespace orv::pine
