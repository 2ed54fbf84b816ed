/*
 * Answers the core built-ins: na tests and replacement, casts, script errors, log lines and
 * alerts. Thin handlers pick arguments by place and pass them to the plain functions above them,
 * so those functions can be called without a script context. fixnan alone uses the state slot,
 * which carries its last value from call to call. Logging and alerts write into the context and
 * can fail on memory, while runtime.error fails by design.
 */
#include "pine/natives/core.hpp"

#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/format.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/handler_support.hpp"
#include "series/display_text.hpp"

namespace orv::pine {

Value nz(const Value& source, const Value* replacement) {
    if (!is_na(source)) return source;
    if (replacement) return *replacement;
    // A NaN float becomes 0.0 and an untyped na becomes integer 0, so a float source stays a
    // float.
    return source.tag == ValueTag::Float ? Value::floating(0.0) : Value::integer(0);
}

Value fixnan(Value& held, const Value& source) {
    // A slot not yet used by fixnan holds one of these tags, which must not reach the script. The
    // inputs na, 5, na, 7 give na, 5, 5, 7.
    if (held.tag == ValueTag::Absent || held.tag == ValueTag::BuiltinState) held = Value::na();
    if (is_na(source)) return held;
    held = source;
    return source;
}

Value cast_bool(const Value& x) {
    switch (x.tag) {
        case ValueTag::Na: return Value::boolean(false);
        case ValueTag::Bool: return x;
        case ValueTag::Int: return Value::boolean(x.i != 0);
        // NaN has to be tested apart, because NaN != 0.0 is true and would make na count as true.
        case ValueTag::Float: return Value::boolean(!std::isnan(x.f) && x.f != 0.0);
        default: return Value::boolean(true);
    }
}

Value cast_string(const Value& x) {
    if (x.tag == ValueTag::String) return x;
    // There is no context here, so a fixed tick of 0.01 stands in; the string() handler passes the
    // script's own tick.
    return Value::string(value_to_string(x, std::nullopt, 0.01));
}

PineError runtime_error(const Value& message) {
    // The words are shown wherever the failure is told: cut to what can be shown.
    return PineError{message.tag == ValueTag::String ? series::display_text(message.text()) : std::string("Error."), 0};
}

std::string alert_frequency(const Value& freq) {
    // The 11 is the length of "alert.freq_", and the two must change together. The loop also
    // strips a repeated prefix; a missing argument ends as "once_per_bar".
    std::string_view f = arg_text_or(freq, "alert.freq_once_per_bar");
    while (f.starts_with("alert.freq_")) f.remove_prefix(11);
    return std::string(f);
}

namespace {

using namespace handler_support;

Out h_na(SymbolContext&, const Args& a, Value&) { return Value::boolean(is_na(arg(a, 0))); }
// The call's list ends at its last argument written, so a second entry is a replacement given.
Out h_nz(SymbolContext&, const Args& a, Value&) { return nz(arg(a, 0), a.size() > 1 ? &a[1] : nullptr); }
Out h_fixnan(SymbolContext&, const Args& a, Value& state) { return fixnan(state, arg(a, 0)); }
Out h_int(SymbolContext&, const Args& a, Value&) { return cast_int(arg(a, 0)); }
Out h_float(SymbolContext&, const Args& a, Value&) { return cast_float(arg(a, 0)); }
Out h_bool(SymbolContext&, const Args& a, Value&) { return cast_bool(arg(a, 0)); }
Out h_string(SymbolContext& c, const Args& a, Value&) {
    const Value& x = arg(a, 0);
    // An existing string goes back as it is; just newly made text passes through counted_text.
    if (x.tag == ValueTag::String) return x;
    return counted_text(c, Value::string(value_to_string(x, std::nullopt, script_mintick(c))));
}
Out h_runtime_error(SymbolContext&, const Args& a, Value&) { return pine_fail(runtime_error(arg(a, 0))); }

// Level indexes kLevels, so the table may use 0 to 2.
template <std::size_t Level>
Out h_log(SymbolContext& c, const Args& a, Value&) {
    static constexpr std::string_view kLevels[] = {"info", "warning", "error"};
    // The line counts in the log's share of the budget once kept; asked for before it is made.
    if (auto room = check_text_room(c, log_message_bytes(a, script_mintick(c))); !room)
        return pine_fail(std::move(room.error()));
    keep_log_line(c, log_line(current_bar_time(c), kLevels[Level], log_message(a, script_mintick(c)), c.zone));
    // Checked again with the line kept, since the total now includes it.
    if (script_memory_bytes(c) > c.memory_limit) return pine_fail(std::string(kMemoryLimitText), 0);
    return Value::na();
}

Out h_alert(SymbolContext& c, const Args& a, Value&) {
    ScriptAlertEvent e;
    // Only the part an alert can show or send is copied out of the script's text.
    e.message = series::display_text(arg_text_or(arg(a, 0), {}));
    e.frequency = alert_frequency(arg(a, 1));
    e.bar_index = std::uint64_t(c.bar_index);
    e.bar_time = current_bar_time(c);
    // A refused alert stops the script with an error instead of being dropped silently.
    if (!queue_alert(c, std::move(e))) return pine_fail(memory_refused_text(c), 0);
    return Value::na();
}

}  // namespace

NativeResult builtin_first_argument(SymbolContext&, const std::vector<Value>& a, Value&) {
    const Value& v = handler_support::arg(a, 0);
    // An argument left out must answer na, not the absent marker.
    return v.is_absent() ? Value::na() : v;
}

NativeResult builtin_no_effect(SymbolContext&, const std::vector<Value>&, Value&) { return Value::na(); }

// kState marks the row whose handler keeps a value in its slot; rows that write to the context or
// fail on purpose must not be kPure.
BuiltinRows core_builtins() {
    static const BuiltinRow rows[] = {
        {"na", "x", kPure, h_na},
        {"nz", "source,replacement", kPure, h_nz},
        {"fixnan", "source", kState, h_fixnan},
        {"int", "x", kPure, h_int},
        {"float", "x", kPure, h_float},
        {"bool", "x", kPure, h_bool},
        {"string", "x", kPure, h_string},
        {"color", "x", kPure, builtin_first_argument},
        {"runtime.error", "message", kNoFlags, h_runtime_error},
        {"log.info", "*", kNoFlags, h_log<0>},
        {"log.warning", "*", kNoFlags, h_log<1>},
        {"log.error", "*", kNoFlags, h_log<2>},
        {"alert", "message,freq", kNoFlags, h_alert},
        {"max_bars_back", "var,num", kNoFlags, builtin_no_effect},
    };
    return rows;
}

}  // namespace orv::pine
