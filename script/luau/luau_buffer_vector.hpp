// Luau's `buffer` and `vector` libraries on the Lua 5.1 state, as userdata
// whose metatable names their Luau type (`typeof` reads it).
#pragma once

struct lua_State;

namespace orv::script::luau {

// A double stored as a float: past the float range it is an infinity, as a
// rounding store would make it (a plain conversion is undefined there).
float narrow_to_float(double n);

// Registers the global tables `buffer` and `vector`; raises on failure.
void open_buffer_and_vector(lua_State* L);

}  // namespace orv::script::luau
