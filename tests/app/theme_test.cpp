/*
 * Checks the colour themes from the palette table to what reaches the screen. A palette is looked
 * up by name, turned into style colours and toolkit settings, and blended into another one during
 * a switch. A switch goes through apply_theme, which saves the name through a hook before the
 * theme state changes, and step_theme_fade then moves the shown palette at the times it is given.
 * The tests pass those times in themselves, so no fade depends on a real clock.
 */
#include "app/app.hpp"
#include "app/theme.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/style.hpp"
#include "base/diag.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <limits>
#include <fstream>

namespace orv::app {
namespace {

// Pins the order as well as the colours, because the rows are compared with the palettes by index.
// The first row matters beyond this list, as unknown names fall back to it.
TEST(Theme, SixteenPalettesInSettingsOrder) {
    struct Row {
        const char* name;
        bool dark;
        std::uint32_t background, accent, down;
    };
    const Row rows[] = {
        {"Orvantis Dark", true, 0x0D1016, 0x2FD48A, 0xF7525F},
        {"Midnight", true, 0x0E1016, 0x8AA4FF, 0xFF6B81},
        {"Tokyo Night", true, 0x1A1B26, 0x7AA2F7, 0xF7768E},
        {"Mocha", true, 0x1E1E2E, 0xCBA6F7, 0xF38BA8},
        {"Nord", true, 0x2E3440, 0x88C0D0, 0xD08770},
        {"Gruvbox", true, 0x1D2021, 0xFABD2F, 0xFB4934},
        {"Kanagawa", true, 0x1F1F28, 0x7E9CD8, 0xE46876},
        {"Everforest", true, 0x2D353B, 0xA7C080, 0xE67E80},
        {"Orvantis Light", false, 0xF3F5F7, 0x0A9A5C, 0xF23645},
        {"Daylight", false, 0xF5F6FA, 0x4C66EE, 0xE0434C},
        {"Paper", false, 0xF8F5EF, 0xD2602A, 0xC4423A},
        {"Latte", false, 0xEFF1F5, 0x8839EF, 0xD20F39},
        {"Flexoki", false, 0xF2F0E5, 0x24837B, 0xAF3029},
        {"Rosé Pine Dawn", false, 0xFAF4ED, 0x907AA9, 0xB4637A},
        {"Lupine", false, 0xF7F6FB, 0x8A4AD7, 0xD6336C},
        {"Snow", false, 0xFAFAFA, 0x18181B, 0xDC2626},
    };
    auto all = theme_palettes();
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, rows[i].name);
        EXPECT_EQ(all[i].dark, rows[i].dark) << rows[i].name;
        EXPECT_EQ(all[i][kBackground], rgb(rows[i].background)) << rows[i].name;
        EXPECT_EQ(all[i][kAccent], rgb(rows[i].accent)) << rows[i].name;
        EXPECT_EQ(all[i][kDown], rgb(rows[i].down)) << rows[i].name;
        // Every palette colour is opaque. Transparency enters only where a colour is faded for
        // use.
        for (const auto& c : all[i].colours) EXPECT_EQ(c.a, 255) << rows[i].name;
        EXPECT_EQ(theme_by_name(rows[i].name), all[i]);
    }
}

TEST(Theme, LookupFallsBackToTheFirstPalette) {
    struct Case {
        const char* given;
        const char* expected;
    };
    // Names match exactly: a different case, a trailing space or "Rose" without its accent all
    // lead to the first palette. "Rosé Pine" and "Emberlane Light" are no palette names either,
    // yet they reach a palette other than the fallback, so the lookup must know them separately.
    const Case cases[] = {
        {"nord", "Orvantis Dark"},
        {"Nord ", "Orvantis Dark"},
        {"", "Orvantis Dark"},
        {"Rosé Pine", "Rosé Pine Dawn"},
        {"Emberlane Dark", "Orvantis Dark"},
        {"Emberlane Light", "Orvantis Light"},
        {"Rose Pine Dawn", "Orvantis Dark"},
        {"Snow", "Snow"},
    };
    for (const auto& c : cases) EXPECT_EQ(theme_by_name(c.given).name, c.expected) << c.given;
}

