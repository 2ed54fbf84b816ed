// Luau's `string.pack`, `string.unpack` and `string.packsize` on the Lua 5.1
// state: binary packing by a format text, with numbers as doubles.
#pragma once

struct lua_State;

namespace orv::script::luau {

// Adds the three functions to the table on top of the stack (`string`).
void install_pack_functions(lua_State* L);

}  // namespace orv::script::luau
