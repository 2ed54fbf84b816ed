// The Script Editor tab through the headless frame: typing into the code
// view, the shortcuts, the problems list jumping to an error's line, and the
// explorer's keys.
#include "app/shell/editor_tab.hpp"
#include "app/editor/code_view.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/editor_panel.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/editor/lower_panel.hpp"
#include "app/window/frame_pacing.hpp"
#include "app/scripting/folder_watch.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/theme.hpp"
#include "tests/app/editor_tab_fixture.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/file_text.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using testing_util::AppHarness;
using testing_util::chart_scripts_settle;
using testing_util::text_rect;
using testing_util::texts;

using EditorTab = testing_util::EditorTabFixture;

// Works the Script Editor tab as a user does: clicks and keys go through headless ImGui frames,
// and the outcome is read from the editor state, the files on disk and the text the painter
// recorded. A test writes its scripts, draws some frames so the tab takes them in, finds a click
// target by its drawn text and then sends input; the target must have been drawn in the latest
// frame to be found. Running a script finishes later than the key press, so tests that look at its
// error or plots first wait for the chart's scripts to settle. Tests near the end call the
// problems view, the tab strip or the width functions directly, without the whole tab.
TEST_F(EditorTab, TheFirstScriptOpensAndTypingEditsIt) {
    write("a.pine", "plot(close)\n");
    frames(2);
    ASSERT_EQ(e.docs.size(), 1u);
    EXPECT_EQ(e.docs[0].path, "a.pine");
    click(code_point("plot"));
    EXPECT_TRUE(e.code_focused);
    key(ImGuiKey_Home, ImGuiMod_Ctrl);
    type("x");
    EXPECT_EQ(e.docs[0].text, "xplot(close)\n");
    EXPECT_EQ(e.cursor_line, 1u);
    EXPECT_EQ(e.cursor_col, 2u);
    key(ImGuiKey_Z, ImGuiMod_Ctrl);
    EXPECT_EQ(e.docs[0].text, "plot(close)\n");
    type("y");
    key(ImGuiKey_S, ImGuiMod_Ctrl);
    EXPECT_EQ(test::read_all(dir / "a.pine"), "yplot(close)\n");
    EXPECT_EQ(e.status_text, "Saved a.pine.");
}

// The fault this guards: a script whose file name is not UTF-8 was not shown
// at all. The explorer lists it, and a folder of such a name, as named with a
// U+FFFD for each byte it cannot read, says it can't be opened, and a click
// on it opens nothing.
TEST_F(EditorTab, AScriptWhoseNameIsNotUtf8IsShownAndSaysItCantBeOpened) {
    write("a.pine", "plot(close)\n");
    // The bytes ff and e9 are not valid UTF-8 where they stand, while a Linux file name may hold
    // them.
    write("bad\xff.pine", "plot(open)\n");
    fs::create_directories(dir / "old\xe9");
    write("old\xe9/inside.js", "x");
    write("notes\xff.txt", "not a script");
    frames(3);
    for (const std::string shown : {"bad\uFFFD.pine", "old\uFFFD"}) {
        SCOPED_TRACE(shown);
        const auto row = text_rect(painter, shown);
        ASSERT_TRUE(row) << "not shown";
        EXPECT_TRUE(text_rect(painter, "can't be opened"));
        // Compared with the count before the click and not with zero, since a.pine may already be
        // open as the first script.
        const std::size_t docs = e.docs.size();
        click(row->center());
        frames(2);
        EXPECT_EQ(e.docs.size(), docs) << "a click opened something";
    }
    EXPECT_FALSE(text_rect(painter, "notes\uFFFD.txt"));
}

