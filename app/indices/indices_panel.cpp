// The Indices tab.
#include "app/indices/indices_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/indices/indices_header.hpp"
#include "app/hub_events_state.hpp"
#include "app/format.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/every_index_map.hpp"
#include "app/indices/index_editor.hpp"
#include "app/indices/index_rows.hpp"
#include "app/indices/index_store.hpp"
#include "app/indices/index_table.hpp"
#include "app/indices/member_heat_map.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/held_order.hpp"
#include "app/widgets/icon_buttons.hpp"
#include "app/indices/index_note.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_input.hpp"
#include "base/clock.hpp"
#include "core/symbol_text.hpp"
#include "data/history.hpp"

namespace orv::app {

namespace {

using engine::indices::IndexDef;
using engine::indices::IndexMetric;

constexpr std::string_view kEditIndex = "Edit index";
constexpr float kIndexListRow = 56.0f;
constexpr std::string_view kRebalanceTip =
    "Rebalance now: fetch today's share counts and set the weights from them, keeping the level";
constexpr std::string_view kRebalancing = "Rebalancing\u2026";
constexpr std::string_view kOpenOnChart = "Open on the chart";
constexpr std::string_view kCompare = "Compare";
constexpr std::string_view kEveryIndexMap = "Map of every index";
constexpr std::string_view kMissingMembersTip =
    "Yahoo no longer has {} ({} renamed or delisted?). They count at their last price. Replace them with Edit.";

// Returns a pointer into the state's own vector, so it holds only until that vector changes. Null
// when no index has the ticker.
const IndexDef* find_def(const IndicesPanelContext& cx, std::string_view ticker) {
    for (const IndexDef& d : cx.indices.indices.defs)
        if (d.ticker == ticker) return &d;
    return nullptr;
}

// Carries out what the panel's table, heat map or header reported.
void apply_index_panel_action(core::StoreWrite can_write, const IndicesPanelContext& cx,
                              const IndexPanelAction& action) {
    CustomIndicesState& st = cx.indices.indices;
    if (const auto* m = std::get_if<OpenMember>(&action)) {
        // A member opens in the layout only; the shown index and the view stay as they are.
        cx.indices.set_symbol_in_layout(can_write, m->symbol);
    } else if (const auto* i = std::get_if<OpenIndex>(&action)) {
        for (const auto& d : st.defs) {
            if (d.ticker != i->ticker) continue;
            // Comparison is left before the symbol is set, so the panel goes to the detail view of
            // the index that was picked.
            st.view.compare_on = false;
            st.shown_index = d.ticker;
            cx.indices.set_symbol_in_layout(can_write, custom_index_symbol(d));
            return;
        }
    } else if (const auto* t = std::get_if<ToggleMember>(&action)) {
        // A toggle names only the member; the index it belongs to is the shown one. With none
        // shown the action is dropped.
        if (st.shown_index) toggle_custom_index_member(can_write, cx.indices, *st.shown_index, t->id);
    }
}

std::string level_text(double v) { return std::isfinite(v) ? fmt::format("{:.2f}", v) : std::string("\u2014"); }

// The list of indices: "Compare" over one row per index with its level and change.
void index_list(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect area,
                IndicesTabAction& out) {
    CustomIndicesState& st = cx.indices.indices;
    const ThemePalette& p = env.palette;
    const Rect head{area.min, {area.max.x, area.min.y + kIndicesHeaderHeight}};
    const IndicesHeaderOut head_out =
        indices_tab_header(env, !st.defs.empty(), st.shown_index.has_value(), head, st.view.every_index_map_on);
    if (head_out.new_index) out.open_editor = index_editor_dialog(nullptr);
    if (head_out.map) st.view.every_index_map_on = !st.view.every_index_map_on;
    // An index may be shown before it has a weighting period; it then has no series symbol to
    // open, and the click does nothing.
    if (head_out.open_on_chart && st.shown_index)
        if (const IndexDef* d = find_def(cx, *st.shown_index); d && !d->segments.empty())
            cx.indices.set_symbol_in_layout(can_write, custom_index_symbol(*d));
    float y = head.max.y + 6.0f;
    if (st.defs.size() > 1) {
        const Rect row{{area.min.x, y}, {area.max.x, y + 40.0f}};
        const Response r = interact(row, widget_id("indices-compare"), Sense::Click);
        // The map of every index goes before the comparison, as in indices_panel, so the row isn't
        // lit while the map covers it.
        const bool on = st.view.compare_on && !st.view.every_index_map_on;
        if (on || r.hovered) env.painter.rect_filled(row, on ? fade(p[kAccent], 0.16f) : index_hover_fill(p), 8.0f);
        if (r.hovered) set_cursor(Cursor::PointingHand);
        const FontSpec gf{FontFamily::Proportional, 15.0f}, lf{FontFamily::Medium, 13.0f};
        const std::string glyph = icon::text(icon::kSquaresFour);
        env.painter.text({row.min.x + 12.0f, row.center().y - env.painter.text_size(gf, glyph).y * 0.5f}, gf,
                         p[kWeakText], glyph);
        env.painter.text({row.min.x + 34.0f, row.center().y - env.painter.text_size(lf, kCompare).y * 0.5f}, lf,
                         p[kStrongText], kCompare);
        if (r.clicked) {
            st.view.compare_on = true;
            st.view.every_index_map_on = false;
        }
        y = row.max.y + 4.0f;
    }
    const Rect rows{{area.min.x, y}, area.max};
    // The wheel moves a list longer than the tab; only the rows in view are painted.
    const WidgetId scroll_id = widget_id("indices-list-scroll");
    float scroll = 0.0f;
    // The offset lives in the UI's memory under this id, since nothing in this function outlasts
    // the call.
    if (const float* kept = env.ui.memory().find<float>(scroll_id)) scroll = *kept;
    if (pointer_known() && rows.contains(pointer_position())) scroll -= scroll_delta().y * 40.0f;
    // Clamped on each call, not just on a wheel turn, so removing an index or enlarging the tab
    // pulls the list back into range. Ten rows are 560 points high: in a room of 300 the offset
    // ends at 260, and in a room of 600 the inner std::max holds it at 0.
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, kIndexListRow * float(st.defs.size()) - rows.height()));
    env.ui.memory().put(scroll_id, scroll);
    ClipScope clip(env.painter, rows);
    // Starts at the first row that reaches into view: an offset of 130 gives row 2, whose top lies
    // 18 points above the list's edge and is cut by the clip. The loop stops at the first row
    // below the edge.
    for (std::size_t i = std::size_t(scroll / kIndexListRow); i < st.defs.size(); ++i) {
        const IndexDef& d = st.defs[i];
        const float top = rows.min.y - scroll + kIndexListRow * float(i);
        if (top > rows.max.y) break;
        const Rect row{{area.min.x, top}, {area.max.x, top + kIndexListRow}};
        const Response r = interact(row, widget_id("indices-row", int(i)), Sense::Click);
        // An empty shown_index equals no ticker, so nothing is lit until an index has been chosen.
        const bool selected = !st.view.compare_on && !st.view.every_index_map_on && st.shown_index == d.ticker;
        if (selected || r.hovered)
            env.painter.rect_filled(row, selected ? fade(p[kAccent], 0.16f) : index_hover_fill(p), 8.0f);
        if (r.hovered) set_cursor(Cursor::PointingHand);
        const FontSpec nf{FontFamily::Semibold, 13.0f};
        const std::string name = ellipsize_to_width(PainterTextMeasure(env.painter, nf), row.width() - 24.0f, d.name);
        env.painter.text({row.min.x + 12.0f, row.min.y + 10.0f}, nf, p[kStrongText], name);
        const float line = row.max.y - 16.0f;
        // Until there is a quote, the line tells the number of members instead of a level.
        if (const auto q = symbol_quote_change(cx.indices, d)) {
            const FontSpec vf{FontFamily::Medium, 12.5f};
            const std::string v = level_text(q->first);
            const Vec2 vs = env.painter.text_size(vf, v);
            env.painter.text({row.min.x + 12.0f, line - vs.y * 0.5f}, vf, p[kWeakText], v);
            signed_value_text(env.painter, p, row.min.x + 12.0f + vs.x + 8.0f, line, q->second);
        } else {
            const FontSpec cf{FontFamily::Proportional, 12.0f};
            const std::string c = fmt::format("{} symbols", d.members.size());
            env.painter.text({row.min.x + 12.0f, line - env.painter.text_size(cf, c).y * 0.5f}, cf, p[kFaintText], c);
        }
        if (r.clicked) {
            st.view.compare_on = false;
            st.view.every_index_map_on = false;
            st.shown_index = d.ticker;
            // The click has already selected the index in the panel; the chart follows only if
            // there is a weighting period to chart.
            if (!d.segments.empty()) cx.indices.set_symbol_in_layout(can_write, custom_index_symbol(d));
        }
    }
    clip.end();
}

