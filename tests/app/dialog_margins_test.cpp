// Every dialog stands clear of the window's edges, the tallest forms too:
// the Data providers dialog scrolls its form rather than reach the top.
#include "app/chart_slot.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Each dialog is opened in three window sizes, with a new harness every time so that no state
// carries over. Only the vertical edges are measured.
TEST(DialogMargins, TheTallestDialogsStandClearOfTheWindowsEdges) {
    struct Scene {
        const char* still;
        const char* proof;  // a control only the open dialog has
    };
    const Scene scenes[] = {{"providers", "check:My plan includes SIP"},
                            {"strategy", "check:fill-on-close"},
                            {"alert", "check:alert-notify"}};
    for (const Scene& scene : scenes)
        for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{2560.0f, 1440.0f}}) {
            SCOPED_TRACE(fmt::format("{} at {:.0f}x{:.0f}", scene.still, size.x, size.y));
            AppHarness h(true, true, scene.still);
            App& app = *h.app;
            h.frames.resize(size);
            h.frames.set_frame_seconds(0.25);
            test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
            // Waits for loaded bars as well as the dialog's own control, so the measurement is not
            // taken on a half-built screen.
            ASSERT_TRUE(test::wait_until([&] {
                ui.step();
                return app.active_slot.chart.bars.size() > 100 && ui.find(scene.proof);
            })) << "the dialog never showed";
            ui.step(8);
            // FindWindowByName searches the current ImGui context, so the harness's context has to
            // be made current first.
            ImGui::SetCurrentContext(h.frames.context());
            const ImGuiWindow* modal = ImGui::FindWindowByName("##modal");
            // Stops before the null pointer would be read below.
            ASSERT_TRUE(modal);
            EXPECT_GE(modal->Pos.y, 24.0f) << "the dialog starts at the window's top edge";
            // Position plus height is the lower edge: in a window 720 high it may reach 696 at
            // most.
            EXPECT_LE(modal->Pos.y + modal->Size.y, size.y - 24.0f) << "the dialog runs to the window's bottom edge";
        }
}

}  // namespace
}  // namespace orv::app
