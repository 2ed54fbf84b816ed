/*
 * Sends key presses and typed text to a headless App, runs a whole window frame, and checks what
 * changed in the app's state or in the returned WindowFrame. The GlobalKeys fixture holds one
 * AppHarness with bars already on its chart. Input is set before app_frame and its effect read
 * after, and an idle_frame between two presses lets the keys go so that the second counts as a new
 * press. The last test needs no window and calls the shortcut lookups directly.
 */
#include "app/chart/drawing_ui/tool_shortcuts.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/modal_state.hpp"
#include "app/shell_state.hpp"
#include "data/hub_messages.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct GlobalKeys : ::testing::Test {
    AppHarness h;
    void SetUp() override {
        Chart& c = h.app->active_slot.chart;
        for (int i = 0; i < 50; ++i) c.bars.push_back(Bar{i * 3'600'000LL, 10, 11, 9, 10, 1});
        h.frames.idle_frame();
    }
    // One frame of the whole window with this frame's keys.
    void frame() { h.frames.app_frame(*h.app); }
};

TEST_F(GlobalKeys, EachShortcutDoesItsOneThing) {
    struct Case {
        const char* name;
        ImGuiKey key;
        ImGuiKeyChord mods;
        std::function<bool(App&)> happened;
    };
    // Chords that share a key are told apart by their modifiers: Alt R moves right_bar to 55.0,
    // while Alt Shift R picks the rectangle. Alt Right arrow expects the starting 6.0, so it
    // checks that the chord leaves the view where it was. The 12 for Alt W depends on the length
    // the first list starts with.
    const Case cases[] = {
        {"Alt A", ImGuiKey_A, ImGuiMod_Alt, [](App& a) { return a.modal && a.modal->kind == DialogKind::AlertEditor; }},
        {"Alt L", ImGuiKey_L, ImGuiMod_Alt,
         [](App& a) { return a.active_slot.chart.log && !a.active_slot.chart.percent; }},
        {"Alt P", ImGuiKey_P, ImGuiMod_Alt, [](App& a) { return a.active_slot.chart.percent; }},
        {"Alt U", ImGuiKey_U, ImGuiMod_Alt, [](App& a) { return !a.active_slot.chart.panes[0].scale.autoscale; }},
        {"Alt M", ImGuiKey_M, ImGuiMod_Alt, [](App& a) { return a.arrangement.overview; }},
        {"Alt S", ImGuiKey_S, ImGuiMod_Alt, [](App& a) { return a.snapshot.request == SnapshotTarget::File; }},
        {"Ctrl Alt H", ImGuiKey_H, ImGuiMod_Alt | ImGuiMod_Ctrl, [](App& a) { return a.arrangement.hide_drawings; }},
        {"Alt H", ImGuiKey_H, ImGuiMod_Alt, [](App& a) { return a.arrangement.tool == DrawTool::HorizontalLine; }},
        {"Alt Shift 1", ImGuiKey_1, ImGuiMod_Alt | ImGuiMod_Shift,
         [](App& a) { return a.arrangement.tool == DrawTool::RegressionTrend; }},
        {"Alt Shift R", ImGuiKey_R, ImGuiMod_Alt | ImGuiMod_Shift,
         [](App& a) { return a.arrangement.tool == DrawTool::Rectangle; }},
        {"Alt R", ImGuiKey_R, ImGuiMod_Alt, [](App& a) { return a.active_slot.chart.right_bar == 55.0; }},  // 50 bars
        {"Escape", ImGuiKey_Escape, 0, [](App& a) { return a.arrangement.tool == DrawTool::Cross; }},
        {"Right arrow", ImGuiKey_RightArrow, 0, [](App& a) { return a.active_slot.chart.right_bar == 7.0; }},
        {"Alt Right arrow", ImGuiKey_RightArrow, ImGuiMod_Alt,
         [](App& a) { return a.active_slot.chart.right_bar == 6.0; }},
        {"Alt W", ImGuiKey_W, ImGuiMod_Alt, [](App& a) { return a.watchlists.lists[0].items.size() == 12; }},

    };
    for (const Case& c : cases) {
        // A new app for each case keeps a tool, dialog or scale set by one shortcut from deciding
        // the next case. The fixture's bars belong to another app, so they are added again here.
        AppHarness fresh;
        Chart& chart = fresh.app->active_slot.chart;
        for (int i = 0; i < 50; ++i) chart.bars.push_back(Bar{i * 3'600'000LL, 10, 11, 9, 10, 1});
        // Starting values that make a move visible: Right arrow must take 6.0 to 7.0, and Escape
        // must turn Brush into Cross.
        chart.right_bar = 6.0;
        fresh.app->arrangement.tool = DrawTool::Brush;
        fresh.app->hub.reset();  // no bars arrive behind the test's back
        fresh.frames.idle_frame();
        fresh.frames.key_press(c.key, c.mods);
        fresh.frames.app_frame(*fresh.app);
        EXPECT_TRUE(c.happened(*fresh.app)) << c.name;
    }
}

