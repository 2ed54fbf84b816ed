// Hover texts wait for the pointer to rest on a widget, and a button's hover
// text never covers the menu it opened; the menu's own rows keep theirs.
#include "app/shell/editor_tab.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/input.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/app/editor_tab_fixture.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

bool tooltip_shown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
}

bool a_menu_shown() {
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string_view(w->Name).starts_with("##menu")) return true;
    return false;
}

struct HoverText : testing_util::EditorTabFixture {
    bool shown = false;
    bool menu = false;

    void after_tab(WindowFrame&) override {
        shown = tooltip_shown();
        menu = a_menu_shown();
    }
    // Frames for `seconds` with the pointer still; whether a hover text showed in the last.
    bool rest(double seconds) {
        for (double t = 0.0; t < seconds; t += 1.0 / 60.0) draw();
        return shown;
    }
};

TEST_F(HoverText, WaitsForAStillPointerAndStaysOffTheMenuItsButtonOpened) {
    draw();
    const auto plus = text_rect(painter, glyph_text(0xE236));
    ASSERT_TRUE(plus) << "no New script button";
    h.frames.pointer_at(plus->center());
    draw();
    EXPECT_FALSE(shown) << "no hover text at once";
    EXPECT_LT(h.frames.ui().next_repaint_at(), h.frames.now() + 1.0) << "the end of the wait is drawn";
    EXPECT_FALSE(rest(kHoverTextDelay - 0.1));
    EXPECT_TRUE(rest(0.2)) << "after a still moment it shows";
    // A move starts the wait again.
    h.frames.pointer_at({plus->center().x + 4.0f, plus->center().y});
    draw();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(rest(kHoverTextDelay + 0.1));
    // A click opens the menu: the button's hover text stays away while it is open.
    h.frames.button(0, true);
    draw();
    h.frames.button(0, false);
    draw();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(rest(2.0 * kHoverTextDelay));
    EXPECT_TRUE(menu);
    // Escape closes it, and the hover text comes back after a still moment.
    h.frames.key_press(ImGuiKey_Escape);
    draw();
    draw();
    EXPECT_FALSE(menu);
    EXPECT_TRUE(rest(kHoverTextDelay + 0.1));
}

}  // namespace
}  // namespace orv::app
