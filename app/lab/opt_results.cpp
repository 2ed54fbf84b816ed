/*
 * Draws the optimizer's results and turns the user's clicks into the index of one trial.
 * lab_optimizer_results puts the head row on top and the ranked table or the heat map under it;
 * "Apply best", a double-clicked row and a clicked heat cell all end in the same optional index
 * into the results, which the caller then applies. The chosen view, the two heat axes, the
 * selected row and the computed grid live in LabState, so they last from frame to frame. Much of
 * the code relies on the results being ranked best first. The column titles and the trial cells
 * are built by separate functions that must keep the same order.
 */
#include "app/lab/opt_results.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/lab/lab_state.hpp"
#include "app/format.hpp"
#include "app/lab/heat_map_view.hpp"
#include "app/lab/lab_app.hpp"
#include "engine/lab/lab_csv.hpp"
#include "app/widgets/drop_down.hpp"
#include "app/strategy/report_rows.hpp"
#include "app/ui/context.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/widget_ui.hpp"
#include "engine/lab/heat_map.hpp"
#include "engine/lab/lab_csv.hpp"
#include "engine/lab/param_range.hpp"
#include "engine/lab/record_text.hpp"
#include "engine/report_format.hpp"

namespace orv::app {

namespace {

constexpr FontSpec kOptHeadFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kOptCellFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kOptLabelFont{FontFamily::Proportional, 12.5f};
// One height for every row lets opt_table find the first visible row by division, so rows of
// differing height would break its scrolling.
constexpr float kOptRowH = 24.0f;
// Shared by lab_result_column_width, which takes it off the width before dividing, and opt_table,
// which adds it back; the two must use the same figure for the columns to fill the view.
constexpr float kOptRankW = 36.0f;

// NaN and infinity become a dash; finite values keep their sign and digit grouping.
std::string opt_fixed(double v, int decimals) {
    return std::isfinite(v) ? engine::format_signed_grouped(v, decimals) : std::string("\u2014");
}

// A text of the head row, vertically centred in the row.
Rect opt_label(WidgetUi& ui, Rgba colour, std::string_view text) {
    // The rect is as wide as the text, so opt_header can use the returned rect as the hover area
    // of a shortened line.
    const Vec2 s = ui.painter().text_size(kOptLabelFont, text);
    const Rect r = ui.allocate({s.x, kOptRowH});
    ui.painter().text({r.min.x, r.center().y - s.y * 0.5f}, kOptLabelFont, colour, text);
    return r;
}

// The head row; true when "Apply best" was clicked.
bool opt_header(WidgetUi& ui, const ThemePalette& p, std::span<const engine::LabParam> params,
                std::span<const engine::TrialResult> results, bool& show_heatmap) {
    ui.begin_row(28.0f);
    // A heat map needs two inputs for its axes. With fewer, the pills are left out and
    // show_heatmap keeps its value, which is why lab_optimizer_results tests the count again
    // before it draws the map.
    if (params.size() >= 2) {
        if (pill_button(ui, p, "list", "List", !show_heatmap).clicked) show_heatmap = false;
        if (pill_button(ui, p, "heatmap", "Heatmap", show_heatmap).clicked) show_heatmap = true;
        ui.add_space(8.0f - ui.spacing);
    }
    bool apply = false;
    // The front trial speaks for the whole list, so trials without a score (NaN) must be ranked
    // last. A NaN in front shows the "no run" text, and apply stays false.
    if (!results.empty() && !std::isnan(results.front().score)) {
        const Response b = pill_button(ui, p, "apply-best", kLabApplyBest, false);
        hover_text(b, kLabApplyBestHint);
        apply = b.clicked;
        ui.add_space(6.0f - ui.spacing);
        const std::string line = lab_best_line(params, results.front());
        // The line is cut to what the pill leaves of the row, with a negative rest taken as zero.
        // The full text is offered on hover just when something was cut.
        const std::string shown = ellipsize_to_width(PainterTextMeasure(ui.painter(), kOptLabelFont),
                                                     std::max(0.0f, ui.available_width()), line);
        const Rect r = opt_label(ui, p[kWeakText], shown);
        if (shown != line) hover_text(interact(r, ui.id("best-line"), Sense::Hover), line);
    } else {
        opt_label(ui, p[kFaintText], kLabNoRunMet);
    }
    ui.end_row();
    return apply;
}

// The ranked trials; a double click gives the trial whose inputs to apply.
std::optional<std::size_t> opt_table(PanelEnv& env, Rect area, const engine::OptimizeDone& r,
                                     std::optional<std::size_t>& selected) {
    const auto titles = lab_result_columns(r.setup.params, r.setup.objective);
    // Counts "#" too: two inputs and the net profit objective give 1 + 2 + 5 = 8 columns, any
    // other objective 9.
    const std::size_t n = titles.size();
    const auto& rows = r.outcome.results;
    // Rows longer than the view leave room for their scroll handle.
    const bool overflows = kOptRowH * float(rows.size() + 1) + 1.0f > area.height();
    // The head, its 1-point line and the rows are measured together: in 265 points, 10 rows need
    // 24 * 11 + 1 = 265 and fit, while 11 rows overflow and give up 10 points of width.
    const float v_room = overflows ? 10.0f : 0.0f;
    const float col = lab_result_column_width(area.width() - v_room, n);
    const float table_w = kOptRankW + float(n - 1) * col;
    const ThemePalette& p = env.palette;
    // v_room is part of the content's width so that, scrolled fully right, the last column ends
    // before the vertical handle's strip and not under it. This area comes first because its
    // max_offset decides how much height the body loses to the sideways handle.
    ScrollView hs = scroll_area(env.ui, widget_id("lab-opt-h"), area, table_w + v_room, ScrollAxis::Horizontal);
    const float handle_room = hs.max_offset > 0.0f ? 10.0f : 0.0f;
    const Rect body{{area.min.x, area.min.y + kOptRowH + 1.0f}, {area.max.x - v_room, area.max.y - handle_room}};
    ScrollView vs =
        scroll_area(env.ui, widget_id("lab-opt-v"), body, kOptRowH * float(rows.size()), ScrollAxis::Vertical);
    // The table's left edge after scrolling. Head, rows and column edges are all placed from it,
    // which keeps them in line.
    const float x0 = area.min.x - hs.offset;
    // The right edge of column c's text, 8 points inside the column: column 0 ends at x0 + 28,
    // column 1 at x0 + 28 + col.
    auto right_of = [&](std::size_t c) { return x0 + kOptRankW + float(c) * col - 8.0f; };
    auto width_of = [&](std::size_t c) { return c == 0 ? kOptRankW : col; };
    // Only whole columns show: one the view's edge would cut ("32." of a
    // drawdown) stays hidden until the table is scrolled to it.
    float whole_left = area.min.x, whole_right = area.max.x - v_room;
    {
        // The two start crossed over, so when no column fits whole first_left stays at or beyond
        // last_right and the clip falls back to the full view.
        float left = x0, first_left = area.max.x, last_right = area.min.x;
        for (std::size_t c = 0; c < n; ++c) {
            const float right = left + width_of(c);
            // Half a point of slack absorbs the rounding of the summed widths, which could
            // otherwise hide a column that just fits. With 92-point columns, a 490-point view and
            // an offset of 50, column 1 spans -14 to 78 and column 6 spans 446 to 538; both are
            // cut, so the clip runs from 78 to 446.
            if (left >= area.min.x - 0.5f && right <= area.max.x - v_room + 0.5f) {
                first_left = std::min(first_left, left);
                last_right = std::max(last_right, right);
            }
            left = right;
        }
        if (first_left < last_right) {
            whole_left = std::max(area.min.x, first_left);
            whole_right = std::min(area.max.x - v_room, last_right);
        }
    }
    const Rect whole{{whole_left, area.min.y}, {whole_right, area.max.y}};
    ClipScope clip_area(env.painter, whole);
    for (std::size_t c = 0; c < n; ++c) {
        const std::string shown =
            ellipsize_to_width(PainterTextMeasure(env.painter, kOptHeadFont), width_of(c) - 14.0f, titles[c]);
        const Vec2 s = env.painter.text_size(kOptHeadFont, shown);
        const Rect t{{right_of(c) - s.x, area.min.y + (kOptRowH - s.y) * 0.5f},
                     {right_of(c), area.min.y + (kOptRowH + s.y) * 0.5f}};
        env.painter.text(t.min, kOptHeadFont, p[kFaintText], shown);
        if (shown != titles[c]) hover_text(interact(t, widget_id("lab-head", int(c)), Sense::Hover), titles[c]);
    }
    env.painter.line({x0, area.min.y + kOptRowH + 0.5f}, {x0 + table_w, area.min.y + kOptRowH + 0.5f}, p[kBorder],
                     1.0f);
    clip_area.end();

    // The rows get the same sideways limits as the head, so a column hidden above is hidden below
    // as well.
    ClipScope clip_body(env.painter, {{std::max(body.min.x, whole.min.x), body.min.y},
                                      {std::min(body.max.x, whole.max.x), body.max.y}});
    const bool objective_column = r.setup.objective != engine::Objective::NetProfit;
    const Rgba selected_fill = lab_selection_tint(p);
    const float top = body.min.y - vs.offset;
    // Rows above the view are skipped. At offset 60 the loop starts at row 2, whose top lies 12
    // points above the body; with a body 240 points high it ends after row 12. The max with 0
    // matters because converting a negative float to std::size_t is undefined.
    const auto first = std::size_t(std::max(0.0f, std::floor(vs.offset / kOptRowH)));
    std::optional<std::size_t> chosen;
    for (std::size_t i = first; i < rows.size(); ++i) {
        const float y = top + kOptRowH * float(i);
        if (y > body.max.y) break;
        const Rect row{{x0, y}, {x0 + table_w, y + kOptRowH}};
        const Response resp = interact(row, widget_id("lab-opt-row", int(i)), Sense::Click);
        if (resp.clicked) selected = i;
        // A double click also moves the selection, so the row whose inputs are applied is the one
        // left highlighted.
        if (resp.double_clicked) {
            selected = i;
            chosen = i;
        }
        // An empty selection equals no index, so nothing is filled then. The selected fill wins
        // over the hover tint.
        if (selected == i) env.painter.rect_filled(row, selected_fill, 4.0f);
        else if (resp.hovered) env.painter.rect_filled(row, soft_tint(p[kStrongText], p.dark), 4.0f);
        if (resp.hovered) {
            set_cursor(Cursor::PointingHand);
            hover_text(resp, kLabRowHint);
        }
        // A failed trial gives fewer cells than there are titles, hence the loop's double bound.
        const auto cells = lab_trial_cells(rows[i], i + 1, objective_column, p);
        for (std::size_t c = 0; c < cells.size() && c < n; ++c) {
            const Vec2 s = env.painter.text_size(kOptCellFont, cells[c].text);
            env.painter.text({right_of(c) - s.x, y + (kOptRowH - s.y) * 0.5f}, kOptCellFont, cells[c].colour,
                             cells[c].text);
        }
    }
    // The clip ends before the handles are painted, as their strips lie outside the clipped
    // columns.
    clip_body.end();
    scroll_handle_drag(env.ui, vs);
    paint_scroll_handle(env.painter, p, vs);
    scroll_handle_drag(env.ui, hs);
    paint_scroll_handle(env.painter, p, hs);
    return chosen;
}

// "Across", the input on the horizontal axis, "down", the one on the vertical.
// Returns where the row's last chooser ends.
float opt_heat_axes(PanelEnv& env, WidgetUi& ui, std::span<const engine::LabParam> params, std::uint64_t& x,
                    std::uint64_t& y) {
    // The names are views into the params' titles, which must outlive this call. The list stops at
    // 255 names, so each index fits the 8-bit value the chooser works on.
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < params.size() && i < 255; ++i) names.push_back(params[i].title);
    // Clamped to 254 before narrowing, since a larger index would wrap round to an unrelated
    // input. x and y are written just when a choice is made, so drawing alone leaves them as they
    // were.
    std::uint8_t xi = std::uint8_t(std::min<std::uint64_t>(x, 254)), yi = std::uint8_t(std::min<std::uint64_t>(y, 254));
    ui.begin_row(28.0f);
    opt_label(ui, env.palette[kWeakText], "Across");
    if (drop_down_choice(env, ui.allocate({150.0f, 28.0f}), ui.id("heat-x"), names, xi)) x = xi;
    opt_label(ui, env.palette[kWeakText], "down");
    const Rect last = ui.allocate({150.0f, 28.0f});
    if (drop_down_choice(env, last, ui.id("heat-y"), names, yi)) y = yi;
    ui.end_row();
    return last.max.x;
}

}  // namespace

