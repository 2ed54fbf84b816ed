// Paper table headers, rows with their action button, and empty tables.
#include "app/paper/paper_table.hpp"

#include "app/theme.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/ui/item_log.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::app {
namespace {

// Lays out and paints the paper tables one row at a time, and senses the button a row may carry.
// The header and the rows take the same columns and view and share one text painter, so titles
// stay above their values while scrolled sideways. Columns are meant to be fitted first, then
// passed with the view to both. Nothing is kept here between calls.
constexpr FontSpec kPaperHeaderFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kPaperCellFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kPaperButtonFont{FontFamily::Medium, 12.0f};

// The columns the view scrolls: all of them, or all but the action column it keeps in place.
std::span<const PaperColumn> scrolled_columns(std::span<const PaperColumn> columns, const PaperTableView& view) {
    // The kept column is the last one, so an index into the result is also the index into
    // `columns` and into a row's cells.
    return view.action_column && !columns.empty() ? columns.first(columns.size() - 1) : columns;
}

// Where the scrolled columns are seen in the row: left of a kept action column.
Rect scrolled_part(Rect row, std::span<const PaperColumn> columns, const PaperTableView& view) {
    const float kept = view.action_column && !columns.empty() ? columns.back().width : 0.0f;
    return {row.min, {row.max.x - kept, row.max.y}};
}

// The texts of `columns` along the row, shifted by the sideways scroll and cut at `part`.
template <class TextOf>
void paint_column_texts(Painter& p, Rect row, Rect part, std::span<const PaperColumn> columns, float scroll_x,
                        FontSpec font, TextOf&& text_of) {
    // The clip cuts a half-scrolled text at the kept column instead of letting it run under the
    // button.
    p.push_clip(part);
    float x = row.min.x - scroll_x;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto [text, colour] = text_of(i);
        // A column wholly outside the part is not measured or painted, but `x` still moves past it
        // below, or the later columns would slide left.
        if (x < part.max.x && x + columns[i].width > part.min.x) {
            const Vec2 size = p.text_size(font, text);
            p.text({x + 8.0f, row.center().y - size.y * 0.5f}, font, colour, text);
        }
        x += columns[i].width;
    }
    p.pop_clip();
}

}  // namespace

float paper_columns_width(std::span<const PaperColumn> columns) {
    float w = 0.0f;
    for (const PaperColumn& c : columns) w += c.width;
    return w;
}

// Takes the overflow from the columns in `give`, in proportion to their widths. With three columns
// of 100 and an action column of 60 in a width of 285, `over` is 75 and `room` 100, so the share
// is 75 / 300 = 0.25 and each column becomes 75. In a width of 200 the share stops at a third,
// each becomes 66, and the total of 258 still has to scroll.
void fit_paper_columns(std::span<PaperColumn> columns, float width, bool action_column) {
    const std::span<PaperColumn> give = action_column && !columns.empty() ? columns.first(columns.size() - 1) : columns;
    const float over = paper_columns_width(columns) - width;
    const float room = paper_columns_width(give) / 3.0f;
    // Columns that already fit keep their widths. The test on `room` also keeps the division below
    // from a zero total, as when the action column is the only one.
    if (!(over > 0.0f) || !(room > 0.0f)) return;
    const float share = std::min(over, room) / paper_columns_width(give);
    // Rounding down keeps the sum from ending above the width aimed at.
    for (PaperColumn& c : give) c.width = std::floor(c.width * (1.0f - share));
}

void paper_table_header(WidgetUi& ui, Rgba line, Rgba text, std::span<const PaperColumn> columns,
                        const PaperTableView& view) {
    const Rect row = ui.allocate({view.width, kPaperRowHeight});
    const std::span<const PaperColumn> scrolled = scrolled_columns(columns, view);
    paint_column_texts(ui.painter(), row, scrolled_part(row, columns, view), scrolled, view.scroll_x, kPaperHeaderFont,
                       [&](std::size_t i) {
                           return std::pair{scrolled[i].title, text};
                       });
    ui.painter().line({row.min.x, row.max.y - 0.5f}, {row.max.x, row.max.y - 0.5f}, line, 1.0f);
}

bool paper_table_row(WidgetUi& ui, const ThemePalette& palette, std::span<const PaperColumn> columns,
                     std::span<const PaperCell> cells, std::optional<std::string_view> action, std::uint64_t row_key,
                     const PaperTableView& view, bool enabled) {
    const Rect row = ui.allocate({view.width, kPaperRowHeight});
    Painter& p = ui.painter();
    // The button's id derives from this one, so `row_key` has to differ between the rows of one
    // scope.
    const WidgetId row_id = derived_id(ui.scope(), "row" + std::to_string(row_key));
    // The button is sensed before the row it lies on, so the click is its own.
    std::optional<Rect> button;
    Response pressed;
    if (action && !columns.empty()) {
        // Measured from the row's right edge without `scroll_x`, so the button stays put while the
        // texts move.
        const float left = row.max.x - columns.back().width;
        button = Rect{{left + 6.0f, row.center().y - 11.0f}, {row.max.x - 6.0f, row.center().y + 11.0f}};
        const WidgetId button_id = derived_id(row_id, *action);
        note_item_label(button_id, *action);
        pressed = interact(ui.clipped(*button), button_id, Sense::Click, enabled);
        if (pressed.hovered) set_cursor(Cursor::PointingHand);
    }
    const Response hover = interact(ui.clipped(row), row_id, Sense::Hover, enabled);
    // Hovering the button lights the row too. The fill comes before the texts and the button,
    // which would otherwise lie under it.
    if (hover.hovered || pressed.hovered)
        p.rect_filled(row, fade(palette[kStrongText], palette.dark ? 0.075f : 0.06f), 4.0f);
    const std::span<const PaperColumn> scrolled = scrolled_columns(columns, view);
    paint_column_texts(p, row, scrolled_part(row, columns, view),
                       scrolled.first(std::min(scrolled.size(), cells.size())), view.scroll_x, kPaperCellFont,
                       [&](std::size_t i) {
                           return std::pair{std::string_view(cells[i].text), cells[i].colour};
                       });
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
    // The match is on the whole sentence with its full stop, so a caller's rewording falls back to
    // the receipt.
    if (text == "No open positions.") glyph = icon::kStack;
    else if (text == "No working orders.") glyph = 0xEADC;  // list with checks
    // Stripped only after the comparisons above, which need the full stop.
    std::string_view shown = text;
    while (!shown.empty() && shown.back() == '.') shown.remove_suffix(1);
    empty_state(ui, palette, icon::text(glyph), shown);
}

}  // namespace orv::app