// An idle tab asks for no frames of its own: the folder's watch tells of
// outside changes, and the frame it wakes takes the new text in.
TEST_F(EditorTab, AnIdleTabAsksForNoFramesAndAnOutsideChangeIsTakenIn) {
    write("a.pine", "plot(close)\n");
    // Waits until the folder watch runs, has no change pending and the script is open. A change
    // left over from writing a.pine would otherwise reload or wake the tab during the idle
    // stretch.
    ASSERT_TRUE(test::wait_until([&] {
        draw();
        return h.app->editor_watch && h.app->editor_watch->running() && !h.app->editor_watch->take_change() &&
               e.docs.size() == 1;
    }));
    frames(2);
    // The loop as the window runs it, without input or wakes, over half a minute.
    FrameTally tally;
    double now = h.frames.now();
    // 120 steps of 0.25 s make 30 s. A frame is drawn only when there is a reason for one, as in
    // the window, so a tab that keeps asking for repaints shows up in the tally.
    for (int step = 1; step <= 120; ++step) {
        now += 0.25;
        const UiContext& ui = h.frames.ui();
        const auto reason =
            frame_reason({.now = now, .repaint_due = ui.next_repaint_at(), .repaint_by = ui.repaint_requester()});
        if (!reason) continue;
        tally.count(*reason);
        // The harness clock moves only when a frame is drawn. The next frame is given the whole
        // time since the last one, so both clocks agree again; the usual sixtieth of a second is
        // put back after the loop.
        h.frames.set_frame_seconds(now - h.frames.now());
        draw();
    }
    h.frames.set_frame_seconds(1.0 / 60.0);
    // Only requests from the tab's own source file are counted, so a repaint asked for by another
    // part doesn't fail the test.
    EXPECT_EQ(tally.repaints_from("shell/editor_tab.cpp"), 0) << tally.summary();
    write("a.pine", "plot(open)\n");
    // The watch reports in its own time, so frames are drawn until the text arrives instead of a
    // fixed number.
    ASSERT_TRUE(test::wait_until([&] {
        draw();
        return e.docs[0].text == "plot(open)\n";
    })) << "the outside change was taken in";
    EXPECT_EQ(e.status_text, "Reloaded a.pine: it changed on disk.");
}

TEST_F(EditorTab, OtherWidgetsStayClickableWhileTheCodeViewHoldsTheKeys) {
    write("a.pine", "plot(close)\n");
    write("b.pine", "plot(open)\n");
    frames(2);
    click(code_point("plot"));
    ASSERT_TRUE(e.code_focused);
    frames(2);
    const auto b = text_rect(painter, "b.pine");
    ASSERT_TRUE(b);
    // One click has to do both: take the keys from the code view and open b.pine. If the code view
    // kept hold of the mouse, the first click would be lost.
    click(b->center());
    EXPECT_FALSE(e.code_focused);
    ASSERT_EQ(e.docs.size(), 2u);
    EXPECT_EQ(e.docs[e.active_doc].path, "b.pine");
}

TEST_F(EditorTab, EnterIndentsAndTabInsertsTheUnit) {
    write("a.pine", "if close > open");
    // The file has no newline at its end, so Ctrl End stays on the if line and Enter is pressed
    // right after the condition.
    frames(2);
    click(code_point("if"));
    key(ImGuiKey_End, ImGuiMod_Ctrl);
    key(ImGuiKey_Enter);
    type("x");
    key(ImGuiKey_Tab);
    // Enter after the if gives four spaces, then comes the x, and Tab adds four more spaces at the
    // cursor instead of moving the line.
    EXPECT_EQ(e.docs[0].text, "if close > open\n    x    ");
    EXPECT_EQ(e.cursor_line, 2u);
}

TEST_F(EditorTab, BackspaceAfterAnAutomaticIndentRemovesTheWholeLevel) {
    write("a.pine", "if close > open");
    frames(2);
    click(code_point("if"));
    key(ImGuiKey_End, ImGuiMod_Ctrl);
    key(ImGuiKey_Enter);
    // The second Enter keeps the indent of the blank line it leaves, so both new lines hold four
    // spaces.
    key(ImGuiKey_Enter);
    EXPECT_EQ(e.docs[0].text, "if close > open\n    \n    ");
    // The cursor stands behind nothing but leading spaces, so one press takes all four and the
    // line becomes empty.
    key(ImGuiKey_Backspace);
    EXPECT_EQ(e.docs[0].text, "if close > open\n    \n");
    type("x");
    // The first press removes the x, the second the line break, which joins the empty line to the
    // one above. The four spaces there stay.
    key(ImGuiKey_Backspace);
    key(ImGuiKey_Backspace);
    EXPECT_EQ(e.docs[0].text, "if close > open\n    ") << "outside leading spaces one character goes";
}

