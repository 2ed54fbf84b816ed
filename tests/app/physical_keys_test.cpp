/*
 * Checks how shortcuts follow a key's physical place rather than the character it types, and how a
 * drawing interaction is ended one layer at a time. The noted key places are shared by the whole
 * process, so the tests that write them clear them again. Two tests send key presses through a
 * whole app frame.
 */
#include "app/chart/drawing_ui/select_tool.hpp"
#include "app/ui/physical_keys.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(PhysicalKeys, ShiftShortcutsNameTheKeysPlace) {
    // The physical place replaces the character only with Shift held and a place known; with
    // nullopt the text falls back to the logical key.
    struct Case {
        const char* logical;
        bool shift;
        std::optional<std::string> physical;
        const char* text;
    } cases[] = {
        {"1", true, "1", "Alt Shift 1"},
        {"-", true, "6", "Alt Shift 6"},  // a layout that types "-" on the 6 key
        {"-", false, "6", "Alt -"},       // without Shift the character names the shortcut
        {"Z", true, "Y", "Alt Shift Z"},  // letters are not placed keys
        {"'", true, std::nullopt, "Alt Shift '"},
        {",", true, ";", "Alt Shift ;"},
    };
    for (const Case& c : cases) EXPECT_EQ(tool_shortcut_text(c.logical, c.shift, c.physical), c.text) << c.text;
}

TEST(PhysicalKeys, NotesKeepTheLatestPlaceOfEachKey) {
    clear_physical_keys();
    EXPECT_FALSE(physical_key_for("-"));
    note_physical_key("-", "6");
    // The second note for the same character overwrites the first, so the lookup below gives "-"
    // and no longer "6".
    note_physical_key("-", "-");
    note_physical_key(",", "M");
    EXPECT_EQ(physical_key_for("-"), "-");
    EXPECT_EQ(physical_key_for(","), "M");
    clear_physical_keys();
}

TEST(PhysicalKeys, AltShiftOnTheSixKeyOfAnotherLayoutPicksThePriceNote) {
    AppHarness h;
    h.frames.idle_frame();
    // The note has to be in place before the frame that handles the key press, and is cleared only
    // after that frame has run.
    note_physical_key("-", "6");
    h.frames.key_press(ImGuiKey_Minus, ImGuiMod_Alt | ImGuiMod_Shift);
    h.frames.app_frame(*h.app);
    clear_physical_keys();
    EXPECT_EQ(h.app->arrangement.tool, DrawTool::PriceNote);
}

// The layers go in a fixed order: the drag, then the unfinished drawing together with its click
// count, then the selection. Each call stops after the first layer it finds.
TEST(EndDrawingInteraction, EachStepUndoesOneThing) {
    ChartUiState s;
    s.drawing_drag = DrawingDrag{};
    s.drawing_in_progress = Drawing{};
    s.selected_drawing = 7;
    s.placement_clicks = 2;
    end_drawing_interaction(s);
    EXPECT_FALSE(s.drawing_drag);
    EXPECT_TRUE(s.drawing_in_progress);
    EXPECT_EQ(s.placement_clicks, 2u);
    end_drawing_interaction(s);
    EXPECT_FALSE(s.drawing_in_progress);
    EXPECT_EQ(s.selected_drawing, 7u);
    EXPECT_EQ(s.placement_clicks, 0u);
    end_drawing_interaction(s);
    EXPECT_FALSE(s.selected_drawing);
}

TEST(EndDrawingInteraction, EscapeTakesTwoSteps) {
    AppHarness h;
    h.frames.idle_frame();
    ChartUiState& s = h.app->active_slot.ui;
    s.drawing_in_progress = Drawing{};
    s.selected_drawing = 7;
    // One Escape press clears both the unfinished drawing and the selection, which takes two
    // direct calls of end_drawing_interaction.
    h.frames.key_press(ImGuiKey_Escape);
    h.frames.app_frame(*h.app);
    EXPECT_FALSE(s.drawing_in_progress);
    EXPECT_FALSE(s.selected_drawing);
    EXPECT_EQ(h.app->arrangement.tool, DrawTool::Cross);
}

}  // namespace
}  // namespace orv::app
