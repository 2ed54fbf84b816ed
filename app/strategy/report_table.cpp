/*
 * Draws a scrolling table afresh on each call: the scroll offset is fetched first and the vertical
 * positions follow from it. The header is strip 0 of the scrolled content and row i is strip i +
 * 1, so the titles move away with the rows. Hover is tested and painted row by row under a clip on
 * the region, and the scroll handle is painted last so that it lies over the rows.
 */
#include "app/strategy/report_table.hpp"

#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/scroll_area.hpp"
#include "engine/report_table_layout.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr FontSpec kTableHeaderFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kTableLabelFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kTableCellFont{FontFamily::Medium, 13.0f};

// Measures the text and steps back from `right`, so values of different lengths in a column end at
// the same x.
void table_text_right(Painter& painter, float right, float centre_y, FontSpec font, Rgba colour,
                      std::string_view text) {
    if (text.empty()) return;
    const Vec2 size = painter.text_size(font, text);
    painter.text({right - size.x, centre_y - size.y * 0.5f}, font, colour, text);
}

}  // namespace

void report_table(UiContext& ui, Painter& painter, const ThemePalette& palette, Rect region, std::string_view id,
                  std::span<const std::string_view> headers, std::span<const ReportRow> rows) {
    const WidgetId scroll_id = widget_id(id);
    // The extra strip is the header's: 10 rows make 11 strips, or 308 points of content.
    const float content = kReportTableRowHeight * float(rows.size() + 1);
    ScrollView scroll = scroll_area(ui, scroll_id, region, content, ScrollAxis::Vertical);
    const float w = region.width();
    const engine::ReportTableColumns cols = engine::report_table_columns(w, headers.size());
    const float left = region.min.x;
    const float top = region.min.y - scroll.offset;
    ClipScope clip_region(painter, region);

    // Header strip.
    {
        const float cy = top + kReportTableRowHeight * 0.5f;
        // Column 0 holds the row labels, so title k and cell k both take column k + 1.
        for (std::size_t k = 0; k < headers.size(); ++k)
            table_text_right(painter, left + float(cols.text_right(k + 1)), cy, kTableHeaderFont, palette[kFaintText],
                             headers[k]);
        const float y = top + kReportTableRowHeight - 0.5f;
        painter.line({left, y}, {left + w, y}, palette[kBorder], 1.0f);
    }

    // Only the rows in view are laid out.
    const auto first = std::size_t(std::max(0.0f, std::floor(scroll.offset / kReportTableRowHeight) - 1.0f));
    // Row i starts at 28 * (i + 1). At offset 100 in a 200-point region `first` is floor(3.57) - 1
    // = 2, whose strip spans 84 to 112, and `end` is at most ceil(10.71) = 11. Row 10 starts at
    // 308, just below the view, where the clip hides it.
    const auto end =
        std::min(rows.size(), std::size_t(std::ceil((scroll.offset + region.height()) / kReportTableRowHeight)));
    const Rgba hover_fill = fade(palette[kStrongText], palette.dark ? 0.075f : 0.06f);
    const Rgba rule = fade(palette[kBorder], 0.5f);
    for (std::size_t i = first; i < end; ++i) {
        const ReportRow& row = rows[i];
        const float y0 = top + kReportTableRowHeight * float(i + 1);
        const Rect strip{{left, y0}, {left + w, y0 + kReportTableRowHeight}};
        // The clip belongs to the painter and interact() is not given it, so the sensed part is
        // cut to the region here. A strip wholly outside ends up with no positive height and is
        // not sensed.
        const Rect sensed{{strip.min.x, std::max(strip.min.y, region.min.y)},
                          {strip.max.x, std::min(strip.max.y, region.max.y)}};
        if (sensed.height() > 0.0f && interact(sensed, widget_id(id, int(i)), Sense::Hover).hovered)
            painter.rect_filled(strip, hover_fill, 4.0f);
        const float cy = strip.center().y;
        const Vec2 label = painter.text_size(kTableLabelFont, row.label);
        painter.text({left + 8.0f, cy - label.y * 0.5f}, kTableLabelFont, palette[kWeakText], row.label);
        for (std::size_t k = 0; k < row.cells.size(); ++k)
            table_text_right(painter, left + float(cols.text_right(k + 1)), cy, kTableCellFont, row.cells[k].colour,
                             row.cells[k].text);
        painter.line({left, strip.max.y - 0.5f}, {left + w, strip.max.y - 0.5f}, rule, 1.0f);
    }
    scroll_handle_drag(ui, scroll);
    paint_scroll_handle(painter, palette, scroll);
    clip_region.end();
}

}  // namespace orv::app
