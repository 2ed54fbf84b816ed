/*
 * Turns a theme palette into a Dear ImGui style. style_colours() derives the shared fills and
 * outlines, and theme_style() lays them, the palette's own colours and the fixed metrics over the
 * toolkit's stock colours. The scroll bar entries are split off into set_scroll_bar_colours(), so
 * they can change with the bars' visibility without rebuilding the rest. apply_style() writes to
 * the current ImGui context's style, so a context must exist by then.
 */
#include "app/ui/style.hpp"

#include "app/ui/imgui_painter.hpp"

#include <imgui.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr Rgba kStyleBlack{0, 0, 0, 255};
constexpr Rgba kStyleWhite{255, 255, 255, 255};
constexpr Rgba kStyleClear{0, 0, 0, 0};

// The style table holds float channels from 0 to 1, so a channel of 255 becomes 1.0.
ImVec4 v4(Rgba c) { return ImGui::ColorConvertU32ToFloat4(to_imgui_colour(c)); }

}  // namespace

StyleColours style_colours(const ThemePalette& p) {
    const bool dark = p.dark;
    StyleColours s;
    s.control_fill = mix(p[kBackground], p[kRaised], dark ? 0.35f : 0.55f);
    s.outline = mix(p[kBorder], p[kStrongText], dark ? 0.06f : 0.03f);
    // Built on `control_fill`, so that one must be set first; a change to the resting fill shifts
    // the hover fill with it.
    s.hover_fill = mix(s.control_fill, p[kStrongText], dark ? 0.05f : 0.035f);
    s.pressed_fill =
        dark ? mix(mix(p[kBackground], kStyleBlack, 0.3f), p[kAccent], 0.19f) : mix(kStyleWhite, p[kAccent], 0.13f);
    s.hovered_outline = mix(p[kBorder], p[kFaintText], 0.45f);
    s.pressed_outline = fade(p[kAccent], 0.6f);
    s.open_outline = fade(p[kAccent], dark ? 0.32f : 0.4f);
    s.selection_fill = fade(p[kAccent], dark ? 0.26f : 0.2f);
    s.selection_outline = mix(p[kStrongText], p[kAccent], dark ? 0.38f : 0.55f);
    // In a dark theme windows and panels share the background colour; in a light one windows are
    // white and panels keep the background.
    s.window_fill = dark ? p[kBackground] : kStyleWhite;
    s.panel_fill = p[kBackground];
    // The dark theme's shadow is far heavier: alpha 150 of 255 is about 59 %, against about 10 %
    // for 26.
    s.window_shadow = dark ? Rgba{0, 0, 0, 150} : Rgba{16, 24, 32, 26};
    return s;
}

FontSpec text_style_font(TextStyle style) {
    switch (style) {
        case TextStyle::Small: return {FontFamily::Proportional, 11.5f};
        case TextStyle::Body: return {FontFamily::Proportional, 13.5f};
        case TextStyle::Button: return {FontFamily::Medium, 13.5f};
        case TextStyle::Heading: return {FontFamily::Semibold, 22.0f};
        case TextStyle::Monospace: return {FontFamily::Monospace, 13.0f};
    }
    // Reached only by a value outside the listed styles; the default FontSpec equals Body.
    return {};
}

