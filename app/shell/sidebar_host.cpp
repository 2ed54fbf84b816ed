/*
 * Draws the sidebar's open widget: a title looked up by the widget's enum value, then a body that
 * the caller's callback draws in the room left under it. Widgets that bring their own header get
 * that room whole. The notifications and market calendar bodies are here as well; the calendar
 * loads its folded sections from the workspace once, flips them on clicks and saves them after
 * each change.
 */
#include "app/shell/sidebar_host.hpp"

#include "app/alerts/alerts_panel.hpp"
#include "app/notes/reveal_notice.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/side/market_calendar.hpp"
#include "app/side/notice_rows.hpp"
#include "app/side/notices_clear_all.hpp"
#include "app/widgets/side_list.hpp"
#include "app/widgets/side_text.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"
#include "app/notes/save_notice.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/notes/notes_state.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

namespace orv::app {

namespace {

constexpr std::string_view kAllCaughtUp = "All caught up";
constexpr std::string_view kCalendarFoldedKey = "calendar_folded";

void empty_message(PanelEnv& env, Rect area, char32_t glyph, std::string_view text) {
    WidgetUi ui(env.ui, env.painter, area, widget_id("side-empty"));
    empty_state(ui, env.palette, icon::text(glyph), text);
}

// Today by the machine's local clock, not the exchange's. `tm` counts years from 1900 and months
// from 0, so March 2025 arrives as 125 and 2 and leaves as 2025 and 3.
core::CivilDate sidebar_today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {std::int16_t(tm.tm_year + 1900), std::uint8_t(tm.tm_mon + 1), std::uint8_t(tm.tm_mday)};
}

// One entry per widget, in the icon rail's order. `own_header`: the body draws its header itself.
struct SidebarEntry {
    Widget kind;
    std::string_view title;
    bool own_header;
};

// Indexed directly by the enum's value, so the rows must stand in the order of Widget's
// enumerators; `kind` takes no part in the lookup. A new enumerator needs its row at the same
// position and a larger array size.
const std::array<SidebarEntry, 9> kSidebarEntries = {{
    {Widget::Watchlist, "Watchlist", true},
    {Widget::Alerts, kAlertsTitle, true},
    {Widget::ObjectTree, "Object tree and data window", false},
    {Widget::Hotlists, "Hotlists", false},
    {Widget::Dom, "Depth of market", false},
    {Widget::Calendar, "Calendar", false},
    {Widget::News, "News", false},
    {Widget::Notifications, "Notifications", false},
    {Widget::Claude, "Agent", true},
}};

const SidebarEntry& entry_of(Widget kind) { return kSidebarEntries[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view widget_title(Widget kind) { return entry_of(kind).title; }

void notifications_body(NotesState& notes, PanelEnv& env, Rect area) {
    // Drawing the list counts as reading it, so the count goes back to zero on each frame the body
    // is shown.
    notes.unread = 0;
    if (notes.list.empty()) return empty_message(env, area, icon::kBellSimple, kAllCaughtUp);
    std::optional<std::string> clicked;
    {
        SideList list(env, widget_id("notices"), area, notice_rows_height(env, notes.list, area.width()));
        // Asking for a row of no height yields the y at which the rows start without using up any
        // room.
        clicked = notice_rows(env, notes.list, area, list.next(0.0f).min.y);
    }
    // A notice's path is shown in the file manager, never opened.
    if (clicked) reveal_with_notice(notes, std::filesystem::path(*clicked));
}

void calendar_body(core::StoreWrite can_write, const CalendarBodyContext& ctx, PanelEnv& env, Rect area) {
    auto& folded = ctx.folded;
    // Read from the workspace only while `folded` holds no value. A setting that can't be had
    // becomes an empty set, which is a value too, so later frames don't ask again and every
    // section starts unfolded.
    if (!folded) {
        const auto stored = core::get_setting(ctx.workspace, kCalendarFoldedKey);
        folded = stored && *stored ? parse_calendar_folded(**stored) : std::set<std::string>{};
    }
    std::vector<std::string> clicked;
    {
        // The body's height is known only once drawn: the last frame's is kept.
        UiMemory& memory = env.ui.memory();
        const WidgetId height_id = widget_id("calendar-height");
        const float* kept = memory.find<float>(height_id);
        // On the first frame no height is kept yet and the area's own stands in. After a fold the
        // list is one frame behind the new height.
        SideList list(env, widget_id("calendar"), area, kept ? *kept : area.height());
        const float top = list.next(0.0f).min.y;
        const Chart& chart = ctx.chart;
        const float h = market_calendar_widget(env, area, top, chart.symbol, chart.exchange_zone,
                                               chart.corporate_events ? &*chart.corporate_events : nullptr, *folded,
                                               sidebar_today(), clicked);
        memory.put(height_id, h);
    }
    if (clicked.empty()) return;
    // Erase returns 0 for a key that wasn't there, which makes this a toggle: with {a} folded and
    // a and b clicked, {b} remains.
    for (const std::string& key : clicked)
        if (!folded->erase(key)) folded->insert(key);
    // The set in memory has already changed here; the outcome of the write goes to note_save.
    note_save(ctx.notes, "calendar sections",
              core::put_setting(can_write, ctx.workspace, kCalendarFoldedKey, calendar_folded_text(*folded)));
}

// The left edge moves, so dx is subtracted: at 300, a drag of -40 gives 340, and a drag of 100
// gives 200, held at 220.
float sidebar_dragged_width(float width, float dx) { return std::clamp(width - dx, 220.0f, 560.0f); }

float widget_header(PanelEnv& env, Rect row, Widget kind, NotesState& notes) {
    const float height = side_header(env, row, widget_title(kind));
    if (kind == Widget::Notifications) {
        // The row comes in as tall as the whole inner area; it is cut to the header's height so
        // that the button lands beside the title.
        row.max.y = row.min.y + height;
        WidgetEnv w = env.widgets();
        RowCursor right(row, true, 4.0f);
        notices_clear_all(w, right, notes);
    }
    return height;
}

void sidebar_host(NotesState& notes, const std::function<void(Widget, Rect)>& draw_body, PanelEnv& env, Rect card,
                  Widget kind) {
    const SidebarEntry& e = entry_of(kind);
    // The watchlist and the object tree lay out their own card; the others sit inside its margins.
    if (kind == Widget::Watchlist || kind == Widget::ObjectTree) {
        if (kind == Widget::ObjectTree) {
            const Rect inner{{card.min.x + 12.0f, card.min.y + 10.0f}, {card.max.x - 12.0f, card.max.y}};
            const float h = widget_header(env, inner, kind, notes);
            // Only the title is inset at the sides; the body gets the card's full width. With the
            // card's top at 0 and a header of 26, it starts at 10 + 26 + 6 = 42.
            return draw_body(kind, Rect{{card.min.x, inner.min.y + h + 6.0f}, card.max});
        }
        return draw_body(kind, card);
    }
    const Rect inner{{card.min.x + 12.0f, card.min.y + 10.0f}, {card.max.x - 12.0f, card.max.y - 10.0f}};
    if (e.own_header) return draw_body(kind, inner);
    const float h = widget_header(env, inner, kind, notes);
    draw_body(kind, Rect{{inner.min.x, inner.min.y + h + 6.0f}, inner.max});
}

}  // namespace orv::app