// The order here is a contract with lab_trial_cells, which fills the cells by position. Net profit
// as the objective gets no column of its own because "Net P&L" already shows it.
std::vector<std::string> lab_result_columns(std::span<const engine::LabParam> params, engine::Objective objective) {
    std::vector<std::string> out{"#"};
    for (const auto& q : params) out.push_back(q.title);
    if (objective != engine::Objective::NetProfit) out.emplace_back(engine::objective_label(objective));
    for (const char* t : {"Net P&L", "Trades", "Win %", "Profit factor", "Max DD"}) out.emplace_back(t);
    return out;
}

// A count below 2 is raised to 2, which avoids a division by zero. For 8 columns, 700 points give
// 664 / 7, about 94.9 each; 500 points would give 66.3 and are raised to 92, so the table scrolls
// sideways; 1200 points would give 166.3 and are held at 150.
float lab_result_column_width(float available, std::size_t columns) {
    const float others = float(std::max<std::size_t>(columns, 2) - 1);
    return std::clamp((available - kOptRankW) / others, 92.0f, 150.0f);
}

std::vector<LabTableCell> lab_trial_cells(const engine::TrialResult& t, std::size_t rank, bool objective_column,
                                          const ThemePalette& p) {
    std::vector<LabTableCell> cells;
    cells.push_back({fmt::format("{}", rank), p[kFaintText]});
    for (const auto& v : t.values) cells.push_back({engine::lab_value_text(v), p[kStrongText]});
    // A failed trial has no figures to show: its row ends with this text in the first column after
    // the inputs.
    if (t.failed) {
        cells.push_back({std::string(kLabScriptFailed), p[kFaintText]});
        return cells;
    }
    const auto& m = t.metrics;
    const Rgba strong = p[kStrongText];
    // objective_column must follow the rule of lab_result_columns (objective other than net
    // profit), or each later figure lands under the wrong title.
    if (objective_column) cells.push_back({opt_fixed(t.score, 2), strong});
    cells.push_back({engine::format_signed_grouped(m.net_profit, 2), sign_colour(p, m.net_profit, kStrongText)});
    cells.push_back({fmt::format("{}", m.total_trades), strong});
    cells.push_back({engine::format_percent(m.percent_profitable), strong});
    cells.push_back({opt_fixed(m.profit_factor, 3), strong});
    cells.push_back({engine::format_signed_grouped(m.max_drawdown, 2), strong});
    return cells;
}

