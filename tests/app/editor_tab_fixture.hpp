// The Script Editor tab of a fresh application, drawn frame by frame on a
// recording painter, with scripted clicks, keys and typing.
#pragma once

#include "tests/app/test_namespace.hpp"

#include "app/shell/editor_tab.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/script_actions.hpp"
#include "app/window/window.hpp"
#include "app/widgets/panel_env.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/editor/editor_state.hpp"
#include "app/theme.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace orv::app::testing_util {

struct EditorTabFixture : ::testing::Test {
    AppHarness h;
    EditorState& e = h.app->editor;
    RecordingPainter painter;
    std::filesystem::path dir = editor_scripts_folder(*h.app);
    const Rect region{{0, 300}, {1200, 880}};

    void SetUp() override { std::filesystem::create_directories(dir); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel, std::ios::binary) << text; }
    // What the frame runs before and after the tab (nothing here).
    virtual void before_tab(WindowFrame&) {}
    virtual void after_tab(WindowFrame&) {}
    void draw() {
        painter.clear();
        h.frames.frame([&] {
            WindowFrame wf{h.frames.ui(), h.frames.fonts(), 1440.0f, 900.0f};
            before_tab(wf);
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, h.frames.now()};
            editor_tab_ui(store_write_for_tests(), editor_context(*h.app), h.app->editor_watch, env, region);
            after_tab(wf);
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) draw();
    }
    void click(Vec2 p) {
        click_at(h.frames, p, [&] { draw(); });
    }
    void key(ImGuiKey k, ImGuiKeyChord mods = 0) {
        h.frames.key_press(k, mods);
        frames(2);
    }
    void type(std::string_view text) {
        h.frames.type(text);
        frames(2);
    }
    // A point inside the code text, right of the word `word`.
    Vec2 code_point(std::string_view word) {
        const auto r = text_rect(painter, word);
        EXPECT_TRUE(r) << word;
        return r ? Vec2{r->max.x + 200.0f, r->center().y} : Vec2{};
    }
};

}  // namespace orv::app::testing_util
