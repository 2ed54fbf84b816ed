#include "script/luau/luau_values.hpp"

#include "script/luau/luau_integer.hpp"
#include "script/luau/luau_maker.hpp"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>

#include <fmt/format.h>

namespace orv::script::luau {

namespace {

std::string key_text(double d) {
    if (d == std::trunc(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
        return fmt::format("{}", std::int64_t(d));
    std::string s = fmt::format("{}", d);
    if (s.find('e') != std::string::npos) {
        s = fmt::format("{:.340f}", d);
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string string_at(lua_State* L, int idx) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);  // only called on strings: no conversion, no allocation
    return utf8_sanitize(std::string_view(s, len));
}

}  // namespace

bool push_frozen_entries(lua_State* L, int idx) {
    if (!lua_checkstack(L, 3)) return false;
    idx = idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
    lua_getfield(L, LUA_REGISTRYINDEX, "orv.frozen");  // an interned key: no allocation
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, idx);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return false;
    }
    lua_remove(L, -2);
    return true;
}

ScriptValue luau_to_script_value(lua_State* L, int idx, int depth, ValueBudget& budget) {
    if (depth >= 33 || !budget.charge(kValueNodeCost)) return ScriptValue();
    idx = idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
    switch (lua_type(L, idx)) {
        case LUA_TBOOLEAN: return ScriptValue(bool(lua_toboolean(L, idx)));
        case LUA_TNUMBER: return ScriptValue(double(lua_tonumber(L, idx)));
        case LUA_TSTRING: {
            std::size_t len = 0;
            lua_tolstring(L, idx, &len);
            if (!budget.charge(len)) return ScriptValue();
            return ScriptValue(string_at(L, idx));
        }
        case LUA_TTABLE: break;
        case LUA_TUSERDATA: {
            std::int64_t v = 0;
            return to_integer64(L, idx, v) ? ScriptValue(double(v)) : ScriptValue();
        }
        default: return ScriptValue();
    }
    if (push_frozen_entries(L, idx)) {
        ScriptValue entries = luau_to_script_value(L, -1, depth, budget);
        lua_pop(L, 1);
        return entries;
    }
    const std::size_t n = lua_objlen(L, idx);
    if (n > 0) {
        // Charge the whole list first: a huge length stops here.
        if (!budget.charge(n * kValueNodeCost)) return ScriptValue();
        ScriptList list;
        list.reserve(n);
        for (std::size_t i = 1; i <= n && !budget.exceeded; ++i) {
            lua_rawgeti(L, idx, int(i));
            list.push_back(luau_to_script_value(L, -1, depth + 1, budget));
            lua_pop(L, 1);
        }
        return ScriptValue(std::move(list));
    }
    ScriptMap map;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
        if (budget.exceeded) {
            lua_pop(L, 2);
            break;
        }
        std::string key;
        bool keep = true;
        switch (lua_type(L, -2)) {
            case LUA_TSTRING: key = string_at(L, -2); break;
            case LUA_TNUMBER: key = key_text(lua_tonumber(L, -2)); break;
            case LUA_TUSERDATA: {
                std::int64_t v = 0;
                keep = to_integer64(L, -2, v);
                if (keep) key = fmt::format("{}", v);
                break;
            }
            default: keep = false;
        }
        if (keep && budget.charge(key.size() + kValueNodeCost))
            map.emplace_back(std::move(key), luau_to_script_value(L, -1, depth + 1, budget));
        lua_pop(L, 1);
    }
    sort_map_by_key(map);
    return ScriptValue(std::move(map));
}

namespace {

// Runs inside lua_cpcall: only trivially destructible locals, because an
// allocation failure unwinds through here with longjmp.
void push_raw(lua_State* L, const ScriptValue& v) {
    lua_checkstack(L, 4);
    switch (v.tag()) {
        case ValueTag::Null: lua_pushnil(L); return;
        case ValueTag::Bool: lua_pushboolean(L, v.as_bool()); return;
        case ValueTag::Number: lua_pushnumber(L, v.as_number()); return;
        case ValueTag::String: lua_pushlstring(L, v.as_string().data(), v.as_string().size()); return;
        case ValueTag::List: {
            const ScriptList& l = v.as_list();
            lua_createtable(L, int(std::min<std::size_t>(l.size(), 1u << 26)), 0);
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (l[i].is_null()) continue;
                push_raw(L, l[i]);
                lua_rawseti(L, -2, int(i + 1));
            }
            return;
        }
        case ValueTag::Map: {
            const ScriptMap& m = v.as_map();
            lua_createtable(L, 0, int(std::min<std::size_t>(m.size(), 1u << 26)));
            for (const auto& e : m) {
                lua_pushlstring(L, e.first.data(), e.first.size());
                push_raw(L, e.second);
                lua_rawset(L, -3);
            }
            return;
        }
    }
}

}  // namespace

void push_script_value_raw(lua_State* L, const ScriptValue& v) { push_raw(L, v); }

namespace {

int push_protected(lua_State* L) {
    const auto* v = static_cast<const ScriptValue*>(luau_host_arg(L));
    push_raw(L, *v);
    lua_setfield(L, LUA_REGISTRYINDEX, "orv.out");
    return 0;
}

}  // namespace

bool push_script_value(lua_State* L, const ScriptValue& v) {
    if (luau_host_cpcall(L, push_protected, const_cast<ScriptValue*>(&v)) != 0) return false;
    lua_getfield(L, LUA_REGISTRYINDEX, "orv.out");
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "orv.out");
    return true;
}

ScriptError luau_error_text(std::string_view full, bool memory, std::string_view chunk) {
    ScriptError e;
    e.line = error_line_from_message(full, chunk);
    std::string_view text = full;
    if (memory || full.starts_with("not enough memory")) return ScriptError{std::string(kTooMuchMemory), e.line};
    std::size_t nl = text.find('\n');
    if (nl != std::string_view::npos) {
        text = text.substr(0, nl);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    }
    std::string prefix = std::string(chunk) + ":";
    if (std::size_t at = text.find(prefix); at != std::string_view::npos) {
        std::size_t colon_space = text.find(": ", at + prefix.size());
        if (colon_space != std::string_view::npos) text = text.substr(colon_space + 2);
    }
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    e.message = std::string(text);
    return e;
}

ScriptError luau_error_text(lua_State* L, int status, std::string_view chunk) {
    std::string full;
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        full.assign(s, len);
    } else if (lua_gettop(L) > 0) {
        full = fmt::format("(error object is a {} value)", lua_typename(L, lua_type(L, -1)));
    }
    if (lua_gettop(L) > 0) lua_pop(L, 1);
    return luau_error_text(full, status == LUA_ERRMEM, chunk);
}

}  // namespace orv::script::luau
