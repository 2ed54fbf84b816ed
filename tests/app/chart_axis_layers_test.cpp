// What lies on top of what on the chart's axes.
#include "app/chart/view/measure_state.hpp"
#include "pane_input_fixture.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

struct AxisLayers : testing::PaneInputFixture {};

bool overlaps(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

TEST_F(AxisLayers, AMeasurementsTimeBadgesCoverTheTimeLabelsUnderThem) {
    // A long measurement whose badges sit on the time axis where labels are.
    state.measure = {chart.bars[180].time, 100.0, chart.bars[240].time, 100.5, Measurement::Phase::Finished};
    move(5, 5);
    const auto& shapes = painter.shapes();
    const Rgba blue = rgb(0x2962FF);
    int badges = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const auto& box = shapes[i];
        if (box.kind != Kind::RectFilled || box.colour != blue || box.rect.max.y - box.rect.min.y != 20.0f) continue;
        ++badges;
        for (std::size_t j = i + 1; j < shapes.size(); ++j) {
            const auto& later = shapes[j];
            if (later.kind != Kind::Text || later.colour == Rgba{255, 255, 255, 255}) continue;
            EXPECT_FALSE(overlaps(later.rect, box.rect)) << "\"" << later.text << "\" is painted over a badge";
        }
    }
    EXPECT_EQ(badges, 2);
}

}  // namespace
}  // namespace orv::app
