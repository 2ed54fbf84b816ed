#include "app/lab/lab_tab.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/bottom/tab_headers.hpp"
#include "app/lab/band_view.hpp"
#include "app/lab/heat_map_view.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/motion.hpp"
#include "app/strategy/metric_tile.hpp"
#include "app/shell/drop_down.hpp"
#include "app/shell/menu_popup.hpp"
#include "app/shell/lab_table_view.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/widget_ui.hpp"
#include "engine/lab/heat_map.hpp"
#include "engine/lab/lab_csv.hpp"
#include "engine/lab/param_range.hpp"
#include "engine/lab/param_rows.hpp"
#include "engine/lab/record_text.hpp"
#include "engine/report_format.hpp"

namespace orv::app {

namespace {

constexpr FontSpec kFormLabelFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kFormCaptionFont{FontFamily::Semibold, 11.0f};
constexpr FontSpec kLabSummaryFont{FontFamily::Proportional, 11.5f};
constexpr FontSpec kLabFieldFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kLabHeaderFont{FontFamily::Medium, 12.0f};
constexpr float kLabRowH = 24.0f;
constexpr std::string_view kHeatTooWide = "Too many values for a heat map: narrow the two ranges.";

constexpr std::string_view kLabObjectives[] = {"Net profit",         "Profit factor",         "Sharpe ratio",
                                            "Sortino ratio",      "Percent profitable",    "Smallest max drawdown",
                                            "Net profit \u00f7 max drawdown", "CAGR"};
constexpr std::string_view kLabMethods[] = {"Every combination", "Random", "Bayesian"};
constexpr std::string_view kLabMcMethods[] = {"Shuffle the order", "Draw with replacement"};

// A label cell of 118 x 24 followed by the row's widget.
void lab_form_label(WidgetUi& ui, const ThemePalette& p, std::string_view label) {
    const Rect cell = ui.allocate({118.0f, kLabRowH});
    const Vec2 s = ui.painter().text_size(kFormLabelFont, label);
    ui.painter().text({cell.min.x, cell.center().y - s.y * 0.5f}, kFormLabelFont, p[kWeakText], label);
}

// A number dragged sideways by `per_px` a point, held within [lo, hi].
template <class T>
bool lab_drag_field(WidgetUi& ui, const ThemePalette& p, std::string_view salt, T& value, double per_px, double lo,
                double hi, float width = 96.0f, std::string_view suffix = {}) {
    const Rect box = ui.allocate({width, kLabRowH});
    const WidgetId id = ui.id(salt);
    const Response r = interact(box, id, Sense::Drag);
    if (r.hovered || r.dragged) set_cursor(Cursor::ResizeHorizontal);
    // The fraction dragged past whole steps is kept, so slow drags still move.
    double* carry = ui.ctx().memory().find<double>(id);
    double acc = carry ? *carry : double(value);
    bool changed = false;
    if (r.dragged && r.drag_delta.x != 0.0f) {
        acc = std::clamp(acc + double(r.drag_delta.x) * per_px, lo, hi);
        const T next = std::is_integral_v<T> ? T(std::llround(acc)) : T(acc);
        changed = next != value;
        value = next;
    } else {
        acc = double(value);
    }
    ui.ctx().memory().put(id, acc);
    ui.painter().rect_filled(box, p[kSubtle], 6.0f);
    ui.painter().rect_stroke(box, p[kBorder], 6.0f, 1.0f);
    std::string text;
    if constexpr (std::is_integral_v<T>) text = fmt::format("{}", value);
    else text = engine::lab_value_text(engine::InputValue(double(value)));
    text += suffix;
    const Vec2 s = ui.painter().text_size(kLabFieldFont, text);
    ui.painter().text(centred_text_pos(box, s), kLabFieldFont, p[kStrongText], text);
    return changed;
}

void lab_small_label(WidgetUi& ui, Rgba colour, FontSpec font, std::string_view text) {
    const Vec2 s = ui.painter().text_size(font, text);
    const Rect r = ui.allocate({s.x, std::max(s.y, ui.in_row() ? kLabRowH : s.y)});
    ui.painter().text({r.min.x, r.center().y - s.y * 0.5f}, font, colour, text);
}

template <class E, std::size_t N>
void lab_enum_drop_down(PanelEnv& env, WidgetUi& ui, std::string_view salt, E& value,
                    const std::string_view (&names)[N]) {
    std::uint8_t v = std::uint8_t(value);
    if (drop_down_choice(env, ui.allocate({150.0f, 28.0f}), ui.id(salt), names, v)) value = E(v);
}

void lab_range_editor(WidgetUi& ui, const ThemePalette& p, engine::ParamRow& row, std::size_t i) {
    ui.begin_row(kLabRowH);
    ui.add_space(24.0f);
    const Rgba faint = p[kFaintText];
    std::visit(
        [&](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, engine::IntRange>) {
                lab_small_label(ui, faint, kLabFieldFont, "from");
                lab_drag_field(ui, p, fmt::format("from{}", i), r.from, 0.2, -1e15, 1e15, 56.0f);
                lab_small_label(ui, faint, kLabFieldFont, "to");
                lab_drag_field(ui, p, fmt::format("to{}", i), r.to, 0.2, -1e15, 1e15, 56.0f);
                lab_small_label(ui, faint, kLabFieldFont, "by");
                lab_drag_field(ui, p, fmt::format("by{}", i), r.step, 0.1, 1, 1e6, 48.0f);
            } else if constexpr (std::is_same_v<R, engine::FloatRange>) {
                lab_small_label(ui, faint, kLabFieldFont, "from");
                lab_drag_field(ui, p, fmt::format("from{}", i), r.from, 0.01, -1e15, 1e15, 56.0f);
                lab_small_label(ui, faint, kLabFieldFont, "to");
                lab_drag_field(ui, p, fmt::format("to{}", i), r.to, 0.01, -1e15, 1e15, 56.0f);
                lab_small_label(ui, faint, kLabFieldFont, "by");
                lab_drag_field(ui, p, fmt::format("by{}", i), r.step, 0.001, 1e-9, 1e9, 48.0f);
            } else if constexpr (std::is_same_v<R, engine::BoolRange>) {
                lab_small_label(ui, faint, kLabFieldFont, "Tries on and off");
            } else {
                lab_small_label(ui, faint, kLabFieldFont, fmt::format("Tries all {} choices", r.values.size()));
            }
        },
        row.range);
    ui.end_row();
}

// The presets, then the workspace's watchlists; the closed box names the
// universe even when its watchlist is gone.
void lab_universe_drop_down(App& app, PanelEnv& env, WidgetUi& ui) {
    constexpr std::uint8_t kNone = 255;
    Universe& u = app.lab.universe;
    const auto presets = lab_symbol_presets();
    std::vector<std::string> labels;
    std::uint8_t current = kNone;
    std::string closed = "Watchlist";
    const auto* preset = std::get_if<PresetUniverse>(&u);
    const auto* list = std::get_if<WatchlistUniverse>(&u);
    for (const auto& p : presets) {
        if (preset && preset->name == p.name) current = std::uint8_t(labels.size());
        labels.push_back(p.name);
    }
    if (preset) closed = preset->name == "India large caps" ? std::string("Indian large caps") : preset->name;
    const auto& lists = app.watchlists.lists;
    for (std::size_t i = 0; i < lists.size() && labels.size() < kNone; ++i) {
        if (list && list->id == lists[i].id) {
            current = std::uint8_t(labels.size());
            closed = lists[i].name;
        }
        labels.push_back("\xEE\x8B\xB2  " + lists[i].name);
    }
    const std::vector<std::string_view> names(labels.begin(), labels.end());
    const Rect box = ui.allocate({150.0f, 28.0f});
    const WidgetId id = ui.id("universe");
    const Response r = interact(box, id, Sense::Click);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    if (r.clicked) toggle_menu(env.ui, id, box);
    const float h = animate_value(env.ui, id ^ 0x7575u, r.hovered ? 1.0f : 0.0f, kHoverSeconds);
    paint_drop_down_box(env.painter, env.palette, box, closed, h, menu_open(env.ui, id));
    std::uint8_t picked = current;
    bool chosen = false;
    menu_popup(env.ui, env.fonts, env.palette, id, 320.0f, false,
               [&](MenuBody& m) { chosen = drop_down_list(m, id, names, picked) || chosen; });
    if (!chosen || picked >= labels.size()) return;
    if (picked < presets.size()) u = PresetUniverse{presets[picked].name};
    else u = WatchlistUniverse{lists[picked - presets.size()].id};
}

void lab_setup_form(App& app, PanelEnv& env, WidgetUi& ui, const std::expected<LabStrategy, std::string>& strategy) {
    LabSetup& s = app.lab;
    const ThemePalette& p = env.palette;
    auto row = [&](std::string_view label, auto&& widget) {
        ui.begin_row(28.0f);
        lab_form_label(ui, p, label);
        widget();
        ui.end_row();
    };
    if (s.mode == LabMode::MonteCarlo) {
        row("Runs", [&] { lab_drag_field(ui, p, "mc-runs", s.mc.runs, 10, 100, 100000); });
        row("Method", [&] { lab_enum_drop_down(env, ui, "mc-method", s.mc.method, kLabMcMethods); });
        row("Ruin at drawdown", [&] { lab_drag_field(ui, p, "mc-ruin", s.mc.ruin_pct, 1, 1, 100, 96.0f, " %"); });
        return;
    }
    if (!strategy) {
        lab_small_label(ui, p[kFaintText], kFormLabelFont, strategy.error());
        return;
    }
    if (s.mode == LabMode::Portfolio) {
        row("Symbols", [&] { lab_universe_drop_down(app, env, ui); });
        row("Bars per symbol", [&] { lab_drag_field(ui, p, "port-bars", s.port_bars, 10, 100, 20000); });
        ui.add_space(6.0f);
        return;
    }
    lab_small_label(ui, p[kFaintText], kFormCaptionFont, "INPUTS TO VARY");
    ui.add_space(2.0f);
    auto& rows = engine::lab_param_rows(s, *strategy->entry);
    if (rows.empty()) lab_small_label(ui, p[kFaintText], kFormLabelFont, kLabNoInputs);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        check_box(ui, p, rows[i].on, rows[i].title, rows[i].id);
        if (rows[i].on) {
            lab_range_editor(ui, p, rows[i], i);
            ui.add_space(2.0f);
        }
    }
    ui.add_space(8.0f);
    row("Maximize", [&] { lab_enum_drop_down(env, ui, "objective", s.objective, kLabObjectives); });
    row("Search", [&] { lab_enum_drop_down(env, ui, "method", s.method, kLabMethods); });
    if (s.method != SearchMethod::Grid) row("Runs", [&] { lab_drag_field(ui, p, "trials", s.trials, 0.25, 10, 5000); });
    row("Fewest trades", [&] { lab_drag_field(ui, p, "min-trades", s.min_trades, 0.25, 0, 10000); });
    if (s.mode == LabMode::WalkForward) {
        row("In-sample bars", [&] { lab_drag_field(ui, p, "in-sample", s.in_sample, 5, 20, 1e6); });
        row("Out-of-sample bars", [&] { lab_drag_field(ui, p, "out-sample", s.out_sample, 2, 5, 1e6); });
        row("Anchored", [&] { check_box(ui, p, s.anchored, {}, "anchored"); });
    }
    ui.add_space(6.0f);
    const auto ticked = engine::ticked_params(rows);
    lab_small_label(ui, p[kFaintText], kLabSummaryFont,
                lab_summary_line(s, ticked, app.active_slot.chart.bars.size()));
}

