// Luau's `math.noise`: Ken Perlin's improved gradient noise in three
// dimensions, computed in single precision as Luau does.
#pragma once

struct lua_State;

namespace orv::script::luau {

float perlin_noise(float x, float y, float z);

// Adds `noise` to the table on top of the stack (`math`).
void install_noise_function(lua_State* L);

}  // namespace orv::script::luau
