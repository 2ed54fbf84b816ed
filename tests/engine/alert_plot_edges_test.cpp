// A plot alert's plot at the edges of its stored index: an index one past the
// last plot names none, and each way of losing the plot is told in its words.
#include "engine/alerts/alert_plot.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orv::engine {
namespace {

series::PlotSpec titled(const char* title) {
    series::PlotSpec p;
    p.title = title;
    return p;
}

condition::Plot alert_on(const char* title, std::uint64_t index) {
    condition::Plot a;
    a.study = "Osc";
    a.title = title;
    a.plot = index;
    a.source_digest = "d1";
    return a;
}

TEST(AlertPlotEdges, AnIndexPastTheLastPlotNamesNone) {
    const std::vector<series::PlotSpec> plots = {titled("Fast"), titled("Fast")};
    // Stored without a title: the index alone, and 2 is past both plots.
    EXPECT_EQ(alert_plot_index(alert_on("", 1), plots, "d1"), std::size_t(1));
    EXPECT_EQ(alert_plot_index(alert_on("", 2), plots, "d1"), std::unexpected(PlotLost::Missing));
    // Two plots of the title, the text unchanged: the index tells them apart,
    // one past the last tells nothing.
    EXPECT_EQ(alert_plot_index(alert_on("Osc Fast", 1), plots, "d1"), std::size_t(1));
    EXPECT_EQ(alert_plot_index(alert_on("Osc Fast", 2), plots, "d1"), std::unexpected(PlotLost::MayHaveChanged));
}

TEST(AlertPlotEdges, EachLossIsToldInItsOwnWords) {
    EXPECT_EQ(plot_lost_text(PlotLost::Missing), "This alert's plot is missing. Make the alert again.");
    EXPECT_EQ(plot_lost_text(PlotLost::MayHaveChanged),
              "This alert's plot may have changed: its script has several plots of that title. Open the alert, check "
              "what it watches and save it.");
}

}  // namespace
}  // namespace orv::engine
