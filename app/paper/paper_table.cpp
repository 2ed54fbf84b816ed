// Paper table headers, rows with their action button, and empty tables.
#include "app/paper/paper_table.hpp"

#include "app/theme.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"

#include <cmath>

namespace orv::app {
namespace {

constexpr FontSpec kPaperHeaderFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kPaperCellFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kPaperButtonFont{FontFamily::Medium, 12.0f};

float paper_columns_width(std::span<const PaperColumn> columns) {
    float w = 0.0f;
    for (const PaperColumn& c : columns) w += c.width;
    return w;
}

}  // namespace

void paper_table_header(WidgetUi& ui, Rgba line, Rgba text, std::span<const PaperColumn> columns) {
    const Rect row = ui.allocate({paper_columns_width(columns), kPaperRowHeight});
    Painter& p = ui.painter();
    float x = row.min.x;
    for (const PaperColumn& c : columns) {
        const Vec2 size = p.text_size(kPaperHeaderFont, c.title);
        p.text({x + 8.0f, row.center().y - size.y * 0.5f}, kPaperHeaderFont, text, c.title);
        x += c.width;
    }
    p.line({row.min.x, row.max.y - 0.5f}, {row.max.x, row.max.y - 0.5f}, line, 1.0f);
}

bool paper_table_row(WidgetUi& ui, const ThemePalette& palette, std::span<const PaperColumn> columns,
                     std::span<const PaperCell> cells, std::optional<std::string_view> action, std::uint64_t row_key,
                     bool enabled) {
    const Rect row = ui.allocate({paper_columns_width(columns), kPaperRowHeight});
    Painter& p = ui.painter();
    const WidgetId row_id = derived_id(ui.scope(), "row" + std::to_string(row_key));
    // The button is sensed before the row it lies on, so the click is its own.
    std::optional<Rect> button;
    Response pressed;
    if (action && !columns.empty()) {
        const float left = row.max.x - columns.back().width;
        button = Rect{{left + 6.0f, row.center().y - 11.0f}, {row.max.x - 6.0f, row.center().y + 11.0f}};
        pressed = interact(ui.clipped(*button), derived_id(row_id, *action), Sense::Click, enabled);
        if (pressed.hovered) set_cursor(Cursor::PointingHand);
    }
    const Response hover = interact(ui.clipped(row), row_id, Sense::Hover, enabled);
    if (hover.hovered || pressed.hovered)
        p.rect_filled(row, fade(palette[kStrongText], palette.dark ? 0.075f : 0.06f), 4.0f);
    float x = row.min.x;
    for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        const Vec2 size = p.text_size(kPaperCellFont, cells[i].text);
        p.text({x + 8.0f, row.center().y - size.y * 0.5f}, kPaperCellFont, cells[i].colour, cells[i].text);
        x += columns[i].width;
    }
    if (button) {
        p.rect_stroke(*button, palette[kBorder], 5.0f, 1.0f);
        const Vec2 size = p.text_size(kPaperButtonFont, *action);
        p.text(centred_text_pos(*button, size), kPaperButtonFont,
               pressed.hovered ? palette[kStrongText] : palette[kWeakText], *action);
    }
    p.line({row.min.x, row.max.y - 0.5f}, {row.max.x, row.max.y - 0.5f}, fade(palette[kBorder], 0.5f), 1.0f);
    return pressed.clicked;
}

void paper_empty_text(WidgetUi& ui, const ThemePalette& palette, std::string_view text) {
    char32_t glyph = 0xE3EC;  // receipt
    if (text == "No open positions.") glyph = icon::kStack;
    else if (text == "No working orders.") glyph = 0xEADC;  // list with checks
    std::string_view shown = text;
    while (!shown.empty() && shown.back() == '.') shown.remove_suffix(1);
    empty_state(ui, palette, icon::text(glyph), shown);
}

}  // namespace orv::app
