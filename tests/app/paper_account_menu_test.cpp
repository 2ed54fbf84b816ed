// The account switcher of the Paper tab: a press on its button opens the
// accounts menu right under the button, as the window's other menus open.
#include "app/arrangement_text.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Where the menu's card stands: the opaque fill its heading is painted
// over, the card around its rows and texts.
std::optional<Rect> menu_card(const test::UiDriver& ui, std::string_view heading) {
    const auto text = std::ranges::find_if(ui.texts(), [&](const LoggedText& t) { return t.text == heading; });
    if (text == ui.texts().end()) return std::nullopt;
    std::optional<Rect> card;
    for (const LoggedFill& f : ui.fills())
        if (f.surface == text->surface && f.rect.contains(text->rect.center()) &&
            (!card || f.rect.width() * f.rect.height() > card->width() * card->height()))
            card = f.rect;
    return card;
}

TEST(PaperAccountMenu, APressOnTheAccountButtonOpensItsMenuRightUnderTheButton) {
    const Vec2 sizes[] = {{1280, 720}, {1440, 900}, {1920, 1080}};
    for (const Vec2 size : sizes) {
        SCOPED_TRACE(fmt::format("{}x{}", size.x, size.y));
        AppHarness h;
        App& app = *h.app;
        h.frames.resize(size);
        app.arrangement.tab = BottomTab::Paper;
        test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
        ui.step(30);
        const auto button = ui.find("account");
        ASSERT_TRUE(button) << "the account button was not drawn";
        ASSERT_FALSE(ui.find("paper-acct-settings")) << "the menu is open before the press";
        ASSERT_TRUE(ui.click("account", 0, 6));
        ASSERT_TRUE(ui.find("paper-acct-settings")) << "the press did not open the accounts menu";
        const std::optional<Rect> menu = menu_card(ui, "ACCOUNTS");
        ASSERT_TRUE(menu) << "the menu's card was not found";
        const Rect b = button->rect;
        // Right under the button as drawn, as every menu that drops from a
        // button stands (4 points below it), or as far over it near the window's foot.
        const float below = menu->min.y - b.max.y;
        const float above = b.min.y - menu->max.y;
        EXPECT_TRUE(std::abs(below - 4.0f) < 1.0f || std::abs(above - 4.0f) < 1.0f)
            << "the menu stands from " << menu->min.y << " to " << menu->max.y << ", the button from " << b.min.y
            << " to " << b.max.y;
        // Its first row follows its heading, inside the card.
        const auto first = ui.find("paper-acct-active");
        ASSERT_TRUE(first);
        EXPECT_GE(first->rect.min.y, menu->min.y);
        EXPECT_LE(first->rect.min.y - menu->min.y, 40.0f) << "the menu's first row stands far down its card";
        EXPECT_NEAR(menu->min.x, b.min.x, 12.0f) << "the menu does not start at the button's left edge";
    }
}

}  // namespace
}  // namespace orv::app
