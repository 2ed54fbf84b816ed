#include "script/luau/luau_host_fns.hpp"

#include <cmath>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <fmt/format.h>

#include "script/color.hpp"
#include "script/host_ta.hpp"
#include "script/luau/luau_integer.hpp"
#include "script/luau/luau_values.hpp"

namespace orv::script::luau {

namespace {

thread_local std::string t_pending;

// The C entry points raise only from frames without C++ objects: the message
// is parked in t_pending and raised after every object is gone.
int raise_pending(lua_State* L) {
    lua_pushlstring(L, t_pending.data(), t_pending.size());
    return lua_error(L);
}

double number_arg(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TNUMBER: return lua_tonumber(L, i);
        case LUA_TBOOLEAN: return lua_toboolean(L, i) ? 1.0 : 0.0;
        case LUA_TUSERDATA: {
            std::int64_t v = 0;
            return to_integer64(L, i, v) ? double(v) : std::nan("");
        }
        default: return std::nan("");
    }
}

// Returns the count of results pushed, -1 for t_pending, -2 for an engine error on the stack.
int host_fn_impl(lua_State* L, const HostFn& fn, int first_arg) {
    ScriptValue result;
    {
        ValueBudget budget;
        ScriptList args;
        const int top = lua_gettop(L);
        for (int i = first_arg; i <= top; ++i) args.push_back(luau_to_script_value(L, i, 0, budget));
        if (budget.exceeded) {
            t_pending = kValueTooLarge;
            return -1;
        }
        HostResult r = host_call(*fn.cell, fn.name, args);
        if (!r) {
            t_pending = std::move(r.error());
            return -1;
        }
        result = std::move(*r);
    }
    if (!push_script_value(L, result)) return -2;
    return 1;
}

int plot_impl(lua_State* L, const HostFn& fn) {
    HostCell& cell = *fn.cell;
    HostState* state = nullptr;
    {
        auto lock = cell.lock();
        if (auto* bar = std::get_if<PhaseBar>(&cell.phase())) state = bar->state;
    }
    if (!state) {
        t_pending = "plot() goes inside on_bar, called on every bar.";
        return -1;
    }
    if (state->collecting_plots) {
        ValueBudget budget;
        ScriptList args;
        for (int i = 1; i <= 3; ++i) args.push_back(luau_to_script_value(L, i, 0, budget));
        if (budget.exceeded) {
            t_pending = kValueTooLarge;
            return -1;
        }
        auto lock = cell.lock();
        HostResult r = host_dispatch(*state, "plot", args);
        if (!r) {
            t_pending = std::move(r.error());
            return -1;
        }
        return 0;
    }
    const double value = number_arg(L, 1);
    std::optional<std::uint32_t> color;
    if (lua_type(L, 3) == LUA_TTABLE) {
        const bool frozen = push_frozen_entries(L, 3);
        const int options = frozen ? lua_gettop(L) : 3;
        lua_pushliteral(L, "color");
        lua_rawget(L, options);
        if (lua_type(L, -1) == LUA_TSTRING) {
            std::size_t len = 0;
            const char* s = lua_tolstring(L, -1, &len);
            color = parse_script_color(std::string_view(s, len));
        }
        lua_pop(L, frozen ? 2 : 1);
    }
    auto lock = cell.lock();
    if (auto err = host_plot(*state, value, color)) {
        t_pending = std::move(*err);
        return -1;
    }
    return 0;
}

// Places given by the translation stand apart from line numbers.
constexpr std::uint64_t kLuauMarkedPlace = std::uint64_t(1) << 40;

int ta_impl(lua_State* L, const HostFn& fn, TaResult& out) {
    // A translated call passes its place first; scripts cannot make light userdata.
    std::uint64_t place = 0;
    int first = 1;
    if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
        place = kLuauMarkedPlace | std::uint64_t(reinterpret_cast<std::uintptr_t>(lua_touserdata(L, 1)));
        first = 2;
    }
    double a[5];
    for (int i = 0; i < 5; ++i) a[i] = number_arg(L, i + first);
    HostCell& cell = *fn.cell;
    auto lock = cell.lock();
    auto* bar = std::get_if<PhaseBar>(&cell.phase());
    if (!bar) {
        t_pending = fmt::format("{}() goes inside on_bar, not at the top of the script.", fn.name);
        return -1;
    }
    // Otherwise the calling line keys the call's state, so a call skipped in a
    // branch cannot take over another call's on another line.
    lua_Debug ar;
    if (place == 0 && lua_getstack(L, 1, &ar) && lua_getinfo(L, "l", &ar) && ar.currentline > 0)
        place = std::uint64_t(ar.currentline);
    out = host_ta(*bar->state, std::size_t(fn.row), a, place);
    if (out.kind == TaResult::Kind::Error) {
        t_pending = std::move(out.error);
        return -1;
    }
    return 0;
}

}  // namespace