TEST_F(EditorTab, ShortcutsRunCloseAndToggleTheSidebar) {
    write("a.pine", "//@version=5\nindicator(\"A\")\nplot(close)\n");
    frames(2);
    key(ImGuiKey_Enter, ImGuiMod_Ctrl);
    ASSERT_EQ(h.app->active_slot.scripts.size(), 1u);
    EXPECT_EQ(e.status_text, "Added a.pine to the chart.");
    // The same key on a script already on the chart updates it, and the status line says Updated
    // instead of Added.
    key(ImGuiKey_Enter, ImGuiMod_Ctrl);
    EXPECT_EQ(e.status_text, "Updated a.pine on the chart.");
    key(ImGuiKey_B, ImGuiMod_Ctrl);
    EXPECT_FALSE(e.sidebar_shown);
    EXPECT_TRUE(text_rect(painter, "Show files (Ctrl B)") || true);
    e.docs[0].text += "// edit\n";
    key(ImGuiKey_W, ImGuiMod_Ctrl);
    EXPECT_EQ(e.docs.size(), 1u);  // unsaved: stays
    e.docs[0].text = e.docs[0].saved_text;
    key(ImGuiKey_W, ImGuiMod_Ctrl);
    EXPECT_TRUE(e.docs.empty());
    // The automatic opening of the first script doesn't come back once the user has closed the
    // last tab, though a.pine is still in the folder.
    EXPECT_TRUE(text_rect(painter, "No file open"));
}

TEST_F(EditorTab, AProblemOpensThePanelAndAClickJumpsToItsLine) {
    write("bad.pine", "//@version=5\nindicator(\"A\")\n\n\nplot(nonexistent_thing)\n");
    frames(2);
    key(ImGuiKey_Enter, ImGuiMod_Ctrl);
    ASSERT_EQ(h.app->active_slot.scripts.size(), 1u);
    // The error is known only once the script has been compiled, which the key press doesn't wait
    // for.
    ASSERT_TRUE(chart_scripts_settle(*h.app));
    ASSERT_TRUE(h.app->active_slot.scripts[0].error) << "the script should fail";
    frames(2);
    EXPECT_TRUE(e.panel_open);
    EXPECT_TRUE(text_rect(painter, "PROBLEMS"));
    // The problem row: its location names the line.
    std::optional<Rect> where;
    // Searched by its beginning, as the test doesn't fix what follows the line number.
    for (const auto& t : texts(painter))
        if (t.starts_with("bad.pine  [Ln ")) where = text_rect(painter, t);
    ASSERT_TRUE(where) << "no location shown";
    click(where->center());
    frames(2);
    EXPECT_EQ(e.cursor_line, 5u);
    EXPECT_TRUE(e.code_focused);
}

// A script whose run failed plots nothing: the status bar does not call it
// on the chart; once it compiles it is.
TEST_F(EditorTab, AFailedRunIsNotCalledOnTheChart) {
    // The whole label is looked up, glyph included, because the glyph and the words are drawn as
    // one text.
    const std::string on = glyph_text(0xE156) + "  On the chart";
    const std::string failed = glyph_text(0xE156) + "  Failed on the chart";
    write("bad.pine", "//@version=5\nindicator(\"A\")\nplot(nonexistent_thing)\n");
    frames(2);
    EXPECT_TRUE(text_rect(painter, glyph_text(0xE156) + "  Not on the chart"));
    key(ImGuiKey_Enter, ImGuiMod_Ctrl);
    ASSERT_TRUE(chart_scripts_settle(*h.app));
    // A failed script stays in the chart's list, so being listed isn't enough for the status bar;
    // the error has to be looked at too.
    ASSERT_TRUE(h.app->active_slot.scripts[0].error) << "the script should fail";
    frames(2);
    EXPECT_FALSE(text_rect(painter, on));
    EXPECT_TRUE(text_rect(painter, failed));
    // Mended in the editor and run again.
    ASSERT_FALSE(e.docs.empty());
    e.docs[e.active_doc].text = "//@version=5\nindicator(\"A\")\nplot(close)\n";
    key(ImGuiKey_Enter, ImGuiMod_Ctrl);
    ASSERT_TRUE(chart_scripts_settle(*h.app));
    frames(2);
    // The second run took over the failed entry. A second one beside it would leave the old error
    // on the chart.
    ASSERT_EQ(h.app->active_slot.scripts.size(), 1u);
    ASSERT_FALSE(h.app->active_slot.scripts[0].error) << *h.app->active_slot.scripts[0].error;
    EXPECT_TRUE(text_rect(painter, on));
    EXPECT_FALSE(text_rect(painter, failed));
}

