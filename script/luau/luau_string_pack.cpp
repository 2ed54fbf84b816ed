// The format language: "<" ">" "=" set the byte order, "![n]" the largest
// alignment; "b B h H l L j J T i[n] I[n]" are integers, "f d n" floats,
// "s[n]" a string after its length, "z" a zero-ended string, "x" a padding
// byte, "X<op>" aligns to <op>, and spaces are ignored. Every function here
// raises through longjmp (luaL_error), so none holds a C++ object with a
// destructor.
#include "script/luau/luau_string_pack.hpp"

#include "script/luau/luau_buffer_vector.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace orv::script::luau {

namespace {

constexpr int kPackMaxIntSize = 16;
constexpr int kPackMaxAlign = 8;
constexpr std::size_t kPackMaxSize = 0x7fffffff;

enum class PackOpt { Int, Uint, Float, Double, Fixed, String, Zstr, Padding, PadAlign, Nop };

struct PackHeader {
    lua_State* L;
    bool little;
    int maxalign;
};

bool pack_is_digit(int c) { return c >= '0' && c <= '9'; }

int pack_read_number(const char*& fmt, int fallback) {
    if (!pack_is_digit(*fmt)) return fallback;
    int a = 0;
    do {
        a = a * 10 + (*fmt++ - '0');
    } while (pack_is_digit(*fmt) && a <= (int(kPackMaxSize) - 9) / 10);
    return a;
}

int pack_int_size(PackHeader& h, const char*& fmt, int fallback) {
    const int sz = pack_read_number(fmt, fallback);
    if (sz > kPackMaxIntSize || sz <= 0)
        luaL_error(h.L, "integral size (%d) out of limits [1,%d]", sz, kPackMaxIntSize);
    return sz;
}

bool host_is_little() {
    const std::uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

PackOpt pack_option(PackHeader& h, const char*& fmt, int& size) {
    const int opt = *fmt++;
    size = 0;
    switch (opt) {
        case 'b': size = 1; return PackOpt::Int;
        case 'B': size = 1; return PackOpt::Uint;
        case 'h': size = 2; return PackOpt::Int;
        case 'H': size = 2; return PackOpt::Uint;
        case 'l': size = 8; return PackOpt::Int;
        case 'L': size = 8; return PackOpt::Uint;
        case 'j': size = 8; return PackOpt::Int;
        case 'J': size = 8; return PackOpt::Uint;
        case 'T': size = 8; return PackOpt::Uint;
        case 'f': size = 4; return PackOpt::Float;
        case 'd': size = 8; return PackOpt::Double;
        case 'n': size = 8; return PackOpt::Double;
        case 'i': size = pack_int_size(h, fmt, 4); return PackOpt::Int;
        case 'I': size = pack_int_size(h, fmt, 4); return PackOpt::Uint;
        case 's': size = pack_int_size(h, fmt, 8); return PackOpt::String;
        case 'c':
            size = pack_read_number(fmt, -1);
            if (size == -1) luaL_error(h.L, "missing size for format option 'c'");
            return PackOpt::Fixed;
        case 'z': return PackOpt::Zstr;
        case 'x': size = 1; return PackOpt::Padding;
        case 'X': return PackOpt::PadAlign;
        case ' ': return PackOpt::Nop;
        case '<': h.little = true; return PackOpt::Nop;
        case '>': h.little = false; return PackOpt::Nop;
        case '=': h.little = host_is_little(); return PackOpt::Nop;
        case '!': h.maxalign = pack_int_size(h, fmt, kPackMaxAlign); return PackOpt::Nop;
        default: luaL_error(h.L, "invalid format option '%c'", opt);
    }
    return PackOpt::Nop;
}

// The option at `fmt`, its size and the padding in front of it for `total`
// bytes written so far.
PackOpt pack_details(PackHeader& h, std::size_t total, const char*& fmt, int& size, int& ntoalign) {
    PackOpt opt = pack_option(h, fmt, size);
    int align = size;
    if (opt == PackOpt::PadAlign) {
        if (*fmt == '\0' || (pack_option(h, fmt, align), align == 0))
            luaL_argerror(h.L, 1, "invalid next option for option 'X'");
    }
    if (align <= 1 || opt == PackOpt::Fixed) {
        ntoalign = 0;
    } else {
        if (align > h.maxalign) align = h.maxalign;
        if ((align & (align - 1)) != 0) luaL_argerror(h.L, 1, "format asks for alignment not power of 2");
        ntoalign = int((std::size_t(align) - (total & std::size_t(align - 1))) & std::size_t(align - 1));
    }
    return opt;
}

void pack_int_bytes(luaL_Buffer& b, std::uint64_t v, bool little, int size, bool negative) {
    char bytes[kPackMaxIntSize];
    for (int i = 0; i < size; ++i) {
        const unsigned char byte = i < 8 ? static_cast<unsigned char>(v >> (8 * i)) : (negative ? 0xFF : 0x00);
        bytes[little ? i : size - 1 - i] = static_cast<char>(byte);
    }
    luaL_addlstring(&b, bytes, std::size_t(size));
}

void pack_float_bytes(luaL_Buffer& b, const void* value, int size, bool little) {
    char bytes[8];
    std::memcpy(bytes, value, std::size_t(size));
    if (little != host_is_little())
        for (int i = 0; i < size / 2; ++i) std::swap(bytes[i], bytes[size - 1 - i]);
    luaL_addlstring(&b, bytes, std::size_t(size));
}

// Numbers are doubles: an integer field takes the value truncated toward zero.
std::int64_t pack_integer_arg(lua_State* L, int arg) {
    const lua_Number n = luaL_checknumber(L, arg);
    if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0)) luaL_argerror(L, arg, "integer overflow");
    return std::int64_t(n);
}

