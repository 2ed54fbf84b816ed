#include "script/luau/luau_snapshot.hpp"

#include "script/luau/luau_maker.hpp"

#include <algorithm>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace orv::script::luau {

namespace {

// Registry keys: the libraries' objects (object -> true) and the kept state,
// a list of (object, its copy, its metatable or upvalue count, the length of
// a table whose keys are exactly 1..n, else 0) records.
constexpr const char* kLibrariesKey = "orv.libraries";
constexpr const char* kKeptKey = "orv.kept";

// Runs in protected mode: only trivially destructible locals, since an
// allocation failure unwinds with longjmp.
struct Walk {
    int seen = 0;       // object -> true
    int libraries = 0;  // skipped when set
    int todo = 0;       // the work list
    int n = 0;          // its length
    int kept = 0;       // the records, when keeping
    int records = 0;
    ValueBudget* budget = nullptr;
};

void queue(lua_State* L, int idx, Walk& w) {
    const int t = lua_type(L, idx);
    if (t != LUA_TTABLE && t != LUA_TFUNCTION && t != LUA_TUSERDATA) return;
    lua_pushvalue(L, idx);
    lua_rawseti(L, w.todo, ++w.n);
}

bool marked(lua_State* L, int table, int o) {
    if (table == 0) return false;
    lua_pushvalue(L, o);
    lua_rawget(L, table);
    const bool yes = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return yes;
}

bool charge(Walk& w, std::size_t bytes) { return !w.budget || w.budget->charge(bytes); }

constexpr int kRecordSize = 4;

// Records o, o + 1 (the copy), the top (the extra) and the sequence length.
void record(lua_State* L, int o, Walk& w, std::size_t sequence = 0) {
    if (!w.kept) return;
    lua_pushvalue(L, o);
    lua_rawseti(L, w.kept, ++w.records);
    lua_pushvalue(L, o + 1);
    lua_rawseti(L, w.kept, ++w.records);
    lua_rawseti(L, w.kept, ++w.records);  // pops the extra
    lua_pushinteger(L, lua_Integer(sequence));
    lua_rawseti(L, w.kept, ++w.records);
}

// The key at idx as a positive whole number, else 0.
std::size_t sequence_key(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) return 0;
    const lua_Number k = lua_tonumber(L, idx);
    return k >= 1 && k <= 1e15 && k == lua_Number(std::size_t(k)) ? std::size_t(k) : 0;
}

// Visits everything reachable from the work list: marks it seen and, when
// keeping, copies each object's own contents (not deeper: what a copy refers
// to is kept on its own, so shared and cyclic data keep their identity).
void walk(lua_State* L, Walk& w) {
    while (w.n > 0) {
        lua_checkstack(L, 16);
        lua_rawgeti(L, w.todo, w.n);
        lua_pushnil(L);
        lua_rawseti(L, w.todo, w.n--);
        const int o = lua_gettop(L);
        if (marked(L, w.seen, o) || marked(L, w.libraries, o)) {
            lua_settop(L, o - 1);
            continue;
        }
        lua_pushvalue(L, o);
        lua_pushboolean(L, 1);
        lua_rawset(L, w.seen);
        if (w.kept) {
            if (lua_type(L, o) == LUA_TUSERDATA) {
                const std::size_t len = lua_objlen(L, o);
                if (!charge(w, len + kValueNodeCost)) return;
                lua_pushlstring(L, static_cast<const char*>(lua_touserdata(L, o)), len);
            } else {
                const std::size_t length = lua_type(L, o) == LUA_TTABLE ? lua_objlen(L, o) : 0;
                lua_createtable(L, int(std::min<std::size_t>(length, 1u << 26)), 0);
            }
        } else {
            lua_pushnil(L);  // keeps the copy's slot at o + 1
        }
        const int copy = o + 1;
        switch (lua_type(L, o)) {
            case LUA_TTABLE: {
                // Keys exactly 1..n (n entries, each a whole number at most n)
                // are restored by index.
                std::size_t entries = 0, top_key = 0;
                bool sequence = true;
                lua_pushnil(L);
                while (lua_next(L, o) != 0) {
                    const int k = lua_gettop(L) - 1;
                    ++entries;
                    const std::size_t at = sequence_key(L, k);
                    sequence = sequence && at != 0;
                    top_key = std::max(top_key, at);
                    queue(L, k, w);
                    queue(L, k + 1, w);
                    if (w.kept) {
                        if (!charge(w, kValueNodeCost)) return;
                        lua_pushvalue(L, k);
                        lua_pushvalue(L, k + 1);
                        lua_rawset(L, copy);
                    }
                    lua_pop(L, 1);
                }
                if (lua_getmetatable(L, o)) queue(L, lua_gettop(L), w);
                else lua_pushboolean(L, 0);
                record(L, o, w, sequence && top_key == entries ? entries : 0);
                break;
            }
            case LUA_TFUNCTION: {
                // A function given its own environment (setfenv) keeps its globals there.
                lua_getfenv(L, o);
                queue(L, lua_gettop(L), w);
                lua_pop(L, 1);
                int i = 1;
                for (; lua_getupvalue(L, o, i) != nullptr; ++i) {
                    queue(L, lua_gettop(L), w);
                    if (w.kept && !charge(w, kValueNodeCost)) return;
                    if (w.kept) lua_rawseti(L, copy, i);
                    else lua_pop(L, 1);
                }
                lua_pushinteger(L, i - 1);
                record(L, o, w);
                break;
            }
            default: {  // userdata: its bytes, and its metatable's contents
                if (lua_getmetatable(L, o)) {
                    queue(L, lua_gettop(L), w);
                    lua_pop(L, 1);
                }
                lua_pushboolean(L, 0);
                record(L, o, w);
                break;
            }
        }
        lua_settop(L, o - 1);
    }
}

