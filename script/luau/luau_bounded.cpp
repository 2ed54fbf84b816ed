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

// table.sort: a quicksort over the raw array with the comparator at index 2
// (or `<`), looking at the clock as it goes. A comparator that contradicts
// itself is reported instead of sending the scan past the range.
struct Sorter {
    lua_State* L;
    bool custom;
    int steps = 0;

    // a < b for the values at absolute stack indexes.
    bool less(int a, int b) {
        check_deadline(L, ++steps);
        if (!custom) return lua_lessthan(L, a, b) != 0;
        lua_pushvalue(L, 2);
        lua_pushvalue(L, a);
        lua_pushvalue(L, b);
        lua_call(L, 2, 1);
        const bool r = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return r;
    }
    void swap(int i, int j) {
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, j);
        lua_rawseti(L, 1, i);
        lua_rawseti(L, 1, j);
    }
    // Puts t[i] and t[j] (i < j) in order.
    void order(int i, int j) {
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, j);
        const int top = lua_gettop(L);
        const bool wrong = less(top, top - 1);
        lua_pop(L, 2);
        if (wrong) swap(i, j);
    }
    void sort(int lo, int hi) {
        while (hi - lo >= 1) {
            const int mid = lo + (hi - lo) / 2;
            order(lo, mid);
            order(mid, hi);
            order(lo, mid);
            if (hi - lo <= 2) return;
            // t[lo] <= pivot <= t[hi] stop both scans inside the range.
            lua_rawgeti(L, 1, mid);
            const int pivot = lua_gettop(L);
            int i = lo, j = hi;
            for (;;) {
                for (;;) {
                    if (++i > hi) luaL_error(L, "invalid order function for sorting");
                    lua_rawgeti(L, 1, i);
                    const bool below = less(pivot + 1, pivot);
                    lua_pop(L, 1);
                    if (!below) break;
                }
                for (;;) {
                    if (--j < lo) luaL_error(L, "invalid order function for sorting");
                    lua_rawgeti(L, 1, j);
                    const bool above = less(pivot, pivot + 1);
                    lua_pop(L, 1);
                    if (!above) break;
                }
                if (i >= j) break;
                swap(i, j);
            }
            lua_pop(L, 1);
            // t[lo..j] <= pivot <= t[j+1..hi]: the smaller side first, the larger in this loop.
            if (j - lo < hi - j) {
                sort(lo, j);
                lo = j + 1;
            } else {
                sort(j + 1, hi);
                hi = j;
            }
        }
    }
};

int tbl_sort(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const bool custom = !lua_isnoneornil(L, 2);
    if (custom) luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    luaL_checkstack(L, 8, "sort");
    Sorter{L, custom}.sort(1, int(lua_objlen(L, 1)));
    return 0;
}

}  // namespace

void install_bounded_functions(lua_State* L) {
    static const luaL_Reg string_fns[] = {{"rep", str_rep}, {nullptr, nullptr}};
    static const luaL_Reg table_fns[] = {
        {"insert", tbl_insert}, {"remove", tbl_remove}, {"sort", tbl_sort}, {nullptr, nullptr}};
    lua_getglobal(L, "string");
    luaL_register(L, nullptr, string_fns);
    lua_getglobal(L, "table");
    luaL_register(L, nullptr, table_fns);
    lua_pop(L, 2);
}

}  // namespace orv::script::luau
