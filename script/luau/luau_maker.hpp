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
// What the memory budget has left, and the engine's memory error (never returns).
std::size_t luau_memory_left(lua_State* L);
int luau_raise_out_of_memory(lua_State* L);

// The host's own protected calls. A callback run through lua_cpcall stays a
// plain C function that a script may get hold of (a stack level names it) and
// call with arguments of its choosing, so it takes its context only through
// luau_host_arg, which raises unless argument 1 is the pointer the host passed
// (each pointer serves one call).
typedef int (*lua_CFunction)(lua_State* L);
int luau_host_cpcall(lua_State* L, lua_CFunction f, void* arg);
void* luau_host_arg(lua_State* L);

}  // namespace orv::script::luau