Rgba lab_selection_tint(const ThemePalette& p) {
    const Rgba a = p[kAccent];
    // Clamped before the cast, since a double outside 0 to 255 has no defined value as
    // std::uint8_t.
    auto channel = [](double v) { return std::uint8_t(std::clamp(std::round(v), 0.0, 255.0)); };
    if (!p.dark) {
        // 13 % of the accent over white, as 221.85 is 87 % of 255: a channel of 0 becomes 222, 100
        // becomes 235 and 255 stays 255.
        auto light = [&](std::uint8_t c) { return channel(double(c) * 0.13 + 221.85); };
        return Rgba{light(a.r), light(a.g), light(a.b), light(a.a)};
    }
    const Rgba bg = p[kBackground];
    // 19 % of the accent over the background dimmed to 70 %: accent 100 on background 30 gives 19
    // + 21 * 0.81 = 36.01, so 36. In the alpha, 76.5 is the missing 30 % of 255, so two opaque
    // colours give an opaque fill.
    auto dark = [&](std::uint8_t c, std::uint8_t b) {
        return channel(double(c) * 0.19 + std::round(double(b) * 0.7) * 0.81);
    };
    return Rgba{dark(a.r, bg.r), dark(a.g, bg.g), dark(a.b, bg.b),
                channel(double(a.a) * 0.19 + (double(bg.a) * 0.7 + 76.5) * 0.81)};
}

