#include "engine/lab/heat_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::engine {
namespace {

TrialResult scored(std::vector<InputValue> v, double score) {
    TrialResult t;
    t.values = std::move(v);
    t.score = score;
    return t;
}

TEST(HeatMap, BestScorePerPairOfValues) {
    const std::vector<LabParam> params{
        {IntRange{1, 2, 1}, "a", "A"}, {IntRange{10, 20, 10}, "b", "B"}, {ChoiceRange{{"x", "y"}}, "c", "C"}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<TrialResult> results{
        scored({std::int64_t{1}, std::int64_t{10}, std::string("x")}, 5),
        scored({std::int64_t{1}, std::int64_t{10}, std::string("y")}, 7),
        scored({std::int64_t{2}, std::int64_t{20}, std::string("y")}, nan),
        scored({std::int64_t{3}, std::int64_t{20}, std::string("y")}, 9),  // not an axis value
        scored({std::int64_t{2}}, 11),                                     // too short
    };
    const auto g = optimizer_heatmap(params, results, 0, 1);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->cells.size(), 2u);
    EXPECT_EQ(g->cells[0][0], 7.0);
    EXPECT_TRUE(std::isnan(g->cells[0][1]));
    EXPECT_TRUE(std::isnan(g->cells[1][1]));  // only a NaN score reached it
    EXPECT_FALSE(optimizer_heatmap(params, results, 3, 0));
    // Ranges wider than the axis cap give no grid rather than a huge one.
    const std::vector<LabParam> wide{{IntRange{1, 1'000'000'000, 1}, "a", "A"}, {IntRange{1, 2, 1}, "b", "B"}};
    EXPECT_FALSE(optimizer_heatmap(wide, results, 0, 1));
    const std::vector<LabParam> edge{{IntRange{1, 2000, 1}, "a", "A"}, {IntRange{1, 2, 1}, "b", "B"}};
    ASSERT_TRUE(optimizer_heatmap(edge, results, 0, 1));
    const auto diag = optimizer_heatmap(params, results, 0, 0);
    ASSERT_TRUE(diag);
    EXPECT_EQ(diag->cells[0][0], 7.0);
    EXPECT_TRUE(std::isnan(diag->cells[0][1]));
}

}  // namespace
}  // namespace orv::engine
