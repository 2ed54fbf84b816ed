/*
 * Draws a column of toggle buttons from a table and, at its foot, buttons that only report what
 * was clicked. A click in the column changes the arrangement directly, so at most one sidebar
 * widget is open, while the foot's choices go back to the caller to carry out. Both parts share
 * the button size and the gap, one counting down from the top and the other up from the bottom of
 * the same area.
 */
#include "app/shell/icon_rail.hpp"

#include "app/agent/chat_icon.hpp"
#include "app/motion.hpp"
#include "app/widgets/widget_ui.hpp"
#include "app/shell_state.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::app {

namespace {

struct RailEntry {
    Widget widget;
    char32_t glyph;
    std::string_view tip;
};

// The order here is the order on screen, and the position also goes into each button's widget id.
constexpr RailEntry kRail[] = {
    {Widget::Watchlist, icon::kListBullets, "Watchlist"},
    {Widget::Alerts, icon::kWarningCircle, "Alerts"},
    {Widget::ObjectTree, icon::kStack, "Object tree and data window"},
    {Widget::Hotlists, icon::kFire, "Hotlists"},
    {Widget::Dom, icon::kRowsPlusBottom, "Depth of market"},
    {Widget::Calendar, icon::kCalendarDots, "Calendar"},
    {Widget::News, icon::kNewspaper, "News"},
    {Widget::Notifications, icon::kBellSimple, "Notifications"},
    {Widget::Claude, 0, "Agent"},  // painted: agent_rail_button
};

constexpr float kRailButton = 34.0f;

// The agent's button: its chat icon brightens and wiggles as the pointer
// comes, and its background fades in with the hover or the selection.
bool agent_rail_button(PanelEnv& env, Rect r, WidgetId id, std::string_view tip, bool selected) {
    const Response resp = interact(r, id, Sense::Click);
    const float h = animate_value(env.ui, id, resp.hovered ? 1.0f : 0.0f, 0.22f);
    // The selection fades under an id of its own, so it does not disturb the hover animation kept
    // under the button's id.
    const float s = animate_value(env.ui, derived_id(id, "selected"), selected ? 1.0f : 0.0f, 0.12f);
    // The stronger of hover and selection sets the look: selected with the pointer away, h is 0
    // and s is 1, so t stays 1.
    const float t = std::clamp(std::isnan(s) ? h : std::max(h, s), 0.0f, 1.0f);
    const ThemePalette& p = env.palette;
    env.painter.rect_filled(r, fade(fade(p[kStrongText], p.dark ? 0.075f : 0.06f), t), 7.0f);
    // The sine is 0 at h = 0 and h = 1 and peaks at h = 0.5, so the icon moves only while the
    // hover fades in or out and rests once it has settled. Selection alone does not move it.
    paint_chat_icon(env.painter, r.center(), 9.86f, p, 0.82f + 0.18f * t, std::sin(std::numbers::pi_v<float> * h));
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    hover_text(resp, tip);
    return resp.clicked;
}

}  // namespace

RailFooterChoice icon_rail_panel(const IconRailContext& ctx, PanelEnv& env, Rect area) {
    const Rect inner{{area.min.x, area.min.y + 6.0f}, {area.max.x, area.max.y - 6.0f}};
    WidgetEnv w = env.widgets();
    float y = inner.min.y;
    const float x = inner.center().x - kRailButton * 0.5f;
    for (std::size_t i = 0; i < std::size(kRail); ++i) {
        const RailEntry& e = kRail[i];
        // Taken before the click is handled: it decides whether the click closes or opens, and the
        // button's selected look follows on the next frame.
        const bool open = ctx.arrangement.widget == e.widget;
        const Rect r{{x, y}, {x + kRailButton, y + kRailButton}};
        const bool clicked =
            e.widget == Widget::Claude
                ? agent_rail_button(env, r, widget_id("rail", int(i)), e.tip, open)
                : icon_button(w, r, widget_id("rail", int(i)), icon::text(e.glyph), e.tip, open).clicked;
        if (clicked) {
            if (open) ctx.arrangement.widget.reset();
            else ctx.arrangement.widget = e.widget;
        }
        // Unread notices mark their button.
        if (e.widget == Widget::Notifications && ctx.unread_notes)
            env.painter.circle_filled({r.max.x - 8.0f, r.min.y + 8.0f}, 3.5f, env.palette[kAccent]);
        y += kRailButton + 4.0f;
    }
    return rail_footer_buttons(ctx.settings_page, env, inner);
}

RailFooterChoice rail_footer_buttons(const std::optional<std::uint8_t>& settings_page, PanelEnv& env, Rect area) {
    RailFooterChoice choice;
    WidgetEnv w = env.widgets();
    const float x = area.center().x - kRailButton * 0.5f;
    float y = area.max.y - kRailButton;
    // The theme button shows the theme it leads to, so a dark window gets the sun.
    const bool dark = env.palette.dark;
    const Rect theme_r{{x, y}, {x + kRailButton, y + kRailButton}};
    if (icon_button(w, theme_r, widget_id("rail-theme"), icon::text(dark ? icon::kSun : icon::kMoon),
                    dark ? "Switch to light theme" : "Switch to dark theme", false)
            .clicked)
        choice.switch_theme = true;
    // With the area ending at 600, the theme button spans 566 to 600 and the keyboard button 528
    // to 562.
    y -= kRailButton + 4.0f;
    const Rect keys_r{{x, y}, {x + kRailButton, y + kRailButton}};
    // An empty page never equals a page number, so the button is unlit while no settings page is
    // shown.
    if (icon_button(w, keys_r, widget_id("rail-keys"), icon::text(icon::kKeyboard), "Keyboard shortcuts",
                    settings_page == kShortcutsPage)
            .clicked)
        choice.toggle_shortcuts = true;
    return choice;
}

}  // namespace orv::app
