// Every function here raises through longjmp (luaL_error and the argument
// checks), so none holds a C++ object with a destructor. Arithmetic wraps
// around in two's complement; only division and remainders by zero, and the
// one quotient that does not fit, raise.
#include "script/luau/luau_integer.hpp"

#include "script/luau/luau_type_name.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace orv::script::luau {

namespace {

constexpr const char* kIntegerMeta = "orv.integer";
constexpr const char* kIntegerCache = "orv.integers";

struct Integer64 {
    std::int64_t v;
};

void push_integer64(lua_State* L, std::int64_t v) {
    // Equal integers share one userdata: they compare raw-equal and index tables alike.
    lua_getfield(L, LUA_REGISTRYINDEX, kIntegerCache);
    lua_pushlstring(L, reinterpret_cast<const char*>(&v), sizeof v);
    lua_pushvalue(L, -1);
    lua_rawget(L, -3);
    if (lua_isuserdata(L, -1)) {
        lua_replace(L, -3);
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    auto* box = static_cast<Integer64*>(lua_newuserdata(L, sizeof(Integer64)));
    box->v = v;
    luaL_getmetatable(L, kIntegerMeta);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_insert(L, -4);  // result below the cache and the key
    lua_rawset(L, -3);  // cache[key] = box
    lua_pop(L, 1);
}

std::int64_t check_integer64(lua_State* L, int arg) {
    std::int64_t v = 0;
    if (!to_integer64(L, arg, v)) luaL_typerror(L, arg, "integer");
    return v;
}

std::int64_t opt_integer64(lua_State* L, int arg, std::int64_t fallback) {
    return lua_isnoneornil(L, arg) ? fallback : check_integer64(L, arg);
}

std::uint64_t check_bits(lua_State* L, int arg) { return static_cast<std::uint64_t>(check_integer64(L, arg)); }

int push_signed(lua_State* L, std::int64_t v) {
    push_integer64(L, v);
    return 1;
}
int push_bits(lua_State* L, std::uint64_t v) { return push_signed(L, static_cast<std::int64_t>(v)); }

// --- creation and conversion

int int_create(lua_State* L) {
    const double x = luaL_checknumber(L, 1);
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0 && double(std::int64_t(x)) == x)
        return push_signed(L, std::int64_t(x));
    lua_pushnil(L);
    return 1;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

bool is_space_char(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int int_fromstring(lua_State* L) {
    std::size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const lua_Integer base = luaL_optinteger(L, 2, 10);
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    const char* end = s + len;
    while (s < end && is_space_char(*s)) ++s;
    while (end > s && is_space_char(end[-1])) --end;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    // Magnitudes up to 2^63 are kept; 2^63 itself only as the negative limit.
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    std::uint64_t magnitude = 0;
    bool ok = s < end;
    for (; ok && s < end; ++s) {
        const int d = digit_value(*s);
        if (d >= base || magnitude > (limit - std::uint64_t(d)) / std::uint64_t(base)) ok = false;
        else magnitude = magnitude * std::uint64_t(base) + std::uint64_t(d);
    }
    if (!ok) {
        lua_pushnil(L);
        return 1;
    }
    return push_bits(L, negative ? ~magnitude + 1 : magnitude);
}

int int_tonumber(lua_State* L) {
    lua_pushnumber(L, double(check_integer64(L, 1)));
    return 1;
}

// --- arithmetic

int int_neg(lua_State* L) { return push_bits(L, ~check_bits(L, 1) + 1); }
int int_add(lua_State* L) { return push_bits(L, check_bits(L, 1) + check_bits(L, 2)); }
int int_sub(lua_State* L) { return push_bits(L, check_bits(L, 1) - check_bits(L, 2)); }
int int_mul(lua_State* L) { return push_bits(L, check_bits(L, 1) * check_bits(L, 2)); }

void check_divisor(lua_State* L, std::int64_t a, std::int64_t b, bool overflow_raises) {
    if (b == 0) luaL_error(L, "division by zero");
    if (overflow_raises && a == LLONG_MIN && b == -1) luaL_error(L, "integer overflow");
}

int int_div(lua_State* L) {
    const std::int64_t a = check_integer64(L, 1), b = check_integer64(L, 2);
    check_divisor(L, a, b, true);
    return push_signed(L, a / b);
}

int int_idiv(lua_State* L) {
    const std::int64_t a = check_integer64(L, 1), b = check_integer64(L, 2);
    check_divisor(L, a, b, true);
    std::int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;  // toward minus infinity
    return push_signed(L, q);
}

int int_rem(lua_State* L) {
    const std::int64_t a = check_integer64(L, 1), b = check_integer64(L, 2);
    check_divisor(L, a, b, false);
    return push_signed(L, b == -1 ? 0 : a % b);
}

int int_mod(lua_State* L) {
    const std::int64_t a = check_integer64(L, 1), b = check_integer64(L, 2);
    check_divisor(L, a, b, false);
    std::int64_t r = b == -1 ? 0 : a % b;
    if (r != 0 && (a < 0) != (b < 0)) r += b;  // takes the divisor's sign
    return push_signed(L, r);
}

int int_udiv(lua_State* L) {
    const std::uint64_t a = check_bits(L, 1), b = check_bits(L, 2);
    if (b == 0) luaL_error(L, "division by zero");
    return push_bits(L, a / b);
}

int int_urem(lua_State* L) {
    const std::uint64_t a = check_bits(L, 1), b = check_bits(L, 2);
    if (b == 0) luaL_error(L, "division by zero");
    return push_bits(L, a % b);
}

int int_min(lua_State* L) {
    std::int64_t m = check_integer64(L, 1);
    for (int i = 2, n = lua_gettop(L); i <= n; ++i) m = std::min(m, check_integer64(L, i));
    return push_signed(L, m);
}

int int_max(lua_State* L) {
    std::int64_t m = check_integer64(L, 1);
    for (int i = 2, n = lua_gettop(L); i <= n; ++i) m = std::max(m, check_integer64(L, i));
    return push_signed(L, m);
}

int int_clamp(lua_State* L) {
    const std::int64_t x = check_integer64(L, 1), lo = check_integer64(L, 2), hi = check_integer64(L, 3);
    luaL_argcheck(L, lo <= hi, 3, "max must be greater than or equal to min");
    return push_signed(L, x < lo ? lo : (x > hi ? hi : x));
}

// --- bits

std::uint64_t fold_bits(lua_State* L, std::uint64_t start, int op) {
    std::uint64_t r = start;
    for (int i = 1, n = lua_gettop(L); i <= n; ++i) {
        const std::uint64_t x = check_bits(L, i);
        r = op == 0 ? (r & x) : op == 1 ? (r | x) : (r ^ x);
    }
    return r;
}

int int_band(lua_State* L) { return push_bits(L, fold_bits(L, ~std::uint64_t(0), 0)); }
int int_bor(lua_State* L) { return push_bits(L, fold_bits(L, 0, 1)); }
int int_bxor(lua_State* L) { return push_bits(L, fold_bits(L, 0, 2)); }
int int_bnot(lua_State* L) { return push_bits(L, ~check_bits(L, 1)); }
int int_btest(lua_State* L) {
    lua_pushboolean(L, fold_bits(L, ~std::uint64_t(0), 0) != 0);
    return 1;
}

// Shifts by more than 63 places either way leave nothing.
std::uint64_t shift_bits(std::uint64_t n, std::int64_t by_left) {
    if (by_left <= -64 || by_left >= 64) return 0;
    return by_left < 0 ? n >> -by_left : n << by_left;
}

int int_lshift(lua_State* L) { return push_bits(L, shift_bits(check_bits(L, 1), check_integer64(L, 2))); }
int int_rshift(lua_State* L) {
    const std::uint64_t n = check_bits(L, 1);
    const std::int64_t by = check_integer64(L, 2);
    return push_bits(L, by == LLONG_MIN ? 0 : shift_bits(n, -by));
}

int int_arshift(lua_State* L) {
    const std::int64_t n = check_integer64(L, 1), by = check_integer64(L, 2);
    if (by < 0) return push_bits(L, shift_bits(std::uint64_t(n), by == LLONG_MIN ? 64 : -by));
    if (by > 63) return push_signed(L, n < 0 ? -1 : 0);
    return push_signed(L, n >> by);
}

int int_lrotate(lua_State* L) {
    const std::uint64_t n = check_bits(L, 1);
    return push_bits(L, std::rotl(n, int(check_bits(L, 2) % 64)));
}
int int_rrotate(lua_State* L) {
    const std::uint64_t n = check_bits(L, 1);
    return push_bits(L, std::rotr(n, int(check_bits(L, 2) % 64)));
}

std::uint64_t field_mask(std::int64_t width) { return ~std::uint64_t(0) >> (64 - width); }

void check_field(lua_State* L, std::int64_t field, std::int64_t width, int field_arg) {
    luaL_argcheck(L, 0 <= field && field <= 63, field_arg, "field cannot be negative");
    luaL_argcheck(L, 0 < width, field_arg + 1, "width must be positive");
    if (field + width > 64) luaL_error(L, "trying to access non-existent bits");
}

int int_extract(lua_State* L) {
    const std::uint64_t n = check_bits(L, 1);
    const std::int64_t field = check_integer64(L, 2), width = opt_integer64(L, 3, 1);
    check_field(L, field, width, 2);
    return push_bits(L, (n >> field) & field_mask(width));
}

int int_replace(lua_State* L) {
    const std::uint64_t n = check_bits(L, 1), v = check_bits(L, 2);
    const std::int64_t field = check_integer64(L, 3), width = opt_integer64(L, 4, 1);
    check_field(L, field, width, 3);
    const std::uint64_t mask = field_mask(width) << field;
    return push_bits(L, (n & ~mask) | ((v << field) & mask));
}

int int_countlz(lua_State* L) { return push_signed(L, std::countl_zero(check_bits(L, 1))); }
int int_countrz(lua_State* L) { return push_signed(L, std::countr_zero(check_bits(L, 1))); }
int int_bswap(lua_State* L) { return push_bits(L, __builtin_bswap64(check_bits(L, 1))); }

// --- comparison

template <bool Unsigned, int Op>
int int_compare(lua_State* L) {
    const std::int64_t a = check_integer64(L, 1), b = check_integer64(L, 2);
    bool r;
    if constexpr (Unsigned) {
        const auto ua = std::uint64_t(a), ub = std::uint64_t(b);
        r = Op == 0 ? ua < ub : Op == 1 ? ua <= ub : Op == 2 ? ua > ub : ua >= ub;
    } else {
        r = Op == 0 ? a < b : Op == 1 ? a <= b : Op == 2 ? a > b : a >= b;
    }
    lua_pushboolean(L, r);
    return 1;
}

// --- metamethods

int int_meta_eq(lua_State* L) {
    std::int64_t a = 0, b = 0;
    lua_pushboolean(L, to_integer64(L, 1, a) && to_integer64(L, 2, b) && a == b);
    return 1;
}
int int_meta_tostring(lua_State* L) {
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(check_integer64(L, 1)));
    lua_pushlstring(L, text, std::size_t(n));
    return 1;
}

const luaL_Reg kIntegerFns[] = {
    {"create", int_create},
    {"tonumber", int_tonumber},
    {"neg", int_neg},
    {"add", int_add},
    {"sub", int_sub},
    {"mul", int_mul},
    {"div", int_div},
    {"min", int_min},
    {"max", int_max},
    {"rem", int_rem},
    {"idiv", int_idiv},
    {"udiv", int_udiv},
    {"urem", int_urem},
    {"mod", int_mod},
    {"clamp", int_clamp},
    {"band", int_band},
    {"bor", int_bor},
    {"bnot", int_bnot},
    {"bxor", int_bxor},
    {"lt", int_compare<false, 0>},
    {"le", int_compare<false, 1>},
    {"ult", int_compare<true, 0>},
    {"ule", int_compare<true, 1>},
    {"gt", int_compare<false, 2>},
    {"ge", int_compare<false, 3>},
    {"ugt", int_compare<true, 2>},
    {"uge", int_compare<true, 3>},
    {"lshift", int_lshift},
    {"rshift", int_rshift},
    {"arshift", int_arshift},
    {"lrotate", int_lrotate},
    {"rrotate", int_rrotate},
    {"extract", int_extract},
    {"replace", int_replace},
    {"btest", int_btest},
    {"countrz", int_countrz},
    {"countlz", int_countlz},
    {"bswap", int_bswap},
    {"fromstring", int_fromstring},
    {nullptr, nullptr},
};

const luaL_Reg kIntegerMetaFns[] = {
    {"__eq", int_meta_eq},
    {"__lt", int_compare<false, 0>},
    {"__le", int_compare<false, 1>},
    {"__tostring", int_meta_tostring},
    {nullptr, nullptr},
};

}  // namespace

bool to_integer64(lua_State* L, int idx, std::int64_t& out) {
    auto* box = static_cast<Integer64*>(lua_touserdata(L, idx));
    if (!box || lua_islightuserdata(L, idx) || !lua_checkstack(L, 2) || !lua_getmetatable(L, idx)) return false;
    lua_getfield(L, LUA_REGISTRYINDEX, kIntegerMeta);  // an interned key: no allocation
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (ours) out = box->v;
    return ours;
}

void open_integer_library(lua_State* L) {
    luaL_newmetatable(L, kIntegerMeta);
    luaL_register(L, nullptr, kIntegerMetaFns);
    lock_type_metatable(L, "integer");
    lua_pop(L, 1);

    lua_newtable(L);  // value -> integer, forgotten once no one holds the integer
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kIntegerCache);

    luaL_register(L, "integer", kIntegerFns);
    push_integer64(L, LLONG_MAX);
    lua_setfield(L, -2, "maxsigned");
    push_integer64(L, LLONG_MIN);
    lua_setfield(L, -2, "minsigned");
    lua_pop(L, 1);
}

}  // namespace orv::script::luau
