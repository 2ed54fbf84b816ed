#include "script/luau/luau_buffer_vector.hpp"

#include "script/luau/luau_type_name.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Every function here raises through longjmp (luaL_check*, luaL_error), so
// none of them holds a C++ object with a destructor.
namespace orv::script::luau {

float narrow_to_float(double n) {
    const double big = std::numeric_limits<float>::max();
    if (n > big) return std::numeric_limits<float>::infinity();
    if (n < -big) return -std::numeric_limits<float>::infinity();
    return float(n);
}

namespace {

constexpr const char* kBufferMeta = "orv.buffer";
constexpr const char* kVectorMeta = "orv.vector";
constexpr std::size_t kMaxBuffer = 1u << 30;

struct Buffer {
    std::size_t size;
    unsigned char data[1];
};

Buffer* check_buffer(lua_State* L, int i) { return static_cast<Buffer*>(luaL_checkudata(L, i, kBufferMeta)); }

Buffer* new_buffer(lua_State* L, std::size_t n) {
    if (n > kMaxBuffer) luaL_error(L, "buffer size is too large");
    auto* b = static_cast<Buffer*>(lua_newuserdata(L, offsetof(Buffer, data) + (n ? n : 1)));
    b->size = n;
    std::memset(b->data, 0, n ? n : 1);
    luaL_getmetatable(L, kBufferMeta);
    lua_setmetatable(L, -2);
    return b;
}

// Offsets and counts arrive as doubles: each is checked against its range
// while still a double, so no wrapped or huge value reaches the arithmetic.
bool whole_in(lua_Number n, std::size_t limit) { return n >= 0 && n <= lua_Number(limit) && n == std::floor(n); }
std::size_t count_arg(lua_State* L, int i, std::size_t limit, const char* message) {
    const lua_Number n = std::trunc(luaL_checknumber(L, i));
    if (!whole_in(n, limit)) luaL_error(L, "%s", message);
    return std::size_t(n);
}

std::size_t offset_arg(lua_State* L, Buffer* b, int i, std::size_t width) {
    const lua_Number o = luaL_checknumber(L, i);
    if (width > b->size || !whole_in(o, b->size - width)) luaL_error(L, "buffer access out of bounds");
    return std::size_t(o);
}

// Integers wrap like Luau's: the value modulo 2^32 (a value with no integer part, 0).
std::uint32_t wrap_u32(lua_Number n) {
    if (!std::isfinite(n)) return 0;
    const double m = std::fmod(std::trunc(n), 4294967296.0);
    return std::uint32_t(m < 0 ? m + 4294967296.0 : m);
}

int buf_create(lua_State* L) {
    const lua_Number n = luaL_checknumber(L, 1);
    if (!(n >= 0)) luaL_error(L, "size cannot be negative");
    if (!(n <= lua_Number(kMaxBuffer))) luaL_error(L, "buffer size is too large");
    new_buffer(L, std::size_t(n));
    return 1;
}
int buf_fromstring(lua_State* L) {
    std::size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    Buffer* b = new_buffer(L, len);
    std::memcpy(b->data, s, len);
    return 1;
}
int buf_tostring(lua_State* L) {
    Buffer* b = check_buffer(L, 1);
    lua_pushlstring(L, reinterpret_cast<const char*>(b->data), b->size);
    return 1;
}
int buf_len(lua_State* L) {
    lua_pushnumber(L, lua_Number(check_buffer(L, 1)->size));
    return 1;
}

template <class T>
int buf_read(lua_State* L) {
    Buffer* b = check_buffer(L, 1);
    const std::size_t o = offset_arg(L, b, 2, sizeof(T));
    T v;
    std::memcpy(&v, b->data + o, sizeof(T));
    lua_pushnumber(L, lua_Number(v));
    return 1;
}

template <class T>
int buf_write(lua_State* L) {
    Buffer* b = check_buffer(L, 1);
    const std::size_t o = offset_arg(L, b, 2, sizeof(T));
    const lua_Number n = luaL_checknumber(L, 3);
    T v;
    if constexpr (std::is_same_v<T, float>) {
        v = narrow_to_float(n);
    } else if constexpr (std::is_floating_point_v<T>) {
        v = T(n);
    } else {
        v = T(wrap_u32(n));
    }
    std::memcpy(b->data + o, &v, sizeof(T));
    return 0;
}

int buf_readstring(lua_State* L) {
    Buffer* b = check_buffer(L, 1);
    const std::size_t count = count_arg(L, 3, b->size, "buffer access out of bounds");
    const std::size_t o = offset_arg(L, b, 2, count);
    lua_pushlstring(L, reinterpret_cast<const char*>(b->data + o), count);
    return 1;
}
int buf_writestring(lua_State* L) {
    Buffer* b = check_buffer(L, 1);
    std::size_t len = 0;
    const char* s = luaL_checklstring(L, 3, &len);
    const std::size_t count = lua_isnoneornil(L, 4) ? len : count_arg(L, 4, len, "string length overflow");
    const std::size_t o = offset_arg(L, b, 2, count);
    std::memcpy(b->data + o, s, count);
    return 0;
}
int buf_copy(lua_State* L) {
    Buffer* t = check_buffer(L, 1);
    Buffer* s = check_buffer(L, 3);
    const std::size_t so = lua_isnoneornil(L, 4) ? 0 : count_arg(L, 4, s->size, "buffer access out of bounds");
    const std::size_t count =
        lua_isnoneornil(L, 5) ? s->size - so : count_arg(L, 5, s->size - so, "buffer access out of bounds");
    const std::size_t to = offset_arg(L, t, 2, count);
    std::memmove(t->data + to, s->data + so, count);
    return 0;
}
int buf_fill(lua_State* L) {
    Buffer* b = check_buffer(L, 1);
    const std::size_t o = count_arg(L, 2, b->size, "buffer access out of bounds");
    const int value = int(wrap_u32(luaL_checknumber(L, 3)) & 0xFF);
    const std::size_t count =
        lua_isnoneornil(L, 4) ? b->size - o : count_arg(L, 4, b->size - o, "buffer access out of bounds");
    std::memset(b->data + o, value, count);
    return 0;
}

const luaL_Reg kBufferFns[] = {
    {"create", buf_create},
    {"fromstring", buf_fromstring},
    {"tostring", buf_tostring},
    {"len", buf_len},
    {"readi8", buf_read<std::int8_t>},
    {"readu8", buf_read<std::uint8_t>},
    {"readi16", buf_read<std::int16_t>},
    {"readu16", buf_read<std::uint16_t>},
    {"readi32", buf_read<std::int32_t>},
    {"readu32", buf_read<std::uint32_t>},
    {"readf32", buf_read<float>},
    {"readf64", buf_read<double>},
    {"writei8", buf_write<std::int8_t>},
    {"writeu8", buf_write<std::uint8_t>},
    {"writei16", buf_write<std::int16_t>},
    {"writeu16", buf_write<std::uint16_t>},
    {"writei32", buf_write<std::int32_t>},
    {"writeu32", buf_write<std::uint32_t>},
    {"writef32", buf_write<float>},
    {"writef64", buf_write<double>},
    {"readstring", buf_readstring},
    {"writestring", buf_writestring},
    {"copy", buf_copy},
    {"fill", buf_fill},
    {nullptr, nullptr},
};

// Vectors: three floats, compared and combined by value.
struct Vec {
    float x, y, z;
};

Vec* check_vec(lua_State* L, int i) { return static_cast<Vec*>(luaL_checkudata(L, i, kVectorMeta)); }
Vec* test_vec(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TUSERDATA || !lua_getmetatable(L, i)) return nullptr;
    luaL_getmetatable(L, kVectorMeta);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same ? static_cast<Vec*>(lua_touserdata(L, i)) : nullptr;
}
int push_vec(lua_State* L, double x, double y, double z) {
    auto* v = static_cast<Vec*>(lua_newuserdata(L, sizeof(Vec)));
    *v = {narrow_to_float(x), narrow_to_float(y), narrow_to_float(z)};
    luaL_getmetatable(L, kVectorMeta);
    lua_setmetatable(L, -2);
    return 1;
}

int vec_create(lua_State* L) {
    return push_vec(L, luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_optnumber(L, 3, 0));
}
int vec_magnitude(lua_State* L) {
    Vec* v = check_vec(L, 1);
    lua_pushnumber(L, std::sqrt(double(v->x) * v->x + double(v->y) * v->y + double(v->z) * v->z));
    return 1;
}
int vec_normalize(lua_State* L) {
    Vec* v = check_vec(L, 1);
    const double m = std::sqrt(double(v->x) * v->x + double(v->y) * v->y + double(v->z) * v->z);
    return push_vec(L, v->x / m, v->y / m, v->z / m);
}
int vec_dot(lua_State* L) {
    Vec *a = check_vec(L, 1), *b = check_vec(L, 2);
    lua_pushnumber(L, double(a->x) * b->x + double(a->y) * b->y + double(a->z) * b->z);
    return 1;
}
int vec_cross(lua_State* L) {
    Vec *a = check_vec(L, 1), *b = check_vec(L, 2);
    return push_vec(L, double(a->y) * b->z - double(a->z) * b->y, double(a->z) * b->x - double(a->x) * b->z,
                    double(a->x) * b->y - double(a->y) * b->x);
}
int vec_angle(lua_State* L) {
    Vec *a = check_vec(L, 1), *b = check_vec(L, 2);
    const double cx = double(a->y) * b->z - double(a->z) * b->y, cy = double(a->z) * b->x - double(a->x) * b->z,
                 cz = double(a->x) * b->y - double(a->y) * b->x;
    lua_pushnumber(L, std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz),
                                 double(a->x) * b->x + double(a->y) * b->y + double(a->z) * b->z));
    return 1;
}
template <double (*F)(double)>
int vec_map(lua_State* L) {
    Vec* v = check_vec(L, 1);
    return push_vec(L, F(v->x), F(v->y), F(v->z));
}
double sign_of(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }
double floor_of(double x) { return std::floor(x); }
double ceil_of(double x) { return std::ceil(x); }
double abs_of(double x) { return std::fabs(x); }
int vec_clamp(lua_State* L) {
    Vec *v = check_vec(L, 1), *lo = check_vec(L, 2), *hi = check_vec(L, 3);
    if (lo->x > hi->x || lo->y > hi->y || lo->z > hi->z) luaL_error(L, "max must be greater than or equal to min");
    return push_vec(L, std::fmin(std::fmax(v->x, lo->x), hi->x), std::fmin(std::fmax(v->y, lo->y), hi->y),
                    std::fmin(std::fmax(v->z, lo->z), hi->z));
}
template <bool Max>
int vec_extreme(lua_State* L) {
    Vec* first = check_vec(L, 1);
    double x = first->x, y = first->y, z = first->z;
    for (int i = 2, n = lua_gettop(L); i <= n; ++i) {
        Vec* v = check_vec(L, i);
        x = Max ? std::fmax(x, v->x) : std::fmin(x, v->x);
        y = Max ? std::fmax(y, v->y) : std::fmin(y, v->y);
        z = Max ? std::fmax(z, v->z) : std::fmin(z, v->z);
    }
    return push_vec(L, x, y, z);
}

