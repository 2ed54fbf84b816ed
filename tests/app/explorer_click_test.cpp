// A press on a script in the explorer opens it, whatever happens before the
// button comes up: the hand moving a few points (which starts a drag), or the
// folder's listing rebuilt under the pointer. The editor then names the file
// it edits, and Ctrl+S writes that file and no other.
#include "app/editor/editor_state.hpp"
#include "tests/app/editor_tab_fixture.hpp"
#include "tests/support/file_text.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

namespace orv::app {
namespace {

using testing_util::text_rect;
using ExplorerClick = testing_util::EditorTabFixture;

TEST_F(ExplorerClick, APressOnAScriptOpensItSoThatAPasteAndASaveGoToIt) {
    struct Case {
        const char* name;
        Vec2 moved;                    // where the pointer goes between the press and the release
        bool new_file_listed = false;  // a script that sorts first appears while the button is down
    };
    const Case cases[] = {
        {"a still click", {0, 0}},
        {"a click that moves 4 points", {4, 1}},
        {"a click that moves 9 points down the row", {-2, 9}},
        {"a click while the listing gains a row above", {0, 0}, true},
    };
    // Each case runs whole, whatever an earlier one found.
    auto run = [&](const Case& c) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        e = EditorState{};
        write("strategy.pine", "strategy(\"Mine\")\n");
        write("twin.pine", "indicator(\"Twin\")\n");
        frames(3);
        ASSERT_FALSE(e.docs.empty());
        ASSERT_EQ(e.docs[e.active_doc].path, "strategy.pine") << "the first script is not the one open";
        frames(40);  // well after any earlier press, so the next is no double click
        const auto row = text_rect(painter, "twin.pine");
        ASSERT_TRUE(row) << "twin.pine is not listed";
        const Vec2 at = row->center();
        h.frames.pointer_at(at);
        draw();
        h.frames.button(0, true);
        draw();
        if (c.new_file_listed) {
            write("alpha.pine", "indicator(\"Alpha\")\n");
            e.tree_stale = true;
            draw();
        }
        h.frames.pointer_at({at.x + c.moved.x, at.y + c.moved.y});
        draw();
        h.frames.button(0, false);
        frames(3);
        ASSERT_FALSE(e.docs.empty());
        EXPECT_EQ(e.docs[e.active_doc].path, "twin.pine") << "the press on twin.pine did not open it";
        // The editor names the file it edits: its tab and its path line, beside the explorer's row.
        const auto shown = testing_util::texts(painter);
        EXPECT_GE(std::count(shown.begin(), shown.end(), "twin.pine"), 3) << "the editor does not name twin.pine";
        // The code view shows its text; the user clicks into it, types and saves.
        ASSERT_TRUE(text_rect(painter, "\"Twin\"")) << "the code view does not show twin.pine's text";
        click(code_point("\"Twin\""));
        key(ImGuiKey_Home, ImGuiMod_Ctrl);
        type("//");
        key(ImGuiKey_S, ImGuiMod_Ctrl);
        EXPECT_EQ(test::read_all(dir / "twin.pine"), "//indicator(\"Twin\")\n");
        EXPECT_EQ(test::read_all(dir / "strategy.pine"), "strategy(\"Mine\")\n") << "the open strategy was written";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

}  // namespace
}  // namespace orv::app