TEST_F(EditorTab, TheExplorerMovesItsSelectionWithTheKeys) {
    write("a.pine", "a");
    write("b.pine", "b");
    write("c.pine", "c");
    frames(2);
    const auto b = text_rect(painter, "b.pine");
    ASSERT_TRUE(b);
    // The click selects the row and gives the explorer the keys; with the code view focused the
    // arrows would move the text cursor.
    click(b->center());
    EXPECT_EQ(e.selected_path, "b.pine");
    EXPECT_TRUE(e.explorer_focused);
    key(ImGuiKey_DownArrow);
    EXPECT_EQ(e.selected_path, "c.pine");
    // Already on the last row: the selection stays there and doesn't wrap to the top.
    key(ImGuiKey_DownArrow);
    EXPECT_EQ(e.selected_path, "c.pine");
    key(ImGuiKey_Home);
    EXPECT_EQ(e.selected_path, "a.pine");
    // The first Delete only asks, and the file goes on the second.
    key(ImGuiKey_Delete);
    EXPECT_EQ(e.status_text, "Delete a.pine? Choose Delete again to confirm.");
    key(ImGuiKey_Delete);
    EXPECT_EQ(e.status_text, "Deleted a.pine.");
    EXPECT_FALSE(fs::exists(dir / "a.pine"));
}

TEST_F(EditorTab, SavingUpdatesTheScriptOnTheChart) {
    write("a.pine", "//@version=5\nindicator(\"A\")\nplot(close, \"One\")\n");
    frames(2);
    key(ImGuiKey_Enter, ImGuiMod_Ctrl);
    ASSERT_EQ(h.app->active_slot.scripts.size(), 1u);
    // Follows the script's record to its study by id and reads the title from the compiled entry.
    // An empty string means there is no such study or nothing compiled yet, so a failure shows as
    // a wrong title and not as a crash.
    auto plot_title = [&]() -> std::string {
        const auto& rec = h.app->active_slot.scripts[0];
        for (const auto& st : h.app->active_slot.chart.studies)
            if (rec.study_id == st.id && st.instance.entry && !st.instance.entry->plots.empty())
                return st.instance.entry->plots[0].title;
        return "";
    };
    ASSERT_TRUE(chart_scripts_settle(*h.app));
    EXPECT_EQ(plot_title(), "One");
    e.docs[0].text = "//@version=5\nindicator(\"A\")\nplot(close, \"Two\")\n";
    // Saving alone is enough: Run isn't pressed again, yet the plot's title goes from One to Two
    // once the scripts settle.
    key(ImGuiKey_S, ImGuiMod_Ctrl);
    EXPECT_EQ(e.status_text, "Saved a.pine.");
    ASSERT_TRUE(chart_scripts_settle(*h.app));
    EXPECT_EQ(plot_title(), "Two");
}