void push_table_at(lua_State* L, const char* key) {
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
    }
}

// A table whose keys were exactly 1..n: other keys go, then each index that
// differs is put back.
void restore_sequence(lua_State* L, int o, int copy, std::size_t n) {
    lua_pushnil(L);
    while (lua_next(L, o) != 0) {
        lua_pop(L, 1);
        const std::size_t at = sequence_key(L, -1);
        if (at != 0 && at <= n) continue;
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, o);
    }
    for (std::size_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, o, int(i));
        lua_rawgeti(L, copy, int(i));
        if (lua_rawequal(L, -1, -2)) {
            lua_pop(L, 2);
        } else {
            lua_rawseti(L, o, int(i));
            lua_pop(L, 1);
        }
    }
}

void restore_table(lua_State* L, int o, int copy, int meta, std::size_t sequence) {
    if (sequence > 0) {
        restore_sequence(L, o, copy, sequence);
        if (lua_istable(L, meta)) lua_pushvalue(L, meta);
        else lua_pushnil(L);
        lua_setmetatable(L, o);
        return;
    }
    // Clearing fields while traversing is allowed; new keys are not added.
    lua_pushnil(L);
    while (lua_next(L, o) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, o);
    }
    lua_pushnil(L);
    while (lua_next(L, copy) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, o);
    }
    if (lua_istable(L, meta)) lua_pushvalue(L, meta);
    else lua_pushnil(L);
    lua_setmetatable(L, o);
}

}  // namespace

void luau_mark_libraries(lua_State* L) {
    lua_checkstack(L, 8);
    Walk w;
    lua_newtable(L);
    w.seen = lua_gettop(L);
    lua_newtable(L);
    w.todo = lua_gettop(L);
    queue(L, LUA_GLOBALSINDEX, w);
    queue(L, LUA_REGISTRYINDEX, w);
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1)) {
        queue(L, lua_gettop(L), w);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    walk(L, w);
    // The globals table is the script's as much as the libraries'.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushnil(L);
    lua_rawset(L, w.seen);
    lua_pushvalue(L, w.seen);
    lua_setfield(L, LUA_REGISTRYINDEX, kLibrariesKey);
    lua_settop(L, w.seen - 1);
}

int luau_keep_committed(lua_State* L) {
    auto* budget = static_cast<ValueBudget*>(luau_host_arg(L));
    lua_checkstack(L, 8);
    // The previous copy goes first, so two copies never coexist.
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kKeptKey);
    Walk w;
    w.budget = budget;
    push_table_at(L, kLibrariesKey);
    w.libraries = lua_gettop(L);
    lua_newtable(L);
    w.seen = lua_gettop(L);
    lua_newtable(L);
    w.todo = lua_gettop(L);
    lua_newtable(L);
    w.kept = lua_gettop(L);
    queue(L, LUA_GLOBALSINDEX, w);
    walk(L, w);
    if (budget->exceeded) return 0;
    lua_pushvalue(L, w.kept);
    lua_setfield(L, LUA_REGISTRYINDEX, kKeptKey);
    return 0;
}

int luau_restore_committed(lua_State* L) {
    luau_host_arg(L);
    lua_checkstack(L, 16);
    lua_getfield(L, LUA_REGISTRYINDEX, kKeptKey);
    if (!lua_istable(L, -1)) return 0;
    const int kept = lua_gettop(L);
    const int total = int(lua_objlen(L, kept));
    for (int i = 1; i + kRecordSize - 1 <= total; i += kRecordSize) {
        lua_rawgeti(L, kept, i);
        lua_rawgeti(L, kept, i + 1);
        lua_rawgeti(L, kept, i + 2);
        const std::size_t sequence = [&] {
            lua_rawgeti(L, kept, i + 3);
            const lua_Integer n = lua_tointeger(L, -1);
            lua_pop(L, 1);
            return n > 0 ? std::size_t(n) : std::size_t(0);
        }();
        const int o = kept + 1, copy = kept + 2, extra = kept + 3;
        switch (lua_type(L, o)) {
            case LUA_TTABLE: restore_table(L, o, copy, extra, sequence); break;
            case LUA_TFUNCTION: {
                const int count = int(lua_tointeger(L, extra));
                for (int j = 1; j <= count; ++j) {
                    lua_rawgeti(L, copy, j);
                    if (lua_setupvalue(L, o, j) == nullptr) lua_pop(L, 1);
                }
                break;
            }
            case LUA_TUSERDATA: {
                std::size_t len = 0;
                const char* bytes = lua_tolstring(L, copy, &len);
                if (bytes && len == lua_objlen(L, o)) std::memcpy(lua_touserdata(L, o), bytes, len);
                break;
            }
            default: break;
        }
        lua_settop(L, kept);
    }
    return 0;
}

}  // namespace orv::script::luau
