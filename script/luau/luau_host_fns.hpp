// The native functions a Luau script reaches the host through: the generic
// host call, plot, the ta functions, the callable strategy table and the
// missing-member errors of ta, input and color.
#pragma once

#include <string>

#include "script/host.hpp"

struct lua_State;

namespace orv::script::luau {

// Converting a value 33 levels deep takes two stack slots a level; the C
// entry points reserve them before any C++ object exists, because a failed
// reservation unwinds with longjmp.
inline constexpr int kStackForValues = 128;

// The data a native function holds (as a light userdata upvalue); the session
// owns the records for as long as its Lua state lives.
struct HostFn {
    std::string name;
    HostCell* cell = nullptr;
    int row = -1;
};

int luau_host_fn(lua_State* L);
int luau_strategy_call_fn(lua_State* L);
int luau_plot_fn(lua_State* L);
int luau_ta_fn(lua_State* L);
// The place list of a translated chunk: n light userdata, the numbers 1 to n.
int luau_ta_site_list_fn(lua_State* L);
int luau_missing_member_fn(lua_State* L);
int luau_strategy_index_fn(lua_State* L);
int luau_print_fn(lua_State* L);

}  // namespace orv::script::luau