std::string lab_best_line(std::span<const engine::LabParam> params, const engine::TrialResult& best) {
    std::string inputs;
    for (std::size_t i = 0; i < params.size() && i < best.values.size(); ++i) {
        if (!inputs.empty()) inputs += " \u00b7 ";
        inputs += fmt::format("{} {}", params[i].title, engine::lab_value_text(best.values[i]));
    }
    return fmt::format("Best: {}  \u2192  {} ({}), {}", inputs,
                       engine::format_signed_grouped(best.metrics.net_profit, 2),
                       engine::format_percent(best.metrics.net_profit_pct),
                       count_with_noun(best.metrics.total_trades, "trade", "trades"));
}

// Several trials can share a cell when a third input varies; the ranked order makes the first
// match the best of them. If the ranked inputs are {5, 20, 1}, {5, 30, 1}, {5, 20, 2}, the cell 5
// by 20 gives trial 0, not 2. Trials with too few values are passed over.
std::optional<std::size_t> lab_trial_in_cell(std::span<const engine::TrialResult> results, std::size_t x, std::size_t y,
                                             const engine::InputValue& xv, const engine::InputValue& yv) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& v = results[i].values;
        if (v.size() > std::max(x, y) && v[x] == xv && v[y] == yv) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> lab_optimizer_results(LabState& st, PanelEnv& env, Rect area) {
    // st.optimizer must hold results here; the caller checks that before calling.
    const engine::OptimizeDone& r = *st.optimizer;
    const auto& params = r.setup.params;
    const auto& results = r.outcome.results;
    const ThemePalette& p = env.palette;
    WidgetUi ui(env.ui, env.painter, area, widget_id("lab-results-header"));
    std::optional<std::size_t> chosen;
    // Index 0 is the ranked front, the same trial the head row describes.
    if (opt_header(ui, p, params, results, st.heat_map)) chosen = 0;
    ui.add_space(6.0f);
    if (params.size() >= 2 && st.heat_map) {
        // Kept axes may come from a run with more inputs: a kept 3 becomes 1 when two inputs are
        // left. At least two params are certain here, so size - 1 cannot wrap.
        st.heat_x = std::min<std::uint64_t>(st.heat_x, params.size() - 1);
        st.heat_y = std::min<std::uint64_t>(st.heat_y, params.size() - 1);
        // Read before the choosers are laid out, because they move the cursor below their row.
        const float axes_top = ui.cursor().y;
        const float choosers_end = opt_heat_axes(env, ui, params, st.heat_x, st.heat_y);
        Rect scale_room{{choosers_end + 16.0f, axes_top}, {area.max.x - 8.0f, axes_top + 28.0f}};
        Rect rest{{area.min.x, ui.cursor().y + 6.0f}, area.max};
        if (st.heat_x == st.heat_y) {
            env.painter.text(rest.min, kOptLabelFont, p[kFaintText], kHeatPickTwo);
        } else {
            auto& cache = st.heat_cache;
            // The grid is rebuilt when the results or an axis change, not on each frame. A refusal
            // is kept in the cache just like a grid, so it is not worked out again either.
            if (!cache || cache->generation != st.optimizer_generation || cache->x != st.heat_x ||
                cache->y != st.heat_y)
                cache = LabState::HeatCache{st.optimizer_generation, st.heat_x, st.heat_y,
                                            engine::optimizer_heatmap(params, results, st.heat_x, st.heat_y)};
            // Beside the choosers, or on a line of its own under them when they leave no room.
            if (cache->grid && scale_room.width() < heat_legend_width(env.painter, *cache->grid)) {
                scale_room = {{area.min.x, rest.min.y}, {area.max.x - 8.0f, rest.min.y + 18.0f}};
                rest.min.y += 22.0f;
            }
            if (!cache->grid) {
                // No grid over these two inputs: why, and what gives one.
                WidgetUi why(env.ui, env.painter, rest, widget_id("lab-heat-refused"));
                small_text(why, p[kFaintText], cache->grid.error().message);
            } else if (const auto pick =
                           lab_heat_map_view(env, rest, *cache->grid, params[st.heat_x].title, params[st.heat_y].title,
                                             engine::objective_label(r.setup.objective))) {
                // The picked column and row are turned back into input values, and those into a
                // trial. A cell that no trial matches leaves chosen as it was.
                const auto& grid = *cache->grid;
                if (auto i = lab_trial_in_cell(results, st.heat_x, st.heat_y, grid.xs[pick->col], grid.ys[pick->row]))
                    chosen = i;
            }
            // The colour scale at the axes row's right end, beside the choosers.
            if (cache->grid) paint_heat_legend(env.painter, p, scale_room, *cache->grid);
        }
    } else {
        const Rect rest{{area.min.x, ui.cursor().y}, area.max};
        if (auto i = opt_table(env, rest, r, st.selected_row)) chosen = i;
    }
    // The one exit for all three ways of choosing, so the caller gets an index that lies within
    // the results or nothing.
    if (chosen && *chosen < results.size()) return chosen;
    return std::nullopt;
}

}  // namespace orv::app
