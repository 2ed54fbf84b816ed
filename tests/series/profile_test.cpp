#include "series/profile.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "series/civil_date.hpp"
#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;
using orv::test::kDay;
using orv::test::kHour;
using orv::test::utc_ms;

TEST(NewDayFlags, FollowTheZoneMidnight) {
    std::vector<Bar> bars;
    for (int h = 0; h < 8; ++h) bars.push_back(Bar{utc_ms(2024, 1, 10, 2 + h), 1, 1, 1, 1, 1});
    // 05:00 UTC is midnight in New York in winter.
    const auto ny = new_day_flags(bars.data(), bars.size(), TimeUnit::Hour, "America/New_York");
    EXPECT_EQ(ny, (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 0, 0, 0}));
    const auto utc_flags = new_day_flags(bars.data(), bars.size(), TimeUnit::Hour, "Not/AZone");
    EXPECT_EQ(utc_flags, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    const auto daily = new_day_flags(bars.data(), bars.size(), TimeUnit::Day, "America/New_York");
    EXPECT_EQ(daily, std::vector<std::uint8_t>(8, 1));
    EXPECT_TRUE(new_day_flags(bars.data(), 0, TimeUnit::Hour, "UTC").empty());

    // A bar outside the dated range: 1 after a dated bar, and the bar after it gets 1.
    std::vector<Bar> odd = {Bar{0, 1, 1, 1, 1, 1}, Bar{kMaxDatedMs + 1, 1, 1, 1, 1, 1},
                            Bar{kMaxDatedMs + 2, 1, 1, 1, 1, 1}, Bar{1000, 1, 1, 1, 1, 1}};
    EXPECT_EQ(new_day_flags(odd.data(), odd.size(), TimeUnit::Minute, "UTC"), (std::vector<std::uint8_t>{1, 1, 0, 1}));
}

TEST(VolumeProfileRows, BinsAndValueArea) {
    std::vector<Bar> same(5, Bar{0, 100, 100, 100, 100, 10});
    const auto p = volume_profile_rows(same.data(), same.size(), 4, 0.7);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->row_height, 0.0001 / 4);
    EXPECT_EQ(p->up[0], 50.0);

    EXPECT_FALSE(volume_profile_rows(same.data(), 0, 4, 0.7));
    std::vector<Bar> nan_bars = {Bar{0, 1, NAN, NAN, 1, 1}};
    EXPECT_FALSE(volume_profile_rows(nan_bars.data(), 1, 4, 0.7));

    // Two rows 0..1 and 1..2: a bar spanning both splits half and half.
    std::vector<Bar> bars = {Bar{0, 0, 2, 0, 1, 10}, Bar{0, 1, 2, 1.5, 0.5, 0}, Bar{0, 1, 1, NAN, 0, 5}};
    const auto two = volume_profile_rows(bars.data(), bars.size(), 2, 0.0);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->up[0], 5.0);
    EXPECT_EQ(two->up[1], 5.0);
    EXPECT_EQ(two->down[1], 0.0);
    EXPECT_EQ(two->poc, 1u);  // equal totals: the upper row wins
    EXPECT_EQ(two->va_low, 1u);
    EXPECT_EQ(two->va_high, 1u);

    const auto many = volume_profile_rows(bars.data(), 1, 5000, 1.0);
    EXPECT_EQ(many->up.size(), 1000u);

    // Value area grows towards the larger neighbour, ties upward.
    std::vector<Bar> steps;
    const double volumes[] = {1, 3, 9, 3, 1};
    for (int k = 0; k < 5; ++k) steps.push_back(Bar{0, k + 0.25, k + 0.75, k + 0.25, k + 0.5, volumes[k]});
    steps.push_back(Bar{0, 0, 0, 0, 0, 0});
    steps.push_back(Bar{0, 5, 5, 5, 5, 0});
    const auto va = volume_profile_rows(steps.data(), steps.size(), 5, 0.8);
    ASSERT_TRUE(va);
    EXPECT_EQ(va->poc, 2u);
    EXPECT_EQ(va->va_low, 1u);
    EXPECT_EQ(va->va_high, 3u);
}

TEST(Seasonality, CurvesKeepTheNewestYears) {
    std::vector<Bar> bars;
    for (int y = 2020; y <= 2023; ++y) {
        bars.push_back(Bar{utc_ms(y, 1, 1, 10), 100, 100, 100, 100, 1});
        bars.push_back(Bar{utc_ms(y, 1, 1, 20), 100, 110, 100, 110, 1});
        bars.push_back(Bar{utc_ms(y, 12, 31, 10), 100, 120, 100, 120, 1});
    }
    const auto one = seasonality_curves(bars.data(), bars.size(), "UTC", 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].year, 2023);
    ASSERT_EQ(one[0].points.size(), 2u);  // the second bar of 1 January replaced the first
    EXPECT_DOUBLE_EQ(one[0].points[0].second, (110.0 / 120.0 - 1.0) * 100.0);  // base: the close before the year
    EXPECT_DOUBLE_EQ(one[0].points[1].first, 1.0);
    const auto all = seasonality_curves(bars.data(), bars.size(), "UTC", 10);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].year, 2020);
    EXPECT_NEAR(all[0].points[0].second, 10.0, 1e-9);  // first bar of the series: base is its open
    EXPECT_DOUBLE_EQ(all[0].points[1].first, 1.0);     // leap year: 365/365
}

TEST(Seasonality, MonthlyRows) {
    std::vector<Bar> bars;
    bars.push_back(Bar{utc_ms(2023, 3, 1), 100, 100, 100, 100, 1});
    bars.push_back(Bar{utc_ms(2023, 3, 31), 100, 110, 100, 110, 1});
    bars.push_back(Bar{utc_ms(2023, 4, 3), 110, 121, 110, 121, 1});
    bars.push_back(Bar{utc_ms(2024, 1, 3), 121, 121, 121, 133.1, 1});
    const auto rows = seasonality_rows(bars.data(), bars.size());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].year, 2024);
    EXPECT_NEAR(rows[0].months[0], 10.0, 1e-9);
    EXPECT_NEAR(rows[0].total, 10.0, 1e-9);
    EXPECT_TRUE(std::isnan(rows[1].months[0]));
    EXPECT_TRUE(std::isnan(rows[1].months[1]));
    EXPECT_NEAR(rows[1].months[2], 10.0, 1e-9);  // against March's own first open
    EXPECT_NEAR(rows[1].months[3], 10.0, 1e-9);
    EXPECT_NEAR(rows[1].total, 21.0, 1e-9);
}

}  // namespace