// Run or Stop with the progress track, the exports, then the status line.
void lab_export_bar(App& app, PanelEnv& env, Rect area) {
    WidgetUi ui(env.ui, env.painter, area, widget_id("lab-export-bar"));
    ui.begin_row(28.0f);
    const ThemePalette& p = env.palette;
    LabState& st = app.lab_state;
    if (lab_busy(app)) {
        if (pill_button(ui, p, "Stop", false).clicked) stop_lab_run(app);
        const Rect track = ui.allocate({120.0f, 6.0f});
        env.painter.rect_filled(track, fade(p[kStrongText], p.dark ? 0.075f : 0.06f), 3.0f);
        // A portfolio still loading its bars has no job yet: the track stays empty.
        const float f = st.job ? lab_progress_fraction(st.job->progress->done.load(), st.job->progress->total.load())
                               : 0.0f;
        if (f > 0.0f) env.painter.rect_filled({track.min, {track.min.x + track.width() * f, track.max.y}}, p[kAccent], 3.0f);
        env.ui.request_repaint_after(0.1);
    } else {
        if (action_button(ui, p, ActionKind::Primary, true, icon::text(icon::kReplayPlay), "Run").clicked)
            start_lab_run(app);
        const bool has = (app.lab.mode == LabMode::Optimize && st.optimizer) ||
                         (app.lab.mode == LabMode::WalkForward && st.walk_forward) ||
                         (app.lab.mode == LabMode::MonteCarlo && st.monte_carlo) ||
                         (app.lab.mode == LabMode::Portfolio && st.portfolio);
        if (has && !st.export_job) {
            const Response j = pill_button(ui, p, "JSON", false);
            hover_text(j, "Save the results as JSON");
            if (j.clicked) export_lab_results(app, true);
            const Response c = pill_button(ui, p, "CSV", false);
            hover_text(c, "Save the results as CSV");
            if (c.clicked) export_lab_results(app, false);
        }
    }
    if (!st.status.empty()) lab_small_label(ui, p[kFaintText], kLabSummaryFont, st.status);
    ui.end_row();
}

