#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/input.hpp"
#include "app/ui/style.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/window/window.hpp"
#include "tests/support/headless_frame.hpp"

#include <imgui_internal.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

namespace orv::app {
namespace {

// One widget in a window-less frame, driven with made-up input.
struct Headless : ::testing::Test {
    test::HeadlessFrame ui{{800, 600}};

    Response frame(const std::function<void(test::HeadlessFrame&)>& input, Sense sense = Sense::Click,
                   bool enabled = true) {
        input(ui);
        return ui.frame([&] { return interact({{100, 100}, {200, 130}}, widget_id("button"), sense, enabled); });
    }
};

TEST_F(Headless, ClickIsPressThenReleaseOverTheWidget) {
    auto away = frame([](auto& in) { in.pointer_at({10, 10}); });
    EXPECT_FALSE(away.hovered);
    auto over = frame([](auto& in) { in.pointer_at({150, 115}); });
    EXPECT_TRUE(over.hovered);
    EXPECT_FALSE(over.clicked);
    auto down = frame([](auto& in) { in.button(0, true); });
    EXPECT_TRUE(down.held);
    EXPECT_FALSE(down.clicked);
    auto up = frame([](auto& in) { in.button(0, false); });
    EXPECT_TRUE(up.clicked);
    EXPECT_FALSE(up.secondary_clicked);
    auto right_down = frame([](auto& in) { in.button(1, true); });
    auto right_up = frame([](auto& in) { in.button(1, false); });
    EXPECT_TRUE(right_up.secondary_clicked || right_down.secondary_clicked);
    EXPECT_FALSE(right_up.clicked);
}

TEST_F(Headless, DisabledWidgetIsNeverPressed) {
    frame([](auto& in) { in.pointer_at({10, 10}); }, Sense::Click, false);
    frame([](auto& in) { in.pointer_at({150, 115}); }, Sense::Click, false);
    frame([](auto& in) { in.button(0, true); }, Sense::Click, false);
    auto up = frame([](auto& in) { in.button(0, false); }, Sense::Click, false);
    EXPECT_FALSE(up.clicked);
    EXPECT_FALSE(up.held);
}

TEST_F(Headless, DragReportsStartMovementAndStop) {
    frame([](auto& in) { in.pointer_at({10, 10}); }, Sense::Drag);  // the window appears
    frame([](auto& in) { in.pointer_at({150, 115}); }, Sense::Drag);
    frame([](auto& in) { in.button(0, true); }, Sense::Drag);
    auto start = frame([](auto& in) { in.pointer_at({170, 118}); }, Sense::Drag);
    EXPECT_TRUE(start.drag_started);
    EXPECT_TRUE(start.dragged);
    auto move = frame([](auto& in) { in.pointer_at({180, 120}); }, Sense::Drag);
    EXPECT_FALSE(move.drag_started);
    EXPECT_FLOAT_EQ(move.drag_delta.x, 10.0f);
    EXPECT_FLOAT_EQ(move.drag_delta.y, 2.0f);
    auto stop = frame([](auto& in) { in.button(0, false); }, Sense::Drag);
    EXPECT_TRUE(stop.drag_stopped);
    EXPECT_FALSE(stop.clicked);  // a drag is not a click
}

TEST_F(Headless, FrozenInputKeepsOnlyWhatTheUserDidNotDo) {
    ImGuiIO& io = ImGui::GetIO();
    ImGuiContext* ctx = ui.context();
    auto kinds = [&] {
        std::vector<int> out;
        for (const auto& e : ctx->InputEventsQueue) out.push_back(e.Type);
        return out;
    };
    io.AddMousePosEvent(5, 5);
    io.AddFocusEvent(false);
    io.AddKeyEvent(ImGuiKey_A, true);
    io.AddInputCharacter('a');
    io.AddMouseWheelEvent(0, 1);
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    freeze_raw_input(ctx);
    ASSERT_EQ(kinds(),
              (std::vector<int>{ImGuiInputEventType_Focus, ImGuiInputEventType_Key, ImGuiInputEventType_MousePos}));
    EXPECT_EQ(ctx->InputEventsQueue[1].Key.Key, ImGuiMod_Ctrl);
    EXPECT_EQ(ctx->InputEventsQueue[2].MousePos.PosX, -FLT_MAX);  // the pointer is gone
    ctx->InputEventsQueue.clear();
    freeze_raw_input(ctx);
    EXPECT_EQ(kinds(), (std::vector<int>{ImGuiInputEventType_MousePos}));
}

// A menu the program opens by a staged press of its control still opens
// while the user's input is frozen for a still picture.
TEST_F(Headless, FrozenInputKeepsAPressTheProgramStaged) {
    ImGuiContext* ctx = ui.context();
    stage_menu(ui.ui(), "menu");
    const Rect control{{300, 300}, {340, 320}};
    ui.frame([&] { click_staged_menu(ui.ui(), "menu", control, 0); });  // the control is measured
    ui.frame([&] { click_staged_menu(ui.ui(), "menu", control, 0); });  // it stayed: pressed
    ImGui::GetIO().AddKeyEvent(ImGuiKey_A, true);                       // the user's
    freeze_raw_input(ctx);
    std::vector<int> kinds;
    for (const auto& e : ctx->InputEventsQueue) kinds.push_back(e.Type);
    ASSERT_EQ(kinds, (std::vector<int>{ImGuiInputEventType_MousePos, ImGuiInputEventType_MouseButton,
                                       ImGuiInputEventType_MouseButton, ImGuiInputEventType_MousePos}));
    EXPECT_EQ(ctx->InputEventsQueue[0].MousePos.PosX, 320.0f);
    EXPECT_TRUE(ctx->InputEventsQueue[1].MouseButton.Down);
    EXPECT_FALSE(ctx->InputEventsQueue[2].MouseButton.Down);
    EXPECT_EQ(ctx->InputEventsQueue[3].MousePos.PosX, -FLT_MAX);  // then the pointer is gone
    ctx->InputEventsQueue.clear();
}

TEST(WidgetVisuals, EachStateHasItsOwnColours) {
    const ThemePalette p = theme_by_name("Orvantis Dark");
    const StyleColours s = style_colours(p);
    struct Case {
        const char* what;
        Rgba got, want;
    } cases[] = {
        {"resting fill", s.control_fill, rgb(0x0F1219)},
        {"hovered fill", s.hover_fill, rgb(0x1A1D24)},
        {"hovered outline", s.hovered_outline, mix(p[kBorder], p[kFaintText], 0.45f)},
        {"pressed outline", s.pressed_outline, fade(p[kAccent], 0.6f)},
        {"open outline", s.open_outline, fade(p[kAccent], 0.32f)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(WidgetVisuals, PremultipliedColoursReachTheToolkitAsStraightAlpha) {
    EXPECT_EQ(to_imgui_colour(Rgba{0, 0, 0, 0}), 0u);
    EXPECT_EQ(to_imgui_colour(rgb(0x102030)), IM_COL32(0x10, 0x20, 0x30, 0xFF));
    // Half-strength white is (128,128,128,128) premultiplied: white at half alpha.
    EXPECT_EQ(to_imgui_colour(fade(rgb(0xFFFFFF), 0.5f)), IM_COL32(255, 255, 255, 128));
}

}  // namespace
}  // namespace orv::app
