// The chart toolbar's interval menu: the built-in intervals by section, the favourites and a custom one.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/favorites.hpp"
#include "core/workspace.hpp"
#include "app/motion.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "app/notes/save_notice.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

namespace orv::app {

namespace {

// Intervals of one section must stand together: the menu starts a new heading whenever the
// section's name changes, so a stray entry would repeat one. The position also goes into the ids
// of the row and its star.
constexpr core::Timeframe kBuiltIn[] = {
    {1, core::TimeUnit::Minute},  {3, core::TimeUnit::Minute},  {5, core::TimeUnit::Minute},
    {15, core::TimeUnit::Minute}, {30, core::TimeUnit::Minute}, {45, core::TimeUnit::Minute},
    {1, core::TimeUnit::Hour},    {2, core::TimeUnit::Hour},    {3, core::TimeUnit::Hour},
    {4, core::TimeUnit::Hour},    {1, core::TimeUnit::Day},     {1, core::TimeUnit::Week},
    {1, core::TimeUnit::Month},
};

// Days, weeks and months share the last section. The menu compares the returned names to find
// where a section begins.
std::string_view section_of(core::TimeUnit u) {
    switch (u) {
        case core::TimeUnit::Second:
        case core::TimeUnit::Minute: return "MINUTES";
        case core::TimeUnit::Hour: return "HOURS";
        default: return "DAYS";
    }
}

std::string_view unit_name(core::TimeUnit u) {
    switch (u) {
        case core::TimeUnit::Second: return "second";
        case core::TimeUnit::Minute: return "minute";
        case core::TimeUnit::Hour: return "hour";
        case core::TimeUnit::Day: return "day";
        case core::TimeUnit::Week: return "week";
        case core::TimeUnit::Month: return "month";
    }
    // Reached only by a value that matches no case above; its label then has a count and no unit.
    return "";
}

// The key under which the half-typed text stays in the interface's memory from one frame to the
// next.
constexpr WidgetId kCustomText = 0x7B20'0001;
using CustomText = std::array<char, 32>;

// Only a count of one stays singular: "1 hour", but "45 minutes".
std::string interval_row_label(core::Timeframe tf) {
    std::string s = std::to_string(tf.count) + " " + std::string(unit_name(tf.unit));
    if (tf.count != 1) s += "s";
    return s;
}

void section_label(MenuBody& menu, std::string_view text) {
    menu.space(2.0f);
    const Rect r = menu.row(20.0f);
    const FontSpec f{FontFamily::Semibold, 11.0f};
    const Vec2 s = menu.env.painter.text_size(f, text);
    menu.env.painter.text({r.min.x + 10.0f, r.center().y - s.y * 0.5f}, f, menu.env.palette[kFaintText], text);
}

// The typed interval, blanks around it ignored; an empty field is no interval.
std::optional<core::Timeframe> custom_interval(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // Blanks alone end here too, while " 7m " reaches the parser as "7m".
    if (text.empty()) return std::nullopt;
    return core::parse_timeframe_text(text);
}

}  // namespace

std::optional<core::Timeframe> interval_menu(core::StoreWrite can_write, const FavouritesMenuContext& ctx,
                                             const Chart& chart, MenuBody& menu) {
    WidgetEnv& w = menu.env;
    const ThemePalette& p = w.palette;
    // Holds the favourites as they were when the frame's menu began, so a star clicked below
    // changes its look on the next frame.
    const std::vector<core::Timeframe> favourites = favorite_intervals(ctx.workspace);
    const core::Timeframe active = chart.tf;
    std::optional<core::Timeframe> chosen;
    const Vec2 pointer = pointer_position();
    std::string_view section;
    for (std::size_t i = 0; i < std::size(kBuiltIn); ++i) {
        const core::Timeframe tf = kBuiltIn[i];
        // The section starts out empty, so the first row gets a heading without a separator above
        // it, and each later change of section gets both.
        if (section_of(tf.unit) != section) {
            if (!section.empty()) paint_menu_separator(w.painter, p, menu.row(9.0f));
            section = section_of(tf.unit);
            section_label(menu, section);
        }
        const Rect row = menu.row(28.0f);
        // A square of 24 whose centre lies 16 in from the row's right edge: in a row from 0 to 200
        // it spans 172 to 196.
        const Rect star{{row.max.x - 16.0f - 12.0f, row.center().y - 12.0f},
                        {row.max.x - 16.0f + 12.0f, row.center().y + 12.0f}};
        const bool favourite = std::find(favourites.begin(), favourites.end(), tf) != favourites.end();
        const Response star_r = interact(star, widget_id("iv-star", int(i)), Sense::Click);
        const Response row_r = interact(row, widget_id("iv-row", int(i)), Sense::Click);
        // Row and star feed one hover value, so the wash does not fade when the pointer moves from
        // the label onto the star. The changed id keeps this animation apart from others under the
        // row's own id.
        const float h =
            animate_value(w.ui, row_r.id ^ 0x68u, (row_r.hovered || star_r.hovered) ? 1.0f : 0.0f, kHoverSeconds);
        if (row_r.hovered || star_r.hovered) set_cursor(Cursor::PointingHand);
        const bool is_active = tf == active;
        if (is_active) w.painter.rect_filled(row, selected_fill(p), 7.0f);
        w.painter.rect_filled(row, hover_wash(p, h), 7.0f);
        const FontSpec f{FontFamily::Proportional, 13.5f};
        const std::string label = interval_row_label(tf);
        const Vec2 ls = w.painter.text_size(f, label);
        w.painter.text({row.min.x + 10.0f, row.center().y - ls.y * 0.5f}, f, is_active ? p[kAccent] : p[kStrongText],
                       label);
        // A favourite's star is painted at all times; on other rows an outline fades in with the
        // hover and is stronger while the pointer is on the star itself.
        if (favourite) {
            paint_star(w.painter, star.center(), p[kWarning]);
            hover_text(star_r, kRemoveFromTopBarTip);
        } else {
            hover_text(star_r, kShowInTopBarTip);
            if (h > 0.0f) {
                const FontSpec sf{FontFamily::Proportional, 14.0f};
                const std::string glyph = icon::text(icon::kStar);
                const Vec2 gs = w.painter.text_size(sf, glyph);
                const Rgba c = fade(star.contains(pointer) ? p[kStrongText] : p[kFaintText], h);
                w.painter.text({star.center().x - gs.x * 0.5f, star.center().y - gs.y * 0.5f}, sf, c, glyph);
            }
        }
        // The star is asked first, as it lies inside the row: a click reported by both only
        // toggles the favourite, and the menu stays open so several can be starred in turn.
        if (star_r.clicked) {
            note_save(ctx.notes, "favourites", toggle_favorite_interval(can_write, ctx.workspace, tf));
        } else if (row_r.clicked) {
            chosen = tf;
            menu.close = true;
        }
    }
    paint_menu_separator(w.painter, p, menu.row(9.0f));
    const Rect field = menu.row(30.0f);
    // The first showing puts an empty buffer in memory. The field edits that buffer in place, so
    // text typed but not entered is still there on the next frame.
    CustomText* text = w.ui.memory().find<CustomText>(kCustomText);
    if (!text) text = &w.ui.memory().put(kCustomText, CustomText{});
    ImGui::SetCursorScreenPos({field.min.x, field.min.y});
    ImGui::SetNextItemWidth(field.width());
    // With this flag the field returns true only when Enter is pressed, so a half-typed interval
    // is not parsed. The size passed includes the closing zero, which leaves 31 bytes for text.
    if (ImGui::InputTextWithHint("##custom-interval", kCustomIntervalHint.data(), text->data(), text->size(),
                                 ImGuiInputTextFlags_EnterReturnsTrue)) {
        // Text that is no interval changes nothing: it stays in the field to be corrected and the
        // menu stays open. A valid one clears the field for the next time.
        if (auto tf = custom_interval(text->data())) {
            chosen = *tf;
            text->fill('\0');
            menu.close = true;
        }
    }
    return chosen;
}

}  // namespace orv::app