std::vector<LabTableCell> lab_trial_cells(const engine::TrialResult& t, std::size_t rank, bool objective_column,
                                      const ThemePalette& p) {
    std::vector<LabTableCell> cells;
    cells.push_back({fmt::format("{}", rank), p[kFaintText]});
    for (const auto& v : t.values) cells.push_back({engine::lab_value_text(v), p[kStrongText]});
    const auto& m = t.metrics;
    if (objective_column) cells.push_back({engine::format_signed_grouped(t.score, 2), p[kStrongText]});
    cells.push_back({engine::format_signed_grouped(m.net_profit, 2), m.net_profit >= 0 ? p[kUp] : p[kDown]});
    cells.push_back({fmt::format("{}", m.total_trades), p[kStrongText]});
    cells.push_back({fmt::format("{:.1f}%", m.percent_profitable), p[kStrongText]});
    cells.push_back({std::isfinite(m.profit_factor) ? fmt::format("{:.2f}", m.profit_factor) : "\u2014", p[kStrongText]});
    cells.push_back({engine::format_signed_grouped(m.max_drawdown, 2), p[kStrongText]});
    return cells;
}

// The optimizer's table: a click on a row gives its index.
std::optional<std::size_t> lab_results_table(PanelEnv& env, Rect area, const engine::OptimizeDone& r) {
    const auto titles = lab_result_columns(r.setup.params, r.setup.objective);
    const std::size_t n = titles.size();
    const float col = std::clamp((area.width() - 36.0f) / float(std::max<std::size_t>(n - 1, 1)), 92.0f, 150.0f);
    const float table_w = 36.0f + float(n - 1) * col;
    const auto& rows = r.outcome.results;
    const float content = kLabRowH + 1.0f + kLabRowH * float(rows.size());
    const ScrollView scroll = scroll_area(env.ui, widget_id("lab-opt-h"), area, content, ScrollAxis::Vertical);
    const float top = area.min.y - scroll.offset;
    const ThemePalette& p = env.palette;
    env.painter.push_clip(area);
    push_interaction_clip(area);
    auto cell_x = [&](std::size_t c) { return c == 0 ? area.min.x + 6.0f : area.min.x + 36.0f + float(c) * col - 8.0f; };
    for (std::size_t c = 0; c < n; ++c) {
        const Vec2 s = env.painter.text_size(kLabHeaderFont, titles[c]);
        env.painter.text({c == 0 ? cell_x(0) : cell_x(c) - s.x, top + (kLabRowH - s.y) * 0.5f}, kLabHeaderFont,
                         p[kFaintText], titles[c]);
    }
    env.painter.line({area.min.x, top + kLabRowH}, {area.min.x + table_w, top + kLabRowH}, p[kBorder], 1.0f);
    std::optional<std::size_t> picked;
    const bool objective_column = r.setup.objective != engine::Objective::NetProfit;
    const std::size_t first = std::size_t(std::max(0.0f, (scroll.offset - kLabRowH) / kLabRowH));
    for (std::size_t i = first; i < rows.size(); ++i) {
        const float y = top + kLabRowH + 1.0f + kLabRowH * float(i);
        if (y > area.max.y) break;
        const Rect row{{area.min.x, y}, {area.min.x + table_w, y + kLabRowH}};
        const Response resp = interact(row, widget_id("lab-opt-row", int(i)), Sense::Click);
        if (resp.hovered) {
            env.painter.rect_filled(row, soft_tint(p[kStrongText], p.dark), 4.0f);
            set_cursor(Cursor::PointingHand);
            hover_text(resp, "Click to put these inputs on the chart");
        }
        if (resp.clicked && !rows[i].failed) picked = i;
        const auto cells = lab_trial_cells(rows[i], i + 1, objective_column, p);
        for (std::size_t c = 0; c < cells.size() && c < n; ++c) {
            const Vec2 s = env.painter.text_size(kLabFieldFont, cells[c].text);
            env.painter.text({c == 0 ? cell_x(0) : cell_x(c) - s.x, y + (kLabRowH - s.y) * 0.5f}, kLabFieldFont,
                             cells[c].colour, cells[c].text);
        }
    }
    pop_interaction_clip();
    env.painter.pop_clip();
    paint_scroll_handle(env.painter, p, scroll);
    return picked;
}

