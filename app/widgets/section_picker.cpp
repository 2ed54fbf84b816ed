/*
 * Draws the section picker and writes the user's choices straight into the caller's selection map.
 * The header link is handled before the cells, so a click on it already shows in the cells of the
 * same frame. The grid geometry is a pure function of origin, width and entry count, which lets
 * the picker measure itself first and place its cells afterwards.
 */
#include "app/widgets/section_picker.hpp"

#include "app/motion.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/colour_rules.hpp"

#include <string>

namespace orv::app {

namespace {

// Gives null for a kind past the end of the table, so callers must check before using the result.
const SectionKindInfo* section_info(std::uint8_t kind) {
    return kind < kSectionKinds.size() ? &kSectionKinds[kind] : nullptr;
}

}  // namespace

// An empty list counts as fully selected, and map entries for kinds that are not listed have no
// influence.
bool all_sections_selected(std::span<const SectionEntry> entries, const SectionSelection& selection) {
    for (const auto& e : entries) {
        auto it = selection.find(e.kind);
        if (it != selection.end() && !it->second) return false;
    }
    return true;
}

// Cells run down the first column before the second starts. With 11 entries at width 512 there are
// 2 columns and 6 rows: entries 0 to 5 go left, 6 to 10 right, and the panel is 6 * 40 + 8 = 248
// high.
SectionGrid section_grid(Vec2 origin, float width, std::size_t entries) {
    SectionGrid g;
    g.columns = width >= 500.0f ? 2 : 1;
    // Rounds up so that an odd entry still gets a row: (11 + 1) / 2 = 6.
    g.rows = int((entries + std::size_t(g.columns) - 1) / std::size_t(g.columns));
    g.panel = {origin, {origin.x + width, origin.y + float(g.rows) * 40.0f + 8.0f}};
    // The panel keeps 6 points free at either side: a width of 512 leaves 500, so two columns are
    // 250 wide, and the gaps below make the cells 246.
    const float cw = (g.panel.max.x - 6.0f - (g.panel.min.x + 6.0f)) / float(g.columns);
    for (std::size_t i = 0; i < entries; ++i) {
        const int column = int(i) / std::max(g.rows, 1);
        const int row = int(i) % std::max(g.rows, 1);
        const float x = g.panel.min.x + 6.0f + float(column) * cw;
        const float y = g.panel.min.y + 4.0f + float(row) * 40.0f;
        g.cells.push_back({{x + 2.0f, y + 1.0f}, {x + cw - 2.0f, y + 40.0f - 1.0f}});
    }
    return g;
}

void multi_select_list(WidgetUi& ui, const ThemePalette& palette, std::span<const SectionEntry> entries,
                       SectionSelection& selection) {
    Painter& painter = ui.painter();
    const bool all_selected = all_sections_selected(entries, selection);

    const Rect header = ui.allocate({ui.available_width(), 24.0f});
    const FontSpec header_font{FontFamily::Semibold, 11.0f};
    const Vec2 hs = painter.text_size(header_font, kIncludeHeader);
    if (ui.visible(header))
        painter.text({header.min.x, header.center().y - hs.y * 0.5f}, header_font, palette[kFaintText], kIncludeHeader);
    const std::string_view link = all_selected ? kSelectNone : kSelectAll;
    const FontSpec link_font{FontFamily::Medium, 12.0f};
    const Vec2 ls = painter.text_size(link_font, link);
    // The click area takes the full header height and reaches 8 points left of the text, so the
    // link is easier to hit than its letters.
    const Rect link_rect{{header.max.x - ls.x - 8.0f, header.min.y}, header.max};
    const Response lr = interact(ui.clipped(link_rect), ui.id("select-all"), Sense::Click);
    if (lr.hovered) set_cursor(Cursor::PointingHand);
    if (ui.visible(header))
        painter.text({header.max.x - ls.x, header.center().y - ls.y * 0.5f}, link_font,
                     palette[lr.hovered ? kStrongText : kWeakText], link);
    // Writes an explicit value for every entry, because a kind missing from the map would still
    // count as selected after "Select none". `all_selected` dates from before the click, so the
    // link's wording follows in the next frame.
    if (lr.clicked)
        for (const auto& e : entries) selection[e.kind] = !all_selected;

    ui.add_space(4.0f);
    // The panel's position is known only after allocation, so a first grid at the origin supplies
    // the size and a second one the real cell rectangles.
    const SectionGrid probe = section_grid({0.0f, 0.0f}, ui.available_width(), entries.size());
    const Rect panel = ui.allocate({probe.panel.width(), probe.panel.height()});
    const SectionGrid grid = section_grid(panel.min, panel.width(), entries.size());
    if (ui.visible(panel)) {
        painter.rect_filled(panel, palette[kRaised], 12.0f);
        painter.rect_stroke(panel, fade(palette[kBorder], 0.7f), 12.0f, 1.0f);
    }
    const Vec2 pointer = pointer_position();
    const WidgetId pick = ui.id("pick");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SectionKindInfo* info = section_info(entries[i].kind);
        // An entry of unknown kind is not drawn but keeps its place in the grid, since cells are
        // looked up by entry index.
        if (!info) continue;
        const Rect cell = grid.cells[i];
        const WidgetId cell_id = derived_id(pick, info->name);
        // Hover is taken from the pointer's position because the wash is painted before the cell's
        // own interaction runs; it also stays lit while the pointer is on the check box.
        const float h =
            animate_value(ui.ctx(), derived_id(cell_id, "hover"), cell.contains(pointer) ? 1.0f : 0.0f, kHoverSeconds);
        // An existing choice is left as it is. The reference stays valid because a std::map does
        // not move its elements when others are inserted.
        auto [it, inserted] = selection.try_emplace(entries[i].kind, true);
        bool& flag = it->second;
        const float cy = cell.center().y;
        if (ui.visible(cell)) {
            painter.rect_filled(cell, hover_wash(palette, h), 8.0f);
            const FontSpec icon_font{FontFamily::Proportional, 15.0f};
            const Vec2 is = painter.text_size(icon_font, info->glyph);
            painter.text({cell.min.x + 42.0f - is.x * 0.5f, cy - is.y * 0.5f}, icon_font,
                         palette[flag ? kWeakText : kFaintText], info->glyph);
            const FontSpec name_font{FontFamily::Proportional, 13.0f};
            painter.text({cell.min.x + 58.0f, cy - painter.text_size(name_font, info->name).y * 0.5f}, name_font,
                         palette[flag ? kStrongText : kFaintText], info->name);
            if (info->shows_count) {
                const FontSpec count_font{FontFamily::Proportional, 12.5f};
                const std::string count = std::to_string(entries[i].count);
                const Vec2 cs = painter.text_size(count_font, count);
                painter.text({cell.max.x - 10.0f - cs.x, cy - cs.y * 0.5f}, count_font, palette[kFaintText], count);
            }
        }
        // The box goes first so that a click on it is the box's alone.
        WidgetUi box_area(ui.ctx(), painter, {{cell.min.x + 10.0f, cy - 12.0f}, {cell.min.x + 30.0f, cy + 12.0f}},
                          ui.scope());
        box_area.set_clip(ui.clip());
        std::string box_salt("pick-box");
        // The box areas share one scope, so the section's name is what tells their check boxes
        // apart.
        box_salt += info->name;
        const ChangeResponse box = check_box(box_area, palette, flag, "", box_salt);
        const Response cr = interact(ui.clipped(cell), cell_id, Sense::Click);
        if (cr.hovered) set_cursor(Cursor::PointingHand);
        // If the check box has already reported a change, the cell leaves the flag alone; a second
        // toggle would undo the first.
        if (cr.clicked && !box.changed) flag = !flag;
    }
}

}  // namespace orv::app
