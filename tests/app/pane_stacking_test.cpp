// How a chart's panes share its plot, over generated weights and heights:
// they tile the plot; in a short cell the price pane keeps its least height
// and no pane under it is shorter than a strip; where the weights alone
// already give that, the weights alone decide; and the panes under the price
// pane that are taller than a strip keep the proportions of their weights.
#include "app/chart/view/frame.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv::app {
namespace {

RC_GTEST_PROP(PaneStacking, PanesTileThePlotThePricePaneKeepsItsLeastAndTheRestGoByWeight, ()) {
    const std::size_t n = *rc::gen::inRange<std::size_t>(1, 7);
    std::vector<float> weights;
    for (std::size_t i = 0; i < n; ++i)
        weights.push_back(float(*rc::gen::inRange(1, 600)) / 100.0f);  // 0.01 .. 6, as drags leave them
    const float top = float(*rc::gen::inRange(0, 300));
    const float height = float(*rc::gen::inRange(0, 12000)) / 10.0f;
    std::vector<float> tops(n), bottoms(n);
    stack_panes(weights, top, top + height, tops, bottoms);

    RC_ASSERT(tops[0] == top);
    RC_ASSERT(bottoms[n - 1] == top + height);
    for (std::size_t i = 0; i + 1 < n; ++i) RC_ASSERT(tops[i + 1] == bottoms[i]);
    for (std::size_t i = 0; i < n; ++i) RC_ASSERT(bottoms[i] >= tops[i] - 1e-3f);
    if (n == 1) return;

    // The plain weighted shares, each weight at least 0.05.
    double total = 0.0;
    for (float w : weights) total += std::max(w, 0.05f);
    auto share = [&](std::size_t i) { return double(height) * std::max(weights[i], 0.05f) / total; };
    auto h = [&](std::size_t i) { return double(bottoms[i]) - double(tops[i]); };
    const double strip = kSubPaneStrip, strips = double(n - 1) * strip;
    const double least = std::min({double(kPriceLeastHeight), double(kPriceLeastShare) * height, height - strips});
    const double eps = 0.01 + 1e-4 * height;
    if (height < 2.0 * strips) {
        for (std::size_t i = 0; i < n; ++i) RC_ASSERT(std::fabs(h(i) - share(i)) < eps);
        return;
    }
    RC_ASSERT(h(0) >= least - eps);
    for (std::size_t i = 1; i < n; ++i) RC_ASSERT(h(i) >= strip - eps);
    bool weights_suffice = share(0) >= least && share(0) <= height - strips;
    for (std::size_t i = 1; i < n; ++i) weights_suffice = weights_suffice && share(i) >= strip;
    if (weights_suffice)
        for (std::size_t i = 0; i < n; ++i) RC_ASSERT(std::fabs(h(i) - share(i)) < eps);
    // Panes under the price pane above their strip stand in the ratio of their weights.
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = 1; j < n; ++j) {
            if (h(i) <= strip + eps || h(j) <= strip + eps) continue;
            const double wi = std::max(weights[i], 0.05f), wj = std::max(weights[j], 0.05f);
            RC_ASSERT(std::fabs(h(i) * wj - h(j) * wi) < eps * (wi + wj) * 4.0);
        }
}

}  // namespace
}  // namespace orv::app
