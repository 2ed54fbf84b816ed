/*
 * Paints a run's closed trades, newest first, as two-line rows under a header, and reports which
 * trade was clicked. The tab function refills the caller's buffer of running sums, opens a
 * horizontal scroll area around everything and a vertical one around the body alone, so the header
 * moves sideways with the columns but stays put when the rows scroll. It then hands the visible
 * range of rows to the row painter, which maps each row back to its trade. Inner clip and handle
 * are finished before the outer ones.
 */
#include "app/strategy/trade_list.hpp"

#include "app/chart/mod/time_texts.hpp"
#include "app/format.hpp"
#include "app/strategy/report_rows.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/scroll_area.hpp"
#include "engine/report_format.hpp"
#include "engine/strategy_run.hpp"
#include "engine/trade_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr FontSpec kTradeCellFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kTradeTitleFont{FontFamily::Medium, 12.0f};
// Distance from the top of one trade to the top of the next: its exit line, its entry line and the
// gap below them.
constexpr float kTradeRowPitch = 2.0f * kTradeLineHeight + kTradeRowGap;

struct TradeCellText {
    std::string text;
    Rgba colour;
};

// Text keeps 8 points from the edge it is aligned to and at least 6 from the other: in a 100-point
// column it is cut to 86, so right-aligned text starts no further left than 6. `measure` must be
// for the font painted here, or the cut would not match the drawn width.
void trade_cell(Painter& painter, const TextMeasure& measure, const TradeColumn& col, float col_left, float centre_y,
                const TradeCellText& cell) {
    if (cell.text.empty()) return;
    const std::string shown = ellipsize_to_width(measure, col.width - 14.0f, cell.text);
    const Vec2 size = painter.text_size(kTradeCellFont, shown);
    const float x = col.right ? col_left + col.width - 8.0f - size.x : col_left + 8.0f;
    painter.text({x, centre_y - size.y * 0.5f}, kTradeCellFont, cell.colour, shown);
}

}  // namespace

// `top` is the y of row `first`, not of row 0. The result is an index into the run's closed
// trades, not a row number.
std::optional<std::size_t> trade_list_rows(UiContext&, Painter& painter, const ThemePalette& palette, std::size_t first,
                                           std::size_t end, std::size_t count, const TradeRowsInput& in, float left,
                                           float top, Rect clip) {
    std::optional<std::size_t> clicked;
    const auto& trades = in.run->broker.closed_trades;
    const PainterTextMeasure measure(painter, kTradeCellFont);
    const Rgba strong = palette[kStrongText], weak = palette[kWeakText];
    const Rgba hover_fill = fade(strong, palette.dark ? 0.075f : 0.06f);
    const Rgba rule = fade(palette[kBorder], 0.5f);
    // Cells are matched to kTradeColumns by position, so a change to the order or number of
    // columns there must be made in both lines here too.
    std::array<TradeCellText, 10> exit_line, entry_line;
    // A `count` larger than the list draws nothing, which keeps k below within the trades.
    for (std::size_t r = first; r < end && r < count && count <= trades.size(); ++r) {
        // Rows run newest first while the trades are stored oldest first: with 5 trades row 0
        // shows trades[4], numbered 5, and row 4 shows trades[0], numbered 1.
        const std::size_t k = count - 1 - r;
        const engine::ClosedTrade& t = trades[k];
        const float y0 = top + float(r - first) * kTradeRowPitch;
        const Rect strip{{left, y0}, {left + kTradeListWidth, y0 + 2.0f * kTradeLineHeight}};
        // Cut on both axes, because the list can be scrolled sideways as well as down; the parts
        // of a row under the header or outside the body do not react to the pointer.
        const Rect sensed{{std::max(strip.min.x, clip.min.x), std::max(strip.min.y, clip.min.y)},
                          {std::min(strip.max.x, clip.max.x), std::min(strip.max.y, clip.max.y)}};
        if (sensed.width() > 0.0f && sensed.height() > 0.0f) {
            const Response row = interact(sensed, widget_id("trade-row", int(r)), Sense::Click);
            if (row.hovered) {
                painter.rect_filled(strip, hover_fill, 4.0f);
                set_cursor(Cursor::PointingHand);
            }
            hover_text(row, kShowTradeTip);
            if (row.clicked) clicked = k;
        }

        const std::string_view side = t.long_ ? "long" : "short";
        // The percentage is of the entry value: 10 units bought at 50 with a profit of 25 give 25
        // / 500 * 100 = 5. A zero entry value would divide by zero, so it shows as 0.
        const double basis = t.entry_price * t.size;
        const double pct = basis == 0.0 ? 0.0 : t.profit / basis * 100.0;
        // A trade without a running sum gets NaN rather than a zero that would read as a real
        // total.
        const double cum = k < in.cumulative.size() ? in.cumulative[k] : std::numeric_limits<double>::quiet_NaN();
        exit_line = {{{fmt::format("{}", count - r), strong},
                      {fmt::format("Exit {}", side), weak},
                      {t.exit_comment.empty() ? t.exit_id : t.exit_comment, weak},
                      {engine::format_trade_time(t.exit_time, in.time_zone), weak},
                      {engine::format_signed_grouped(t.exit_price, 2), strong},
                      {engine::format_qty(t.size), strong},
                      {engine::format_money_with_suffix(t.profit, in.suffix) + "  " + engine::format_percent(pct),
                       sign_colour(palette, t.profit, kStrongText)},
                      {engine::format_money_with_suffix(cum, in.suffix), sign_colour(palette, cum, kStrongText)},
                      {engine::format_money_with_suffix(t.max_runup, in.suffix), weak},
                      {engine::format_money_with_suffix(t.max_drawdown, in.suffix), weak}}};
        // The number, size and profit figures belong to the trade as a whole and stand on the exit
        // line alone; trade_cell() skips the empty texts.
        entry_line = {{{{}, strong},
                       {fmt::format("Entry {}", side), weak},
                       {t.entry_comment.empty() ? t.entry_id : t.entry_comment, weak},
                       {engine::format_trade_time(t.entry_time, in.time_zone), weak},
                       {engine::format_signed_grouped(t.entry_price, 2), strong},
                       {{}, strong},
                       {{}, strong},
                       {{}, strong},
                       {{}, strong},
                       {{}, strong}}};
        float col_left = left;
        for (std::size_t c = 0; c < kTradeColumns.size(); ++c) {
            trade_cell(painter, measure, kTradeColumns[c], col_left, y0 + 0.5f * kTradeLineHeight, exit_line[c]);
            trade_cell(painter, measure, kTradeColumns[c], col_left, y0 + 1.5f * kTradeLineHeight, entry_line[c]);
            col_left += kTradeColumns[c].width;
        }
        painter.line({strip.min.x, strip.max.y - 0.5f}, {strip.max.x, strip.max.y - 0.5f}, rule, 1.0f);
    }
    return clicked;
}

