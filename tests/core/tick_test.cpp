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

// The screener's own rule beside the one above: at least two decimals, and a
// tick of 0, NaN or 1e-9 and less takes two where the fewest digits take none
// or ten.
TEST(ScreenPriceDecimals, TwoAtLeastThenOneForEachStepOfTen) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double tick;
        int decimals;
    } cases[] = {
        {1.0, 2},    {0.1, 2},          {0.01, 2}, {0.25, 2},  {0.5, 2},        {100.0, 2},     {0.001, 3}, {0.125, 3},
        {0.0001, 4}, {0.00001, 5},      {1e-8, 8}, {5e-9, 9},  {1.0 / 3.0, 10}, {0.0, 2},       {1e-9, 2},  {1e-10, 2},
        {1e-12, 2},  {std::nan(""), 2}, {kInf, 2}, {-0.01, 2}, {-0.00001, 5},   {0.1 + 0.2, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(int(screen_price_decimals(c.tick)), c.decimals) << c.tick;
}

// The alert line, the alert dialog and the paper ticket round through this one
// rule; at an unknown tick the line once rounded to 0.01 where the others kept
// every digit.
TEST(RoundToTick, NearestWholeTickOrEveryDigit) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const struct {
        double price, tick, rounded;
    } cases[] = {
        {101.237, 0.01, 101.24},
        {101.237, 0.25, 101.25},
        {101.1, 0.25, 101.0},
        {-3.3, 0.5, -3.5},
        {0.0000123456, 0.0, 0.0000123456},
        {0.0000123456, -0.01, 0.0000123456},
        {12.345, nan, 12.345},
        {12.345, kInf, 12.345},
        {kInf, 0.01, kInf},
        {50000.0, 5.0, 50000.0},
        {7.0, 1e-8, 7.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(round_to_tick(c.price, c.tick), c.rounded) << c.price << " " << c.tick;
    EXPECT_TRUE(std::isnan(round_to_tick(nan, 0.01)));
}

}  // namespace
}  // namespace orv::core