// A number's sign in colour: 0, -0, NaN, infinities and tiny values, in the
// form most views use (no change counts with the rises) and in the form that
// shows no change in a slot of its own (the report's strong text, the symbol
// search's faint text).
TEST(Theme, SignColour) {
    // The expectations read their colours from this same palette, so the test holds whichever
    // palette the name yields.
    const ThemePalette p = theme_by_name("Dark");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The smallest positive double. It must count as a rise, which rules out any tolerance around
    // zero.
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        double x;
        int plain;    // sign_colour(p, x)
        int neutral;  // sign_colour(p, x, kStrongText)
    };
    // Negative zero equals zero and so takes the same colour. NaN counts as a fall in the plain
    // form and as no change in the other, whatever its sign bit.
    const Case cases[] = {
        {1.0, kUp, kUp},           {-1.0, kDown, kDown},       {0.0, kUp, kStrongText}, {-0.0, kUp, kStrongText},
        {nan, kDown, kStrongText}, {-nan, kDown, kStrongText}, {tiny, kUp, kUp},        {-tiny, kDown, kDown},
        {1e-12, kUp, kUp},         {-1e-12, kDown, kDown},     {inf, kUp, kUp},         {-inf, kDown, kDown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign_colour(p, c.x), p[c.plain]) << c.x;
        EXPECT_EQ(sign_colour(p, c.x, kStrongText), p[c.neutral]) << c.x;
        // Derives the expectation for the faint form: only the slot for no change differs, rises
        // and falls keep their colours.
        const int faint = c.neutral == kStrongText ? kFaintText : c.neutral;
        EXPECT_EQ(sign_colour(p, c.x, kFaintText), p[faint]) << c.x;
    }
}

