#include "core/tick.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::core {
namespace {

TEST(TickDecimals, TheFewestDigitsThatShowTheTickWhole) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double tick;
        int decimals;
    } cases[] = {
        {0.01, 2}, {0.25, 2},  {0.125, 3},        {0.0001, 4}, {0.00001, 5}, {0.05, 2},       {0.5, 1},
        {1.0, 0},  {100.0, 0}, {1e-8, 8},         {1e-10, 10}, {1e-12, 10},  {1.0 / 3.0, 10}, {0.1 + 0.2, 1},
        {0.0, 0},  {-0.01, 0}, {std::nan(""), 0}, {kInf, 0},   {-kInf, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(int(tick_decimals(c.tick)), c.decimals) << c.tick;
}

}  // namespace
}  // namespace orv::core
