// How controls line up in a dialog's form rows.
#include "app/widgets/exact_entry.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/theme.hpp"

#include <gtest/gtest.h>
#include "tests/support/headless_frame.hpp"
#include "tests/support/ui_driver.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>

namespace orv::app {
namespace {

TEST(DialogRows, ControlsBesideAFormRowsFirstControlShareItsTop) {
    test::HeadlessFrame frames{{800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub};
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    DialogEnv env{frames.ui(), frames.fonts(), palette};
    struct Tops {
        float first = 0, second = 0, third = 0, next_row = 0;
    } tops;
    frames.frame([&] {
        double size = 1.0;
        std::uint32_t a = 0xFF0000FF, b = 0x00FF00FF;
        form_label(env, "Order size");
        drag_double(env, "size", size, 1.0, 0.0, 10.0, 0, {}, 120.0f);
        tops.first = ImGui::GetItemRectMin().y;
        same_line();
        const std::string entries[] = {"Contracts", "Percent"};
        (void)drop_down(env, "kind", 110.0f, "Contracts", entries, 0);
        tops.second = ImGui::GetItemRectMin().y;
        same_line(6.0f);
        (void)dialog_colour_swatch(env, "swatch", a);
        tops.third = ImGui::GetItemRectMin().y;
        form_label(env, "Next");
        (void)dialog_colour_swatch(env, "swatch-2", b);
        tops.next_row = ImGui::GetItemRectMin().y;
    });
    EXPECT_FLOAT_EQ(tops.second, tops.first);
    EXPECT_FLOAT_EQ(tops.third, tops.first);
    EXPECT_GE(tops.next_row, tops.first + kFormRowHeight);  // the row kept its whole height
}

TEST(DialogRows, ADropDownsChevronSitsAtTheFacesRightEdge) {
    test::HeadlessFrame frames{{800.0f, 600.0f}};
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    DialogEnv env{frames.ui(), frames.fonts(), palette};
    struct Case {
        const char* face;
        float width;
    } cases[] = {{"close", 200.0f}, {"close", 90.0f}, {"hl2", 300.0f}};
    for (const Case& c : cases) {
        float face_left = 0, face_right = 0, chevron_left = 0, chevron_right = 0;
        frames.frame([&] {
            const std::string entries[] = {"open", "close", "hl2"};
            (void)drop_down(env, c.face, c.width, c.face, entries, 1);
            face_left = ImGui::GetItemRectMin().x;
            face_right = ImGui::GetItemRectMax().x;
            // The chevron is the last glyph drawn: one quad of four vertices.
            const ImDrawList* list = ImGui::GetWindowDrawList();
            ASSERT_GE(list->VtxBuffer.Size, 4);
            chevron_left = list->VtxBuffer[list->VtxBuffer.Size - 4].pos.x;
            chevron_right = chevron_left;
            for (int i = list->VtxBuffer.Size - 4; i < list->VtxBuffer.Size; ++i) {
                chevron_left = std::min(chevron_left, list->VtxBuffer[i].pos.x);
                chevron_right = std::max(chevron_right, list->VtxBuffer[i].pos.x);
            }
        });
        EXPECT_FLOAT_EQ(face_right - face_left, c.width) << c.face;
        EXPECT_LE(chevron_right, face_right) << c.face << " " << c.width;
        EXPECT_GE(chevron_right, face_right - 16.0f) << c.face << " " << c.width;
        EXPECT_GT(chevron_left, face_left + c.width / 2.0f) << c.face << " " << c.width;
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(DialogNumberFields, OneClickTypesAndADragStillChangesTheValue) {
    test::HeadlessFrame frames{{800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub};
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    DialogEnv env{frames.ui(), frames.fonts(), palette};
    std::int64_t length = 20;
    Rect field{};
    bool editing = false;
    auto frame = [&] {
        frames.frame([&] {
            drag_int(env, "length", length, 0.2, 1, 500, 160.0f);
            field = {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                     {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
            editing = ImGui::IsItemActive();
        });
    };
    frame();
    // One click, then typing.
    frames.pointer_at(field.center());
    frame();
    frames.button(0, true);
    frame();
    frames.button(0, false);
    frame();
    frame();
    EXPECT_TRUE(editing) << "the click put the caret in the field";
    frames.key_press(ImGuiKey_A, ImGuiMod_Ctrl);
    frame();
    frames.type("50");
    frame();
    frames.key_press(ImGuiKey_Enter);
    frame();
    frame();
    EXPECT_EQ(length, 50);
    EXPECT_FALSE(editing);
    // A drag to the right raises the value and types nothing (well after
    // the click, so the press is no double-click).
    frames.pointer_at(field.center());
    for (int i = 0; i < 40; ++i) frame();
    frames.button(0, true);
    frame();
    for (int i = 1; i <= 5; ++i) {
        frames.pointer_at({field.center().x + 10.0f * float(i), field.center().y});
        frame();
    }
    frames.button(0, false);
    frame();
    frame();
    EXPECT_GT(length, 50);
    EXPECT_FALSE(editing) << "a drag does not start typing";
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// Typed text that is no number keeps no part of it: the field shows it, says
// why under itself, and the form's primary button stays off until it is one.
TEST(DialogNumberFields, TextThatIsNoNumberIsRefusedUntilItIsOne) {
    test::HeadlessFrame frames{{800.0f, 600.0f}, test::HeadlessFrame::Fonts::Stub};
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    DialogEnv env{frames.ui(), frames.fonts(), palette};
    double price = 199.24;
    std::int64_t days = 30;
    int created = 0;
    bool shown = true;
    test::UiDriver ui(frames, [&] {
        frames.frame([&] {
            if (!shown) return;
            drag_double(env, "price", price, 0.01, 0.0, 1e6, 2, {}, 160.0f);
            drag_int(env, "days", days, 0.2, 1, 365, 96.0f);
            if (dialog_button(env, ActionKind::Primary, true, "Create")) ++created;
        });
    });
    ui.step(3);
    // Tab ends the typing without taking the form's default action, which Enter takes (below).
    const auto type_into = [&](std::string_view field, std::string_view text, ImGuiKey end = ImGuiKey_Tab) {
        ASSERT_TRUE(ui.click(field));
        ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
        ui.type(text);
        ui.press(end, 0, 3);
    };
    type_into("price", "4.1.5");
    EXPECT_EQ(price, 199.24) << "no prefix of the text was taken";
    EXPECT_TRUE(ui.find("Enter a number.")) << "the field says why";
    ASSERT_TRUE(ui.click("Create"));
    EXPECT_EQ(created, 0) << "Create stays off";

    // A form closed and opened again starts afresh.
    shown = false;
    ui.step(2);
    shown = true;
    ui.step(2);
    EXPECT_FALSE(ui.find("Enter a number."));
    EXPECT_EQ(price, 199.24);
    type_into("price", "4.1.5");
    EXPECT_TRUE(ui.find("Enter a number."));

    type_into("price", "4.15");
    EXPECT_EQ(price, 4.15);
    EXPECT_FALSE(ui.find("Enter a number."));
    ASSERT_TRUE(ui.click("Create"));
    EXPECT_EQ(created, 1);

    // A whole field refuses a fraction; Escape gives the typing up.
    type_into("days", "7.5");
    EXPECT_TRUE(ui.find("Enter a whole number."));
    EXPECT_EQ(days, 30);
    ASSERT_TRUE(ui.click("days"));
    ui.press(ImGuiKey_Escape, 0, 3);
    EXPECT_FALSE(ui.find("Enter a whole number."));
    EXPECT_EQ(days, 30);
    ASSERT_TRUE(ui.click("Create"));
    EXPECT_EQ(created, 2);

    // Enter that ends the typing presses Create, as its click does, while the text is a number.
    type_into("price", "4.1.5", ImGuiKey_Enter);
    EXPECT_EQ(created, 2) << "Enter went past a refused number";
    type_into("price", "5.25", ImGuiKey_Enter);
    EXPECT_EQ(price, 5.25);
    EXPECT_EQ(created, 3);
    type_into("days", "12", ImGuiKey_Enter);
    EXPECT_EQ(days, 12);
    EXPECT_EQ(created, 4);
}

// Each channel's number stands beside its slider, so the handle never covers
// it, and follows the slider when it is moved.
TEST(DialogColourEntry, ChannelNumbersStandBesideTheirSliders) {
    test::HeadlessFrame frames{{800.0f, 600.0f}};
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    DialogEnv env{frames.ui(), frames.fonts(), palette};
    std::uint32_t colour = 0x3380C0FFu;  // red 51, green 128 (the handle mid-way), blue 192
    test::UiDriver ui(frames, [&] { frames.frame([&] { (void)color_exact_entry(env, "pick", colour); }); });
    ui.step(2);
    const struct {
        const char* channel;
        const char* value;
    } channels[] = {{"R", "51"}, {"G", "128"}, {"B", "192"}};
    for (const auto& c : channels) {
        const auto slider = ui.find(std::string("exact-") + c.channel);
        const auto number = ui.find(std::string("exact-") + c.channel + "-value");
        ASSERT_TRUE(slider && number) << c.channel;
        EXPECT_EQ(number->label, c.value) << c.channel;
        EXPECT_GE(number->rect.min.x, slider->rect.max.x) << c.channel << ": the number lies on the slider";
    }
    const auto green = ui.find("exact-G");
    ui.click_at({green->rect.max.x - 1.0f, green->rect.center().y});
    EXPECT_EQ((colour >> 16) & 0xFFu, 255u);
    EXPECT_EQ(ui.find("exact-G-value")->label, "255");
    EXPECT_EQ(colour & 0xFFu, 0xFFu) << "the alpha stays";
}

// The face's text ends before the chevron: a width made to fit shows "4px"
// whole, and a face too long for its box is cut short of the chevron.
TEST(DialogRows, ADropDownsFaceTextStopsBeforeItsChevron) {
    test::HeadlessFrame frames{{800.0f, 600.0f}};
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    DialogEnv env{frames.ui(), frames.fonts(), palette};
    const std::string widths[] = {"1px", "2px", "3px", "4px"};
    struct Case {
        const char* face;
        std::optional<float> width;  // none: the width that fits the entries
    } cases[] = {{"4px", std::nullopt}, {"1px", std::nullopt}, {"A much longer face", 60.0f}};
    for (const Case& c : cases) {
        float text_right = 0, chevron_left = 0, face_left = 0, fitted = 0;
        frames.frame([&] {
            fitted = drop_down_fit_width(env, widths);
            const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            (void)drop_down(env, c.face, c.width.value_or(fitted), c.face, widths, 0);
            face_left = ImGui::GetItemRectMin().x;
            const ImDrawList* list = ImGui::GetWindowDrawList();
            const int n = list->VtxBuffer.Size;
            ASSERT_GE(n - before, 8);
            // The chevron is the last quad; the face's glyphs come just before it.
            chevron_left = list->VtxBuffer[n - 4].pos.x;
            for (int i = n - 4; i < n; ++i) chevron_left = std::min(chevron_left, list->VtxBuffer[i].pos.x);
            // Glyphs are the quads that sample the font, not its white pixel.
            const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
            text_right = face_left;
            for (int i = before; i < n - 4; ++i) {
                const ImDrawVert& v = list->VtxBuffer[i];
                if (v.uv.x != white.x || v.uv.y != white.y) text_right = std::max(text_right, v.pos.x);
            }
        });
        EXPECT_LT(text_right, chevron_left) << c.face;
    }
}

}  // namespace
}  // namespace orv::app