// Passes the stored style by reference and the metric through a byte, because the drop-down works
// on a std::uint8_t. The result is not needed: the new values are in the state when this returns,
// and callers that run it before rows_view show them at once.
void view_switch(const IndicesPanelContext& cx, PanelEnv& env, Rect row) {
    IndicesView& v = cx.indices.indices.view;
    std::uint8_t metric = static_cast<std::uint8_t>(v.metric);
    indices_view_switch(env, v.style, metric, row);
    // 13 is the index of the last of the fourteen metrics; a larger byte would be no metric and
    // would reach the arrays indexed by it.
    v.metric = static_cast<IndexMetric>(std::min<std::uint8_t>(metric, 13));
}

// The rows as a table or a heat map; the action they report.
std::optional<IndexPanelAction> rows_view(const IndicesPanelContext& cx, PanelEnv& env, Rect area,
                                          const IndexRow* pinned, const std::vector<IndexRow>& rows,
                                          const std::vector<double>& sizes, bool members, bool loading) {
    IndicesView& v = cx.indices.indices.view;
    if (v.style == 1) {
        std::vector<HeatTile> tiles;
        // `sizes` runs parallel to `rows`: same length, same order. The tiles point into `rows`,
        // which must therefore stay unchanged until the heat map returns. The pinned row has no
        // tile.
        for (std::size_t i = 0; i < rows.size(); ++i) tiles.push_back({&rows[i], sizes[i]});
        return member_heat_map(env, cx.logos, area, tiles, v.metric, loading);
    }
    auto sorted = sorted_rows(rows, v.sort_key, v.sort_direction, members);
    // Sort key and direction are packed into one number, the direction in the low eight bits: key
    // 255 with direction 1 gives 65281. A change of either thus gives a different number. Rows are
    // told apart by symbol id, or by name where there is no symbol, and the two tables keep
    // separate ids.
    keep_row_order(env.ui, widget_id(members ? "index-order" : "compare-order"), area,
                   (std::uint64_t(v.sort_key) << 8) | v.sort_direction, sorted,
                   [](const IndexRow& r) { return r.symbol ? r.symbol->id : r.name; });
    return index_rows_table(env, cx.logos, area, pinned, sorted, v.sort_key, v.sort_direction, members,
                            members ? "index" : "compare");
}

