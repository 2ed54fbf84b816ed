// The Luau engine maker: Luau scripts run on the Lua 5.1 virtual machine
// behind the translation layer (translate.hpp) and a library layer that gives
// them Luau's library surface and nothing more.
#pragma once

#include <memory>

#include "script/engine.hpp"

struct lua_State;

namespace orv::script::luau {

std::shared_ptr<const EngineMaker> make_luau_maker();

// For long-running library functions of a session's state: whether the
// current deadline has passed, and the time-limit error (never returns).
bool luau_deadline_passed(lua_State* L);
int luau_raise_too_long(lua_State* L);

}  // namespace orv::script::luau
