// Conversions between QuickJS values and script values, and the error text of
// every engine failure.
#pragma once

#include <quickjs.h>

#include <string_view>

#include "script/engine.hpp"
#include "script/value.hpp"

namespace orv::script::js {

// Clears the pending exception of a read that a conversion passes over and
// answers true; the interrupt of the deadline is left pending (false): a
// getter or a proxy trap that ran out of time must end the bar, not be skipped.
bool absorb_exception(JSContext* ctx);

// Never fails except when the copy would pass the value budget: then
// `budget.exceeded` is set and the result is incomplete; or when the deadline
// interrupts a getter or a trap it runs: then that exception stays pending
// (JS_HasException) and the result is incomplete.
ScriptValue js_value_to_script(JSContext* ctx, JSValueConst v, int depth, ValueBudget& budget);
// JS_EXCEPTION on the engine's failure.
JSValue script_value_to_js(JSContext* ctx, const ScriptValue& v);
// Takes the pending exception (if any) out of the context. `binding_text` is
// the message when no exception is pending.
ScriptError js_error_text(JSContext* ctx, std::string_view script_name, std::string_view binding_text = {});

}  // namespace orv::script::js