// A card's value as shown, and its colour.
std::pair<std::string, Rgba> metric_card_value(const ThemePalette& p, const engine::indices::MetricMap& metrics,
                                               std::size_t i) {
    const double v = metrics.v[i];
    Rgba colour = p[kStrongText];
    // Tested before the sign, so a missing value is faint even for a signed metric. A metric
    // without a sign keeps the strong text colour, as up and down mean nothing for it.
    if (!std::isfinite(v)) colour = p[kFaintText];
    else if (engine::indices::signed_metric(IndexMetric(i))) colour = sign_colour(p, v);
    return {engine::indices::format_signed_change(IndexMetric(i), v), colour};
}

// The room a card's value takes in the flat line: what the metric's own
// format gives a value of three whole digits, or the widest the card has
// shown, so that the cards keep their places as the values arrive and move.
float card_value_room(PanelEnv& env, const FontSpec& vf, IndexMetric m, float shown) {
    float usual = 0.0f;
    // Both signs are measured because the minus sign and the plus sign can differ in width.
    for (const double v : {888.88, -888.88})
        usual = std::max(usual, env.painter.text_size(vf, engine::indices::format_signed_change(m, v)).x);
    // The id holds the metric but not the index, so the cards also keep their places when another
    // index is shown.
    return steady_width(env.ui, widget_id("index-card-w", int(m)), std::max(usual, shown));
}

