#include "engine/indices/treemap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orv::engine::indices::treemap_tests {
namespace {

double area(const TileRect& r) { return double(r.x1 - r.x0) * double(r.y1 - r.y0); }

TEST(TreemapLayout, TheWorkedExamplePlacesEveryTile) {
    const std::vector<double> w{6, 6, 4, 3, 2, 2, 1};
    const auto tiles = treemap_layout(w, {0, 0, 6, 4});
    ASSERT_EQ(tiles.size(), 7u);
    struct Want {
        float x0, y0, x1, y1;
    };
    const Want want[] = {{0, 0, 3, 2},
                         {0, 2, 3, 4},
                         {3, 0, 3 + 12.f / 7, 7.f / 3},
                         {3 + 12.f / 7, 0, 6, 7.f / 3},
                         {3, 7.f / 3, 4.2f, 4},
                         {4.2f, 7.f / 3, 5.4f, 4},
                         {5.4f, 7.f / 3, 6, 4}};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(tiles[i].x0, want[i].x0, 1e-4) << i;
        EXPECT_NEAR(tiles[i].y0, want[i].y0, 1e-4) << i;
        EXPECT_NEAR(tiles[i].x1, want[i].x1, 1e-4) << i;
        EXPECT_NEAR(tiles[i].y1, want[i].y1, 1e-4) << i;
    }
}

TEST(TreemapLayout, TilesSumToTheAreaInProportionToTheirWeights) {
    struct Case {
        std::vector<double> weights;
        TileRect rect;
    };
    const Case cases[] = {
        {{1}, {0, 0, 300, 200}},
        {{5, 5, 5, 5}, {0, 0, 100, 100}},
        {{9, 1, 7, 3, 3, 8, 0.5, 12}, {10, 20, 810, 420}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 0, 50, 900}},
    };
    for (const Case& c : cases) {
        const auto tiles = treemap_layout(c.weights, c.rect);
        double total_w = 0, total_a = 0;
        for (double w : c.weights) total_w += w;
        const double full = area(c.rect);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            total_a += area(tiles[i]);
            EXPECT_NEAR(area(tiles[i]), full * c.weights[i] / total_w, full * 1e-4) << i;
            EXPECT_GE(tiles[i].x0, c.rect.x0 - 1e-3);
            EXPECT_LE(tiles[i].x1, c.rect.x1 + 1e-3);
            EXPECT_GE(tiles[i].y0, c.rect.y0 - 1e-3);
            EXPECT_LE(tiles[i].y1, c.rect.y1 + 1e-3);
        }
        EXPECT_NEAR(total_a, full, full * 1e-4);
    }
}

TEST(TreemapLayout, NoAreaOrNoWeightGivesEmptyTiles) {
    const std::vector<double> zeros{0, 0, 0}, some{1, 2};
    for (const auto& t : treemap_layout(zeros, {0, 0, 10, 10})) EXPECT_TRUE(t.empty());
    for (const auto& t : treemap_layout(some, {0, 0, 0, 10})) EXPECT_TRUE(t.empty());
    EXPECT_TRUE(treemap_layout({}, {0, 0, 10, 10}).empty());
    EXPECT_EQ(treemap_layout(some, {0, 0, 0, 10})[0], TileRect{});
}

}  // namespace
}  // namespace orv::engine::indices::treemap_tests
