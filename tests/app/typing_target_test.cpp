// Where typed text goes: a text field that has just appeared takes it, and
// the window's type-to-search starts only while no field and none of our
// pop-ups holds the keyboard. Each frame runs the window's keys before the
// panel, as the frame does.
#include "app/shell/editor_tab.hpp"
#include "app/chart/drawing_ui/drawing_bar.hpp"
#include "app/chart/mod/drawing_defaults.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/steps/steps.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/modal_state.hpp"
#include "data/hub_messages.hpp"
#include "tests/app/editor_tab_fixture.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using testing_util::AppHarness;
using testing_util::text_rect;

struct TypingTarget : testing_util::EditorTabFixture {
    void SetUp() override {
        EditorTabFixture::SetUp();
        h.app->hub.reset();  // no bars arrive behind the test's back
    }
    // The window's keys run before the panels, the drawing bar after them.
    void before_tab(WindowFrame& wf) override { global_keys_step(store_write_for_tests(), *h.app, wf); }
    void after_tab(WindowFrame& wf) override { drawing_bar_step(store_write_for_tests(), *h.app, wf); }
    // The frames the window draws after input: three, then more while a
    // repaint is asked for.
    void settle() {
        frames(3);
        for (int i = 0; i < 10 && h.frames.ui().repaint_requested(); ++i) draw();
    }
    // The script row named `name` is renamed the way the user starts it: a
    // double-click on its row, or F2 on the selected row.
    void start_rename(const std::string& name, bool by_key) {
        const auto row = text_rect(painter, name);
        ASSERT_TRUE(row) << name;
        h.frames.pointer_at(row->center());
        draw();
        for (int i = 0; i < (by_key ? 1 : 2); ++i) {
            h.frames.button(0, true);
            draw();
            h.frames.button(0, false);
            draw();
        }
        if (by_key) {
            h.frames.key_press(ImGuiKey_F2);
            draw();
        }
    }
};

TEST_F(TypingTarget, ARenameFieldTakesWhatIsTypedAndKeepsItOnAClick) {
    for (const bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "F2" : "double-click");
        write("a.pine", "//@version=5\nindicator(\"A\")\nplot(close)\n");
        e.rename.reset();
        h.app->modal.reset();
        frames(3);
        start_rename("a.pine", by_key);
        ASSERT_TRUE(e.rename);
        settle();
        type("M_SMA");
        EXPECT_FALSE(h.app->modal) << "the typing opened a dialog";
        ASSERT_TRUE(e.rename);
        EXPECT_NE(e.rename->second.find("M_SMA"), std::string::npos) << e.rename->second;
        // A click into the field leaves it open and typing goes on there.
        const auto field = painter.of_kind(RecordingPainter::Kind::RectStroke);
        std::optional<Rect> box;
        for (const auto* s : field)
            if (s->rect.height() < 24.0f && s->rect.min.y > region.min.y) box = s->rect;
        ASSERT_TRUE(box);
        click({box->min.x + 12.0f, box->center().y});
        ASSERT_TRUE(e.rename) << "the click closed the field";
        type("X");
        EXPECT_FALSE(h.app->modal);
        ASSERT_TRUE(e.rename);
        EXPECT_NE(e.rename->second.find('X'), std::string::npos) << e.rename->second;
        h.frames.key_press(ImGuiKey_Escape);
        frames(2);
        EXPECT_FALSE(e.rename);
        fs::remove(dir / "a.pine");
        e.tree_stale = true;
    }
}

TEST_F(TypingTarget, TheExplorersFilterTakesWhatIsTypedOnceShown) {
    frames(2);
    const auto button = text_rect(painter, glyph_text(0xE30C));
    ASSERT_TRUE(button) << "no Filter files button";
    click(button->center());
    settle();
    ASSERT_TRUE(e.filter_shown);
    type("sma");
    EXPECT_FALSE(h.app->modal) << "the typing opened a dialog";
    EXPECT_EQ(e.filter_text, "sma");
}

TEST_F(TypingTarget, ANewTextDrawingTakesWhatIsTyped) {
    Chart& chart = h.app->active_slot.chart;
    h.app->active_slot.ui.chart_rect = {60.0f, 80.0f, 1200.0f, 800.0f};
    Drawing d;
    d.id = 9;
    d.tool = DrawTool::Text;
    d.style = default_drawing_style(DrawTool::Text);
    d.pts = {{1'700'000'000'000, 100.0}};
    chart.drawings = {d};
    h.app->active_slot.ui.selected_drawing = 9;
    draw();
    // The bar appeared: the next frame is drawn at once, and the field has the keys.
    EXPECT_TRUE(h.frames.ui().repaint_requested());
    draw();
    type("HELLO");
    EXPECT_FALSE(h.app->modal) << "the typing opened a dialog";
    EXPECT_EQ(chart.drawings.at(0).text, "HELLO");
}

TEST_F(TypingTarget, NoSearchStartsWhileOneOfOurMenusIsOpen) {
    frames(2);
    h.frames.frame([&] { h.frames.ui().note_popup_open(); });
    h.frames.type("aapl");
    h.frames.frame([&] {
        WindowFrame wf{h.frames.ui(), h.frames.fonts(), 1440.0f, 900.0f};
        global_keys_step(store_write_for_tests(), *h.app, wf);
    });
    EXPECT_FALSE(h.app->modal);
    // Once it is closed, typing searches again.
    h.frames.idle_frame();
    h.frames.type("aapl");
    h.frames.frame([&] {
        WindowFrame wf{h.frames.ui(), h.frames.fonts(), 1440.0f, 900.0f};
        global_keys_step(store_write_for_tests(), *h.app, wf);
    });
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::SymbolSearch);
}

}  // namespace
}  // namespace orv::app