void lab_optimizer_results(App& app, PanelEnv& env, Rect area) {
    LabState& st = app.lab_state;
    const engine::OptimizeDone& r = *st.optimizer;
    const auto& params = r.setup.params;
    const ThemePalette& p = env.palette;
    WidgetUi ui(env.ui, env.painter, area, widget_id("lab-results-header"));
    ui.begin_row(28.0f);
    if (params.size() >= 2 && pill_button(ui, p, "Heatmap", st.heat_map).clicked) st.heat_map = !st.heat_map;
    const bool heat = params.size() >= 2 && st.heat_map;
    if (heat) {
        st.heat_x = std::min<std::uint64_t>(st.heat_x, params.size() - 1);
        st.heat_y = std::min<std::uint64_t>(st.heat_y, params.size() - 1);
        std::vector<std::string_view> names;
        for (const auto& q : params) names.push_back(q.title);
        std::uint8_t x = std::uint8_t(st.heat_x), y = std::uint8_t(st.heat_y);
        lab_small_label(ui, p[kFaintText], kLabFieldFont, "Across");
        if (drop_down_choice(env, ui.allocate({130.0f, 28.0f}), ui.id("heat-x"), names, x)) st.heat_x = x;
        lab_small_label(ui, p[kFaintText], kLabFieldFont, "Up");
        if (drop_down_choice(env, ui.allocate({130.0f, 28.0f}), ui.id("heat-y"), names, y)) st.heat_y = y;
    }
    if (r.outcome.results.empty()) lab_small_label(ui, p[kFaintText], kLabFieldFont, kLabNoRunMet);
    ui.end_row();
    ui.add_space(6.0f);
    const Rect rest{{area.min.x, ui.cursor().y}, area.max};
    std::optional<std::size_t> chosen;
    if (heat) {
        if (st.heat_x == st.heat_y) {
            env.painter.text(rest.min, kLabFieldFont, p[kFaintText], kHeatPickTwo);
            return;
        }
        auto& cache = st.heat_cache;
        if (!cache || cache->generation != st.optimizer_generation || cache->x != st.heat_x || cache->y != st.heat_y)
            cache = LabState::HeatCache{st.optimizer_generation, st.heat_x, st.heat_y,
                                        engine::optimizer_heatmap(params, r.outcome.results, st.heat_x, st.heat_y)};
        const auto& grid = cache->grid;
        if (!grid) {
            env.painter.text(rest.min, kLabFieldFont, p[kFaintText], kHeatTooWide);
            return;
        }
        const auto pick = lab_heat_map_view(env, rest, *grid, params[st.heat_x].title, params[st.heat_y].title,
                                            engine::objective_label(r.setup.objective));
        if (pick) {
            const auto& xv = grid->xs[pick->col];
            const auto& yv = grid->ys[pick->row];
            for (std::size_t i = 0; i < r.outcome.results.size(); ++i) {
                const auto& v = r.outcome.results[i].values;
                if (v.size() > std::max(st.heat_x, st.heat_y) && v[st.heat_x] == xv && v[st.heat_y] == yv) {
                    chosen = i;
                    break;
                }
            }
        }
    } else {
        chosen = lab_results_table(env, rest, r);
    }
    if (chosen) apply_lab_inputs(app, params, r.outcome.results[*chosen].values);
}