// Paints the metrics as a grid of tall cards, or as one line that scrolls sideways where the grid
// would take too much height. Either way `bottom` is set to the y under the cards, including the
// gap, where the caller goes on.
void metric_cards(PanelEnv& env, Rect area, const engine::indices::MetricMap& metrics, float& bottom) {
    const ThemePalette& p = env.palette;
    const FontSpec lf{FontFamily::Proportional, 11.5f};
    float widest = 0.0f;
    for (std::size_t i = 0; i < engine::indices::kIndexMetricCount; ++i)
        widest = std::max(widest, env.painter.text_size(lf, engine::indices::metric_info(IndexMetric(i)).label).x);
    // One column width serves all cards, so the longest label decides how many fit side by side.
    const int cols = metric_card_columns(area.width(), widest + 26.0f);
    // Division rounded up: fourteen cards in five columns make (14 + 4) / 5 = 3 rows, in three
    // columns 5.
    const int card_rows = (int(engine::indices::kIndexMetricCount) + cols - 1) / cols;
    constexpr float kTall = 58.0f, kFlat = 30.0f, kGap = 8.0f;
    constexpr float kTableRoom = 24.0f + 33.0f + 6.0f * 32.0f;  // band, header and six rows
    // The table's share is 24 + 33 + 192 = 249 points. Two rows of cards take 132, and 10 more are
    // kept between, so the grid needs a height of 391; three rows need 457.
    if (area.height() - float(card_rows) * (kTall + kGap) - 10.0f < kTableRoom) {
        // Where the grid would leave the members table only a few rows, the
        // cards stand in one line of their own (label, then value), which
        // scrolls sideways.
        const FontSpec vf{FontFamily::Semibold, 13.0f};
        std::array<float, engine::indices::kIndexMetricCount> room{};
        float total = 0.0f;
        for (std::size_t i = 0; i < engine::indices::kIndexMetricCount; ++i) {
            room[i] = card_value_room(env, vf, IndexMetric(i),
                                      env.painter.text_size(vf, metric_card_value(p, metrics, i).first).x);
            // The 34 is 10 points of padding at each end and 14 between label and value. The sum
            // must match the card widths used below, or the strip would scroll too far or stop
            // short of the last card.
            total += env.painter.text_size(lf, engine::indices::metric_info(IndexMetric(i)).label).x + room[i] + 34.0f +
                     kGap;
        }
        // The strip is 10 points higher than the cards, which leaves the scroll handle a place
        // under them.
        const Rect strip{area.min, {area.max.x, area.min.y + kFlat + 10.0f}};
        ScrollView sv = scroll_area(env.ui, widget_id("index-cards"), strip, total - kGap, ScrollAxis::Horizontal);
        ClipScope clip(env.painter, strip);
        float x = strip.min.x - sv.offset;
        for (std::size_t i = 0; i < engine::indices::kIndexMetricCount; ++i) {
            const auto& info = engine::indices::metric_info(IndexMetric(i));
            const auto [text, colour] = metric_card_value(p, metrics, i);
            const Vec2 ls = env.painter.text_size(lf, info.label), ts = env.painter.text_size(vf, text);
            const Rect card{{x, strip.min.y}, {x + ls.x + room[i] + 34.0f, strip.min.y + kFlat}};
            // Moved on before a card may be skipped, so the ones after it keep their places.
            x = card.max.x + kGap;
            // A card partly out of view shows nothing rather than a value cut at
            // the edge; scrolling brings it in whole.
            if (card.min.x < strip.min.x - 0.5f || card.max.x > strip.max.x + 0.5f) continue;
            env.painter.rect_filled(card, p[kRaised], 8.0f);
            env.painter.rect_stroke(card, fade(p[kBorder], 0.6f), 8.0f, 1.0f);
            env.painter.text({card.min.x + 10.0f, card.center().y - ls.y * 0.5f}, lf, p[kFaintText], info.label);
            env.painter.text({card.max.x - 10.0f - ts.x, card.center().y - ts.y * 0.5f}, vf, colour, text);
            hover_text(interact(card, widget_id("index-card", int(i)), Sense::Hover), info.description);
        }
        clip.end();
        scroll_handle_drag(env.ui, sv);
        paint_scroll_handle(env.painter, p, sv);
        bottom = strip.max.y + kGap;
        return;
    }
    // Rounded down to whole points: seven columns in 900 give 852 / 7 = 121, and the 5 points over
    // stay empty at the right.
    const float w = std::floor((area.width() - float(cols - 1) * kGap) / float(cols));
    float y = area.min.y;
    for (std::size_t i = 0; i < engine::indices::kIndexMetricCount; ++i) {
        const int c = int(i) % cols;
        // A new row begins at each first column but the very first, so `y` ends as the top of the
        // last row, which the bottom below is counted from.
        if (c == 0 && i > 0) y += kTall + kGap;
        const Rect card{{area.min.x + float(c) * (w + kGap), y}, {area.min.x + float(c) * (w + kGap) + w, y + kTall}};
        env.painter.rect_filled(card, p[kRaised], 10.0f);
        env.painter.rect_stroke(card, fade(p[kBorder], 0.6f), 10.0f, 1.0f);
        const auto& info = engine::indices::metric_info(IndexMetric(i));
        const std::string label = ellipsize_to_width(PainterTextMeasure(env.painter, lf), w - 22.0f, info.label);
        env.painter.text({card.min.x + 11.0f, card.min.y + 10.0f}, lf, p[kFaintText], label);
        const FontSpec vf{FontFamily::Semibold, 15.0f};
        const auto [text, colour] = metric_card_value(p, metrics, i);
        const Vec2 ts = env.painter.text_size(vf, text);
        env.painter.text({card.min.x + 11.0f, card.max.y - 10.0f - ts.y}, vf, colour, text);
        hover_text(interact(card, widget_id("index-card", int(i)), Sense::Hover), info.description);
    }
    bottom = y + kTall + kGap;
}