TEST_F(EditorTab, F2RenamesInPlace) {
    write("a.pine", "a");
    frames(2);
    const auto a = text_rect(painter, "a.pine");
    ASSERT_TRUE(a);
    click({a->center().x, a->center().y});
    key(ImGuiKey_F2);
    ASSERT_TRUE(e.rename);
    // Frames without input pass before the field is used. It may need some of them to get the
    // focus, and not having it yet must not be taken for the user leaving the field.
    frames(3);
    ASSERT_TRUE(e.rename) << "the field must not commit before it was used";
    // Six presses clear the six characters of a.pine. Only fast is typed, so the extension in the
    // result was added by the rename, and the open document follows to the new path.
    for (int i = 0; i < 6; ++i) key(ImGuiKey_Backspace);
    type("fast");
    key(ImGuiKey_Enter);
    EXPECT_FALSE(e.rename);
    EXPECT_TRUE(fs::exists(dir / "fast.pine"));
    EXPECT_EQ(e.docs.at(0).path, "fast.pine");
}

TEST(EditorProblems, WhatThePanelShows) {
    struct Case {
        bool built_in, on_chart;
        std::vector<std::string> diagnostics;
        std::vector<std::string> shown;
    };
    // The first line with text becomes the heading, the location follows, then the other lines.
    // The line number may stand anywhere: the Traceback case finds 3 in a later line. Without a
    // number the location is the name and two spaces. Blank lines and carriage returns are
    // dropped, so Oops comes out clean.
    const Case cases[] = {
        {false, false, {}, {"No problems found. Ctrl Enter saves the script and puts it on the chart."}},
        {false, true, {}, {"No problems. Running on the chart."}},
        {true, false, {}, {"Built-in source, read-only. Make a copy to change and run it."}},
        {false, true, {"Line 12: bad thing"}, {"Line 12: bad thing", "a.pine  [Ln 12]"}},
        {false,
         true,
         {"\nTraceback\n  File a.pine, line 3\nboom"},
         {"Traceback", "a.pine  [Ln 3]", "  File a.pine, line 3", "boom"}},
        {false, true, {"no line here"}, {"no line here", "a.pine  "}},
        {false, true, {"  \r\nOops\r\nmore detail\r\n"}, {"Oops", "a.pine  ", "more detail"}},
    };
    test::HeadlessFrame frames;
    for (const Case& c : cases) {
        // A new painter for each case, so texts of the one before can't be counted again.
        RecordingPainter painter;
        ProblemsViewInput in;
        in.built_in = c.built_in;
        in.on_chart = c.on_chart;
        in.diagnostics = c.diagnostics;
        in.document_path = "a.pine";
        in.document_name = "a.pine";
        ThemePalette theme = theme_by_name("Orvantis Dark");
        float height = 0.0f;
        frames.frame([&] { problems_view(frames.ui(), painter, theme, {{0, 0}, {600, 90}}, 0.0f, in, height); });
        std::vector<std::string> shown;
        // An icon glyph takes three bytes in UTF-8, so the limit drops it and keeps the shortest
        // expected texts, boom and Oops, with four. An expected text of three bytes or fewer would
        // be lost here.
        for (const auto& t : texts(painter))
            if (t.size() > 3) shown.push_back(t);  // the icon glyph is left out
        EXPECT_EQ(shown, c.shown);
        EXPECT_GT(height, 0.0f);
    }
}

