/*
 * Draws the bottom panel and turns clicks and drags on it into changes of the Arrangement.
 * bottom_panel_ui works in a fixed order: the resize handle, then the tab strip, which may open,
 * switch or close a tab, and last the content. The content drawn is that of shown_tab, which
 * outlasts the open tab, so there is something to draw while the panel closes and to return to
 * when it opens again.
 */
#include "app/shell/bottom_panel.hpp"

#include "app/ui/icons.hpp"
#include "app/widgets/sliders.hpp"
#include "app/widgets/widget_ui.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

// The limit leaves 293 of the window to the rest but does not fall under 140, as std::clamp needs
// its low bound no greater than its high one. In a window of 800 the limit is 507, so a stored
// height of 600 counts as 507 and a drag of 20 down leaves 487.
float dragged_panel_height(float panel_h, float present_height, float window_height, bool maximized, float dy) {
    // While maximised, the stored height is not the one on screen, so the drag starts from the
    // present height less the 32 of the tab strip.
    if (maximized) panel_h = present_height - 32.0f;
    const float largest = std::max(window_height - 293.0f, 140.0f);
    return std::clamp(std::min(panel_h, largest) - dy, 140.0f, largest);
}

void bottom_tab_strip(Arrangement& a, const BottomPanelState& bottom, PanelEnv& env, Rect strip) {
    WidgetEnv w = env.widgets();
    RowCursor right(strip, true, 2.0f);
    {
        const bool open = a.tab.has_value();
        if (icon_button(w, right.take(26.0f, 26.0f), widget_id("bt-collapse"),
                        icon::text(open ? icon::kCaretDown : icon::kCaretUp), open ? "Collapse panel" : "Open panel",
                        false)
                .clicked) {
            if (open) a.tab.reset();
            else a.tab = bottom.shown_tab;
        }
    }
    if (icon_button(w, right.take(26.0f, 26.0f), widget_id("bt-maximize"),
                    icon::text(a.panel_max ? icon::kRestore : icon::kMaximize),
                    a.panel_max ? "Restore panel" : "Maximize panel", false)
            .clicked) {
        a.panel_max = !a.panel_max;
        // Maximising a closed panel opens it too; restoring leaves the tab as it is.
        if (a.panel_max && !a.tab) a.tab = bottom.shown_tab;
    }
    const Rect rest = right.rest();
    // On a narrow strip the tabs are cut off here instead of being painted over the two buttons.
    ClipScope clip_rest(env.painter, rest);
    RowCursor row(rest, false, 2.0f);
    for (std::size_t i = 0; i < kBottomTabLabels.size(); ++i) {
        const BottomTab tab = static_cast<BottomTab>(i);
        const Vec2 size = pill_button_size(env.painter, kBottomTabLabels[i]);
        const Response r =
            pill_button(w, row.take(size.x, size.y), widget_id("bt-tab", int(i)), kBottomTabLabels[i], a.tab == tab);
        if (r.clicked) {
            if (a.tab == tab) a.tab.reset();
            else a.tab = tab;
        }
    }
    clip_rest.end();
}

std::optional<Rect> bottom_panel_ui(const BottomPanelContext& ctx, PanelEnv& env, Rect area, float openness,
                                    bool sidebar_open) {
    Arrangement& a = ctx.arrangement;
    BottomPanelState& bottom = ctx.bottom;
    if (openness > 0.0f) {
        // The gap between the chart's bar above and the tab strip: over neither.
        const Rect handle{{area.min.x, area.min.y - 3.0f}, {area.max.x, area.min.y + 3.0f}};
        WidgetUi edge(env.ui, env.painter, handle, widget_id("bottom-panel"));
        if (const float dy = resize_handle(edge, env.palette, handle, "panel-resize", false); dy != 0.0f) {
            // Rounds the height down to a multiple of 1/32: 900.05 becomes 900.03125.
            const float window_h = std::floor(ImGui::GetMainViewport()->WorkSize.y * 32.0f) / 32.0f;
            // Worked out while panel_max still holds its old value; clearing the flag first would
            // make a maximised panel jump to its stored height.
            a.panel_h = dragged_panel_height(a.panel_h, area.height(), window_h, a.panel_max, dy);
            a.panel_max = false;
        }
    }
    const Rect strip{{area.min.x + 8.0f, area.min.y}, {area.max.x - 8.0f, area.min.y + 32.0f}};
    bottom_tab_strip(a, bottom, env, strip);
    // Comes after the strip, so a tab picked in this frame is the one drawn below.
    if (a.tab) bottom.shown_tab = *a.tab;
    // A closed panel still shows its strip, but no content is drawn and the caller gets no
    // rectangle.
    if (openness <= 0.01f) return std::nullopt;
    const Rect content{{area.min.x + 5.0f, area.min.y + 32.0f},
                       {area.max.x - (sidebar_open ? 0.0f : 5.0f), area.max.y - 5.0f}};
    env.painter.rect_filled(content, env.palette[kBackground], 0.0f);
    const float inset = bottom.shown_tab == BottomTab::Editor ? 0.0f : 12.0f;
    const Rect region{{content.min.x + inset, content.min.y + inset}, {content.max.x - inset, content.max.y - inset}};
    ClipScope clip_region(env.painter, region);
    ctx.draw_tab(bottom.shown_tab, region);
    clip_region.end();
    return content;
}

}  // namespace orv::app
