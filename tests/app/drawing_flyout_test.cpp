// The drawing toolbar's group pop-ups as a user opens them at the window
// sizes people run: every tool's name stands clear of its shortcut.
#include "tests/app/staged_window.hpp"

#include "app/chart/drawing_ui/tool_shortcuts.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/drawing_tools.hpp"

#include <imgui.h>

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing_util::StagedWindow;

bool rects_meet(Rect a, Rect b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// The texts painted in an open pop-up menu that read `text`.
std::vector<const LoggedText*> menu_texts(const test::UiDriver& ui, std::string_view text) {
    std::vector<const LoggedText*> out;
    for (const LoggedText& t : ui.texts())
        if (t.window.starts_with("##menu") && t.text == text) out.push_back(&t);
    return out;
}

TEST(DrawingFlyout, EveryToolsNameStandsClearOfItsShortcutAtEverySize) {
    for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{1920.0f, 1080.0f}}) {
        StagedWindow w("", size);
        ASSERT_TRUE(w.shows("BTCUSDT")) << size.x;
        for (int g = 0; g < 8; ++g) {
            const auto button = w.ui.find(fmt::format("dt-group#{}", g));
            ASSERT_TRUE(button) << g;
            const auto at = test::UiDriver::reachable_point(*button);
            ASSERT_TRUE(at) << g;
            w.ui.click_at(*at, 1, 3);  // a right click opens the group's pop-up
            for (DrawTool t : group_tools(static_cast<ToolGroup>(g))) {
                const std::string_view name = drawing_tool_label(t), keys = drawing_tool_shortcut(t);
                const std::string where = fmt::format("{} at {:.0f}x{:.0f}", name, size.x, size.y);
                const auto names = menu_texts(w.ui, name);
                ASSERT_EQ(names.size(), 1u) << where;
                const Rect shown = names[0]->clip;
                EXPECT_GE(shown.max.x, names[0]->rect.max.x) << where << ": the name is cut";
                if (keys.empty()) continue;
                // The shortcut on the name's own row.
                const auto shortcuts = menu_texts(w.ui, keys);
                const auto row = std::ranges::find_if(shortcuts, [&](const LoggedText* k) {
                    return std::abs(k->rect.center().y - names[0]->rect.center().y) < 8.0f;
                });
                ASSERT_NE(row, shortcuts.end()) << where;
                EXPECT_FALSE(rects_meet(names[0]->rect, (*row)->rect))
                    << where << ": name " << names[0]->rect.min.x << ".." << names[0]->rect.max.x << ", shortcut "
                    << (*row)->rect.min.x << ".." << (*row)->rect.max.x;
            }
            w.ui.press(ImGuiKey_Escape, 0, 2);
        }
    }
}

}  // namespace
}  // namespace orv::app
