#include "script/luau/luau_type_name.hpp"

extern "C" {
#include <lua.h>
}

namespace orv::script::luau {

void lock_type_metatable(lua_State* L, const char* type_name) {
    lua_pushstring(L, type_name);
    lua_setfield(L, -2, "__type");
    lua_pushliteral(L, "The metatable is locked");
    lua_setfield(L, -2, "__metatable");
}

}  // namespace orv::script::luau