// Operands of arithmetic: a vector, or a number applied to every component.
void components(lua_State* L, int i, double out[3]) {
    if (Vec* v = test_vec(L, i)) {
        out[0] = v->x, out[1] = v->y, out[2] = v->z;
        return;
    }
    const double n = luaL_checknumber(L, i);
    out[0] = out[1] = out[2] = n;
}
template <int Op>
int vec_arith(lua_State* L) {
    double a[3], b[3], r[3];
    components(L, 1, a);
    components(L, 2, b);
    for (int k = 0; k < 3; ++k) {
        switch (Op) {
            case 0: r[k] = a[k] + b[k]; break;
            case 1: r[k] = a[k] - b[k]; break;
            case 2: r[k] = a[k] * b[k]; break;
            case 3: r[k] = a[k] / b[k]; break;
            default: r[k] = std::floor(a[k] / b[k]); break;
        }
    }
    return push_vec(L, r[0], r[1], r[2]);
}
int vec_unm(lua_State* L) {
    Vec* v = check_vec(L, 1);
    return push_vec(L, -double(v->x), -double(v->y), -double(v->z));
}
int vec_eq(lua_State* L) {
    Vec *a = test_vec(L, 1), *b = test_vec(L, 2);
    lua_pushboolean(L, a && b && a->x == b->x && a->y == b->y && a->z == b->z);
    return 1;
}
int vec_index(lua_State* L) {
    Vec* v = check_vec(L, 1);
    const char* k = lua_tostring(L, 2);
    if (k && (k[0] == 'x' || k[0] == 'X') && !k[1]) lua_pushnumber(L, v->x);
    else if (k && (k[0] == 'y' || k[0] == 'Y') && !k[1]) lua_pushnumber(L, v->y);
    else if (k && (k[0] == 'z' || k[0] == 'Z') && !k[1]) lua_pushnumber(L, v->z);
    else luaL_error(L, "attempt to index vector with '%s'", k ? k : "?");
    return 1;
}
int vec_tostring(lua_State* L) {
    Vec* v = check_vec(L, 1);
    lua_pushfstring(L, "%f, %f, %f", double(v->x), double(v->y), double(v->z));
    return 1;
}

