// Library functions whose work grows with their arguments, in place of the
// engine's own: the memory budget bounds the work before it starts, and the
// deadline holds inside the long ones.
#pragma once

struct lua_State;

namespace orv::script::luau {

// Replaces string.rep, table.insert, table.remove and table.sort; run before anything
// keeps a reference to the originals.
void install_bounded_functions(lua_State* L);

}  // namespace orv::script::luau
