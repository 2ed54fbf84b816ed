// Luau's libraries on the Lua 5.1 state: what 5.1 lacks is added (typeof,
// table.find, string.split, math.clamp, bit32, utf8 ...), what Luau does not
// offer is removed (io, os.execute, package, loading code, most of debug).
#pragma once

struct lua_State;

namespace orv::script::luau {

// Opens the libraries and shapes them; runs in protected mode (raises on failure).
int open_luau_libraries(lua_State* L);

}  // namespace orv::script::luau