std::optional<std::size_t> trade_list_tab(UiContext& ui, Painter& painter, const ThemePalette& palette, Rect region,
                                          const engine::StrategyRun& run, std::string_view suffix,
                                          std::string_view time_zone, std::vector<double>& cumulative) {
    const auto& trades = run.broker.closed_trades;
    // Returns before the sums are computed, so `cumulative` keeps its earlier contents when there
    // are no trades.
    if (trades.empty()) {
        const FontSpec font{FontFamily::Proportional, 13.0f};
        painter.text(region.min, font, palette[kFaintText], kNoClosedTrades);
        return std::nullopt;
    }
    std::optional<std::size_t> clicked;
    cumulative_profits(trades, cumulative);
    const std::size_t count = trades.size();

    // Opened before anything is placed, since the x of the header and of the rows comes from its
    // offset.
    ScrollView across = scroll_area(ui, widget_id("trades-h"), region, kTradeListWidth, ScrollAxis::Horizontal);
    const float left = region.min.x - across.offset;
    ClipScope clip_region(painter, region);

    const float header_bottom = region.min.y + kTradeHeaderHeight;
    float col_left = left;
    // The times are in the chart's zone, which their column's title names.
    const std::string zoned_time_title =
        title_in_zone(kTradeColumns[kTradeTimeColumn].title, zone_place_name(time_zone));
    for (std::size_t c = 0; c < kTradeColumns.size(); ++c) {
        const TradeColumn& col = kTradeColumns[c];
        // `title` is only a view, so the composed time title is kept in a string that outlives
        // this loop.
        const std::string_view title = c == kTradeTimeColumn ? std::string_view(zoned_time_title) : col.title;
        const Vec2 size = painter.text_size(kTradeTitleFont, title);
        const float x = col.right ? col_left + col.width - 8.0f - size.x : col_left + 8.0f;
        painter.text({x, region.min.y + (kTradeHeaderHeight - size.y) * 0.5f}, kTradeTitleFont, palette[kFaintText],
                     title);
        col_left += col.width;
    }
    painter.line({left, header_bottom - 0.5f}, {left + kTradeListWidth, header_bottom - 0.5f}, palette[kBorder], 1.0f);

    // Uses the region's own left edge and not the scrolled `left`, so the body's clip and scroll
    // area stay still while the columns slide.
    const Rect body{{region.min.x, header_bottom}, region.max};
    // The last trade has no gap after it: 3 trades take 6 lines and 2 gaps.
    const float content = float(count) * kTradeRowPitch - kTradeRowGap;
    ScrollView down = scroll_area(ui, widget_id("trades-v"), body, content, ScrollAxis::Vertical);
    // In a region shorter than the header the height is negative, and the row arithmetic could
    // then cast a negative number to an unsigned one.
    if (body.height() > 0.0f) {
        const auto first = std::size_t(std::floor(down.offset / kTradeRowPitch));
        // At an offset of 2.5 pitches in a body 4 pitches high, `first` is 2 and `end` is
        // ceil(6.5) + 1 = 8, capped at the count. Row 2 is then placed half a pitch above the
        // body's top, where the clip cuts it.
        const auto end = std::min(count, std::size_t(std::ceil((down.offset + body.height()) / kTradeRowPitch)) + 1);
        ClipScope clip_body(painter, body);
        const TradeRowsInput in{&run, cumulative, suffix, time_zone};
        clicked = trade_list_rows(ui, painter, palette, first, end, count, in, left,
                                  body.min.y + float(first) * kTradeRowPitch - down.offset, body);
        scroll_handle_drag(ui, down);
        paint_scroll_handle(painter, palette, down);
        clip_body.end();
    }
    scroll_handle_drag(ui, across);
    paint_scroll_handle(painter, palette, across);
    clip_region.end();
    return clicked;
}

}  // namespace orv::app