// The header of the shown index: name, level and change, weighting note,
// edit and rebalance; true when a rebalance was asked for.
bool index_header(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect row,
                  const IndexDef& def, const engine::indices::IndexResult& result, bool busy, bool narrow,
                  IndicesTabAction& out) {
    const ThemePalette& p = env.palette;
    WidgetEnv w = env.widgets();
    // The controls take their room from the right first. The name, the level and the notes share
    // what remains and are clipped to it, so a long name can't run over the buttons.
    RowCursor right(row, true, 6.0f);
    bool rebalance = false;
    // In a narrow panel the switch is left to detail_view, which gives it a row of its own under
    // this one.
    if (!narrow) {
        const Rect sw = right.take(std::min(330.0f, row.width() * 0.45f), 32.0f);
        view_switch(cx, env, sw);
    }
    {
        WidgetUi ui(env.ui, env.painter, right.take(kRefreshSide, kRefreshSide), widget_id("index-rebalance"));
        // Only reported, not carried out here: the caller starts the rebalance after the header is
        // finished. A click while busy is dropped.
        if (refresh_button(ui, p, busy ? kRebalancing : kRebalanceTip, busy).clicked && !busy) rebalance = true;
    }
    if (icon_button(w, right.take(28.0f, 28.0f), widget_id("index-edit"), icon::text(icon::kPencilSimple), kEditIndex,
                    false)
            .clicked)
        out.open_editor = index_editor_dialog(&def);
    const Rect rest = right.rest();
    ClipScope clip_rest(env.painter, rest);
    RowCursor left(rest, false, 10.0f);
    const FontSpec nf{FontFamily::Semibold, 16.0f};
    const Vec2 ns = env.painter.text_size(nf, def.name);
    const Rect name = left.take(ns.x, ns.y);
    env.painter.text(name.min, nf, p[kStrongText], def.name);
    const Response nr = interact(name, widget_id("index-name"), Sense::Click);
    if (nr.hovered) set_cursor(Cursor::PointingHand);
    hover_text(nr, kOpenOnChart);
    if (nr.clicked && !def.segments.empty()) cx.indices.set_symbol_in_layout(can_write, custom_index_symbol(def));
    // With a quote there are level and change; without one, an arc shows while members load or the
    // index is pending, and otherwise nothing stands here.
    if (const auto q = symbol_quote_change(cx.indices, def)) {
        const FontSpec lf{FontFamily::Medium, 15.0f};
        const std::string v = level_text(q->first);
        const Vec2 vs = env.painter.text_size(lf, v);
        // The level and the change keep the widest they have been, so the
        // note's glyph after them stays under the pointer as quotes move.
        const Rect lr = left.take(steady_width(env.ui, derived_id(widget_id("index-level-w"), def.ticker), vs.x), vs.y);
        env.painter.text(lr.min, lf, p[kStrongText], v);
        const std::string change = signed_percent_text(q->second);
        const float cw = env.painter.text_size({FontFamily::Semibold, 11.5f}, change).x + 14.0f;
        // The remembered widths are keyed by ticker, so a wide level of one index doesn't spread
        // the header of another.
        const Rect cr = left.take(steady_width(env.ui, derived_id(widget_id("index-change-w"), def.ticker), cw), 22.0f);
        signed_value_text(env.painter, p, cr.min.x, cr.center().y, q->second);
    } else if (result.summary.loading > 0 || def.pending) {
        const Rect sr = left.take(13.0f, 13.0f);
        paint_busy_arc(env, sr.center(), 6.5f, p[kFaintText]);
    }
    const FontSpec gf{FontFamily::Proportional, 14.0f};
    // The same glyph slot serves as plain information or, when the index has fallen back to equal
    // weights, as a warning; the tooltip below is built from the same flag.
    const std::string glyph = icon::text(def.equal_fallback ? icon::kLegendWarningCircle : icon::kLegendInfo);
    const Vec2 gs = env.painter.text_size(gf, glyph);
    const Rect gr = left.take(gs.x, gs.y);
    env.painter.text(gr.min, gf, def.equal_fallback ? p[kWarning] : p[kFaintText], glyph);
    IndexNoteInput note{static_cast<std::uint8_t>(def.weighting), def.base, def.equal_fallback, !def.segments.empty(),
                        std::nullopt};
    // A newest period that runs from the start holds a marker and not a moment, so last_made_ms
    // stays empty for it.
    if (!def.segments.empty() && def.segments.back().from != engine::indices::from_the_start)
        note.last_made_ms = def.segments.back().from;
    hover_text(interact(gr, widget_id("index-weighting-note"), Sense::Hover),
               index_weighting_note(note, base::system_clock().now_ms()));
    // Collected on each call from the members' ids. One glyph stands for them all, and its tooltip
    // lists the tickers.
    std::vector<std::string> missing;
    for (const core::Symbol& m : def.members)
        if (data::is_missing_at_yahoo(m.id)) missing.emplace_back(core::symbol_ticker(m.id));
    if (!missing.empty()) {
        const Rect wr = left.take(gs.x, gs.y);
        env.painter.text(wr.min, gf, p[kWarning], icon::text(icon::kLegendWarningCircle));
        hover_text(interact(wr, widget_id("index-missing"), Sense::Hover), missing_members_tip(missing));
    }
    clip_rest.end();
    return rebalance;
}

