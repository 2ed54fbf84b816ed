#include <gtest/gtest.h>

#include <cmath>

#include "script/luau/luau_noise.hpp"

namespace orv::script::luau {
namespace {

TEST(LuauNoise, MatchesThePublishedReferenceValue) {
    // Perlin's reference implementation gives 0.13691995878400012 here, in doubles.
    EXPECT_NEAR(perlin_noise(3.14f, 42.0f, 7.0f), 0.136919958784, 1e-5);
}

TEST(LuauNoise, ZeroOnTheLatticeSmoothAndWithinOneElsewhere) {
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y) EXPECT_EQ(perlin_noise(float(x), float(y), 7.0f), 0.0f);
    float previous = perlin_noise(0.0f, 0.3f, 0.6f);
    for (int i = 1; i <= 4000; ++i) {
        const float x = float(i) * 0.005f;
        const float n = perlin_noise(x, 0.3f, 0.6f);
        EXPECT_LE(std::fabs(n), 1.0f);
        EXPECT_LT(std::fabs(n - previous), 0.05f) << x;  // no jumps between neighbouring points
        previous = n;
    }
    // The pattern repeats every 256 cells.
    EXPECT_EQ(perlin_noise(0.25f, 0.75f, 0.125f), perlin_noise(256.25f, 0.75f, 0.125f));
    // Numbers that name no cell give some value and never read outside the table.
    for (const float odd : {NAN, INFINITY, -INFINITY, 3.0e12f}) {
        const float n = perlin_noise(odd, 0.5f, 0.5f);
        EXPECT_TRUE(std::isnan(n) || std::fabs(n) <= 1.0f) << odd;
    }
}

}  // namespace
}  // namespace orv::script::luau
