// The top bar's layouts menu and its grid menu.
#include "app/layouts/layouts_menu.hpp"

#include "app/layouts/current_layout_state.hpp"
#include "app/motion.hpp"
#include "app/layouts/grid.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/colour_rules.hpp"
#include "base/text.hpp"
#include "core/workspace.hpp"

#include <imgui.h>

#include <array>
#include <cstring>

namespace orv::app {

namespace {

// Shared by the section headings of both menus, so they stay alike.
const FontSpec kLayoutsHeadingFont{FontFamily::Semibold, 11.0f};

// Takes a row 24 units high and centres the text on it by its measured height, so another font
// size needs no new offset.
void menu_heading(MenuBody& menu, std::string_view text) {
    const Rect r = menu.row(24.0f);
    WidgetEnv& w = menu.env;
    const Vec2 size = w.painter.text_size(kLayoutsHeadingFont, text);
    w.painter.text({r.min.x + 10.0f, r.center().y - size.y * 0.5f}, kLayoutsHeadingFont, w.palette[kFaintText], text);
}

// The name field's text, and the layout it was filled from: opening another
// layout refills it, so Rename never renames the new layout by the old name.
struct LayoutNameField {
    // The size includes the terminating zero, so the field holds at most 127 bytes of name.
    std::array<char, 128> text{};
    // Starts at -1 so that a fresh field differs from a layout with an id of 0 or more and is
    // filled on its first draw.
    std::int64_t layout_id = -1;
};
constexpr WidgetId kNameFieldId = 0x4C59'4E4D;  // "LYNM"
// A layout whose delete mark was clicked once: a second click deletes it.
struct PendingLayoutDelete {
    // 0 when no row is armed. One id serves the whole list, so at most one layout is armed at a
    // time.
    std::int64_t id = 0;
};
constexpr WidgetId kPendingDeleteId = 0x4C59'4444;  // "LYDD"

// The typed text lives in the UI memory, because this function runs anew for each frame and keeps
// nothing itself. A rename goes out as an action; layout.name is not changed here.
void name_row(const CurrentLayout& layout, MenuBody& menu, std::vector<LayoutsMenuAction>& out) {
    WidgetEnv& w = menu.env;
    LayoutNameField* field = w.ui.memory().find<LayoutNameField>(kNameFieldId);
    if (!field) field = &w.ui.memory().put_kept(kNameFieldId, LayoutNameField{});
    // Compared by id and not by name, so typing in progress survives from frame to frame.
    if (field->layout_id != layout.id) {
        // Zeroing the whole buffer and then copying at most 127 bytes leaves a terminator, which
        // strncpy does not add when the source is too long.
        field->text.fill('\0');
        std::strncpy(field->text.data(), layout.name.c_str(), field->text.size() - 1);
        field->layout_id = layout.id;
    }
    menu.space(3.0f);
    const Rect row = menu.row(30.0f);
    // ImGui places its next item at its own cursor, so the cursor is moved into the row the menu
    // handed out.
    ImGui::SetCursorScreenPos({row.min.x + 8.0f, row.min.y});
    // The field starts 8 units in and ends 92 from the right edge; the button starts at 84, which
    // leaves a gap of 8.
    ImGui::SetNextItemWidth(row.width() - 100.0f);
    const bool entered =
        ImGui::InputText("##layout-name", field->text.data(), field->text.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    const std::string_view typed = base::trim(field->text.data());
    // The trimmed text is compared, so " Main " counts as unchanged for a layout named "Main".
    const bool can_rename = !typed.empty() && typed != layout.name;
    const Rect button{{row.max.x - 84.0f, row.min.y + 2.0f}, {row.max.x - 8.0f, row.max.y - 2.0f}};
    // A copy, so that disabling the button leaves the shared environment enabled for the widgets
    // drawn after it.
    WidgetEnv button_env = w;
    button_env.enabled = can_rename;
    const Response r = pill_button(button_env, button, widget_id("layout-rename"), "Rename", false);
    // Enter has to pass the same test as the button, since the input field reports it for a blank
    // or unchanged name too.
    if (can_rename && (r.clicked || entered)) out.push_back({LayoutsMenuAction::Kind::Rename, 0, std::string(typed)});
    menu.space(4.0f);
}

}  // namespace

// Draws the menu from top to bottom and collects what was clicked in this frame. Save, Copy, New
// and picking a row close the menu; Rename and Delete leave it open.
std::vector<LayoutsMenuAction> layouts_menu(const CurrentLayout& layout, const core::Workspace& workspace,
                                            MenuBody& menu) {
    std::vector<LayoutsMenuAction> out;
    WidgetEnv& w = menu.env;
    const ThemePalette& p = w.palette;
    menu_heading(menu, "THIS LAYOUT");
    name_row(layout, menu, out);
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("layout-save"), icon::text(icon::kFloppyDisk), "Save layout",
                  "", false)
            .clicked) {
        out.push_back({LayoutsMenuAction::Kind::Save});
        menu.close = true;
    }
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("layout-copy"), icon::text(icon::kCopy), "Make a copy", "",
                  false)
            .clicked) {
        out.push_back({LayoutsMenuAction::Kind::Copy});
        menu.close = true;
    }
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("layout-new"), icon::text(icon::kFilePlus), "New layout", "",
                  false)
            .clicked) {
        out.push_back({LayoutsMenuAction::Kind::New});
        menu.close = true;
    }
    const std::vector<core::LayoutSummary>& entries = workspace.layouts;
    // With fewer than two stored layouts there is no other one to open, so the section is left
    // out.
    if (entries.size() < 2) return out;
    paint_menu_separator(w.painter, p, menu.row(9.0f));
    menu_heading(menu, "OPEN LAYOUT");
    PendingLayoutDelete* pending = w.ui.memory().find<PendingLayoutDelete>(kPendingDeleteId);
    if (!pending) pending = &w.ui.memory().put(kPendingDeleteId, PendingLayoutDelete{});
    // Clicks are noted here and acted on after the loop, so the rows are all drawn first and at
    // most one of open and delete is carried out.
    std::optional<std::int64_t> open, remove;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const Rect row = menu.row(kMenuRowHeight);
        const bool current = e.id == layout.id;
        Response trash{};
        Rect square{};
        // The current layout gets no delete mark, so it can't be deleted from here; its trash
        // response and square keep their defaults.
        if (!current) {
            const Vec2 c{row.max.x - 16.0f, row.center().y};
            // With the centre 16 units from the row's right edge and a half side of 12, the square
            // spans from 28 to 4 units left of that edge.
            square = {{c.x - 12.0f, c.y - 12.0f}, {c.x + 12.0f, c.y + 12.0f}};
            trash = interact(square, widget_id("layout-delete", int(i)), Sense::Click);
        }
        const Response r =
            menu_item(w, row, widget_id("layout-open", int(i)), icon::text(icon::kLayout), e.name, "", current);
        // An armed row keeps its mark in view after the pointer has left, so the pending delete
        // stays visible.
        if (!current && (r.hovered || trash.hovered || pending->id == e.id)) {
            const bool armed = pending->id == e.id;
            const FontSpec f{FontFamily::Proportional, 14.0f};
            const std::string glyph = icon::text(icon::kTrash);
            const Vec2 gs = w.painter.text_size(f, glyph);
            w.painter.text({square.center().x - gs.x * 0.5f, square.center().y - gs.y * 0.5f}, f,
                           trash.hovered || armed ? p[kDown] : p[kFaintText], glyph);
            hover_text(trash, armed ? "Click again to delete" : "Delete layout");
        }
        if (trash.clicked) {
            // For layout 7 the first click stores 7 and the second sets remove to 7. A click on
            // the mark of layout 9 in between moves the arming there, and 7 needs two clicks
            // again.
            if (pending->id == e.id) remove = e.id;
            else pending->id = e.id;
        } else if (r.clicked && !trash.hovered) {
            // The mark lies within the row, so a click on it may count for both; the test on
            // trash.hovered keeps it from opening the layout.
            open = e.id;
        }
    }
    if (open) {
        pending->id = 0;
        // Picking the current layout just disarms any pending delete and closes the menu.
        if (*open != layout.id) out.push_back({LayoutsMenuAction::Kind::Open, *open});
        menu.close = true;
    } else if (remove) {
        pending->id = 0;
        out.push_back({LayoutsMenuAction::Kind::Delete, *remove});
    }
    return out;
}