int luau_host_fn(lua_State* L) {
    lua_checkstack(L, kStackForValues);
    const auto* fn = static_cast<const HostFn*>(lua_touserdata(L, lua_upvalueindex(1)));
    int r = host_fn_impl(L, *fn, 1);
    if (r == -1) return raise_pending(L);
    if (r == -2) return lua_error(L);
    return r;
}

int luau_strategy_call_fn(lua_State* L) {
    lua_checkstack(L, kStackForValues);
    const auto* fn = static_cast<const HostFn*>(lua_touserdata(L, lua_upvalueindex(1)));
    int r = host_fn_impl(L, *fn, 2);  // the table itself is the first argument
    if (r == -1) return raise_pending(L);
    if (r == -2) return lua_error(L);
    return r;
}

int luau_plot_fn(lua_State* L) {
    lua_checkstack(L, kStackForValues);
    const auto* fn = static_cast<const HostFn*>(lua_touserdata(L, lua_upvalueindex(1)));
    int r = plot_impl(L, *fn);
    if (r == -1) return raise_pending(L);
    return 0;
}

int luau_ta_fn(lua_State* L) {
    lua_checkstack(L, kStackForValues);
    const auto* fn = static_cast<const HostFn*>(lua_touserdata(L, lua_upvalueindex(1)));
    double v[3];
    bool is_bool = false, b = false, tuple = false;
    {
        TaResult r;
        if (ta_impl(L, *fn, r) < 0) goto raise;
        v[0] = r.v[0], v[1] = r.v[1], v[2] = r.v[2];
        is_bool = r.kind == TaResult::Kind::Bool;
        tuple = r.kind == TaResult::Kind::Tuple;
        b = r.b;
    }
    if (kTaTable[std::size_t(fn->row)].results == 3) {
        if (is_bool) {
            lua_pushnumber(L, b ? 1 : 0);
            lua_pushnumber(L, std::nan(""));
            lua_pushnumber(L, std::nan(""));
        } else {
            lua_pushnumber(L, v[0]);
            lua_pushnumber(L, tuple ? v[1] : std::nan(""));
            lua_pushnumber(L, tuple ? v[2] : std::nan(""));
        }
        return 3;
    }
    if (is_bool) lua_pushboolean(L, b);
    else lua_pushnumber(L, v[0]);
    return 1;
raise:
    return raise_pending(L);
}

int luau_ta_site_list_fn(lua_State* L) {
    const lua_Number n = luaL_checknumber(L, 1);
    const int count = n >= 0 && n < 1e7 ? int(n) : 0;
    lua_createtable(L, count, 0);
    for (int i = 1; i <= count; ++i) {
        lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(i)));
        lua_rawseti(L, -2, i);
    }
    return 1;
}

int luau_missing_member_fn(lua_State* L) {
    lua_checkstack(L, kStackForValues);
    {
        ValueBudget budget;
        ScriptValue key = luau_to_script_value(L, 2, 0, budget);
        t_pending = fmt::format("{}.{} doesn't exist.", lua_tostring(L, lua_upvalueindex(1)), script_value_text(key));
    }
    return raise_pending(L);
}

int luau_strategy_index_fn(lua_State* L) {
    lua_checkstack(L, kStackForValues);
    {
        ValueBudget budget;
        ScriptValue key = luau_to_script_value(L, 2, 0, budget);
        t_pending = fmt::format("strategy.{} doesn't exist.", script_value_text(key));
    }
    return raise_pending(L);
}

int luau_print_fn(lua_State* L) {
    lua_checkstack(L, kStackForValues);
    const auto* fn = static_cast<const HostFn*>(lua_touserdata(L, lua_upvalueindex(1)));
    int r = host_fn_impl(L, *fn, 1);
    if (r == -1) return raise_pending(L);
    if (r == -2) return lua_error(L);
    return 0;
}

}  // namespace orv::script::luau