int str_pack(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    PackHeader h{L, host_is_little(), 1};
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int arg = 1;
    std::size_t total = 0;
    while (*fmt != '\0') {
        int size = 0, ntoalign = 0;
        const PackOpt opt = pack_details(h, total, fmt, size, ntoalign);
        total += std::size_t(ntoalign) + std::size_t(size);
        while (ntoalign-- > 0) luaL_addchar(&b, '\0');
        ++arg;
        switch (opt) {
            case PackOpt::Int: {
                const std::int64_t n = pack_integer_arg(L, arg);
                if (size < 8) {
                    const std::int64_t lim = std::int64_t(1) << (size * 8 - 1);
                    if (!(-lim <= n && n < lim)) luaL_argerror(L, arg, "integer overflow");
                }
                pack_int_bytes(b, std::uint64_t(n), h.little, size, n < 0);
                break;
            }
            case PackOpt::Uint: {
                const std::int64_t n = pack_integer_arg(L, arg);
                if (size < 8 && !(n >= 0 && std::uint64_t(n) < (std::uint64_t(1) << (size * 8))))
                    luaL_argerror(L, arg, "unsigned overflow");
                pack_int_bytes(b, std::uint64_t(n), h.little, size, false);
                break;
            }
            case PackOpt::Float: {
                const float f = narrow_to_float(luaL_checknumber(L, arg));
                pack_float_bytes(b, &f, 4, h.little);
                break;
            }
            case PackOpt::Double: {
                const double d = luaL_checknumber(L, arg);
                pack_float_bytes(b, &d, 8, h.little);
                break;
            }
            case PackOpt::Fixed: {
                std::size_t len = 0;
                const char* s = luaL_checklstring(L, arg, &len);
                if (len > std::size_t(size)) luaL_argerror(L, arg, "string longer than given size");
                luaL_addlstring(&b, s, len);
                for (std::size_t i = len; i < std::size_t(size); ++i) luaL_addchar(&b, '\0');
                break;
            }
            case PackOpt::String: {
                std::size_t len = 0;
                const char* s = luaL_checklstring(L, arg, &len);
                if (size < 8 && len >= (std::size_t(1) << (size * 8)))
                    luaL_argerror(L, arg, "string length does not fit in given size");
                pack_int_bytes(b, std::uint64_t(len), h.little, size, false);
                luaL_addlstring(&b, s, len);
                total += len;
                break;
            }
            case PackOpt::Zstr: {
                std::size_t len = 0;
                const char* s = luaL_checklstring(L, arg, &len);
                if (std::strlen(s) != len) luaL_argerror(L, arg, "string contains zeros");
                luaL_addlstring(&b, s, len);
                luaL_addchar(&b, '\0');
                total += len + 1;
                break;
            }
            case PackOpt::Padding: luaL_addchar(&b, '\0'); [[fallthrough]];
            case PackOpt::PadAlign:
            case PackOpt::Nop: --arg; break;
        }
        if (total > kPackMaxSize) luaL_error(L, "format result too large");
    }
    luaL_pushresult(&b);
    return 1;
}

int str_packsize(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    PackHeader h{L, host_is_little(), 1};
    std::size_t total = 0;
    while (*fmt != '\0') {
        int size = 0, ntoalign = 0;
        const PackOpt opt = pack_details(h, total, fmt, size, ntoalign);
        if (opt == PackOpt::String || opt == PackOpt::Zstr) luaL_argerror(L, 1, "variable-length format");
        size += ntoalign;
        if (total > kPackMaxSize - std::size_t(size)) luaL_argerror(L, 1, "format result too large");
        total += std::size_t(size);
    }
    lua_pushnumber(L, lua_Number(total));
    return 1;
}