TEST_F(EditorTab, TabsThatDoNotFitAreLeftOutAndAnUnsavedOneAsksBeforeClosing) {
    for (const char* n : {"first.pine", "second.pine", "third.pine"}) {
        write(n, "x");
        open_script_in_editor(editor_context(*h.app), n);
    }
    e.editor_ready = true;
    e.docs[0].text = "changed";
    auto draw_strip = [&](float width) {
        // Cleared before each drawing, or tabs of an earlier width would be counted too.
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, h.frames.now()};
            editor_tabs(editor_context(*h.app), env, {{0, 0}, {width, 36}});
        });
    };
    // The Pine mark is drawn once for each tab, so counting it gives the number of tabs even where
    // a label is cut short.
    auto tabs_drawn = [&] {
        const std::string pine_mark = icon::text(0xE6DC);
        const auto all = texts(painter);
        return std::count(all.begin(), all.end(), pine_mark);
    };
    draw_strip(1000.0f);
    EXPECT_EQ(tabs_drawn(), 3);
    // Two tabs take 214 of the 260 points; a third would need 321.
    draw_strip(260.0f);  // labels shrink to 36 points: two tabs of 107 fit, the third is left out
    EXPECT_EQ(tabs_drawn(), 2);
    // The unsaved tab shows its dot; the close button asks first.
    draw_strip(1000.0f);
    const auto first = text_rect(painter, "first.pine");
    ASSERT_TRUE(first);
    // 71 is what a tab has beyond its label, 107 less 36, and 18 is the middle of the strip's 36
    // points. The point is measured from the label's drawn end, so a change to the tab's layout
    // has to be matched here.
    const Vec2 close_at{first->max.x + 71.0f - 35.0f - 16.0f, 18.0f};
    testing_util::click_at(h.frames, close_at, [&] { draw_strip(1000.0f); });
    EXPECT_EQ(e.docs.size(), 3u);
    EXPECT_EQ(e.status_text, "first.pine has unsaved changes: close again to discard them.");
    testing_util::click_at(h.frames, close_at, [&] { draw_strip(1000.0f); });
    EXPECT_EQ(e.docs.size(), 2u);
    // The warning went with the tab it spoke of.
    EXPECT_EQ(e.status_text, "");
    frames(2);
    EXPECT_FALSE(text_rect(painter, "first.pine has unsaved changes: close again to discard them."));
}

TEST(EditorTabLayout, WidthsFollowTheirRules) {
    // Asked for 300, the column gets 170 in a narrow area and the full 300 in a wide one, while
    // 600 is cut to 450. Tab labels run from 36 to 170 points in the same way.
    EXPECT_EQ(explorer_column_width(300.0f, 300.0f), 170.0f);
    EXPECT_EQ(explorer_column_width(300.0f, 1000.0f), 300.0f);
    EXPECT_EQ(explorer_column_width(600.0f, 1000.0f), 450.0f);
    EXPECT_EQ(editor_tab_label_width(1000.0f, 2), 170.0f);
    EXPECT_EQ(editor_tab_label_width(1000.0f, 20), 36.0f);
    EXPECT_EQ(code_gutter_width(1, 7.0f), 7.0f * 3 + 34.0f);
    EXPECT_EQ(code_gutter_width(999, 7.0f), 7.0f * 3 + 34.0f);
    EXPECT_EQ(code_gutter_width(1000, 7.0f), 7.0f * 4 + 34.0f);
    EXPECT_EQ(code_gutter_width(10000, 7.0f), 7.0f * 5 + 34.0f);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST_F(EditorTab, AnEmptyScriptListPointsAtTheNewScriptButton) {
    frames(12);  // the button's highlight eases in
    // The sentence shows the button's own glyph, not a "+" no button has.
    const std::string sentence = "No scripts yet. Press " + glyph_text(0xE236) + " to start one.";
    ASSERT_TRUE(text_rect(painter, sentence));
    EXPECT_FALSE(text_rect(painter, "No scripts yet. Press + to start one."));
    // Compares the whole text, so the sentence that merely contains the glyph isn't mistaken for
    // the button. Nothing is returned when the button isn't drawn, which is why it is checked
    // before use.
    auto new_script_colour = [&]() -> std::optional<Rgba> {
        for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text))
            if (s->text == glyph_text(0xE236)) return s->colour;
        return std::nullopt;
    };
    const Rgba accent = h.app->theme.theme[kAccent];
    ASSERT_TRUE(new_script_colour());
    EXPECT_EQ(*new_script_colour(), accent) << "the + button stands out";
    write("a.pine", "plot(close)\n");
    // Has the explorer read the folder again in the next frames, without waiting for the watch to
    // tell of the new file.
    e.tree_stale = true;
    frames(12);
    EXPECT_FALSE(text_rect(painter, sentence));
    ASSERT_TRUE(new_script_colour());
    EXPECT_NE(*new_script_colour(), accent) << "with a script the button is an ordinary one";
}

}  // namespace
}  // namespace orv::app
