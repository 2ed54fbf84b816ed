#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(DialogHost, TypingASymbolAndEnterOpensItOnTheChart) {
    AppHarness h;
    h.frames.idle_frame();
    h.frames.type("eth");
    h.frames.app_frame(*h.app);
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->text, "ETH");
    h.frames.app_frame(*h.app);  // the dialog's field takes the keyboard
    h.frames.key_press(ImGuiKey_Enter);
    h.frames.app_frame(*h.app);
    h.frames.app_frame(*h.app);
    EXPECT_FALSE(h.app->modal);
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "BINANCE:ETHUSDT");
}

TEST(DialogHost, EscapeDismissesTheDialog) {
    AppHarness h;
    h.app->modal = ModalDialog{.kind = DialogKind::CreateAlert};
    h.frames.app_frame(*h.app);
    h.frames.key_press(ImGuiKey_Escape);
    h.frames.app_frame(*h.app);
    h.frames.app_frame(*h.app);
    EXPECT_FALSE(h.app->modal);
}

}  // namespace
}  // namespace orv::app