// A signed or unsigned integer of up to 16 bytes; beyond 8 bytes the extra
// ones must only repeat the sign.
lua_Number unpack_int(lua_State* L, const char* str, bool little, int size, bool is_signed) {
    std::uint64_t v = 0;
    const int limit = size <= 8 ? size : 8;
    for (int i = limit - 1; i >= 0; --i) {
        v <<= 8;
        v |= static_cast<unsigned char>(str[little ? i : size - 1 - i]);
    }
    if (size < 8) {
        if (is_signed) {
            const std::uint64_t mask = std::uint64_t(1) << (size * 8 - 1);
            v = (v ^ mask) - mask;
        }
    } else if (size > 8) {
        const unsigned char fill = !is_signed || std::int64_t(v) >= 0 ? 0x00 : 0xFF;
        for (int i = limit; i < size; ++i)
            if (static_cast<unsigned char>(str[little ? i : size - 1 - i]) != fill)
                luaL_error(L, "%d-byte integer does not fit into Lua Integer", size);
    }
    return is_signed ? lua_Number(std::int64_t(v)) : lua_Number(v);
}

int str_unpack(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    std::size_t ld = 0;
    const char* data = luaL_checklstring(L, 2, &ld);
    // A negative position counts from the end; 1 is the first byte, past the end is allowed.
    const lua_Number init = luaL_optnumber(L, 3, 1);
    const lua_Number length = lua_Number(ld);
    const lua_Number first = init >= 0 ? std::floor(init) : (-init > length ? 0 : length + std::ceil(init) + 1);
    if (!(first >= 1 && first - 1 <= length)) luaL_argerror(L, 3, "initial position out of string");
    std::size_t pos = std::size_t(first - 1);
    PackHeader h{L, host_is_little(), 1};
    int n = 0;
    while (*fmt != '\0') {
        int size = 0, ntoalign = 0;
        const PackOpt opt = pack_details(h, pos, fmt, size, ntoalign);
        if (std::size_t(ntoalign) + std::size_t(size) > ld - pos) luaL_argerror(L, 2, "data string too short");
        pos += std::size_t(ntoalign);
        luaL_checkstack(L, 2, "too many results");
        ++n;
        switch (opt) {
            case PackOpt::Int:
            case PackOpt::Uint:
                lua_pushnumber(L, unpack_int(L, data + pos, h.little, size, opt == PackOpt::Int));
                break;
            case PackOpt::Float: {
                char bytes[4];
                std::memcpy(bytes, data + pos, 4);
                if (h.little != host_is_little()) std::swap(bytes[0], bytes[3]), std::swap(bytes[1], bytes[2]);
                float f = 0;
                std::memcpy(&f, bytes, 4);
                lua_pushnumber(L, f);
                break;
            }
            case PackOpt::Double: {
                char bytes[8];
                std::memcpy(bytes, data + pos, 8);
                if (h.little != host_is_little())
                    for (int i = 0; i < 4; ++i) std::swap(bytes[i], bytes[7 - i]);
                double d = 0;
                std::memcpy(&d, bytes, 8);
                lua_pushnumber(L, d);
                break;
            }
            case PackOpt::Fixed: lua_pushlstring(L, data + pos, std::size_t(size)); break;
            case PackOpt::String: {
                const lua_Number len = unpack_int(L, data + pos, h.little, size, false);
                if (!(len >= 0 && len <= lua_Number(ld - pos - std::size_t(size))))
                    luaL_argerror(L, 2, "data string too short");
                lua_pushlstring(L, data + pos + size, std::size_t(len));
                pos += std::size_t(len);
                break;
            }
            case PackOpt::Zstr: {
                const void* end = std::memchr(data + pos, '\0', ld - pos);
                if (!end) luaL_argerror(L, 2, "unfinished string for format 'z'");
                const std::size_t len = std::size_t(static_cast<const char*>(end) - (data + pos));
                lua_pushlstring(L, data + pos, len);
                pos += len + 1;
                break;
            }
            case PackOpt::PadAlign:
            case PackOpt::Padding:
            case PackOpt::Nop: --n; break;
        }
        pos += std::size_t(size);
    }
    lua_pushnumber(L, lua_Number(pos + 1));
    return n + 1;
}

const luaL_Reg kPackFns[] = {
    {"pack", str_pack},
    {"packsize", str_packsize},
    {"unpack", str_unpack},
    {nullptr, nullptr},
};

}  // namespace

void install_pack_functions(lua_State* L) {
    for (const luaL_Reg* r = kPackFns; r->name; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
}

}  // namespace orv::script::luau