void theme_style(const ThemePalette& p, ImGuiStyle& st) {
    const StyleColours s = style_colours(p);
    // The stock colours come first because they overwrite the whole colour table. Entries not
    // assigned below keep these values, so the choice of dark or light still matters for them.
    if (p.dark) ImGui::StyleColorsDark(&st);
    else ImGui::StyleColorsLight(&st);

    const StyleMetrics& m = kStyleMetrics;
    st.ItemSpacing = {m.item_spacing, m.item_spacing};
    st.ItemInnerSpacing = {8, 6};
    st.FramePadding = {m.button_padding_x, m.button_padding_y};
    st.WindowPadding = {m.window_margin, m.window_margin};
    st.PopupRounding = m.menu_rounding;
    st.WindowRounding = m.window_rounding;
    st.ChildRounding = m.widget_rounding;
    st.FrameRounding = m.widget_rounding;
    st.GrabRounding = m.widget_rounding;
    st.TabRounding = m.widget_rounding;
    st.ScrollbarSize = m.scroll_bar_width;
    // Half the bar's width as the radius gives it fully round ends.
    st.ScrollbarRounding = m.scroll_bar_width * 0.5f;
    st.GrabMinSize = m.scroll_handle_min_length;
    st.WindowBorderSize = 1;
    st.PopupBorderSize = 1;
    st.FrameBorderSize = 1;  // a frame around buttons
    st.WindowMinSize = {m.interact_width, m.interact_height};
    st.IndentSpacing = 20;

    auto& c = st.Colors;
    c[ImGuiCol_Text] = v4(p[kStrongText]);
    c[ImGuiCol_TextDisabled] = v4(p[kFaintText]);
    c[ImGuiCol_WindowBg] = v4(s.window_fill);
    c[ImGuiCol_ChildBg] = v4(s.panel_fill);
    c[ImGuiCol_PopupBg] = v4(p[kFloating]);
    c[ImGuiCol_Border] = v4(s.outline);
    c[ImGuiCol_BorderShadow] = v4(kStyleClear);
    c[ImGuiCol_FrameBg] = v4(s.control_fill);
    c[ImGuiCol_FrameBgHovered] = v4(s.hover_fill);
    c[ImGuiCol_FrameBgActive] = v4(s.pressed_fill);
    c[ImGuiCol_TitleBg] = v4(p[kPanel]);
    c[ImGuiCol_TitleBgActive] = v4(p[kPanel]);
    c[ImGuiCol_TitleBgCollapsed] = v4(p[kPanel]);
    c[ImGuiCol_MenuBarBg] = v4(p[kPanel]);
    c[ImGuiCol_CheckMark] = v4(p[kAccent]);
    c[ImGuiCol_SliderGrab] = v4(p[kAccent]);
    c[ImGuiCol_SliderGrabActive] = v4(p[kAccent]);
    c[ImGuiCol_Button] = v4(s.control_fill);
    c[ImGuiCol_ButtonHovered] = v4(s.hover_fill);
    c[ImGuiCol_ButtonActive] = v4(s.pressed_fill);
    // Dear ImGui draws a selected row with Header, but with HeaderHovered while the pointer is on
    // it, so hovering replaces the selection fill.
    c[ImGuiCol_Header] = v4(s.selection_fill);
    c[ImGuiCol_HeaderHovered] = v4(s.hover_fill);
    c[ImGuiCol_HeaderActive] = v4(s.pressed_fill);
    c[ImGuiCol_Separator] = v4(p[kBorder]);
    c[ImGuiCol_SeparatorHovered] = v4(s.hovered_outline);
    c[ImGuiCol_SeparatorActive] = v4(s.pressed_outline);
    // The resize grip is invisible at rest and shows only when hovered or dragged.
    c[ImGuiCol_ResizeGrip] = v4(kStyleClear);
    c[ImGuiCol_ResizeGripHovered] = v4(s.hovered_outline);
    c[ImGuiCol_ResizeGripActive] = v4(s.pressed_outline);
    c[ImGuiCol_Tab] = v4(s.control_fill);
    c[ImGuiCol_TabHovered] = v4(s.hover_fill);
    c[ImGuiCol_TabActive] = v4(s.pressed_fill);
    c[ImGuiCol_TabUnfocused] = v4(s.control_fill);
    c[ImGuiCol_TabUnfocusedActive] = v4(s.hover_fill);
    c[ImGuiCol_TableHeaderBg] = v4(p[kRaised]);
    c[ImGuiCol_TableBorderStrong] = v4(p[kBorder]);
    c[ImGuiCol_TableBorderLight] = v4(p[kBorder]);
    c[ImGuiCol_TableRowBg] = v4(kStyleClear);
    c[ImGuiCol_TableRowBgAlt] = v4(p[kSubtle]);  // striping stays off unless a table asks
    c[ImGuiCol_TextSelectedBg] = v4(s.selection_fill);
    c[ImGuiCol_DragDropTarget] = v4(p[kAccent]);
    c[ImGuiCol_NavHighlight] = v4(p[kAccent]);
    c[ImGuiCol_NavWindowingHighlight] = v4(p[kAccent]);
    c[ImGuiCol_NavWindowingDimBg] = v4(fade(kStyleBlack, 0.35f));
    c[ImGuiCol_ModalWindowDimBg] = v4(fade(kStyleBlack, p.dark ? 0.45f : 0.25f));
    c[ImGuiCol_PlotLines] = v4(p[kAccent]);
    c[ImGuiCol_PlotHistogram] = v4(p[kAccent]);
    // Every theme change puts the scroll bars back to their dormant look; to keep them visible,
    // set_scroll_bar_colours() has to be called again afterwards.
    set_scroll_bar_colours(p, st, 0.0f);
}

// Writes only the four scroll bar entries. `shown` runs from 0 (dormant) to 1 (interacting), the
// range scroll_bar_visibility() returns.
void set_scroll_bar_colours(const ThemePalette& p, ImGuiStyle& st, float shown) {
    const StyleMetrics& m = kStyleMetrics;
    // Clamping keeps the interpolation between the two opacities.
    const float t = std::clamp(shown, 0.0f, 1.0f);
    // With a dormant opacity of 0 and an interacting one of 0.6, a `shown` of 0.5 gives 0.3.
    auto at = [t](const ScrollOpacity& o) { return o.dormant + (o.interacting - o.dormant) * t; };
    auto& c = st.Colors;
    const Rgba fg = p[kStrongText];
    c[ImGuiCol_ScrollbarBg] = v4(fade(fg, at(m.scroll_background)));
    c[ImGuiCol_ScrollbarGrab] = v4(fade(fg, at(m.scroll_handle)));
    // The pointer on the bar or dragging it is interacting with it.
    c[ImGuiCol_ScrollbarGrabHovered] = v4(fade(fg, m.scroll_handle.interacting));
    // These two ignore `shown`, so a handle in use keeps its full strength even when the rest has
    // faded.
    c[ImGuiCol_ScrollbarGrabActive] = v4(fade(fg, m.scroll_handle.interacting));
}

void apply_style(const ThemePalette& p) { theme_style(p, ImGui::GetStyle()); }

}  // namespace orv::app
