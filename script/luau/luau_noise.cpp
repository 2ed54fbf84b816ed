#include "script/luau/luau_noise.hpp"

#include <cmath>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace orv::script::luau {

namespace {

// The reference permutation, with the first entry repeated so that a
// lookup one past a hash needs no wrap.
constexpr unsigned char kPerlinHash[257] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180, 151};

float noise_fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
float noise_lerp(float t, float a, float b) { return a + t * (b - a); }

// One of twelve edge directions of the cube (four repeated), dotted with the offset.
float noise_grad(unsigned char hash, float x, float y, float z) {
    const int h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

int math_noise(lua_State* L) {
    const float x = float(luaL_checknumber(L, 1));
    const float y = float(luaL_optnumber(L, 2, 0.0));
    const float z = float(luaL_optnumber(L, 3, 0.0));
    lua_pushnumber(L, double(perlin_noise(x, y, z)));
    return 1;
}

}  // namespace

float perlin_noise(float x, float y, float z) {
    const float xf = std::floor(x), yf = std::floor(y), zf = std::floor(z);
    // Far outside the int range the cell index is meaningless but must stay defined.
    const auto cell = [](float f) { return std::isfinite(f) && std::fabs(f) < 2.0e9f ? int(long(f) & 255) : 0; };
    const int xi = cell(xf), yi = cell(yf), zi = cell(zf);
    const float dx = x - xf, dy = y - yf, dz = z - zf;
    const float u = noise_fade(dx), v = noise_fade(dy), w = noise_fade(dz);
    const unsigned char* p = kPerlinHash;
    const int a = (p[xi] + yi) & 255, aa = (p[a] + zi) & 255, ab = (p[a + 1] + zi) & 255;
    const int b = (p[xi + 1] + yi) & 255, ba = (p[b] + zi) & 255, bb = (p[b + 1] + zi) & 255;
    const float near_z =
        noise_lerp(v, noise_lerp(u, noise_grad(p[aa], dx, dy, dz), noise_grad(p[ba], dx - 1, dy, dz)),
                   noise_lerp(u, noise_grad(p[ab], dx, dy - 1, dz), noise_grad(p[bb], dx - 1, dy - 1, dz)));
    const float far_z = noise_lerp(
        v, noise_lerp(u, noise_grad(p[aa + 1], dx, dy, dz - 1), noise_grad(p[ba + 1], dx - 1, dy, dz - 1)),
        noise_lerp(u, noise_grad(p[ab + 1], dx, dy - 1, dz - 1), noise_grad(p[bb + 1], dx - 1, dy - 1, dz - 1)));
    return noise_lerp(w, near_z, far_z);
}

void install_noise_function(lua_State* L) {
    lua_pushcfunction(L, math_noise);
    lua_setfield(L, -2, "noise");
}

}  // namespace orv::script::luau