std::string lab_money(double v) { return engine::format_signed_grouped(v, 2); }

struct LabTileText {
    std::string value;
    std::string_view caption;
    Rgba colour;
};

// Rows of tiles across the width; returns the height used.
float lab_tile_rows(PanelEnv& env, Rect area, std::span<const LabTileText> tiles) {
    const LabTileColumns cols = lab_tile_columns(area.width(), tiles.size());
    float y = area.min.y;
    for (std::size_t i = 0; i < tiles.size(); i += cols.columns) {
        for (std::size_t k = 0; k < cols.columns && i + k < tiles.size(); ++k) {
            const LabTileText& t = tiles[i + k];
            metric_tile(env.painter, env.palette, widget_id("lab-tile", int(i + k)),
                        {area.min.x + float(k) * (cols.width + 8.0f), y}, cols.width, true, t.caption, t.value, {},
                        t.colour);
        }
        y += kMetricTileOneLineHeight + 4.8125f;
    }
    return y - area.min.y;
}

Rgba lab_signed_colour(const ThemePalette& p, double v) { return v >= 0 ? p[kUp] : p[kDown]; }

// An equity curve over bar times, with the starting capital as its reference line.
void lab_equity_chart(PanelEnv& env, Rect rect, std::span<const std::pair<std::int64_t, double>> equity, double start,
                  const date::time_zone* zone) {
    std::vector<double> xs, eq;
    xs.reserve(equity.size());
    eq.reserve(equity.size());
    for (const auto& [t, e] : equity) {
        xs.push_back(double(t));
        eq.push_back(e);
    }
    lab_band_view(env.painter, env.palette, rect, {xs, eq, env.palette[kAccent], {}, {}, start},
                  [zone](double ms) { return lab_date_format(std::int64_t(ms), zone); });
}