void detail_view(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect rect,
                 const IndexDef& def_ref, IndicesTabAction& out) {
    // A copy, since def_ref refers into the state's vector while the header's clicks and the
    // rebalance below work on that same state, and `def` is still read after them.
    const IndexDef def = def_ref;
    const auto result = custom_index_series(cx.indices, def.ticker);
    // Without a computed result there are no metrics or rows to show, so the arc stands for the
    // whole view, header included.
    if (!result) {
        paint_busy_arc(env, rect.center(), 10.0f, env.palette[kFaintText]);
        return;
    }
    const bool busy = shown_index_data_ready(cx.indices, def);
    const bool narrow = rect.width() < 560.0f;
    const Rect head{rect.min, {rect.max.x, rect.min.y + 32.0f}};
    const bool rebalance = index_header(can_write, cx, env, head, def, *result, busy, narrow, out);
    if (narrow) view_switch(cx, env, {{rect.min.x, rect.min.y + 38.0f}, {rect.max.x, rect.min.y + 70.0f}});
    if (rebalance) rebalance_custom_index(cx.indices, def.ticker);
    // The header ends at 32, or at 70 with the switch in its own row; with 8 points of air the
    // cards begin at 40 or 78.
    float top = rect.min.y + (narrow ? 70.0f : 32.0f) + 8.0f;
    // `top` is read for the area and also passed as the output: the area has its own copy, so on
    // return `top` is simply the end of the cards.
    metric_cards(env, {{rect.min.x, top}, rect.max}, result->summary.metrics, top);
    top += 10.0f;
    const std::vector<IndexRow> rows = member_rows(result->summary);
    // The index's own values, pinned over its members in the table; it isn't one of `rows`, so it
    // takes no part in sorting.
    const IndexRow own = index_own_row(result->summary, def.ticker, !def.segments.empty());
    std::vector<double> sizes;
    // In the detail map a member's tile is as large as its weight; the comparison uses market
    // capitalisations instead.
    for (const IndexRow& r : rows) sizes.push_back(r.weight);
    if (const auto action =
            rows_view(cx, env, {{rect.min.x, top}, rect.max}, &own, rows, sizes, true, result->summary.loading > 0))
        apply_index_panel_action(can_write, cx, *action);
}