const luaL_Reg kVectorFns[] = {
    {"create", vec_create},      {"magnitude", vec_magnitude}, {"normalize", vec_normalize}, {"dot", vec_dot},
    {"cross", vec_cross},        {"angle", vec_angle},         {"floor", vec_map<floor_of>}, {"ceil", vec_map<ceil_of>},
    {"abs", vec_map<abs_of>},    {"sign", vec_map<sign_of>},   {"clamp", vec_clamp},         {"max", vec_extreme<true>},
    {"min", vec_extreme<false>}, {nullptr, nullptr},
};

const luaL_Reg kVectorMetaFns[] = {
    {"__add", vec_arith<0>}, {"__sub", vec_arith<1>},      {"__mul", vec_arith<2>},
    {"__div", vec_arith<3>}, {"__unm", vec_unm},           {"__eq", vec_eq},
    {"__index", vec_index},  {"__tostring", vec_tostring}, {nullptr, nullptr},
};

}  // namespace

void open_buffer_and_vector(lua_State* L) {
    luaL_newmetatable(L, kBufferMeta);
    lock_type_metatable(L, "buffer");
    lua_pop(L, 1);
    luaL_register(L, "buffer", kBufferFns);
    lua_pop(L, 1);

    luaL_newmetatable(L, kVectorMeta);
    luaL_register(L, nullptr, kVectorMetaFns);
    lock_type_metatable(L, "vector");
    lua_pop(L, 1);
    luaL_register(L, "vector", kVectorFns);
    push_vec(L, 0, 0, 0);
    lua_setfield(L, -2, "zero");
    push_vec(L, 1, 1, 1);
    lua_setfield(L, -2, "one");
    lua_pop(L, 1);
}

}  // namespace orv::script::luau