void lab_results_view(App& app, PanelEnv& env, Rect area) {
    const LabState& st = app.lab_state;
    const ThemePalette& p = env.palette;
    const date::time_zone* zone = app.active_slot.chart.display_zone;
    std::vector<LabTileText> tiles;
    if (app.lab.mode == LabMode::MonteCarlo && st.monte_carlo) {
        const auto& mc = *st.monte_carlo;
        tiles = {{lab_money(mc.net_profit.p50), "Median net profit", lab_signed_colour(p, mc.net_profit.p50)},
                 {lab_money(mc.net_profit.p5), "5th percentile net", lab_signed_colour(p, mc.net_profit.p5)},
                 {lab_money(mc.max_drawdown.p95), "95th percentile drawdown", p[kDown]},
                 {fmt::format("{:.1f}%", mc.prob_loss), "Chance of a loss", p[kStrongText]},
                 {fmt::format("{:.1f}%", mc.prob_ruin), "Chance of ruin", p[kStrongText]}};
    } else if (app.lab.mode == LabMode::WalkForward && st.walk_forward) {
        const auto& w = st.walk_forward->summary;
        tiles = {{lab_money(w.out_net), "Net profit", lab_signed_colour(p, w.out_net)},
                 {fmt::format("{}", w.out_trades), "Trades", p[kStrongText]},
                 {fmt::format("{:.1f}%", w.out_percent_profitable), "Percent profitable", p[kStrongText]},
                 {lab_money(w.out_max_drawdown), "Max drawdown", p[kDown]},
                 {fmt::format("{:.0f}%", w.efficiency), "Efficiency", p[kStrongText]},
                 {fmt::format("{:.0f}%", w.profitable_windows), "Profitable windows", p[kStrongText]}};
    } else if (app.lab.mode == LabMode::Portfolio && st.portfolio) {
        const auto& r = *st.portfolio;
        tiles = {{lab_money(r.net_profit), "Net profit", lab_signed_colour(p, r.net_profit)},
                 {fmt::format("{:.2f}%", r.net_profit_pct), "Net profit %", lab_signed_colour(p, r.net_profit_pct)},
                 {fmt::format("{}", r.total_trades), "Trades", p[kStrongText]},
                 {lab_money(r.max_drawdown), "Max drawdown", p[kDown]},
                 {fmt::format("{:.2f}", r.sharpe), "Sharpe ratio", p[kStrongText]},
                 {fmt::format("{:.2f}%", r.buy_hold_pct), "Buy and hold", lab_signed_colour(p, r.buy_hold_pct)}};
    }
    if (!tiles.empty()) area.min.y += lab_tile_rows(env, area, tiles);
    const float chart_h = std::min(220.0f, area.height() * 0.5f);
    const Rect chart{area.min, {area.max.x, area.min.y + chart_h}};
    const Rect table{{area.min.x, chart.max.y + 8.0f}, area.max};
    if (app.lab.mode == LabMode::MonteCarlo && st.monte_carlo) {
        const auto& mc = *st.monte_carlo;
        std::vector<double> xs, mid, lo, hi;
        for (std::size_t k = 0; k < mc.bands.size(); ++k) {
            xs.push_back(double(k));
            lo.push_back(mc.bands[k][0]);
            mid.push_back(mc.bands[k][1]);
            hi.push_back(mc.bands[k][2]);
        }
        lab_band_view(env.painter, p, chart, {xs, mid, p[kAccent], lo, hi, mc.initial_capital},
                      [](double x) { return fmt::format("After trade {}", std::int64_t(x)); });
        const std::vector<std::string> heads{"Measure", "5th", "25th", "Median", "75th", "95th"};
        std::vector<LabTableRow> rows;
        auto add = [&](std::string_view label, const engine::Percentiles& q) {
            rows.push_back({{std::string(label), p[kStrongText]}, {lab_money(q.p5), p[kStrongText]},
                            {lab_money(q.p25), p[kStrongText]}, {lab_money(q.p50), p[kStrongText]},
                            {lab_money(q.p75), p[kStrongText]}, {lab_money(q.p95), p[kStrongText]}});
        };
        add("Net profit", mc.net_profit);
        add("Max drawdown", mc.max_drawdown);
        add("Max drawdown %", mc.max_drawdown_pct);
        add("Longest losing streak", mc.longest_losing_streak);
        lab_table_view(env, table, "lab-mc", heads, heads.size(), rows);
    } else if (app.lab.mode == LabMode::WalkForward && st.walk_forward) {
        const auto& wf = *st.walk_forward;
        lab_equity_chart(env, chart, wf.equity, wf.summary.initial_capital, zone);
        const std::vector<std::string> heads{"Window", "Out-of-sample", "Inputs", "Net", "Trades", "Max DD"};
        std::vector<LabTableRow> rows;
        for (std::size_t i = 0; i < wf.windows.size(); ++i) {
            const auto& w = wf.windows[i];
            std::string inputs;
            if (w.values)
                for (const auto& v : *w.values) inputs += (inputs.empty() ? "" : ", ") + engine::lab_value_text(v);
            rows.push_back({{fmt::format("{}", i + 1), p[kFaintText]},
                            {lab_date_format(w.out_time.first, zone) + " \u2013 " + lab_date_format(w.out_time.second, zone), p[kStrongText]},
                            {inputs, p[kStrongText]},
                            {lab_money(w.out_net), w.out_net >= 0 ? p[kUp] : p[kDown]},
                            {fmt::format("{}", w.out_trades), p[kStrongText]},
                            {lab_money(w.out_max_drawdown), p[kStrongText]}});
        }
        lab_table_view(env, table, "lab-walk", heads, heads.size(), rows);
    } else if (app.lab.mode == LabMode::Portfolio && st.portfolio) {
        const auto& port = *st.portfolio;
        lab_equity_chart(env, chart, port.equity, port.initial_capital, zone);
        const std::vector<std::string> heads{"Symbol", "Net", "Trades", "Win %", "Max DD", "Buy and hold %"};
        std::vector<LabTableRow> rows;
        for (const auto& leg : port.legs)
            rows.push_back({{leg.symbol, p[kStrongText]},
                            {lab_money(leg.summary.net_profit), leg.summary.net_profit >= 0 ? p[kUp] : p[kDown]},
                            {fmt::format("{}", leg.summary.total_trades), p[kStrongText]},
                            {fmt::format("{:.1f}", leg.summary.percent_profitable), p[kStrongText]},
                            {lab_money(leg.summary.max_drawdown), p[kStrongText]},
                            {fmt::format("{:.1f}", leg.buy_hold_pct), p[kStrongText]}});
        lab_table_view(env, table, "lab-port", heads, heads.size(), rows);
    }
}

