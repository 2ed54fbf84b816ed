// Userdata that stand for Luau's own value types (buffer, vector, integer)
// carry their type's name in a locked metatable: `typeof` reads it and
// scripts can neither read nor replace the metatable.
#pragma once

struct lua_State;

namespace orv::script::luau {

// Names the type and locks the metatable on top of the stack; raises on failure.
void lock_type_metatable(lua_State* L, const char* type_name);

}  // namespace orv::script::luau
