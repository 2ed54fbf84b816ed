// string.find, string.match, string.gmatch and string.gsub for scripts: Lua's
// pattern language, matched with a bounded recursion depth and the session's
// deadline checked as the match runs, so that neither a long pattern nor a
// slow one can take the program down or hold its thread.
#pragma once

struct lua_State;

namespace orv::script::luau {

// Replaces the four functions in the `string` table on the stack top.
void install_pattern_functions(lua_State* L);

}  // namespace orv::script::luau
