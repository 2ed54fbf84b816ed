// Luau's 64-bit `integer` type and library on the Lua 5.1 state: each value
// is a small userdata (typeof "integer"), interned so that equal integers are
// the same value, also as table keys.
#pragma once

#include <cstdint>

struct lua_State;

namespace orv::script::luau {

// Registers the global table `integer`; raises on failure.
void open_integer_library(lua_State* L);

// The integer at `idx`, if the value there is one. Never raises.
bool to_integer64(lua_State* L, int idx, std::int64_t& out);

}  // namespace orv::script::luau
