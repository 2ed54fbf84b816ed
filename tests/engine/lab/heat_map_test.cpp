/*
 * Feeds hand-built trial results to optimizer_heatmap and checks either the grid it returns or the
 * message it returns in place of one. The last two arguments are zero-based positions in the
 * params list, and they pick the inputs that become the two axes. A trial reaches a cell through
 * its values at those two positions, and its score competes for that cell.
 */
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
    // Only a and b are mapped below, so c collapses: the first two results differ in c alone and
    // land in the same cell.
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
    // Scores 5 and 7 share the cell for 1 and 10, and the larger is kept.
    EXPECT_EQ(g->cells[0][0], 7.0);
    // No result pairs 1 with 20 or 2 with 10. NaN marks such an empty cell, so it can't be
    // mistaken for a score of zero.
    EXPECT_TRUE(std::isnan(g->cells[0][1]));
    EXPECT_TRUE(std::isnan(g->cells[1][1]));  // only a NaN score reached it
    // Three inputs have positions 0 to 2, so 3 is one past the end and gives no grid.
    EXPECT_FALSE(optimizer_heatmap(params, results, 3, 0));
    // With one input on both axes a trial can reach only the cell where both values are equal, so
    // everything off the diagonal stays NaN.
    const auto diag = optimizer_heatmap(params, results, 0, 0);
    ASSERT_TRUE(diag);
    EXPECT_EQ(diag->cells[0][0], 7.0);
    EXPECT_TRUE(std::isnan(diag->cells[0][1]));
}

// A grid of millions of cells is no map: an axis of more values than the
// bound gives none, in words that say why and how to get one.
TEST(HeatMap, AnAxisOfMoreValuesThanTheBoundIsRefusedInWords) {
    // An axis holds (to - from) / step + 1 values. Slow has 2,000, exactly the bound, and is
    // mapped; Length has 2,001 and is the first size refused. Factor has 1 / 1e-6 + 1 = 1,000,001.
    const std::vector<LabParam> params{{IntRange{1, 1'000'000'000, 1}, "f", "Fast"},
                                       {IntRange{1, 2'000, 1}, "s", "Slow"},
                                       {IntRange{1, 2'001, 1}, "l", "Length"},
                                       {FloatRange{0.0, 1.0, 1e-6}, "k", "Factor"}};
    // No trials at all: the refusal depends on the ranges alone, and a grid within the bound is
    // still made.
    const std::vector<TrialResult> results;
    const struct Case {
        std::size_t x, y;
        std::string_view words;  // empty: a grid
    } cases[] = {
        {1, 1, ""},
        {0, 1,
         "The heat map shows at most 2,000 values along an axis, and Fast has 1,000,000,000. Give it a larger step or "
         "a "
         "narrower range, or choose another input, to see the map."},
        {1, 2,
         "The heat map shows at most 2,000 values along an axis, and Length has 2,001. Give it a larger step or a "
         "narrower range, or choose another input, to see the map."},
        {3, 0,
         "The heat map shows at most 2,000 values along an axis, and Factor has 1,000,001 and Fast 1,000,000,000. Give "
         "them larger steps or narrower ranges, or choose other inputs, to see the map."},
        {2, 2,
         "The heat map shows at most 2,000 values along an axis, and Length has 2,001. Give it a larger step or a "
         "narrower range, or choose another input, to see the map."},
        {4, 1, "The run has 4 inputs: there is no input 5 to map."},
    };
    for (const Case& c : cases) {
        const auto g = optimizer_heatmap(params, results, c.x, c.y);
        if (c.words.empty()) {
            ASSERT_TRUE(g) << c.x << "," << c.y;
            EXPECT_EQ(g->xs.size(), 2'000u);
        } else {
            ASSERT_FALSE(g) << c.x << "," << c.y;
            // The whole text is compared. An input on both axes is named once, and position 4 is
            // called input 5 because the message counts from one.
            EXPECT_EQ(g.error().message, c.words);
        }
    }
}

}  // namespace
}  // namespace orv::engine
