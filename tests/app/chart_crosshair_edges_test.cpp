// The crosshair's time readout with the pointer at the first and the last
// bar in view, at chart sizes from a small grid cell to a large screen: the
// pointer is moved there through the toolkit's input queue and the readout
// stays whole inside the plot's width, its text inside its box.
#include "app/chart/ui/crosshair.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/view/colors.hpp"
#include "app/format.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "chart_pane_fixture.hpp"
#include "tests/support/headless_frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

struct EdgeRun {
    Vec2 size;
    ::orv::test::HeadlessFrame frames{size, ::orv::test::HeadlessFrame::Fonts::Stub};
    ThemePalette palette = theme_by_name("Orvantis Dark");
    Chart chart =
        testing::chart_with(testing::bars_from_closes(std::vector<double>(2000, 100.0), 1'767'225'600'000, 3'600'000));
    ChartUiState state;
    RecordingPainter painter;

    explicit EdgeRun(Vec2 s) : size(s) { chart.right_bar = 1990.0; }
    Rect area() const { return {{0, 0}, size}; }
    void at(Vec2 p) {
        ImGui::GetIO().AddMousePosEvent(p.x, p.y);
        (void)frames.frame([&] {
            painter.clear();
            PaneContext context{palette};
            return chart_pane_view(frames.ui(), painter, area(), chart, state, context);
        });
    }
};

struct Readout {
    Rect box;
    std::string text;
    Rect text_box;
};

// The time readout: the crosshair-coloured box in the time-axis strip and the text painted on it.
std::optional<Readout> time_readout(const RecordingPainter& painter, const PaneFrame& frame, Rgba fill) {
    const auto& shapes = painter.shapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const auto& s = shapes[i];
        if (s.kind != Kind::RectFilled || s.colour != fill || s.rect.min.y < frame.time_axis.min.y) continue;
        for (std::size_t j = i + 1; j < shapes.size(); ++j)
            if (shapes[j].kind == Kind::Text) return Readout{s.rect, shapes[j].text, shapes[j].rect};
    }
    return std::nullopt;
}

TEST(ChartCrosshairEdges, TheTimeReadoutStaysWholeInsideThePlotAtItsFirstAndLastBar) {
    const Vec2 sizes[] = {{240.0f, 160.0f}, {420.0f, 200.0f}, {640.0f, 300.0f}, {1280.0f, 720.0f}, {2560.0f, 1440.0f}};
    for (const Vec2 size : sizes) {
        EdgeRun run(size);
        const Rgba fill = chart_colors(run.chart.style, run.palette).crosshair_label;
        const PaneFrame frame = layout_chart_pane(run.chart, run.painter, run.area(), 1.0f);
        const Rect plot = frame.plot;
        const float y = plot.center().y;
        struct Edge {
            const char* what;
            float x;
        };
        for (const Edge& e : {Edge{"the first bar", plot.min.x + 1.0f}, Edge{"the last bar", plot.max.x - 1.0f}}) {
            const std::string where =
                std::string(e.what) + " at " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
            run.at({e.x, y});
            run.at({e.x, y});
            ASSERT_TRUE(run.state.hovered_time) << where;
            const auto r = time_readout(run.painter, frame, fill);
            ASSERT_TRUE(r) << where;
            EXPECT_EQ(r->text, format_bar_time(*run.state.hovered_time, run.chart.tf.unit, run.chart.display_zone))
                << where;
            EXPECT_GE(r->box.min.x, plot.min.x - 0.01f) << where;
            EXPECT_LE(r->box.max.x, plot.max.x + 0.01f) << where;
            EXPECT_GE(r->text_box.min.x, r->box.min.x - 0.01f) << where;
            EXPECT_LE(r->text_box.max.x, r->box.max.x + 0.01f) << where;
        }
    }
}

}  // namespace
}  // namespace orv::app