void every_index_map_view(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect rect,
                          bool dialog_open) {
    // Wrapped in a function so that the set is built only when the map asks for it. In demo mode
    // it is empty, whatever quotes are held. It captures `cx` by reference and must not be kept
    // beyond this call.
    const std::function<std::set<std::string>()> live_ids = [&cx] {
        std::set<std::string> live;
        if (!cx.indices.demo_mode)
            for (const auto& [id, q] : cx.indices.hub_state.live_quotes) live.insert(id);
        return live;
    };
    const EveryIndexMapContext ctx{cx.indices.indices, cx.logos, live_ids, dialog_open};
    if (const auto symbol = every_index_map(ctx, env, rect)) cx.indices.set_symbol_in_layout(can_write, *symbol);
}

void compare_view(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect rect) {
    std::vector<IndexRow> rows;
    std::vector<double> sizes;
    bool loading = false;
    // The loop runs over a copy, so it would stay valid even if a call inside it changed the
    // state's vector.
    const std::vector<IndexDef> defs = cx.indices.indices.defs;
    for (const IndexDef& d : defs) {
        const auto r = custom_index_series(cx.indices, d.ticker);
        if (!r) continue;
        // Pushed in the same round as the row below and after the `continue`, so an index without
        // a result is missing from both and the two stay parallel.
        sizes.push_back(r->summary.total_market_cap);
        loading = loading || r->summary.loading > 0;
        rows.push_back(
            compare_row(r->summary, d.name, d.ticker, !d.segments.empty(), symbol_quote_change(cx.indices, d)));
    }
    // Written as !(s > 0.0) so that NaN is caught along with zero and negative sizes. One such
    // size makes all tiles equal: 5e12 and 0 become 1 and 1, where the second index would
    // otherwise have no area.
    if (std::any_of(sizes.begin(), sizes.end(), [](double s) { return !(s > 0.0); }))
        std::fill(sizes.begin(), sizes.end(), 1.0);
    const Rect head{rect.min, {rect.max.x, rect.min.y + 32.0f}};
    const float switch_w = std::min(330.0f, head.width());
    view_switch(cx, env, {head.min, {head.min.x + switch_w, head.max.y}});
    // The switch takes up to 330 points, so the title needs a header wider than 480.
    if (head.width() - switch_w > 150.0f) {
        const FontSpec f{FontFamily::Semibold, 16.0f};
        const Vec2 s = env.painter.text_size(f, kCompareTitle);
        env.painter.text({head.min.x + switch_w + 12.0f, head.center().y - s.y * 0.5f}, f, env.palette[kStrongText],
                         kCompareTitle);
    }
    if (const auto action =
            rows_view(cx, env, {{rect.min.x, head.max.y + 10.0f}, rect.max}, nullptr, rows, sizes, false, loading))
        apply_index_panel_action(can_write, cx, *action);
}

