#include "script/luau/luau_patterns.hpp"

#include <cctype>
#include <cstddef>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/luau/luau_maker.hpp"

// Everything here may raise through longjmp, so only plain data lives on
// these frames.
namespace orv::script::luau {

namespace {

constexpr int kMaxCaptures = 32;
constexpr int kMaxDepth = 200;
constexpr long kCapUnfinished = -1;
constexpr long kCapPosition = -2;
constexpr char kEsc = '%';

struct MatchState {
    const char* src_init;
    const char* src_end;
    const char* p_end;
    lua_State* L;
    int level;
    int depth;
    unsigned steps;
    struct {
        const char* init;
        long len;
    } capture[kMaxCaptures];
};

void reset(MatchState& ms) {
    ms.level = 0;
    ms.depth = 0;
}

// Every few thousand steps the deadline is checked.
void step(MatchState* ms) {
    if ((++ms->steps & 0xFFF) == 0 && luau_deadline_passed(ms->L)) luau_raise_too_long(ms->L);
}

int check_capture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

int capture_to_close(MatchState* ms) {
    for (int level = ms->level - 1; level >= 0; --level)
        if (ms->capture[level].len == kCapUnfinished) return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

const char* class_end(MatchState* ms, const char* p) {
    const char c = *p++;
    if (c == kEsc) {
        if (p >= ms->p_end) luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (p < ms->p_end && *p == '^') ++p;
        do {
            if (p >= ms->p_end) luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEsc && p < ms->p_end) ++p;
        } while (p >= ms->p_end || *p != ']');
        return p + 1;
    }
    return p;
}

bool match_class(int c, int cl) {
    bool res;
    switch (std::tolower(cl)) {
        case 'a': res = std::isalpha(c); break;
        case 'c': res = std::iscntrl(c); break;
        case 'd': res = std::isdigit(c); break;
        case 'g': res = std::isgraph(c); break;
        case 'l': res = std::islower(c); break;
        case 'p': res = std::ispunct(c); break;
        case 's': res = std::isspace(c); break;
        case 'u': res = std::isupper(c); break;
        case 'w': res = std::isalnum(c); break;
        case 'x': res = std::isxdigit(c); break;
        case 'z': res = c == 0; break;
        default: return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// `p` is at '[', `ec` at the closing ']'.
bool match_bracket(int c, const char* p, const char* ec) {
    bool sig = true;
    if (p[1] == '^') {
        sig = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == kEsc) {
            ++p;
            if (match_class(c, static_cast<unsigned char>(*p))) return sig;
        } else if (p[1] == '-' && p + 2 < ec) {
            p += 2;
            if (static_cast<unsigned char>(p[-2]) <= c && c <= static_cast<unsigned char>(*p)) return sig;
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool single_match(MatchState* ms, const char* s, const char* p, const char* ep) {
    if (s >= ms->src_end) return false;
    const int c = static_cast<unsigned char>(*s);
    switch (*p) {
        case '.': return true;
        case kEsc: return match_class(c, static_cast<unsigned char>(p[1]));
        case '[': return match_bracket(c, p, ep - 1);
        default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* match(MatchState* ms, const char* s, const char* p);

const char* match_balance(MatchState* ms, const char* s, const char* p) {
    if (p + 1 >= ms->p_end) luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->src_end || *s != *p) return nullptr;
    const char b = *p, e = p[1];
    int cont = 1;
    while (++s < ms->src_end) {
        step(ms);
        if (*s == e) {
            if (--cont == 0) return s + 1;
        } else if (*s == b) {
            ++cont;
        }
    }
    return nullptr;
}

const char* max_expand(MatchState* ms, const char* s, const char* p, const char* ep) {
    std::ptrdiff_t i = 0;
    while (single_match(ms, s + i, p, ep)) {
        step(ms);
        ++i;
    }
    while (i >= 0) {
        step(ms);
        if (const char* res = match(ms, s + i, ep + 1)) return res;
        --i;
    }
    return nullptr;
}

const char* min_expand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        step(ms);
        if (const char* res = match(ms, s, ep + 1)) return res;
        if (!single_match(ms, s, p, ep)) return nullptr;
        ++s;
    }
}

const char* start_capture(MatchState* ms, const char* s, const char* p, long what) {
    if (ms->level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
    ms->capture[ms->level].init = s;
    ms->capture[ms->level].len = what;
    ms->level++;
    const char* res = match(ms, s, p);
    if (!res) ms->level--;
    return res;
}

const char* end_capture(MatchState* ms, const char* s, const char* p) {
    const int l = capture_to_close(ms);
    ms->capture[l].len = long(s - ms->capture[l].init);
    const char* res = match(ms, s, p);
    if (!res) ms->capture[l].len = kCapUnfinished;
    return res;
}

const char* match_capture(MatchState* ms, const char* s, int l) {
    l = check_capture(ms, l);
    const long len = ms->capture[l].len;
    if (len < 0) return nullptr;  // a position capture holds no text
    if (ms->src_end - s >= len && std::memcmp(ms->capture[l].init, s, std::size_t(len)) == 0) return s + len;
    return nullptr;
}

const char* match(MatchState* ms, const char* s, const char* p) {
    if (++ms->depth > kMaxDepth) luaL_error(ms->L, "pattern too complex");
    step(ms);
    const char* result = nullptr;
    for (;;) {
        if (p >= ms->p_end) {
            result = s;
            break;
        }
        if (*p == '(') {
            result = (p + 1 < ms->p_end && p[1] == ')') ? start_capture(ms, s, p + 2, kCapPosition)
                                                        : start_capture(ms, s, p + 1, kCapUnfinished);
            break;
        }
        if (*p == ')') {
            result = end_capture(ms, s, p + 1);
            break;
        }
        if (*p == '$' && p + 1 == ms->p_end) {
            result = s == ms->src_end ? s : nullptr;
            break;
        }
        if (*p == kEsc && p + 1 < ms->p_end) {
            if (p[1] == 'b') {
                s = match_balance(ms, s, p + 2);
                if (!s) break;
                p += 4;
                continue;
            }
            if (p[1] == 'f') {
                p += 2;
                if (p >= ms->p_end || *p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = class_end(ms, p);
                const int prev = s == ms->src_init ? 0 : static_cast<unsigned char>(s[-1]);
                const int cur = s < ms->src_end ? static_cast<unsigned char>(*s) : 0;
                if (!match_bracket(prev, p, ep - 1) && match_bracket(cur, p, ep - 1)) {
                    p = ep;
                    continue;
                }
                break;
            }
            if (std::isdigit(static_cast<unsigned char>(p[1]))) {
                s = match_capture(ms, s, static_cast<unsigned char>(p[1]));
                if (!s) break;
                p += 2;
                continue;
            }
        }
        const char* ep = class_end(ms, p);
        const bool m = single_match(ms, s, p, ep);
        if (ep < ms->p_end) {
            if (*ep == '?') {
                if (m) {
                    if (const char* res = match(ms, s + 1, ep + 1)) {
                        result = res;
                        break;
                    }
                }
                p = ep + 1;
                continue;
            }
            if (*ep == '*') {
                result = max_expand(ms, s, p, ep);
                break;
            }
            if (*ep == '+') {
                result = m ? max_expand(ms, s + 1, p, ep) : nullptr;
                break;
            }
            if (*ep == '-') {
                result = min_expand(ms, s, p, ep);
                break;
            }
        }
        if (!m) break;
        ++s;
        p = ep;
    }
    ms->depth--;
    return result;
}

void push_onecapture(MatchState* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i == 0) lua_pushlstring(ms->L, s, std::size_t(e - s));
        else luaL_error(ms->L, "invalid capture index");
        return;
    }
    const long l = ms->capture[i].len;
    if (l == kCapUnfinished) luaL_error(ms->L, "unfinished capture");
    if (l == kCapPosition) lua_pushinteger(ms->L, ms->capture[i].init - ms->src_init + 1);
    else lua_pushlstring(ms->L, ms->capture[i].init, std::size_t(l));
}

int push_captures(MatchState* ms, const char* s, const char* e) {
    const int n = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, n, "too many captures");
    for (int i = 0; i < n; ++i) push_onecapture(ms, i, s, e);
    return n;
}

bool has_specials(const char* p, std::size_t lp) {
    for (std::size_t i = 0; i < lp; ++i)
        if (std::strchr("^$*+?.([%-", p[i]) && p[i] != 0) return true;
    return false;
}

std::ptrdiff_t start_index(lua_Integer pos, std::size_t len) {
    if (pos < 0) pos += lua_Integer(len) + 1;
    return pos;
}

void init_state(MatchState& ms, lua_State* L, const char* s, std::size_t ls, const char* p, std::size_t lp) {
    ms.L = L;
    ms.src_init = s;
    ms.src_end = s + ls;
    ms.p_end = p + lp;
    ms.steps = 0;
    reset(ms);
}

int find_aux(lua_State* L, bool find) {
    std::size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    std::ptrdiff_t init = start_index(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init < 0) init = 0;
    else if (std::size_t(init) > ls) init = std::ptrdiff_t(ls);
    if (find && (lua_toboolean(L, 4) || !has_specials(p, lp))) {
        const void* at = lp == 0 ? s + init : memmem(s + init, ls - std::size_t(init), p, lp);
        if (at) {
            const char* q = static_cast<const char*>(at);
            lua_pushinteger(L, q - s + 1);
            lua_pushinteger(L, q - s + std::ptrdiff_t(lp));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    MatchState ms;
    const bool anchor = lp > 0 && *p == '^';
    if (anchor) ++p, --lp;
    init_state(ms, L, s, ls, p, lp);
    const char* s1 = s + init;
    do {
        reset(ms);
        if (const char* e = match(&ms, s1, p)) {
            if (find) {
                lua_pushinteger(L, s1 - s + 1);
                lua_pushinteger(L, e - s);
                return push_captures(&ms, nullptr, nullptr) + 2;
            }
            return push_captures(&ms, s1, e);
        }
    } while (s1++ < ms.src_end && !anchor);
    lua_pushnil(L);
    return 1;
}

int str_find(lua_State* L) { return find_aux(L, true); }
int str_match(lua_State* L) { return find_aux(L, false); }

int gmatch_aux(lua_State* L) {
    std::size_t ls = 0, lp = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    MatchState ms;
    init_state(ms, L, s, ls, p, lp);
    for (const char* src = s + lua_tointeger(L, lua_upvalueindex(3)); src <= ms.src_end; ++src) {
        reset(ms);
        if (const char* e = match(&ms, src, p)) {
            lua_Integer next = e - s;
            if (e == src) ++next;  // an empty match moves on by one
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return push_captures(&ms, src, e);
        }
    }
    return 0;
}

int str_gmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, gmatch_aux, 3);
    return 1;
}

void add_s(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    std::size_t l = 0;
    const char* news = lua_tolstring(ms->L, 3, &l);
    for (std::size_t i = 0; i < l; ++i) {
        if (news[i] != kEsc) {
            luaL_addchar(b, news[i]);
            continue;
        }
        ++i;
        if (i >= l || !std::isdigit(static_cast<unsigned char>(news[i]))) {
            if (i < l) luaL_addchar(b, news[i]);
        } else if (news[i] == '0') {
            luaL_addlstring(b, s, std::size_t(e - s));
        } else {
            push_onecapture(ms, news[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void add_value(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING: add_s(ms, b, s, e); return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            const int n = push_captures(ms, s, e);
            lua_call(L, n, 1);
            break;
        }
        case LUA_TTABLE:
            push_onecapture(ms, 0, s, e);
            lua_gettable(L, 3);
            break;
        default: break;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, std::size_t(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int str_gsub(lua_State* L) {
    std::size_t srcl = 0, lp = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    const int tr = lua_type(L, 3);
    const lua_Integer max_s = luaL_optinteger(L, 4, lua_Integer(srcl) + 1);
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    const bool anchor = lp > 0 && *p == '^';
    if (anchor) ++p, --lp;
    MatchState ms;
    init_state(ms, L, src, srcl, p, lp);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    lua_Integer n = 0;
    while (n < max_s) {
        reset(ms);
        const char* e = match(&ms, src, p);
        if (e) {
            ++n;
            add_value(&ms, &b, src, e);
        }
        if (e && e > src) src = e;
        else if (src < ms.src_end) luaL_addchar(&b, *src++);
        else break;
        if (anchor) break;
        step(&ms);
    }
    luaL_addlstring(&b, src, std::size_t(ms.src_end - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace

void install_pattern_functions(lua_State* L) {
    lua_pushcfunction(L, str_find);
    lua_setfield(L, -2, "find");
    lua_pushcfunction(L, str_match);
    lua_setfield(L, -2, "match");
    lua_pushcfunction(L, str_gmatch);
    lua_setfield(L, -2, "gmatch");
    lua_pushcfunction(L, str_gsub);
    lua_setfield(L, -2, "gsub");
}

}  // namespace orv::script::luau