// Sync switches are written straight into the layout, while a new grid goes back as an action. The
// menu is not closed here, so several switches can be flipped in one visit.
std::vector<LayoutsMenuAction> window_charts_options(CurrentLayout& layout, MenuBody& menu) {
    std::vector<LayoutsMenuAction> out;
    WidgetEnv& w = menu.env;
    const ThemePalette& p = w.palette;
    menu_heading(menu, "CHARTS IN THIS WINDOW");
    static constexpr LayoutGrid kRows[3][5] = {
        {LayoutGrid::One, LayoutGrid::TwoCols, LayoutGrid::TwoRows, LayoutGrid::ThreeCols, LayoutGrid::ThreeRows},
        {LayoutGrid::BigLeftTwo, LayoutGrid::BigTopTwo, LayoutGrid::Four, LayoutGrid::FourCols,
         LayoutGrid::BigLeftThree},
        {LayoutGrid::Five, LayoutGrid::Six, LayoutGrid::SixRows, LayoutGrid::Seven, LayoutGrid::Eight}};
    std::optional<LayoutGrid> chosen;
    for (const auto& row_grids : kRows) {
        const Rect row = menu.row(36.0f);
        float x = row.min.x + 6.0f;
        for (LayoutGrid g : row_grids) {
            const Rect r{{x, row.min.y + 2.0f}, {x + 42.0f, row.min.y + 34.0f}};
            // Tiles are 42 wide and step by 46, so they start 6, 52, 98 and so on from the row's
            // left edge with gaps of 4.
            x += 46.0f;
            // The id comes from the grid and not from its place, so reordering the table leaves
            // the ids as they are.
            const WidgetId id = widget_id("grid-choice", int(g));
            const Response resp = interact(r, id, Sense::Click);
            const float t = animate_value(w.ui, id, resp.hovered ? 1.0f : 0.0f, 0.12f);
            const bool selected = g == layout.grid;
            w.painter.rect_filled(r, selected ? selected_fill(p) : hover_wash(p, t), 6.0f);
            const Rgba ink = selected ? p[kAccent] : p[kWeakText];
            // Leaves 26 by 18 units for the small picture of the grid: 42 - 16 across and 32 - 14
            // down.
            const Rect inner{{r.min.x + 8.0f, r.min.y + 7.0f}, {r.max.x - 8.0f, r.max.y - 7.0f}};
            // Each outline is drawn half a unit inside its cell, so cells that share an edge show
            // two lines one unit apart and not one on top of the other.
            for (const Rect& cell : grid_cell_rects(g, inner))
                w.painter.rect_stroke({{cell.min.x + 0.5f, cell.min.y + 0.5f}, {cell.max.x - 0.5f, cell.max.y - 0.5f}},
                                      ink, 1.0f, 1.0f);
            const std::size_t n = grid_chart_count(g);
            hover_text(resp, std::to_string(n) + " chart" + (n == 1 ? "" : "s"));
            if (resp.clicked) chosen = g;
        }
    }
    paint_menu_separator(w.painter, p, menu.row(9.0f));
    menu_heading(menu, "KEEP IN SYNC");
    // A working copy: the switches point into it, which lets the old and new settings be compared
    // after the loop.
    Sync next = layout.sync;
    const std::pair<bool*, std::string_view> switches[] = {{&next.symbol, "Symbol"},
                                                           {&next.interval, "Interval"},
                                                           {&next.crosshair, "Crosshair"},
                                                           {&next.time, "Time"},
                                                           {&next.date_range, "Date range"}};
    for (std::size_t i = 0; i < std::size(switches); ++i) {
        const Rect r = menu.row(28.0f);
        const WidgetId id = widget_id("sync-switch", int(i));
        const Response resp = interact(r, id, Sense::Click);
        // Flipped before the box is painted, so the new state shows in the same frame.
        if (resp.clicked) *switches[i].first = !*switches[i].first;
        const float h = animate_value(w.ui, id, resp.hovered ? 1.0f : 0.0f, 0.12f);
        paint_check_box(w.painter, p, {{r.min.x + 8.0f, r.min.y}, r.max}, switches[i].second,
                        *switches[i].first ? 1.0f : 0.0f, h);
    }
    if (next != layout.sync) {
        const Sync before = layout.sync;
        layout.sync = next;
        // Counted up when a switch really changed, so just drawing the menu leaves the revision
        // alone.
        ++layout.revision;
        layout.last_synced_view.reset();
        // Only a switch going from off to on asks for the charts to be aligned; the other three
        // switches produce no action of their own.
        if (next.symbol && !before.symbol) out.push_back({LayoutsMenuAction::Kind::SyncSymbol});
        if (next.interval && !before.interval) out.push_back({LayoutsMenuAction::Kind::SyncInterval});
    }
    if (chosen) out.push_back({.kind = LayoutsMenuAction::Kind::Grid, .grid = *chosen});
    return out;
}

}  // namespace orv::app
