/*
 * Paints the settings view over the given area: a column of tabs, a close button, and the current
 * page's body inside a scroll area. The body comes from the caller and draws through a WidgetUi
 * set up here, whose final cursor tells the scroll area how tall the page was. A picked tab is
 * written back to the context at the very end, and closing is only reported, so the caller has to
 * clear the page.
 */
#include "app/shell/settings_frame.hpp"

#include "app/ui/item_log.hpp"

#include "app/motion.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/colour_rules.hpp"
#include "app/widgets/widget_ui.hpp"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace orv::app {

namespace {

// Indexed by page number alongside the page names, so both must keep the same order and each page
// needs an icon here.
constexpr std::array<char32_t, 6> kSettingsPageIcons{icon::kSlidersPage, icon::kChartLine,  icon::kDatabasePage,
                                                     icon::kKeyboard,    icon::kArrowsPage, icon::kLegendInfo};
constexpr std::string_view kSettingsHeading = "Settings";
constexpr std::string_view kSettingsCloseTip = "Close (Esc)";
constexpr char32_t kSettingsCloseGlyph = 0xE4F6;
constexpr FontSpec kSettingsTitleFont{FontFamily::Semibold, 18.0f};
constexpr FontSpec kSettingsTabFont{FontFamily::Medium, 13.5f};
constexpr FontSpec kSettingsTabIconFont{FontFamily::Medium, 15.0f};

// Takes the vertical middle of the text, not its top: text 16 high around 100 starts at 92. This
// lines up icon and label despite their different sizes.
void centred_left(Painter& painter, float x, float cy, FontSpec font, Rgba colour, std::string_view text) {
    const Vec2 size = painter.text_size(font, text);
    painter.text({x, cy - size.y * 0.5f}, font, colour, text);
}

}  // namespace

// The step is at 760: an area 759 wide gets the narrow column, one of 760 the wide one.
float settings_column_width(float area_width) { return area_width < 760.0f ? 188.0f : 220.0f; }

bool settings_view_frame(const SettingsFrameContext& ctx, PanelEnv& env, Rect area, const SettingsPageBody& body) {
    if (!ctx.page) return false;
    // A page number past the end shows the last page instead of reading outside the names and
    // icons. The context's own number is left as it is until a tab is picked.
    const std::uint8_t page = std::min<std::uint8_t>(*ctx.page, kSettingsPageNames.size() - 1);
    const ThemePalette& p = env.palette;
    Painter& painter = env.painter;
    painter.rect_filled(area, p[kBackground], 0.0f);
    const float x = area.min.x + settings_column_width(area.width());
    painter.line({x, area.min.y}, {x, area.max.y}, fade(p[kBorder], 0.7f), 1.0f);

    // The tab column.
    float y = area.min.y + 16.0f;
    painter.text({area.min.x + 12.0f, y}, kSettingsTitleFont, p[kStrongText], kSettingsHeading);
    y += painter.text_size(kSettingsTitleFont, kSettingsHeading).y + 14.0f;
    // The pick is held until the end of the frame, so the lit tab, the title, the scroll area and
    // the body all belong to the same page.
    std::optional<std::uint8_t> picked;
    for (std::uint8_t i = 0; i < kSettingsPageNames.size(); ++i) {
        const Rect row{{area.min.x + 12.0f, y}, {x - 12.0f, y + 34.0f}};
        const WidgetId id = widget_id("settings-tab", i);
        note_item_label(id, kSettingsPageNames[i]);
        const Response r = interact(row, id, Sense::Click);
        const float t = animate_value(env.ui, id, r.hovered ? 1.0f : 0.0f, 0.12f);
        painter.rect_filled(row, hover_wash(p, t), 8.0f);
        if (i == page) painter.rect_filled(row, selected_fill(p), 8.0f);
        const Rgba ink = i == page ? p[kAccent] : p[kStrongText];
        centred_left(painter, row.min.x + 12.0f, row.center().y, kSettingsTabIconFont, ink,
                     icon::text(kSettingsPageIcons[i]));
        centred_left(painter, row.min.x + 36.0f, row.center().y, kSettingsTabFont, ink, kSettingsPageNames[i]);
        if (r.hovered) set_cursor(Cursor::PointingHand);
        if (r.clicked) picked = i;
        y = row.max.y + 2.0f;
    }

    // The close button, top right.
    WidgetEnv w = env.widgets();
    const Rect close{{area.max.x - 44.0f, area.min.y + 12.0f}, {area.max.x - 14.0f, area.min.y + 42.0f}};
    const bool closing =
        icon_button(w, close, widget_id("settings-close"), icon::text(kSettingsCloseGlyph), kSettingsCloseTip, false)
            .clicked;

    // The content column: the page title over a scroll area of its own per page.
    const Rect content{{x + 33.0f, area.min.y + 18.0f}, {area.max.x - 24.0f, area.max.y - 8.0f}};
    painter.text(content.min, kSettingsTitleFont, p[kStrongText], kSettingsPageNames[page]);
    const float top = content.min.y + painter.text_size(kSettingsTitleFont, kSettingsPageNames[page]).y + 14.0f;
    const SettingsStillOptions& still = ctx.still;
    ImGui::SetCursorScreenPos({content.min.x, top});
    // The child below has the same name on every page; the page number makes its id differ, so
    // each page keeps its own scroll position.
    ImGui::PushID(int(page));
    // The height stays at least 1 in a very low window, because ImGui reads a child size of zero
    // or less as relative to the room left.
    const Rect view{{content.min.x, top}, {content.max.x, std::max(top + 1.0f, content.max.y)}};
    if (ImGui::BeginChild("settings", {view.width(), view.height()})) {
        if (still.scroll_offset) ImGui::SetScrollY(*still.scroll_offset);
        // The page paints through the frame's painter, cut to the scroll area;
        // its rows sit at the scrolled cursor, and the room they took scrolls.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // The width below is 60% of this, held between 720 and 1200 and never wider than the room
        // less 14: 1500 gives 900, 1000 gives 720, and 600 gives 586.
        const float avail = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        // The column grows with a large window, but long lines stay readable.
        const float width = std::max(1.0f, std::min(std::clamp(avail * 0.6f, 720.0f, 1200.0f), avail - 14.0f));
        // The page's height is not known until its body has run, so the region's bottom is put far
        // out of reach.
        WidgetUi page_ui(env.ui, painter, {{at.x, at.y}, {at.x + width, at.y + 1.0e6f}},
                         widget_id("settings-page", page));
        page_ui.set_clip(view);
        ClipScope clip_view(painter, view);
        // Calling an empty std::function would throw; without a body the frame shows just the
        // title and an empty page.
        if (body) body(page, still.scroll_end, page_ui);
        clip_view.end();
        page_ui.add_space(24.0f);
        // Fields placed the toolkit's cursor: the room the page took starts at its top again.
        ImGui::SetCursorScreenPos(at);
        // Tells ImGui how much room the page took, which sets the scroll range: a page starting at
        // 100 with its cursor ending at 900 reports 800. Both ends move with the scroll, so the
        // difference does not depend on it.
        ImGui::Dummy({width, std::max(1.0f, page_ui.cursor().y - at.y)});
        // Must follow the dummy item, since it scrolls to the item placed last, here to the page's
        // bottom edge.
        if (still.scroll_end) ImGui::SetScrollHereY(1.0f);
    }
    // Needed even when BeginChild returned false, so it stands outside the block.
    ImGui::EndChild();
    ImGui::PopID();

    if (picked) ctx.page = *picked;
    return closing;
}

}  // namespace orv::app