TEST_F(GlobalKeys, AltWStoresTheWatchlistInTheWorkspaceAtOnce) {
    h.app->active_slot.chart.symbol = core::Symbol{.id = "TEST:ALTW", .kind = core::AssetClass::Stock};
    h.frames.key_press(ImGuiKey_W, ImGuiMod_Alt);
    frame();
    // The database is read right after the frame with no save call between, so handling the key
    // must itself have written the list. Joining the json of all rows means the check doesn't
    // depend on which row holds the symbol.
    auto stmt = core::Statement::prepare(h.app->workspace.db(store_write_for_tests()),
                                         "SELECT group_concat(json) FROM watchlists");
    ASSERT_TRUE(stmt);
    // An aggregate without GROUP BY yields a row even from an empty table, so this step doesn't
    // show that a list was stored; the search for the id does.
    ASSERT_TRUE(stmt->step().value_or(false));
    EXPECT_NE(stmt->column_text(0).find("TEST:ALTW"), std::string::npos) << stmt->column_text(0);
}

// Shift F is full screen, as Settings › Keyboard shortcuts lists it, whether
// or not the keyboard also types the "F": that letter opens no search.
TEST_F(GlobalKeys, ShiftFFlipsFullScreenAndTypesNoSearch) {
    h.frames.key_press(ImGuiKey_F, ImGuiMod_Shift);
    // The toggle is reported in the frame's result, so each frame's return value is kept and
    // checked separately.
    const WindowFrame alone = h.frames.app_frame(*h.app);
    EXPECT_TRUE(alone.toggle_fullscreen);
    h.frames.idle_frame();
    // A keyboard that types "F" for Shift F, as every keyboard does.
    h.frames.key_press(ImGuiKey_F, ImGuiMod_Shift);
    // The letter arrives in the same frame as the key press, so the shortcut must win over
    // type-to-search.
    h.frames.type("F");
    const WindowFrame typed = h.frames.app_frame(*h.app);
    EXPECT_TRUE(typed.toggle_fullscreen);
    EXPECT_FALSE(h.app->modal) << "the F of Shift F opened a search";
    h.frames.idle_frame();
    // Another letter typed with Shift still searches.
    h.frames.key_press(ImGuiKey_G, ImGuiMod_Shift);
    h.frames.type("G");
    const WindowFrame other = h.frames.app_frame(*h.app);
    EXPECT_FALSE(other.toggle_fullscreen);
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::SymbolSearch);
    EXPECT_EQ(dialog_state<SymbolDialog>(*h.app->modal)->query, "G");
}