bool lab_has_strategy_script(const App& app) {
    for (const auto& s : app.active_slot.scripts)
        if (s.kind_text == "strategy") return true;
    return false;
}

}  // namespace

LabTileColumns lab_tile_columns(float width, std::size_t count) {
    const float fit = std::floor((width + 8.0f) / 158.0f);
    std::size_t columns = fit > 0.0f ? std::size_t(fit) : 0;
    columns = columns == 0 ? 1 : std::min(columns, std::max<std::size_t>(count, 1));
    return {columns, (width - 8.0f * float(columns - 1)) / float(columns)};
}

std::string lab_date_format(std::int64_t ms, const date::time_zone* zone) {
    if (ms < -377'705'023'201'000 || ms > 253'402'207'200'000) return {};
    const auto t = zoned_time_of(zone, ms);
    return t ? format_zoned_time(t, "%Y-%m-%d") : std::string();
}

float lab_setup_width(float width) { return std::clamp(0.36f * width, 280.0f, 380.0f); }

std::uint64_t lab_window_count(std::uint64_t bars, std::uint64_t in, std::uint64_t out) {
    if (in == 0 || out == 0 || in >= bars) return 0;
    return (bars - in - 1) / out + 1;
}

std::string lab_summary_line(const LabSetup& setup, std::span<const engine::LabParam> ticked, std::uint64_t bars) {
    if (ticked.empty()) return std::string(kLabTickInputs);
    const std::uint64_t combos = engine::count_combinations(ticked);
    std::uint64_t runs = combos;
    bool acceptable = true;
    if (setup.method == SearchMethod::Grid || combos <= setup.trials) acceptable = combos <= engine::kMaxGridCombinations;
    else runs = setup.trials;
    if (!acceptable) return fmt::format("{} combinations: too many for every combination. Use Random or Bayesian.", combos);
    if (setup.mode == LabMode::WalkForward)
        return fmt::format("{} windows \u00d7 {} runs on the chart's {} bars.",
                           lab_window_count(bars, setup.in_sample, setup.out_sample), runs, bars);
    return fmt::format("{} runs of {} combinations on the chart's {} bars.", runs, combos, bars);
}

