// Typing as a keyboard sends it (a key press, its character, the release, one
// after another) reaches a text field in the frame it arrives, in its order.
#include "app/widgets/dialog_ui.hpp"
#include "app/ui/typing_queue.hpp"
#include "app/widgets/text_field.hpp"
#include "tests/support/headless_frame.hpp"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

namespace orv::app {
namespace {

// The key a U.S. keyboard types `c` with, and whether Shift is held for it.
std::pair<ImGuiKey, bool> key_of(char c) {
    if (c >= 'a' && c <= 'z') return {ImGuiKey(ImGuiKey_A + (c - 'a')), false};
    if (c >= 'A' && c <= 'Z') return {ImGuiKey(ImGuiKey_A + (c - 'A')), true};
    if (c >= '0' && c <= '9') return {ImGuiKey(ImGuiKey_0 + (c - '0')), false};
    if (c == '.') return {ImGuiKey_Period, false};
    return {ImGuiKey_Space, false};
}

// Queues `text` as typed, with '\b' for a press of Backspace.
void queue_keystrokes(std::string_view text) {
    ImGuiIO& io = ImGui::GetIO();
    for (char c : text) {
        if (c == '\b') {
            io.AddKeyEvent(ImGuiKey_Backspace, true);
            io.AddKeyEvent(ImGuiKey_Backspace, false);
            continue;
        }
        const auto [key, shift] = key_of(c);
        if (shift) {
            io.AddKeyEvent(ImGuiKey_LeftShift, true);
            io.AddKeyEvent(ImGuiMod_Shift, true);
        }
        io.AddKeyEvent(key, true);
        io.AddInputCharacter(static_cast<unsigned>(c));
        io.AddKeyEvent(key, false);
        if (shift) {
            io.AddKeyEvent(ImGuiKey_LeftShift, false);
            io.AddKeyEvent(ImGuiMod_Shift, false);
        }
    }
}

TEST(TypingQueue, ABurstOfKeystrokesReachesTheFieldInOneOrTwoFramesInItsOrder) {
    struct Case {
        std::string_view what;
        std::string_view typed;
        std::string_view shown;
        int frames;  // at most, after the frame the burst arrives in
    };
    const Case cases[] = {
        {"forty characters with capitals and doubled letters", "The quick brown fox jumps over 13 lazy..",
         "The quick brown fox jumps over 13 lazy..", 2},
        {"a Backspace keeps its place", "abc\bd", "abd", 8},
        {"the same key again and again", "aaaaaaaaaa", "aaaaaaaaaa", 2},
    };
    for (const Case& c : cases) {
        test::HeadlessFrame h({800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub);
        std::string text;
        bool focus = true;
        // One frame as the window runs it: the queue gathered, then the field drawn.
        auto frame = [&] {
            gather_typed_text(h.context());
            h.frame([&] {
                if (focus) ImGui::SetKeyboardFocusHere();
                focus = false;
                text_field("##typing", "", text, 300.0f);
            });
        };
        for (int i = 0; i < 3; ++i) frame();
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << c.what;
        queue_keystrokes(c.typed);
        int frames = 0;
        while (text != c.shown && frames < 200) {
            frame();
            ++frames;
        }
        EXPECT_EQ(text, c.shown) << c.what;
        EXPECT_LE(frames, c.frames) << c.what;
        // The keys' last state is kept: nothing is left held down.
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_A)) << c.what;
        EXPECT_FALSE(ImGui::IsKeyDown(ImGuiMod_Shift)) << c.what;
    }
}

// Ctrl+A selects all of a field's text, so what is typed next replaces it:
// in the program's own field, a dialog's field and a field of several lines.
TEST(TypingQueue, CtrlASelectsAllAndTypingReplaces) {
    enum class Field { Own, Dialog, Lines };
    for (Field kind : {Field::Own, Field::Dialog, Field::Lines}) {
        test::HeadlessFrame h({800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub);
        std::string text = "174.63";
        bool focus = true;
        auto frame = [&] {
            gather_typed_text(h.context());
            h.frame([&] {
                if (focus && kind != Field::Dialog) ImGui::SetKeyboardFocusHere();
                switch (kind) {
                    case Field::Own: text_field("##value", "", text, 300.0f); break;
                    case Field::Dialog:
                        dialog_text_field(std::string_view("value"), std::string_view("Price"), text, 300.0f, focus);
                        break;
                    case Field::Lines: multiline_text_field("##lines", text, 300.0f, 80.0f, false); break;
                }
                focus = false;
            });
        };
        for (int i = 0; i < 3; ++i) frame();
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << int(kind);
        h.key_press(ImGuiKey_A, ImGuiMod_Ctrl);
        frame();
        frame();
        queue_keystrokes("174.62");
        for (int i = 0; i < 4; ++i) frame();
        EXPECT_EQ(text, "174.62") << int(kind);
    }
}

// A quick chord as the window gets it: Ctrl goes down in one frame, and the
// press of A comes with the release of Ctrl (first) and of A in the next.
// The press still counts with Ctrl held, so the field's text is selected and
// the typing that follows at once replaces it, in each kind of field.
TEST(TypingQueue, AChordWhoseModifierIsLetGoFirstKeepsItsModifier) {
    enum class Field { Own, Dialog, Lines };
    for (Field kind : {Field::Own, Field::Dialog, Field::Lines}) {
        test::HeadlessFrame h({800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub);
        std::string text = "199.24";
        bool focus = true;
        std::vector<ImGuiInputEvent> held;
        // One frame as the window runs it.
        auto frame = [&] {
            gather_typed_text(h.context());
            hold_back_chord_ends(h.context(), held);
            h.frame([&] {
                if (focus && kind != Field::Dialog) ImGui::SetKeyboardFocusHere();
                switch (kind) {
                    case Field::Own: text_field("##value", "", text, 300.0f); break;
                    case Field::Dialog:
                        dialog_text_field(std::string_view("value"), std::string_view("Price"), text, 300.0f, focus);
                        break;
                    case Field::Lines: multiline_text_field("##lines", text, 300.0f, 80.0f, false); break;
                }
                focus = false;
            });
            put_back_held(h.context(), held);
        };
        for (int i = 0; i < 3; ++i) frame();
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << int(kind);
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
        io.AddKeyEvent(ImGuiKey_LeftCtrl, true);
        frame();
        io.AddKeyEvent(ImGuiKey_A, true);
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        io.AddKeyEvent(ImGuiKey_LeftCtrl, false);
        io.AddKeyEvent(ImGuiKey_A, false);
        queue_keystrokes("199.35");
        for (int i = 0; i < 8; ++i) frame();
        EXPECT_EQ(text, "199.35") << int(kind);
        EXPECT_FALSE(ImGui::IsKeyDown(ImGuiMod_Ctrl)) << int(kind);
        EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_A)) << int(kind);
    }
}

// What is held back keeps its order and comes back ahead of newer input; a
// queue without a chord's end is left whole.
TEST(TypingQueue, OnlyAModifierChangeAfterAnotherKeysPressIsHeldBack) {
    test::HeadlessFrame h({800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub);
    h.idle_frame();
    ImGuiContext* g = h.context();
    ImGuiIO& io = ImGui::GetIO();
    const auto keys = [&] {
        std::string out;
        for (const ImGuiInputEvent& e : g->InputEventsQueue)
            if (e.Type == ImGuiInputEventType_Key)
                out += std::string(ImGui::GetKeyName(e.Key.Key)) + (e.Key.Down ? "+ " : "- ");
        return out;
    };
    std::vector<ImGuiInputEvent> held;
    // Ctrl, then A, then the releases: nothing before the modifier's release is another key's press.
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_A, true);
    io.AddKeyEvent(ImGuiKey_A, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    hold_back_chord_ends(g, held);
    EXPECT_EQ(keys(), "ModCtrl+ A+ A- ");
    ASSERT_EQ(held.size(), 1u);
    g->InputEventsQueue.resize(0);
    io.AddKeyEvent(ImGuiKey_B, true);  // newer input
    put_back_held(g, held);
    EXPECT_EQ(keys(), "B+ ModCtrl- ");
    EXPECT_TRUE(held.empty());
    g->InputEventsQueue.resize(0);
    // Without a modifier after a press, nothing is held.
    io.AddKeyEvent(ImGuiKey_C, true);
    io.AddKeyEvent(ImGuiKey_C, false);
    io.AddKeyEvent(ImGuiKey_D, true);
    hold_back_chord_ends(g, held);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(keys(), "C+ C- D+ ");
    g->InputEventsQueue.resize(0);
}

// Typing sent in the same instant as Tab, or in the frames its move takes,
// from a control that takes no text and from a field: every character
// reaches the field Tab moves to, in its order, the first one too.
TEST(TypingQueue, TypingThatComesWithTabReachesTheFieldTabMovesTo) {
    const struct {
        const char* what;
        bool from_field;  // Tab leaves a text field, not a button
        int pause;        // frames between the Tab and the typing
    } cases[] = {{"from a button, in the same instant", false, 0}, {"from a button, a frame later", false, 1},
                 {"from a button, two frames later", false, 2},    {"from a button, well after", false, 6},
                 {"from a field, in the same instant", true, 0},   {"from a field, a frame later", true, 1}};
    for (const auto& c : cases) {
        test::HeadlessFrame h({800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub);
        std::string first, text;
        InputShaping shaping;
        ImGuiID start = 0;
        bool focus = true;
        // One frame as the window runs it.
        auto frame = [&] {
            shape_input_before_frame(h.context(), shaping);
            h.frame([&] {
                put_back_after_frame_start(h.context(), shaping);
                if (focus && c.from_field) ImGui::SetKeyboardFocusHere();
                if (c.from_field) text_field("##first", "", first, 300.0f);
                else ImGui::Button("Only once");
                start = ImGui::GetItemID();
                focus = false;
                text_field("##name", "", text, 300.0f);
            });
        };
        frame();
        if (!c.from_field) h.key_press(ImGuiKey_Tab);  // the first Tab takes the keyboard to the button
        for (int i = 0; i < 4; ++i) frame();
        ASSERT_EQ(h.context()->NavId, start) << c.what;
        ASSERT_EQ(ImGui::GetIO().WantTextInput, c.from_field) << c.what;
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(ImGuiKey_Tab, true);
        io.AddKeyEvent(ImGuiKey_Tab, false);
        for (int i = 0; i < c.pause; ++i) frame();
        queue_keystrokes("Bottom cross");
        for (int i = 0; i < 20 && text != "Bottom cross"; ++i) frame();
        EXPECT_EQ(text, "Bottom cross") << c.what;
        EXPECT_EQ(first, "") << c.what;
    }
}

// Tab presses alone, as a walk through a form sends them, are never held:
// each moves the keyboard in the frame it arrives; and Ctrl+Tab holds no typing.
TEST(TypingQueue, TabPressesAloneAndCtrlTabHoldNothing) {
    test::HeadlessFrame h({800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub);
    h.idle_frame();
    ImGuiContext* g = h.context();
    ImGuiIO& io = ImGui::GetIO();
    TabTyping typing;
    io.AddKeyEvent(ImGuiKey_Tab, true);
    io.AddKeyEvent(ImGuiKey_Tab, false);
    io.AddKeyEvent(ImGuiKey_Tab, true);
    io.AddKeyEvent(ImGuiKey_Tab, false);
    hold_typing_behind_tab(g, typing);
    EXPECT_TRUE(typing.held.empty());
    EXPECT_EQ(g->InputEventsQueue.Size, 4);
    g->InputEventsQueue.resize(0);
    typing = {};
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_Tab, true);
    io.AddKeyEvent(ImGuiKey_Tab, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    queue_keystrokes("a");
    hold_typing_behind_tab(g, typing);
    EXPECT_TRUE(typing.held.empty());
    EXPECT_FALSE(typing.moving);
    g->InputEventsQueue.resize(0);
}

}  // namespace
}  // namespace orv::app

#include "app/alerts/alerts_state.hpp"
#include "app/app.hpp"
#include "tests/app/staged_window.hpp"

namespace orv::app {
namespace {

// The alert dialog as the window runs it: from the Expires check box (the
// control before the name), Tab and the name typed in the same instant give
// the alert that name whole.
TEST(TypingQueue, TheAlertsNameTypedWithTabKeepsItsFirstLetters) {
    testing_util::StagedWindow w("dialog:alert");
    InputShaping shaping;
    test::UiDriver ui(w.h.frames, [&] {
        shape_input_before_frame(w.h.frames.context(), shaping);
        w.h.frames.app_frame(*w.h.app);
        put_back_after_frame_start(w.h.frames.context(), shaping);
    });
    ASSERT_TRUE(test::wait_until([&] {
        ui.step();
        return ui.find("alert-value").has_value();
    }));
    ui.step(4);
    ASSERT_TRUE(ui.click("alert-value"));
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 2; ++i) {  // to the repeat drop-down, then to Expires
        io.AddKeyEvent(ImGuiKey_Tab, true);
        io.AddKeyEvent(ImGuiKey_Tab, false);
        ui.step(4);
    }
    const auto expires = ui.find("check:alert-expires");
    ASSERT_TRUE(expires);
    ASSERT_EQ(w.h.frames.context()->NavId, expires->id);
    io.AddKeyEvent(ImGuiKey_Tab, true);
    io.AddKeyEvent(ImGuiKey_Tab, false);
    queue_keystrokes("Bottom cross");
    ui.step(12);
    ASSERT_TRUE(ui.click("Create"));
    ui.step(4);
    const auto& alerts = w.h.app->alerts.runtime.alerts;
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.name, "Bottom cross");
}

}  // namespace
}  // namespace orv::app