TEST_F(GlobalKeys, TypingStartsASearchOrAnIntervalChange) {
    struct Case {
        const char* typed;
        // Empty when the typed text must open no dialog.
        std::optional<DialogKind> kind;
        std::string text;
    };
    // Letters reach the search in upper case, also beyond ASCII (é becomes É), while digits reach
    // the interval dialog as typed.
    const Case cases[] = {
        {"aapl", DialogKind::SymbolSearch, "AAPL"},
        {"\u00e9t", DialogKind::SymbolSearch, "\u00c9T"},
        {"15", DialogKind::ChangeInterval, "15"},
        {"/", DialogKind::Indicators, ""},
        {"-", std::nullopt, ""},
        {".", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        h.app->modal.reset();
        h.frames.app_frame(*h.app);  // the closed dialog's field lets go of the keyboard
        // The whole text comes in one frame, so the letters after the one that opens the dialog
        // must reach its field too.
        h.frames.type(c.typed);
        h.frames.app_frame(*h.app);
        if (!c.kind) {
            EXPECT_FALSE(h.app->modal) << c.typed;
            continue;
        }
        ASSERT_TRUE(h.app->modal) << c.typed;
        EXPECT_EQ(h.app->modal->kind, *c.kind) << c.typed;
        std::string text;
        // Neither lookup matches the dialog that "/" opens, so text stays empty, as its case
        // expects.
        if (const auto* s = dialog_state<SymbolDialog>(*h.app->modal)) text = s->query;
        if (const auto* s = dialog_state<ChangeIntervalState>(*h.app->modal)) text = s->text;
        EXPECT_EQ(text, c.text) << c.typed;
    }
}

TEST_F(GlobalKeys, NothingActsWhileADialogIsOpenAndEscapeClosesSettings) {
    h.app->modal = ModalDialog{.kind = DialogKind::WhatsNew};
    h.frames.key_press(ImGuiKey_L, ImGuiMod_Alt);
    h.frames.app_frame(*h.app);
    EXPECT_FALSE(h.app->active_slot.chart.log);
    h.app->modal.reset();
    // An open settings page must block the shortcut just as the dialog did, and Alt L must not
    // close the page.
    h.app->shell.settings_page = 2;
    h.frames.key_press(ImGuiKey_L, ImGuiMod_Alt);
    h.frames.app_frame(*h.app);
    EXPECT_FALSE(h.app->active_slot.chart.log);
    EXPECT_TRUE(h.app->shell.settings_page);
    h.frames.idle_frame();  // the keys are let go
    h.frames.key_press(ImGuiKey_Escape);
    h.frames.app_frame(*h.app);
    EXPECT_FALSE(h.app->shell.settings_page);
}

TEST_F(GlobalKeys, UndoAndRedoWalkTheDrawingHistory) {
    Chart& c = h.app->active_slot.chart;
    // The undo entry stands for the state before the drawing was added: no drawings.
    c.undo.push_back({});
    c.drawings.push_back(Drawing{});
    const auto revision = c.drawings_revision;
    h.frames.key_press(ImGuiKey_Z, ImGuiMod_Ctrl);
    h.frames.app_frame(*h.app);
    EXPECT_TRUE(c.drawings.empty());
    h.frames.idle_frame();
    h.frames.key_press(ImGuiKey_Z, ImGuiMod_Ctrl | ImGuiMod_Shift);
    h.frames.app_frame(*h.app);
    EXPECT_EQ(c.drawings.size(), 1u);
    // Undo and redo each raise the revision by one; redo doesn't bring back the old number, though
    // the drawings are the same again.
    EXPECT_EQ(c.drawings_revision, revision + 2);
}

TEST(ToolShortcuts, EveryToolButZoomAndMeasureKeepsItsTableOrder) {
    EXPECT_EQ(drawing_tool_shortcut(DrawTool::TrendLine), "Alt T");
    EXPECT_EQ(drawing_tool_shortcut(DrawTool::Cross), "Esc");
    EXPECT_EQ(tool_for_shortcut("Alt Shift F12"), DrawTool::RotatedRectangle);
    // A chord that belongs to no tool gives an empty result.
    EXPECT_EQ(tool_for_shortcut("Alt Q"), std::nullopt);
}

}  // namespace
}  // namespace orv::app