void empty_view(PanelEnv& env, Rect rect, IndicesTabAction& out) {
    WidgetUi ui(env.ui, env.painter, {{rect.min.x, rect.min.y + 20.0f}, rect.max}, widget_id("indices-empty"));
    empty_state(ui, env.palette, icon::text(icon::kSquaresFour), kNoIndicesYet);
    const float bw = 130.0f;
    // Starts from the cursor the message left behind, so the button stands under it however many
    // lines it took; this has to be built after empty_state.
    WidgetUi row(env.ui, env.painter,
                 {{rect.center().x - bw * 0.5f, ui.cursor().y + 8.0f}, {rect.center().x + bw * 0.5f, rect.max.y}},
                 widget_id("indices-empty-new"));
    if (action_button(row, env.palette, "new-index", ActionKind::Secondary, true, icon::text(icon::kPlus), "New index")
            .clicked)
        out.open_editor = index_editor_dialog(nullptr);
}

}  // namespace

// Two tickers AAA and BBB give "AAA, BBB (symbols renamed or delisted?)"; a single one gives
// "symbol". The format is read at run time, so its two placeholders must match these two arguments
// in order.
std::string missing_members_tip(const std::vector<std::string>& tickers) {
    return fmt::format(fmt::runtime(kMissingMembersTip), fmt::join(tickers, ", "),
                       tickers.size() == 1 ? "symbol" : "symbols");
}

// Tries the widest grid first and takes the first whose cards are at least `min_card` wide. For a
// minimum of 120, a width of 1000 gives 64 points in fourteen columns and 136 in seven, so 7; a
// width of 700 gives 93 in seven and 133.6 in five, so 5. The 8 is the gap metric_cards leaves
// between cards, and the two must agree.
int metric_card_columns(float available, float min_card) {
    for (int cols : {14, 7, 5})
        if ((available - float(cols - 1) * 8.0f) / float(cols) >= min_card) return cols;
    // The last resort is not measured: in a very narrow panel the cards are smaller than
    // `min_card`, and the grid shortens their labels.
    return 3;
}

// Picks one view, in this order: the map of every index, the comparison, the shown index, the
// empty view. A comparison left switched on with fewer than two indices falls through to the shown
// one. `out` is shared with the list, which ran before and may already have asked for the editor.
void indices_panel(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect rect,
                   IndicesTabAction& out) {
    const CustomIndicesState& st = cx.indices.indices;
    ClipScope clip_rect(env.painter, rect);
    // An editor the list opened in this call counts as open.
    if (st.view.every_index_map_on && !st.defs.empty())
        every_index_map_view(can_write, cx, env, rect, cx.dialog_open || out.open_editor);
    else if (st.view.compare_on && st.defs.size() >= 2) compare_view(can_write, cx, env, rect);
    else if (const IndexDef* d = st.shown_index ? find_def(cx, *st.shown_index) : nullptr)
        detail_view(can_write, cx, env, rect, *d, out);
    else empty_view(env, rect, out);
    clip_rect.end();
}

IndicesTabAction indices_tab(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect a) {
    IndicesTabAction out;
    // Both run before anything is drawn, so the list and the panel work from the state they leave
    // and agree within one call.
    request_index_member_history_when_due(cx.indices);
    compute_custom_indices(cx.indices);
    // The request waits through as many calls as it takes for the index to exist and have a
    // weighting period; until then it stays set.
    if (const auto& want = cx.indices.indices.open_when_ready)
        if (const IndexDef* d = find_def(cx, *want); d && !d->segments.empty()) {
            const core::Symbol sym = custom_index_symbol(*d);
            // Cleared before the symbol is set, so it is carried out once. `want` refers to this
            // same optional and is empty from here on, which is why the symbol was made first. A
            // chart already on the index is left alone.
            cx.indices.indices.open_when_ready.reset();
            if (cx.indices.chart_symbol.id != sym.id) cx.indices.set_symbol_in_layout(can_write, sym);
        }
    // The list takes 30% of the width up to 210 points: 180 of 600, and 210 from a width of 700
    // on.
    const float split = a.min.x + std::min(0.3f * a.width(), 210.0f);
    // Goes before the panel because its clicks change the view and the shown index, which the
    // panel then draws in the same call.
    index_list(can_write, cx, env, {a.min, {split, a.max.y}}, out);
    env.painter.line({split + 8.0f, a.min.y}, {split + 8.0f, a.max.y}, fade(env.palette[kBorder], 0.6f), 1.0f);
    indices_panel(can_write, cx, env, {{split + 16.0f, a.min.y}, a.max}, out);
    return out;
}

}  // namespace orv::app
