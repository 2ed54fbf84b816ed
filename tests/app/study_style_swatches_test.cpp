// The study dialog's Style tab: a fill's colour swatches stand in the plots'
// swatch column, not at the far edge of the form.
#include "app/chart_slot.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(StudyStyleSwatches, AFillsSwatchStandsInThePlotsColumn) {
    AppHarness h(true, true, "study-style");
    App& app = *h.app;
    h.frames.set_frame_seconds(0.25);
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    ASSERT_TRUE(test::wait_until([&] {
        ui.step();
        return app.active_slot.chart.bars.size() > 100 && ui.find("check:fill-visible-0");
    })) << "the Style tab shows no fill";
    ui.step(4);
    // The first swatch of each row, by the row's middle.
    std::map<int, float> first_swatch;
    for (const LoggedItem& i : ui.items()) {
        if (i.label != "swatch") continue;
        const int row = int(i.rect.center().y);
        const auto it = first_swatch.find(row);
        if (it == first_swatch.end() || i.rect.min.x < it->second) first_swatch[row] = i.rect.min.x;
    }
    ASSERT_GE(first_swatch.size(), 2u) << "no plot and fill swatches";
    const auto fill_row = ui.find("check:fill-visible-0");
    ASSERT_TRUE(fill_row);
    std::optional<float> fill_x;
    float plots_x = 1e9f;
    for (const auto& [row, x] : first_swatch) {
        if (std::abs(float(row) - fill_row->rect.center().y) < 12.0f) fill_x = x;
        else plots_x = std::min(plots_x, x);
    }
    ASSERT_TRUE(fill_x) << "the fill has no swatch on its row";
    EXPECT_NEAR(*fill_x, plots_x, 1.0f) << "the fill's swatch stands apart from the plots'";
}

}  // namespace
}  // namespace orv::app
