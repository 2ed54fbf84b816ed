/*
 * Opens a colour popup in a running app harness and checks what closes it. The fixture opens it
 * for target 0 and runs two frames; each test then sends a key or a pointer press, runs a frame so
 * the app handles it, and reads the popup's target, which is kNoColourTarget once it has closed.
 */
#include "app/app.hpp"
#include "app/shell_state.hpp"
#include "app/shell/colour_popup.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct ColourPopupFrames : ::testing::Test {
    AppHarness h;
    ColourPopup& popup() { return h.app->shell.color_popup; }
    void SetUp() override {
        h.frames.idle_frame();
        open_colour_popup(popup(), 0, 0xF23645FFu, 100.0f, 100.0f);
        h.frames.app_frame(*h.app);  // the toolkit measures a new area before showing it
        h.frames.app_frame(*h.app);
    }
};

TEST_F(ColourPopupFrames, StaysOpenUntilEscape) {
    EXPECT_EQ(popup().target, 0);
    h.frames.app_frame(*h.app);
    EXPECT_EQ(popup().target, 0);
    EXPECT_EQ(popup().colour, 0xF23645FFu);
    h.frames.key_press(ImGuiKey_Escape);
    h.frames.app_frame(*h.app);
    EXPECT_EQ(popup().target, kNoColourTarget);
}

TEST_F(ColourPopupFrames, APressInsideKeepsItAndOneOutsideClosesIt) {
    // The popup was opened at (100, 100), so a point 30 in from there counts as inside, and (700,
    // 500) as outside.
    h.frames.pointer_at({130.0f, 130.0f});
    h.frames.button(0, true);
    h.frames.app_frame(*h.app);
    h.frames.button(0, false);
    h.frames.app_frame(*h.app);
    EXPECT_EQ(popup().target, 0);
    h.frames.pointer_at({700.0f, 500.0f});
    h.frames.button(0, true);
    h.frames.app_frame(*h.app);
    EXPECT_EQ(popup().target, kNoColourTarget);
}

}  // namespace
}  // namespace orv::app
