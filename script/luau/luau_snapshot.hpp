// The committed state of a Luau session kept whole and put back in place, so
// that a forming bar's runs leave no trace: every table, closure and userdata
// the script owns, reached from the globals, with identities preserved.
#pragma once

#include "script/value.hpp"

struct lua_State;

namespace orv::script::luau {

// Notes every object reachable now (globals, registry, the string metatable)
// as the libraries', which are never kept. Protected mode only: call once at
// set-up, before the script's own objects exist.
void luau_mark_libraries(lua_State* L);

// lua_CFunctions for lua_cpcall; the light userdata is a ValueBudget, charged
// for every entry kept (past the budget nothing is kept and `exceeded` is set).
int luau_keep_committed(lua_State* L);
int luau_restore_committed(lua_State* L);

}  // namespace orv::script::luau
