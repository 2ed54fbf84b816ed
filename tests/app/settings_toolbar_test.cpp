// Opening Settings takes the bottom panel's place and so lengthens the
// drawing toolbar's column; the column's buttons stay where they were.
#include "app/arrangement_text.hpp"
#include "app/shell_state.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// The drawing toolbar's buttons of the last frame, by key.
std::map<std::string, Rect> toolbar_buttons(const test::UiDriver& ui) {
    std::map<std::string, Rect> out;
    // Scroll parts share the dt- prefix and are left out, as are items for which reachable_point
    // yields nothing, so a button that is covered counts as gone. When a key is logged twice,
    // emplace keeps the first rectangle.
    for (const LoggedItem& i : ui.items())
        if (i.key.starts_with("dt-") && !i.key.starts_with("dt-scroll") && test::UiDriver::reachable_point(i))
            out.emplace(i.key, i.rect);
    return out;
}

TEST(SettingsAndToolbar, OpeningSettingsMovesNoButtonOfTheDrawingToolbar) {
    struct Case {
        Vec2 size;
        std::optional<BottomTab> tab;  // the bottom panel, which Settings takes the place of
    };
    const Case cases[] = {
        {{1280, 720}, std::nullopt},
        {{1280, 720}, BottomTab::Screener},
        {{1440, 900}, BottomTab::Paper},
        {{1920, 1080}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}x{} {}", c.size.x, c.size.y, c.tab ? "with the bottom panel" : "without"));
        AppHarness h;
        App& app = *h.app;
        h.frames.resize(c.size);
        app.arrangement.tab = c.tab;
        // The lambda captures the harness and the app by reference, so both must outlive the
        // driver.
        test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
        ui.step(30);
        const std::map<std::string, Rect> before = toolbar_buttons(ui);
        // Without this floor an empty map would pass: the loop below would compare nothing and the
        // final check would find 0 equal to 0.
        ASSERT_GE(before.size(), 8u) << "the toolbar's buttons were not drawn";
        ASSERT_TRUE(ui.click("sh-settings"));
        ui.step(30);
        ASSERT_TRUE(app.shell.settings_page.has_value()) << "the Settings button did not open Settings";
        const std::map<std::string, Rect> during = toolbar_buttons(ui);
        // A key missing while Settings is open is skipped in the loop and caught by this count
        // afterwards. Buttons that appear only while Settings is open are not looked at.
        std::size_t compared = 0;
        for (const auto& [key, was] : before) {
            const auto it = during.find(key);
            if (it == during.end()) continue;
            ++compared;
            const Rect now = it->second;
            // Each edge may drift by less than half a point, so 100.0 to 100.4 passes and 100.0 to
            // 100.5 fails. Checking both corners catches a change of size as well as a move.
            EXPECT_TRUE(std::abs(now.min.x - was.min.x) < 0.5f && std::abs(now.min.y - was.min.y) < 0.5f &&
                        std::abs(now.max.x - was.max.x) < 0.5f && std::abs(now.max.y - was.max.y) < 0.5f)
                << key << " stood at " << was.min.x << "," << was.min.y << " and stands at " << now.min.x << ","
                << now.min.y << " while Settings is open";
        }
        EXPECT_EQ(compared, before.size()) << "a button of the toolbar went away while Settings is open";
    }
}

}  // namespace
}  // namespace orv::app