std::vector<std::string> lab_result_columns(std::span<const engine::LabParam> params, engine::Objective objective) {
    std::vector<std::string> out{"#"};
    for (const auto& q : params) out.push_back(q.title);
    if (objective != engine::Objective::NetProfit) out.emplace_back(engine::objective_label(objective));
    for (const char* t : {"Net P&L", "Trades", "Win %", "Profit factor", "Max DD"}) out.emplace_back(t);
    return out;
}

void lab_tab(App& app, PanelEnv& env, Rect region) {
    read_lab_setup(app);
    const Rect header{region.min, {region.max.x, region.min.y + 32.0f}};
    const Rect bar = lab_tab_header(env, app.lab.mode, {}, std::nullopt, header);
    lab_export_bar(app, env, bar);
    const Rect r{{region.min.x, header.max.y + 6.0f}, region.max};
    const ThemePalette& p = env.palette;
    if (!lab_has_strategy_script(app) && app.lab.mode != LabMode::MonteCarlo) {
        WidgetUi ui(env.ui, env.painter, r, widget_id("lab-empty"));
        empty_state(ui, p, "\xEE\x9E\x9E", kLabNoStrategyOnChart);
        ui.add_space(8.0f);
        ui.begin_row(28.0f);
        ui.add_space(std::max(0.0f, (r.width() - 200.0f) * 0.5f));
        if (pill_button(ui, p, kLabAddSample, false).clicked) add_lab_sample_strategy(app);
        ui.end_row();
        return;
    }
    const auto strategy = lab_strategy_source(app);
    const float left_w = lab_setup_width(r.width());
    const float line_x = r.min.x + left_w + 7.0f;
    env.painter.line({line_x, r.min.y}, {line_x, r.max.y}, p[kBorder], 1.0f);
    {
        const Rect pane{r.min, {r.min.x + left_w, r.max.y}};
        const WidgetId id = widget_id("lab-setup");
        float* content_h = env.ui.memory().find<float>(id);
        const ScrollView scroll = scroll_area(env.ui, id, pane, content_h ? *content_h : pane.height(), ScrollAxis::Vertical);
        env.painter.push_clip(pane);
        push_interaction_clip(pane);
        WidgetUi ui(env.ui, env.painter, pane.translated({0.0f, -scroll.offset}), id);
        ui.set_clip(pane);
        const float start = ui.cursor().y;
        if (lab_busy(app)) {
            // The run copied the setup at its start: the form shows it, inert.
            LabSetup copy = app.lab;
            std::swap(copy, app.lab);
            lab_setup_form(app, env, ui, strategy);
            std::swap(copy, app.lab);
        } else {
            lab_setup_form(app, env, ui, strategy);
        }
        env.ui.memory().put(id, ui.cursor().y - start);
        // Greyed while a run is in progress: its edits are not kept.
        if (lab_busy(app)) env.painter.rect_filled(pane, fade(p[kBackground], 0.5f), 0.0f);
        pop_interaction_clip();
        env.painter.pop_clip();
        paint_scroll_handle(env.painter, p, scroll);
    }
    const Rect results{{r.min.x + left_w + 14.0f, r.min.y}, r.max};
    app.lab_state.view_h = results.height();
    if (app.lab.mode == LabMode::Optimize) {
        if (app.lab_state.optimizer) lab_optimizer_results(app, env, results);
    } else {
        lab_results_view(app, env, results);
    }
}

}  // namespace orv::app
