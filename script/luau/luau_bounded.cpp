#include "script/luau/luau_bounded.hpp"

#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/luau/luau_maker.hpp"

// Every function here raises through longjmp, so none holds a C++ object
// with a destructor.
namespace orv::script::luau {

namespace {

// Element moves between two looks at the clock.
constexpr int kMovesPerCheck = 65'536;

void check_deadline(lua_State* L, int step) {
    if (step % kMovesPerCheck == 0 && luau_deadline_passed(L)) luau_raise_too_long(L);
}

// The count arrives as a double: the product is checked against what the
// budget has left while still a double, so a huge count never wraps to a
// small one and an empty text repeats for free.
int str_rep(lua_State* L) {
    std::size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const lua_Number n = std::trunc(luaL_checknumber(L, 2));
    if (!(n >= 1) || len == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (n * lua_Number(len) > lua_Number(luau_memory_left(L))) return luau_raise_out_of_memory(L);
    const std::size_t total = std::size_t(n) * len;
    // Built in a userdata, so a failure on the way leaves nothing behind
    // but garbage; copies double the filled part each time.
    char* out = static_cast<char*>(lua_newuserdata(L, total));
    std::memcpy(out, s, len);
    for (std::size_t done = len; done < total;) {
        const std::size_t step = done < total - done ? done : total - done;
        std::memcpy(out + done, out, step);
        done += step;
    }
    lua_pushlstring(L, out, total);
    return 1;
}

// Positions as Luau takes them: insert at 1 to n + 1, remove at 1 to n.
int tbl_insert(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = int(lua_objlen(L, 1));
    switch (lua_gettop(L)) {
        case 2: lua_rawseti(L, 1, n + 1); return 0;
        case 3: break;
        default: return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    const lua_Number at = luaL_checknumber(L, 2);
    if (!(at >= 1 && at <= lua_Number(n) + 1)) return luaL_argerror(L, 2, "index out of bounds");
    const int pos = int(at);
    for (int i = n + 1; i > pos; --i) {
        check_deadline(L, i);
        lua_rawgeti(L, 1, i - 1);
        lua_rawseti(L, 1, i);
    }
    lua_rawseti(L, 1, pos);
    return 0;
}

int tbl_remove(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = int(lua_objlen(L, 1));
    const lua_Number at = luaL_optnumber(L, 2, n);
    if (!(at >= 1 && at <= lua_Number(n))) return 0;
    int pos = int(at);
    lua_rawgeti(L, 1, pos);
    for (; pos < n; ++pos) {
        check_deadline(L, pos);
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
    }
    lua_pushnil(L);
    lua_rawseti(L, 1, n);
    return 1;
}

}  // namespace

void install_bounded_functions(lua_State* L) {
    lua_getglobal(L, "string");
    lua_pushcfunction(L, str_rep);
    lua_setfield(L, -2, "rep");
    lua_pop(L, 1);
    lua_getglobal(L, "table");
    lua_pushcfunction(L, tbl_insert);
    lua_setfield(L, -2, "insert");
    lua_pushcfunction(L, tbl_remove);
    lua_setfield(L, -2, "remove");
    lua_pop(L, 1);
}

}  // namespace orv::script::luau
