// The chart pane in a window-less Dear ImGui, driven by scripted pointer
// input: one 800 x 600 window, a 300-bar minute chart viewed up to bar 250.
#pragma once

#include "tests/app/test_namespace.hpp"

#include "app/chart/ui/pane_frame.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "chart_pane_fixture.hpp"

#include <gtest/gtest.h>
#include "tests/support/headless_frame.hpp"

#include <imgui.h>

#include <functional>

namespace orv::app::testing {

// The members below are the knobs of a test: set them between frames, and the next frame takes
// them up.
struct PaneInputFixture : ::testing::Test {
    ::orv::test::HeadlessFrame frames{{800.0f, 600.0f}, ::orv::test::HeadlessFrame::Fonts::Stub};
    // A reference into frames, which therefore has to be declared first.
    UiContext& ui = frames.ui();
    ThemePalette palette = theme_by_name("Orvantis Dark");
    Chart chart = chart_with(bars_from_closes(std::vector<double>(300, 100.0), 0, 60'000), core::TimeUnit::Minute);
    ChartUiState state;
    RecordingPainter painter;
    bool replay_pick = false;
    DrawTool tool = DrawTool::Cross;
    bool hide = false;
    bool magnet = false;

    void SetUp() override {
        // Set before the first frame, so that frame already shows the chart up to bar 250.
        chart.right_bar = 250.0;
        frame([](ImGuiIO& io) { io.AddMousePosEvent(5, 5); });
    }

    // The input is queued before the frame begins, so Dear ImGui handles it in that same frame.
    // The context is rebuilt each time, while chart and state carry over.
    std::vector<PaneAction> frame(const std::function<void(ImGuiIO&)>& input) {
        input(ImGui::GetIO());
        return frames.frame([&] {
            painter.clear();
            PaneContext context{palette};
            context.layout_replay_pick = replay_pick;
            context.tool = tool;
            context.hide_drawings = hide;
            context.magnet = magnet;
            return chart_pane_view(ui, painter, Rect{{0, 0}, {800, 600}}, chart, state, context);
        });
    }
    void move(float x, float y) {
        frame([&](ImGuiIO& io) { io.AddMousePosEvent(x, y); });
    }
    // Buttons are numbered as in Dear ImGui, 0 being the left one. A click takes two calls, down
    // and then up.
    void button(int b, bool down) {
        frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(b, down); });
    }
};

}  // namespace orv::app::testing