TEST(Theme, ColourRules) {
    struct Case {
        Rgba got, expected;
    };
    // Mixing rounds to the nearest step: red goes from 13 to 19 by 0.35, which is 15.1, so 0x0F.
    // Fading scales alpha together with the colour, so half of white is 128 in all four channels.
    // A factor above 1 still scales, but each channel stops at 255: doubling 0x102030 gives 32,
    // 64, 96 and an alpha of 255, not 510.
    const Case cases[] = {
        {mix(rgb(0x0D1016), rgb(0x13171E), 0.35f), rgb(0x0F1219)},
        {mix(rgb(0x0F1219), rgb(0xE9ECF1), 0.05f), rgb(0x1A1D24)},
        {mix(rgb(0x000000), rgb(0xFFFFFF), 0.5f), rgb(0x808080)},
        {fade(rgb(0xFFFFFF), 0.5f), Rgba{128, 128, 128, 128}},
        {fade(rgb(0x2FD48A), 0.0f), Rgba{0, 0, 0, 0}},
        {fade(rgb(0x102030), 2.0f), Rgba{32, 64, 96, 255}},
        {soft_tint(rgb(0xE9ECF1), true), fade(rgb(0xE9ECF1), 0.075f)},
        {soft_tint(rgb(0x111820), false), fade(rgb(0x111820), 0.06f)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The dark control and hover fills are the first two mixes checked in ColourRules. In the dark
// palette windows and panels share the background, while in the light one windows are white and
// stand out from the panels.
TEST(Theme, StyleColoursFromPalette) {
    auto dark = style_colours(theme_by_name("Orvantis Dark"));
    EXPECT_EQ(dark.control_fill, rgb(0x0F1219));
    EXPECT_EQ(dark.hover_fill, rgb(0x1A1D24));
    EXPECT_EQ(dark.window_fill, rgb(0x0D1016));
    EXPECT_EQ(dark.panel_fill, rgb(0x0D1016));
    auto light = style_colours(theme_by_name("Orvantis Light"));
    EXPECT_EQ(light.window_fill, rgb(0xFFFFFF));
    EXPECT_EQ(light.panel_fill, rgb(0xF3F5F7));
    EXPECT_EQ(light.window_shadow, (Rgba{16, 24, 32, 26}));
}

TEST(Theme, StyleIsAPureOverwrite) {
    for (const auto& p : theme_palettes()) {
        // One style starts from the toolkit's defaults and the other from odd values, and the
        // second is themed twice. Equal results show that nothing of the earlier style survives
        // and that repeated calls do not add up, which matters because a theme can change many
        // times in one run.
        ImGuiStyle a, b;
        b.FrameRounding = 1234.0f;
        b.Colors[ImGuiCol_Text] = {0.1f, 0.2f, 0.3f, 0.4f};
        theme_style(p, a);
        theme_style(p, b);
        theme_style(p, b);
        EXPECT_EQ(std::memcmp(a.Colors, b.Colors, sizeof a.Colors), 0) << p.name;
        EXPECT_EQ(b.FrameRounding, a.FrameRounding);
        EXPECT_EQ(b.WindowRounding, a.WindowRounding);
        EXPECT_EQ(b.FramePadding.x, a.FramePadding.x);
        EXPECT_EQ(a.FrameRounding, 9.0f);
        EXPECT_EQ(a.ItemSpacing.x, 8.0f);
    }
}

// Scroll bars rest invisible and show in the foreground colour while used;
// the sizes the toolkit's record holds come from the one table of metrics.
TEST(Theme, StyleCarriesEveryMetric) {
    const ThemePalette p = theme_by_name("Orvantis Dark");
    ImGuiStyle st;
    theme_style(p, st);
    const Rgba fg = p[kStrongText];
    struct Case {
        ImGuiCol slot;
        Rgba want;
    } cases[] = {
        {ImGuiCol_ScrollbarBg, fade(fg, 0.0f)},
        {ImGuiCol_ScrollbarGrab, fade(fg, 0.0f)},
        {ImGuiCol_ScrollbarGrabHovered, fg},
        {ImGuiCol_ScrollbarGrabActive, fg},
    };
    // The style stores colours as floats, so both sides are compared as packed 32-bit words.
    for (const auto& c : cases)
        EXPECT_EQ(to_imgui_colour(c.want), ImGui::ColorConvertFloat4ToU32(st.Colors[c.slot])) << c.slot;
    // At full strength the grab takes the foreground colour itself, while the track behind it
    // stays at 0.7 of it.
    set_scroll_bar_colours(p, st, 1.0f);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(st.Colors[ImGuiCol_ScrollbarBg]), to_imgui_colour(fade(fg, 0.7f)));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(st.Colors[ImGuiCol_ScrollbarGrab]), to_imgui_colour(fg));
    // Sizes without a slot in the toolkit's style are checked in the table itself. Those that have
    // one are checked in the style after theme_style has filled it.
    const StyleMetrics& m = kStyleMetrics;
    EXPECT_EQ(m.slider_width, 170.0f);
    EXPECT_EQ(m.slider_rail_height, 5.0f);
    EXPECT_EQ(m.menu_margin, 6.0f);
    EXPECT_EQ(m.animation_time, 0.18);
    EXPECT_EQ(m.scroll_floating_allocated_width, 12.0f);
    EXPECT_EQ(m.scroll_inner_margin, 4.0f);
    EXPECT_EQ(m.scroll_outer_margin, 2.0f);
    EXPECT_FALSE(m.selectable_labels);
    EXPECT_EQ(st.ScrollbarSize, 6.0f);
    EXPECT_EQ(st.GrabMinSize, 12.0f);
    EXPECT_EQ(st.PopupRounding, 12.0f);
    EXPECT_EQ(st.WindowPadding.x, 20.0f);
    EXPECT_EQ(st.FramePadding.y, 6.0f);
}

TEST(Theme, ClearColourIsTheBackgroundWithoutGamma) {
    ThemePalette p = theme_by_name("Orvantis Dark");
    // The three channels are chosen to show the conversion: 128 / 255 is 0.50196, whereas a
    // conversion to linear light would give about 0.22.
    p.colours[kBackground] = Rgba{255, 0, 128, 255};
    auto c = clear_color_of(p);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_NEAR(c[2], 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
}

// Stands in for the settings file and the window. The save hook records the name and then returns
// fail_with, where an empty string means success, so failed attempts are recorded too. Both hooks
// hold a pointer to this object, which must outlive them.
struct Recorder {
    int repaints = 0;
    std::vector<std::string> saved;
    std::string fail_with;
    ThemeSwitchHooks hooks() {
        return {[this](std::string_view n) {
                    saved.emplace_back(n);
                    return fail_with;
                },
                [this] { ++repaints; }};
    }
};

TEST(Theme, SwitchingToTheShownThemeStartsNoFadeButSaves) {
    auto state = ThemeState::starting_with("Orvantis Dark");
    Recorder r;
    // Choosing the theme already shown has nothing to fade and asks for no repaint, but the choice
    // must still be stored.
    apply_theme(state, 10.0, "Orvantis Dark", r.hooks());
    EXPECT_FALSE(state.theme_fading);
    EXPECT_EQ(r.repaints, 0);
    EXPECT_EQ(r.saved, std::vector<std::string>{"Orvantis Dark"});
    // An unknown name shows the first palette but is saved as given.
    apply_theme(state, 10.0, "nord", r.hooks());
    EXPECT_FALSE(state.theme_fading);
    EXPECT_EQ(r.saved.back(), "nord");
}

TEST(Theme, FadeFromDarkToLight) {
    auto state = ThemeState::starting_with("Orvantis Dark");
    Recorder r;
    apply_theme(state, 100.0, "Orvantis Light", r.hooks());
    ASSERT_TRUE(state.theme_fading);
    // The switch itself asks for a first repaint, so that a frame comes to advance the fade.
    EXPECT_EQ(r.repaints, 1);
    const ThemePalette dark = theme_by_name("Orvantis Dark");
    const ThemePalette light = theme_by_name("Orvantis Light");
    struct Step {
        double at;
        bool dark_flag;
        bool done;
    };
    // e passes 0.5 at t = 0.5, 0.175 s into the fade.
    for (auto s : {Step{100.1, true, false}, Step{100.17, true, false}, Step{100.18, false, false},
                   Step{100.3, false, false}, Step{100.35, false, true}}) {
        // The name is the new theme's from the first step on, but the dark flag changes at the
        // middle of the fade: 0.17 s is still dark and 0.18 s is light. The call returns true on
        // the step that ends the fade.
        bool ended = step_theme_fade(state, s.at, [&] { ++r.repaints; });
        EXPECT_EQ(state.theme.dark, s.dark_flag) << s.at;
        EXPECT_EQ(ended, s.done) << s.at;
        EXPECT_EQ(state.theme.name, "Orvantis Light");
    }
    EXPECT_FALSE(state.theme_fading);
    // The fade must end on the target palette exactly, with no rounding left over from blending.
    EXPECT_EQ(state.theme, light);
    // Halfway through the eased fade every channel sits halfway, rounded half away from zero.
    ThemePalette half = blend_palettes(dark, light, 0.5);
    // Worked by channel: 13 and 243 give 128 (0x80), 16 and 245 give 130.5 and so 131 (0x83), 22
    // and 247 give 134.5 and so 135 (0x87).
    EXPECT_EQ(half[kBackground], (Rgba{0x80, 0x83, 0x87, 0xFF}));
}

TEST(Theme, InterruptedFadeContinuesFromTheShownBlend) {
    auto state = ThemeState::starting_with("Orvantis Dark");
    Recorder r;
    apply_theme(state, 0.0, "Orvantis Light", r.hooks());
    step_theme_fade(state, 0.1, {});
    // Kept because the second switch must start from this blend. Starting from either full palette
    // would make the colours jump.
    ThemePalette shown = state.theme;
    apply_theme(state, 0.1, "Nord", r.hooks());
    EXPECT_EQ(state.theme_from, shown);
    EXPECT_EQ(state.theme_to.name, "Nord");
    EXPECT_DOUBLE_EQ(state.theme_fade_started, 0.1);
    step_theme_fade(state, 0.3, {});
    EXPECT_TRUE(state.theme_fading);  // a fresh 0.35 s
    // 0.35 s after the second switch at 0.1, which ends the fade.
    step_theme_fade(state, 0.45, {});
    EXPECT_EQ(state.theme, theme_by_name("Nord"));
    // Re-applying the target while it fades still restarts the fade.
    apply_theme(state, 1.0, "Nord", r.hooks());
    // Nord is fully shown by this time, so choosing it again starts no fade.
    EXPECT_FALSE(state.theme_fading);
}

// A theme that could not be stored is not shown either: otherwise the next
// appearance save, which writes the stored theme, would silently switch back.
TEST(Theme, FailedSaveKeepsTheStoredTheme) {
    auto state = ThemeState::starting_with("Orvantis Dark");
    // A copy of the whole state, to show that a failed save leaves both the shown theme and the
    // target as they were.
    const ThemeState before = state;
    Recorder r;
    r.fail_with = "disk full";
    EXPECT_EQ(apply_theme(state, 5.0, "Snow", r.hooks()), "disk full");
    EXPECT_FALSE(state.theme_fading);
    EXPECT_EQ(state.theme, before.theme);
    EXPECT_EQ(state.theme_to, before.theme_to);
    EXPECT_EQ(r.repaints, 0);
    r.fail_with.clear();
    EXPECT_EQ(apply_theme(state, 6.0, "Snow", r.hooks()), "");
    EXPECT_TRUE(state.theme_fading);
    EXPECT_EQ(state.theme_to.name, "Snow");
    // Both attempts reached the save hook, the failed one included.
    EXPECT_EQ(r.saved, (std::vector<std::string>{"Snow", "Snow"}));
}

TEST(Theme, FailedSaveGoesToTheRecentActions) {
    test::TempDir dir;
    // Sends the log into the temporary directory for this test. It is declared after the
    // directory, so it is undone before the directory goes away.
    const ::orv::test::LogPathScope log_here(dir / "log");
    auto state = ThemeState::starting_with("Orvantis Dark");
    Recorder r;
    r.fail_with = "disk full";
    EXPECT_EQ(apply_theme(state, 0.0, "Snow", r.hooks()), "disk full");
    // The failure above is only held as a recent action. Writing a log line brings the list into
    // the file, so this must come before the file is read.
    base::write_log_line("TEST", "x");
    std::ifstream in(dir / "log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Recent actions:\n"), std::string::npos);
    // The search begins just after the part of the entry that varies with time.
    EXPECT_NE(log.find("s  couldn't save theme: disk full\n"), std::string::npos);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// A stored colour reaches the painter premultiplied: half-transparent white
// paints as half-strength white, an opaque colour unchanged, a clear one as nothing.
TEST(Theme, StoredColoursArePremultipliedForThePainter) {
    struct Case {
        std::uint32_t stored;
        Rgba painted;
    };
    // The stored word has red in its highest byte and alpha in its lowest, so 0xFF000000 is red
    // with alpha 0, not opaque black. In the second row alpha 0x80 is 128, and 255 * 128 / 255
    // gives 128 for each colour channel.
    const Case cases[] = {
        {0xFFFFFFFF, Rgba{255, 255, 255, 255}},
        {0xFFFFFF80, Rgba{128, 128, 128, 128}},
        {0x2962FFFF, Rgba{0x29, 0x62, 0xFF, 255}},
        {0xFF000000, Rgba{0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(color_from_rgba_word(c.stored), c.painted) << std::hex << c.stored;
}

}  // namespace
}  // namespace orv::app
