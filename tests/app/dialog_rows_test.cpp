// How controls line up in a dialog's form rows.
#include "app/dialogs/dialog_ui.hpp"
#include "app/theme.hpp"

#include <gtest/gtest.h>
#include "tests/support/headless_frame.hpp"

#include <imgui.h>

namespace orv::app {
namespace {

TEST(DialogRows, ControlsBesideAFormRowsFirstControlShareItsTop) {
    test::HeadlessFrame frames{{800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub};
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    DialogEnv env{frames.ui(), frames.fonts(), palette};
    struct Tops {
        float first = 0, second = 0, third = 0, next_row = 0;
    } tops;
    frames.frame([&] {
        double size = 1.0;
        std::uint32_t a = 0xFF0000FF, b = 0x00FF00FF;
        form_label(env, "Order size");
        drag_double("size", size, 1.0, 0.0, 10.0, 0, {}, 120.0f);
        tops.first = ImGui::GetItemRectMin().y;
        same_line();
        const std::string entries[] = {"Contracts", "Percent"};
        (void)drop_down(env, "kind", 110.0f, "Contracts", entries, 0);
        tops.second = ImGui::GetItemRectMin().y;
        same_line(6.0f);
        (void)dialog_colour_swatch(env, "swatch", a);
        tops.third = ImGui::GetItemRectMin().y;
        form_label(env, "Next");
        (void)dialog_colour_swatch(env, "swatch-2", b);
        tops.next_row = ImGui::GetItemRectMin().y;
    });
    EXPECT_FLOAT_EQ(tops.second, tops.first);
    EXPECT_FLOAT_EQ(tops.third, tops.first);
    EXPECT_GE(tops.next_row, tops.first + kFormRowHeight);  // the row kept its whole height
}

}  // namespace
}  // namespace orv::app
