// Conversions between Lua values and script values, and the error text of
// every engine failure.
#pragma once

#include <string_view>

#include "script/engine.hpp"
#include "script/value.hpp"

struct lua_State;

namespace orv::script::luau {

// The value at stack index `idx`. Reads without metamethods and never raises;
// past the budget `budget.exceeded` is set and the result is incomplete.
ScriptValue luau_to_script_value(lua_State* L, int idx, int depth, ValueBudget& budget);

// A frozen table keeps its entries in a store of its own: pushes that store
// and answers true, or pushes nothing. Never raises.
bool push_frozen_entries(lua_State* L, int idx);

// Pushes the converted value; only for code already running in protected
// mode (an allocation failure raises).
void push_script_value_raw(lua_State* L, const ScriptValue& v);

// Pushes the converted value in protected mode: true on success (one value
// pushed), false with the engine's error message pushed instead.
bool push_script_value(lua_State* L, const ScriptValue& v);

// The user's error for a failed call: `status` is the Lua status code and the
// error value is on the top of the stack (it is popped).
ScriptError luau_error_text(lua_State* L, int status, std::string_view chunk);
ScriptError luau_error_text(std::string_view full, bool memory, std::string_view chunk);

}  // namespace orv::script::luau
