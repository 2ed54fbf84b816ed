// The core built-ins: na replacement, casts between kinds, runtime.error and
// the frequency text of alert().
#pragma once

#include <string>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/error.hpp"
#include "pine/value.hpp"

namespace orv::pine {

// `replacement` is none when the call left it out: an explicit na replaces na
// with na, a left-out one with zero.
Value nz(const Value& source, const Value* replacement);
// `held` is the call site's last non-na value (na before the first).
Value fixnan(Value& held, const Value& source);

// cast_int and cast_float are pine/value.hpp's, which the interpreter's forms share.
Value cast_bool(const Value& x);
Value cast_string(const Value& x);

// Always an error: the message text, or "Error." for a message that is not a string.
PineError runtime_error(const Value& message);

// The frequency argument of alert() without its "alert.freq_" prefix.
std::string alert_frequency(const Value& freq);

// Handlers that several names share, so that they always answer alike: the
// first argument unchanged (na when there is none), and nothing done (na).
NativeResult builtin_first_argument(SymbolContext&, const std::vector<Value>& args, Value& state);
NativeResult builtin_no_effect(SymbolContext&, const std::vector<Value>& args, Value& state);

}  // namespace orv::pine
