// The indices panel's rows table.
#include "app/indices/index_table.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/chart/mod/chart.hpp"
#include "app/format.hpp"
#include "app/logos/symbol_logo.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/choices.hpp"
#include "app/indices/index_note.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/scroll_area.hpp"

namespace orv::app {

namespace {

using engine::indices::IndexMetric;
using engine::indices::kIndexMetricCount;

constexpr FontSpec kIndexHeaderFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kIndexCellFont{FontFamily::Proportional, 12.5f};
constexpr float kRowHeight = 32.0f, kBandHeight = 24.0f, kHeadHeight = 32.0f;
constexpr float kHandleGutter = 10.0f;  // a scroll handle's room, beside the rows or under them

constexpr std::string_view kSortByWeight = "Sort by weight";
constexpr std::string_view kSortByName = "Sort by name";
constexpr std::string_view kWeightTip = "Today's weight in the index";
constexpr std::string_view kChangeTip = "Change since the last close";
constexpr std::string_view kHistoryTip = "How far back its prices go";
constexpr std::string_view kLeaveOut = "Leave out of the index";
constexpr std::string_view kCountIn = "Count in the index";
// Formatted through fmt::runtime with the symbol's id as the only argument, so the placeholders
// aren't checked at compile time: a second {} would throw while a row is drawn.
constexpr std::string_view kMissingRowTip =
    "{}: Yahoo no longer has this symbol; it may have been renamed or delisted. It counts at its last price. "
    "Replace it with Edit.";

// Places the text by its measured width so that it ends 10 points before the cell's right edge. It
// doesn't shorten, so a text wider than the cell runs out on the left.
void right_text(Painter& painter, Rect cell, FontSpec f, Rgba c, std::string_view text) {
    const Vec2 s = painter.text_size(f, text);
    painter.text({cell.max.x - 10.0f - s.x, cell.center().y - s.y * 0.5f}, f, c, text);
}

// A header cell that sorts: accent while its key is in force.
void sort_cell(PanelEnv& env, Rect cell, std::string_view label, std::uint8_t key, std::string_view tip, bool left,
               std::uint8_t current, std::optional<std::uint8_t>& clicked, std::string_view salt, bool shown = true) {
    const Rgba c = key == current ? env.palette[kAccent] : env.palette[kFaintText];
    const std::string text =
        ellipsize_to_width(PainterTextMeasure(env.painter, kIndexHeaderFont), cell.width() - 16.0f, label);
    const Vec2 s = env.painter.text_size(kIndexHeaderFont, text);
    const float x = left ? cell.min.x + 10.0f : cell.max.x - 10.0f - s.x;
    // `shown` hides only the text; the cell below still takes hovers and clicks.
    if (shown) env.painter.text({x, cell.center().y - s.y * 0.5f}, kIndexHeaderFont, c, text);
    // The id comes from the salt and the full label, not the shortened text, so it stays the same
    // when the column's width changes. Two headers with one label under one salt would share an
    // id.
    const Response r = interact(cell, widget_id(fmt::format("{}-head-{}", salt, label)), Sense::Click);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    hover_text(r, tip);
    // Only records the key. The caller applies it once the headers are done, so each of them is
    // coloured by the same key within one call.
    if (r.clicked) clicked = key;
}

}  // namespace

Rgba index_hover_fill(const ThemePalette& p) { return fade(p[kStrongText], p.dark ? 0.075f : 0.06f); }

// Works in two passes over the metrics: the first sums their natural widths, the second adds an
// equal share of the spare width and sets the left edges. Those edges count from the table's own
// left edge, so a drawing caller adds its scrolled origin.
TableLayout index_table_layout(const Painter& painter, float available, bool members, bool any_history) {
    TableLayout t;
    t.name_width = any_history ? 196.0f : 170.0f;
    // The order of these pushes is the order on screen. The labels double as keys:
    // index_rows_table chooses a cell's content by comparing them, so a label changed here alone
    // would leave its column blank.
    if (members) t.fixed.push_back({"Weight", 112.0f});
    if (any_history) t.fixed.push_back({"History", 86.0f});
    t.fixed.push_back({members ? "Price" : "Value", 92.0f});
    t.fixed.push_back({"1D", 78.0f});
    t.fixed_width = t.name_width;
    for (const auto& c : t.fixed) t.fixed_width += c.width;
    float natural = 0.0f;
    for (std::size_t i = 0; i < kIndexMetricCount; ++i) {
        const auto& info = engine::indices::metric_info(IndexMetric(i));
        t.metric_width[i] = std::max(painter.text_size(kIndexHeaderFont, info.short_label).x + 26.0f, 76.0f);
        natural += t.metric_width[i];
    }
    // With all four fixed columns the fixed part is 564. If each metric needs the least, 76, they
    // take 1064 together: 2000 available leaves 372 / 14, about 26.6 more per column, while 1500
    // gives a negative share, clamped to 0, and a total of 1628 that has to scroll. The 14 has to
    // follow kIndexMetricCount.
    const float spare = std::clamp((available - t.fixed_width - natural) / 14.0f, 0.0f, 40.0f);
    float x = t.fixed_width;
    for (std::size_t i = 0; i < kIndexMetricCount; ++i) {
        t.metric_width[i] += spare;
        t.metric_left[i] = x;
        x += t.metric_width[i];
    }
    t.total = x;
    return t;
}

// Both times are in milliseconds. Below 365 days the span is told in months of 30.44 days, from
// there in years of 365.25 days; `long_history` adds the plus sign.
std::string history_span_text(std::int64_t first, std::int64_t last, bool long_history) {
    const double days = double(last - first) / 86'400'000.0;
    const char* plus = long_history ? "+" : "";
    // 200 days is 6.57 months and reads "7 mo". The floor of 1 makes 10 days "1 mo" instead of "0
    // mo", and also catches a last time before the first.
    if (days < 365.0) return fmt::format("{}{} mo", std::max(1.0, std::round(days / 30.44)), plus);
    const double years = days / 365.25;
    std::string number;
    // One decimal below ten years, dropped when it would be zero: 913 days rounds to 2.5 and reads
    // "2.5 yrs", 730 days rounds to 2.0 and reads "2 yrs".
    if (years < 10.0) {
        const double r = std::round(years * 10.0) / 10.0;
        number = r == std::floor(r) ? fmt::format("{:.0f}", r) : fmt::format("{:.1f}", r);
    } else {
        number = fmt::format("{:.0f}", std::round(years));
    }
    // The singular is decided by the finished text, so 380 days, 1.04 years, also reads "1 yr".
    return fmt::format("{}{} {}", number, plus, number == "1" ? "yr" : "yrs");
}

std::string index_value_text(double last, const core::Symbol* symbol) {
    const int decimals = symbol && symbol->tick_size > 0.0 ? std::max(2, value_decimals(symbol->tick_size)) : 2;
    // The decimals are at least 2 on both branches above, so the cast never meets a negative
    // number.
    return format_grouped(last, std::uint64_t(decimals));
}

// Lays out, paints and handles the whole table in one call: the group band, the headers, then the
// rows in a vertical scroll inside the horizontal one. `rows` are painted in the order given, and
// a header click only changes sort_key and sort_direction, so the new order shows once the caller
// has sorted again. `pinned` may be null. `salt` keeps the widget ids of two tables apart. At most
// one action is returned.
std::optional<IndexPanelAction> index_rows_table(PanelEnv& env, const LogoState& logos, Rect area,
                                                 const IndexRow* pinned, std::span<const IndexRow> rows,
                                                 std::uint8_t& sort_key, std::uint8_t& sort_direction, bool members,
                                                 std::string_view salt) {
    const ThemePalette& p = env.palette;
    // A history_flag below 2 means the row has a span to show. One such row, pinned or not, brings
    // in the column for the whole table.
    const bool any_history =
        (pinned && pinned->history_flag < 2) ||
        std::any_of(rows.begin(), rows.end(), [](const IndexRow& r) { return r.history_flag < 2; });
    const TableLayout t = index_table_layout(env.painter, area.width(), members, any_history);
    // The handles get gutters of their own: no number lies under one, at any scroll.
    const float rows_height = kRowHeight * float(rows.size() + (pinned ? 1 : 0));
    const float body_height = area.height() - kBandHeight - kHeadHeight - 1.0f;
    const bool across = t.total > area.width();
    const float bottom_gutter = across ? kHandleGutter : 0.0f;
    // The bottom gutter counts as content here, because it takes room from the rows: at a height
    // of 285 the body has 228 points, so seven rows (224) fit alone but not with the gutter (234),
    // and the side gutter appears too.
    const float side_gutter = rows_height + bottom_gutter > body_height ? kHandleGutter : 0.0f;
    // The side gutter is added to the content's width so that the last column can be scrolled
    // clear of the vertical handle.
    ScrollView hs =
        scroll_area(env.ui, widget_id(fmt::format("{}-h", salt)), area, t.total + side_gutter, ScrollAxis::Horizontal);
    // The table's left edge on screen after scrolling; the column edges of the layout are added to
    // it for headers and cells alike.
    const float x0 = area.min.x - hs.offset;
    ClipScope clip_area(env.painter, area);

    // The band of metric groups.
    const Rgba band_fill = mix(p[kBackground], p[kStrongText], 0.05f);
    // `j` runs to the last neighbouring metric of the same group, and the next round starts after
    // it. The groups must therefore be contiguous in the metric order; a split group would get two
    // bands.
    for (std::size_t i = 0; i < kIndexMetricCount;) {
        std::size_t j = i;
        const auto group = engine::indices::metric_info(IndexMetric(i)).group;
        while (j + 1 < kIndexMetricCount && engine::indices::metric_info(IndexMetric(j + 1)).group == group) ++j;
        const Rect box{{x0 + t.metric_left[i] + 3.0f, area.min.y},
                       {x0 + t.metric_left[j] + t.metric_width[j] - 3.0f, area.min.y + 22.0f}};
        // The name centred in the part of the band in view, kept whole: where
        // less of the band is in view than the name needs, the name stays at
        // the band's edge instead of shrinking to "V…", and is not shown while
        // the view's edge would cut it ("Growt"), as the number columns' texts;
        // nor then is the band, which would be an empty stub at the edge.
        const Rect seen{{std::max(box.min.x, area.min.x), box.min.y}, {std::min(box.max.x, area.max.x), box.max.y}};
        const FontSpec gf{FontFamily::Medium, 11.5f};
        const std::string text = ellipsize_text(PainterTextMeasure(env.painter, gf), box.width() - 12.0f, group);
        const Vec2 s = env.painter.text_size(gf, text);
        if (!text.empty() && seen.width() > 0.0f) {
            const float half = s.x * 0.5f;
            // For a band from 100 to 400 and a name 60 wide, the middle is held between 136 and
            // 364. With the view starting at 250 it is 325; with the view starting at 380 it is
            // 364, the name would begin at 334, and the test below hides it. The std::max keeps
            // the upper bound from falling under the lower one, which std::clamp doesn't allow.
            const float mid = std::clamp(seen.center().x, box.min.x + 6.0f + half,
                                         std::max(box.min.x + 6.0f + half, box.max.x - 6.0f - half));
            if (mid - half >= area.min.x - 0.5f && mid + half <= area.max.x - side_gutter + 0.5f) {
                env.painter.rect_filled(box, band_fill, 6.0f);
                env.painter.text({mid - half, box.center().y - s.y * 0.5f}, gf, p[kWeakText], text);
            }
        }
        i = j + 1;
    }

    // The column headers.
    const float hy = area.min.y + kBandHeight;
    std::optional<std::uint8_t> clicked;
    // Key 255 is shared with the "Weight" header below, so in a member table both are accented
    // together and a click on either asks for the same sort.
    sort_cell(env, {{x0, hy}, {x0 + t.name_width, hy + kHeadHeight}}, members ? "Symbol" : "Index", 255,
              members ? kSortByWeight : kSortByName, true, sort_key, clicked, salt);
    // A number column partly scrolled out of view shows none of its texts,
    // rather than numbers cut short ("+33.") under a header out of view.
    const float view_right = area.max.x - side_gutter;
    const auto in_view = [&](float left, float right) {
        return left >= area.min.x - 0.5f && right <= view_right + 0.5f;
    };
    const auto metric_in_view = [&](std::size_t m) {
        return in_view(x0 + t.metric_left[m], x0 + t.metric_left[m] + t.metric_width[m]);
    };
    float cx = x0 + t.name_width;
    for (const auto& c : t.fixed) {
        const Rect cell{{cx, hy}, {cx + c.width, hy + kHeadHeight}};
        if (c.label == "Weight") {
            sort_cell(env, cell, c.label, 255, kWeightTip, false, sort_key, clicked, salt,
                      in_view(cell.min.x, cell.max.x));
        } else {
            if (in_view(cell.min.x, cell.max.x))
                right_text(env.painter, cell, kIndexHeaderFont, p[kFaintText], c.label);
            // The other fixed columns sense hovers only: they can't be sorted by.
            const Response r = interact(cell, widget_id(fmt::format("{}-col-{}", salt, c.label)), Sense::Hover);
            if (c.label == "1D") hover_text(r, kChangeTip);
            if (c.label == "History") hover_text(r, kHistoryTip);
        }
        cx += c.width;
    }
    for (std::size_t i = 0; i < kIndexMetricCount; ++i) {
        const auto& info = engine::indices::metric_info(IndexMetric(i));
        sort_cell(env, {{x0 + t.metric_left[i], hy}, {x0 + t.metric_left[i] + t.metric_width[i], hy + kHeadHeight}},
                  info.short_label, std::uint8_t(i), fmt::format("{}: {}", info.label, info.description), false,
                  sort_key, clicked, salt, metric_in_view(i));
    }
    // Waits until the last header is painted, so that no header of this call sees a half-changed
    // sort.
    if (clicked) click_sort(sort_key, sort_direction, *clicked);
    const float line_y = hy + kHeadHeight;
    env.painter.line({x0, line_y}, {x0 + t.total, line_y}, p[kBorder], 1.0f);

    // The rows, scrolled up and down under the header.
    const Rect body{{area.min.x, line_y + 1.0f}, area.max};
    // The bottom gutter is part of the scrolled height, so the last row can be brought up above
    // the horizontal handle.
    ScrollView vs = scroll_area(env.ui, widget_id(fmt::format("{}-v", salt)), body, rows_height + bottom_gutter,
                                ScrollAxis::Vertical);
    ClipScope clip_body(env.painter, {body.min, {body.max.x - side_gutter, body.max.y - bottom_gutter}});
    const Rgba stroke = fade(p[kBorder], 0.45f);
    // The weight bars are scaled to the largest finite weight among the rows, not to 100%.
    double largest = 0.0;
    for (const IndexRow& r : rows)
        if (std::isfinite(r.weight) && r.weight >= 0.0) largest = std::max(largest, r.weight);
    // Each metric's values over the pinned row and all the others, including rows out of view, so
    // that a cell's tone doesn't change as the table scrolls.
    std::array<std::vector<double>, kIndexMetricCount> columns;
    for (std::size_t m = 0; m < kIndexMetricCount; ++m) {
        if (pinned) columns[m].push_back(pinned->metrics.v[m]);
        for (const IndexRow& r : rows) columns[m].push_back(r.metrics.v[m]);
    }
    std::optional<IndexPanelAction> action;
    float y = body.min.y - vs.offset;
    // Paints one row at the running `y` and moves it on, so the calls must go from top to bottom.
    // `index` only tells the widgets of one row from those of another; it is a position, not the
    // identity of a member.
    auto draw_row = [&](const IndexRow& row, bool is_pinned, std::size_t index) {
        // At least as wide as the area, so that a table narrower than its room still has fills and
        // hovers reaching the right edge.
        const Rect rr{{x0, y}, {x0 + std::max(t.total, area.width()), y + kRowHeight}};
        // Moved on before the early return, so that a row out of view still takes up its height.
        y += kRowHeight;
        if (rr.max.y < body.min.y || rr.min.y > body.max.y) return;
        const bool has_action = !std::holds_alternative<std::monostate>(row.action);
        // Its check box and History cell come after it and take their own clicks and hovers.
        let_next_widget_be_overlapped();
        const Response resp =
            interact(rr, widget_id(fmt::format("{}-row", salt), int(index)), has_action ? Sense::Click : Sense::Hover);
        bool highlighted = is_pinned;
        if (is_pinned) env.painter.rect_filled(rr, mix(p[kBackground], p[kStrongText], 0.05f), 6.0f);
        else if (resp.hovered) {
            env.painter.rect_filled({{rr.min.x + 2.0f, rr.min.y + 2.0f}, {rr.max.x - 2.0f, rr.max.y - 2.0f}},
                                    index_hover_fill(p), 7.0f);
            highlighted = true;
        }
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        float shift = 0.0f;
        // 1 is a checked box and 0 an unchecked one; from 2 up the row has no box. The box pushes
        // the logo and the name 30 points to the right, so the name then starts at 66 instead of
        // 36.
        if (row.included < 2 && row.symbol) {
            shift = 30.0f;
            const Rect box{{rr.min.x + 19.0f - 8.5f, rr.center().y - 12.0f},
                           {rr.min.x + 19.0f + 8.5f, rr.center().y + 12.0f}};
            const Response cb = interact(box, widget_id(fmt::format("{}-check", salt), int(index)), Sense::Click);
            paint_check_box(env.painter, p, box, "", row.included == 1 ? 1.0f : 0.0f, cb.hovered ? 1.0f : 0.0f);
            hover_text(cb, row.included == 1 ? kLeaveOut : kCountIn);
            // Set before the row's own click is looked at; the `!action` test at the end of the
            // row lets the check box win.
            if (cb.clicked) action = ToggleMember{row.symbol->id};
        }
        if (!highlighted)
            for (std::size_t m = 0; m < kIndexMetricCount; ++m)
                env.painter.line({x0 + t.metric_left[m], rr.min.y}, {x0 + t.metric_left[m], rr.max.y}, stroke, 1.0f);
        float name_x = rr.min.x + 10.0f + shift;
        if (row.symbol) {
            paint_symbol_logo(logos, env.painter, p.dark, *row.symbol, rr.min.x + 19.0f + shift, rr.center().y, 9.0f);
            name_x = rr.min.x + 36.0f + shift;
        }
        const FontSpec nf{is_pinned || !row.symbol ? FontFamily::Semibold : FontFamily::Medium, 12.5f};
        // The tooltip below reads the symbol's id, so a row without a symbol can't count as
        // missing. The glyph takes 20 points from the name: in a 196-point column with a check
        // box, 196 - 66 - 8 - 20 leaves 102.
        const bool missing = row.missing && row.symbol;
        const std::string name =
            ellipsize_to_width(PainterTextMeasure(env.painter, nf),
                               t.name_width - (name_x - rr.min.x) - 8.0f - (missing ? 20.0f : 0.0f), row.name);
        const Vec2 ns = env.painter.text_size(nf, name);
        env.painter.text({name_x, rr.center().y - ns.y * 0.5f}, nf, p[kStrongText], name);
        if (missing) {
            const FontSpec gf{FontFamily::Proportional, 13.0f};
            const std::string glyph = icon::text(icon::kLegendWarningCircle);
            env.painter.text({name_x + ns.x + 6.0f, rr.center().y - env.painter.text_size(gf, glyph).y * 0.5f}, gf,
                             p[kWarning], glyph);
        }
        float x = rr.min.x + t.name_width;
        for (const auto& c : t.fixed) {
            const Rect cell{{x, rr.min.y}, {x + c.width, rr.max.y}};
            // Stepped before the test for view, or the columns after a hidden one would slide into
            // its place.
            x += c.width;
            if (!in_view(cell.min.x, cell.max.x)) continue;
            // A value that isn't finite matches no branch of this chain and leaves its cell blank.
            if (c.label == "1D" && std::isfinite(row.change)) {
                right_text(env.painter, cell, kIndexCellFont, sign_colour(p, row.change),
                           format_signed_percent(row.change));
            } else if ((c.label == "Price" || c.label == "Value") && std::isfinite(row.last) && row.last > 0.0) {
                right_text(env.painter, cell, kIndexCellFont, p[kStrongText],
                           index_value_text(row.last, row.symbol ? &*row.symbol : nullptr));
            } else if (c.label == "Weight" && std::isfinite(row.weight)) {
                const std::string text = fmt::format("{:.1f}%", row.weight);
                const float tw = env.painter.text_size(kIndexCellFont, text).x;
                right_text(env.painter, cell, kIndexCellFont, p[kWeakText], text);
                const float right = cell.max.x - 10.0f - tw - 8.0f;
                // In the 112-point column a text 35 wide leaves 49 points, capped to a bar of 30;
                // a text 75 wide leaves 9, below the least of 12, and the bar is left out.
                const float room = std::min(right - (cell.min.x + 10.0f), 30.0f);
                if (room >= 12.0f) {
                    const Rect track{{right - room, rr.center().y - 2.0f}, {right, rr.center().y + 2.0f}};
                    env.painter.rect_filled(track, index_hover_fill(p), 2.0f);
                    // Guards the division below when no weight is above zero. With weights of 40
                    // and 10 and 30 points of room, the bars are 30 and 7.5 long.
                    if (largest > 0.0)
                        env.painter.rect_filled(
                            {track.min, {track.min.x + float(row.weight / largest) * room, track.max.y}},
                            fade(p[kAccent], 0.7f), 2.0f);
                }
            } else if (c.label == "History" && row.history_flag < 2) {
                right_text(env.painter, cell, kIndexCellFont, p[kWeakText],
                           history_span_text(row.first_time, row.last_time, row.history_flag == 1));
                const Response hr = interact(cell, widget_id(fmt::format("{}-hist", salt), int(index)), Sense::Hover);
                hover_text(hr, "Prices since " + day_month_year(row.first_time));
            }
        }
        // The note takes the place of the numbers only when the row has none; otherwise it is just
        // the tooltip.
        if (!row.note || row.metrics.any()) {
            for (std::size_t m = 0; m < kIndexMetricCount; ++m) {
                if (!metric_in_view(m)) continue;
                const Rect cell{{x0 + t.metric_left[m], rr.min.y},
                                {x0 + t.metric_left[m] + t.metric_width[m], rr.max.y}};
                const double v = row.metrics.v[m];
                const std::string text = engine::indices::format_signed_change(IndexMetric(m), v);
                // The pinned row is painted without tones, although its values are in the columns
                // the other rows are judged against.
                if (is_pinned) {
                    right_text(env.painter, cell, {FontFamily::Semibold, 12.5f},
                               std::isfinite(v) ? p[kStrongText] : p[kFaintText], text);
                    continue;
                }
                const auto tone = engine::indices::metric_tone(IndexMetric(m), v, columns[m]);
                Rgba colour = p[kFaintText];
                if (tone) {
                    const float s = std::abs(*tone);
                    // A tone under 0.08 keeps the neutral colour. Above that the share of the
                    // sign's colour starts near 0.4, is 0.675 at a tone of 0.5 and full at 1, so
                    // even a small lead can be told from neutral.
                    colour = s < 0.08f ? p[kWeakText]
                                       : mix(p[kWeakText], sign_colour(p, *tone), std::min(1.0f, 0.35f + 0.65f * s));
                }
                right_text(env.painter, cell, kIndexCellFont, colour, text);
            }
        } else {
            const FontSpec f{FontFamily::Proportional, 12.0f};
            const Vec2 s = env.painter.text_size(f, *row.note);
            env.painter.text({x0 + t.metric_left[0] + 10.0f, rr.center().y - s.y * 0.5f}, f, p[kFaintText], *row.note);
        }
        if (!highlighted) env.painter.line({rr.min.x, rr.max.y}, {rr.max.x, rr.max.y}, stroke, 1.0f);
        // One tooltip per row: its note goes before the missing-symbol text, and that before the
        // plain id.
        if (row.note) hover_text(resp, *row.note);
        else if (missing) hover_text(resp, fmt::format(fmt::runtime(kMissingRowTip), row.symbol->id));
        else if (row.symbol) hover_text(resp, row.symbol->id);
        if (resp.clicked && has_action && !action) action = row.action;
    };
    // The pinned row takes 0 and the others follow; without one, the first ordinary row is 0.
    std::size_t index = 0;
    if (pinned) draw_row(*pinned, true, index++);
    for (const IndexRow& r : rows) draw_row(r, false, index++);
    // This clip leaves out the gutters, so it has to end before the handle is painted in one of
    // them.
    clip_body.end();
    scroll_handle_drag(env.ui, vs);
    paint_scroll_handle(env.painter, p, vs);
    clip_area.end();
    // The horizontal handle comes last, outside both clips and over the finished rows.
    scroll_handle_drag(env.ui, hs);
    paint_scroll_handle(env.painter, p, hs);
    return action;
}

}  // namespace orv::app
