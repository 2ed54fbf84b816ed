#include "app/lab/lab_tab.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/chart_slot.hpp"
#include "app/lab/lab_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/lab/lab_header.hpp"
#include "app/format.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/lab/opt_results.hpp"
#include "app/lab/results_view.hpp"
#include "app/motion.hpp"
#include "app/widgets/drop_down.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/text_wrap.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/drag_field.hpp"
#include "app/widgets/number_text.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/widget_ui.hpp"
#include "engine/lab/param_range.hpp"
#include "engine/lab/param_rows.hpp"

namespace orv::app {

namespace {

constexpr FontSpec kFormLabelFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kFormCaptionFont{FontFamily::Semibold, 11.0f};
constexpr FontSpec kLabSummaryFont{FontFamily::Proportional, 11.5f};
constexpr FontSpec kLabFieldFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kLabRefusedFont{FontFamily::Proportional, 11.5f};
constexpr float kLabRowH = 24.0f;

constexpr std::string_view kLabObjectives[] = {"Net profit",
                                               "Profit factor",
                                               "Sharpe ratio",
                                               "Sortino ratio",
                                               "Percent profitable",
                                               "Smallest max drawdown",
                                               "Net profit \u00f7 max drawdown",
                                               "CAGR"};
constexpr std::string_view kLabMethods[] = {"Every combination", "Random", "Bayesian"};
constexpr std::string_view kLabMcMethods[] = {"Shuffle the order", "Draw with replacement"};

// A label cell of 118 x 24 followed by the row's widget.
void lab_form_label(WidgetUi& ui, const ThemePalette& p, std::string_view label) {
    const Rect cell = ui.allocate({118.0f, kLabRowH});
    const Vec2 s = ui.painter().text_size(kFormLabelFont, label);
    ui.painter().text({cell.min.x, cell.center().y - s.y * 0.5f}, kFormLabelFont, p[kWeakText], label);
}

// A field's drag speed with its bounds, which a stored setup is also held to.
DragRule lab_rule(double per_px, engine::LabLimit limit) {
    return DragRule{.per_px = per_px, .lo = limit.lo, .hi = limit.hi, .whole = false};
}

// A number of the form: dragged sideways, or typed after one click, and
// held within the rule's bounds. Refused text is said under the field, in
// room taken under its row, unless `line_below` is false (the caller says it).
// True while the field refuses its text.
template <class T>
bool lab_drag_field(PanelEnv& env, WidgetUi& ui, std::string_view key, T& value, DragRule rule, float width = 96.0f,
                    std::string_view suffix = {}, bool line_below = true) {
    rule.whole = std::is_integral_v<T>;
    std::string text =
        std::is_integral_v<T> ? fmt::format("{}", value) : engine::lab_value_text(engine::InputValue(double(value)));
    text += suffix;
    double v = double(value);
    const Rect box = ui.allocate({width, kLabRowH});
    const std::string field = fmt::format("lab-{}", key);
    if (drag_number_field(env.ui, env.fonts, env.painter, env.palette, box, field, v, rule,
                          {text, kLabFieldFont, {}, line_below}))
        value = T(v);
    const bool refusing = drag_field_refusing(env.ui, field);
    // The line saying why the text is refused takes room under the row.
    if (refusing && line_below) ui.room_below_row(kDragRefusedRoom);
    return refusing;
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
    const Rect box = ui.allocate({150.0f, 28.0f});
    const WidgetId id = ui.id(salt);
    if (take_staged_menu(env.ui, std::string("lab-") + std::string(salt))) open_menu(env.ui, id, box);
    if (drop_down_choice(env, box, id, names, v)) value = E(v);
}

// Whole-number fields without bounds stay well inside a 64-bit integer.
constexpr double kLabNoBound = 1e15;

// `bounds`: what the input itself takes (its minval and maxval), which the
// range's ends are held to. Why a field refuses its text is the caller's to
// say (none refusing: empty), so that the line moves no row under the range.
std::string_view lab_range_editor(PanelEnv& env, WidgetUi& ui, engine::ParamRow& row, std::size_t i,
                                  std::optional<engine::ParamBounds> bounds) {
    const double lo = bounds ? std::max(bounds->lo, -kLabNoBound) : -kLabNoBound;
    const double hi = bounds ? std::min(bounds->hi, kLabNoBound) : kLabNoBound;
    ui.begin_row(kLabRowH);
    ui.add_space(24.0f);
    const float gap = ui.spacing;
    ui.spacing = 4.0f;
    const Rgba faint = env.palette[kFaintText];
    std::string_view refused;
    const auto field = [&](std::string key, auto& value, DragRule rule, float width) {
        constexpr bool whole = std::is_integral_v<std::decay_t<decltype(value)>>;
        if (lab_drag_field(env, ui, key, value, rule, width, {}, false))
            refused = refused_number_text(whole ? NumberKind::Whole : NumberKind::Decimal);
    };
    std::visit(
        [&](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, engine::IntRange>) {
                lab_small_label(ui, faint, kLabFieldFont, "from");
                field(fmt::format("from{}", i), r.from, {0.2, lo, hi}, 56.0f);
                lab_small_label(ui, faint, kLabFieldFont, "to");
                field(fmt::format("to{}", i), r.to, {0.2, lo, hi}, 56.0f);
                lab_small_label(ui, faint, kLabFieldFont, "by");
                field(fmt::format("by{}", i), r.step, {0.1, 1, 1e6}, 48.0f);
            } else if constexpr (std::is_same_v<R, engine::FloatRange>) {
                lab_small_label(ui, faint, kLabFieldFont, "from");
                field(fmt::format("from{}", i), r.from, {0.01, lo, hi}, 56.0f);
                lab_small_label(ui, faint, kLabFieldFont, "to");
                field(fmt::format("to{}", i), r.to, {0.01, lo, hi}, 56.0f);
                lab_small_label(ui, faint, kLabFieldFont, "by");
                field(fmt::format("by{}", i), r.step, {0.001, 1e-9, 1e9}, 48.0f);
            } else if constexpr (std::is_same_v<R, engine::BoolRange>) {
                lab_small_label(ui, faint, kLabFieldFont, "Tries on and off");
            } else {
                lab_small_label(ui, faint, kLabFieldFont, fmt::format("Tries all {} choices", r.values.size()));
            }
        },
        row.range);
    ui.spacing = gap;
    ui.end_row();
    return refused;
}

// The presets, then the workspace's watchlists; the closed box names the
// universe even when its watchlist is gone.
void lab_universe_drop_down(const LabContext& cx, PanelEnv& env, WidgetUi& ui) {
    constexpr std::uint8_t kNone = 255;
    Universe& u = cx.lab.universe;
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
    const auto& lists = cx.watchlists.lists;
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
    if (take_staged_menu(env.ui, "lab-universe")) open_menu(env.ui, id, box);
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

void lab_setup_form(const LabContext& cx, PanelEnv& env, WidgetUi& ui,
                    const std::expected<LabStrategy, std::string>& strategy) {
    LabSetup& s = cx.lab;
    const ThemePalette& p = env.palette;
    auto row = [&](std::string_view label, auto&& widget) {
        ui.begin_row(28.0f);
        lab_form_label(ui, p, label);
        widget();
        ui.end_row();
    };
    if (s.mode == LabMode::MonteCarlo) {
        row("Runs", [&] { lab_drag_field(env, ui, "mc-runs", s.mc.runs, lab_rule(10, engine::kLabMcRunsLimit)); });
        row("Method", [&] { lab_enum_drop_down(env, ui, "mc-method", s.mc.method, kLabMcMethods); });
        row("Ruin at drawdown", [&] {
            lab_drag_field(env, ui, "mc-ruin", s.mc.ruin_pct, lab_rule(1, engine::kLabRuinPctLimit), 96.0f, " %");
        });
        return;
    }
    if (!strategy) {
        lab_small_label(ui, p[kFaintText], kFormLabelFont, strategy.error());
        return;
    }
    if (s.mode == LabMode::Portfolio) {
        row("Symbols", [&] { lab_universe_drop_down(cx, env, ui); });
        row("Bars per symbol",
            [&] { lab_drag_field(env, ui, "port-bars", s.port_bars, lab_rule(10, engine::kLabPortBarsLimit)); });
        ui.add_space(6.0f);
        return;
    }
    lab_small_label(ui, p[kFaintText], kFormCaptionFont, "INPUTS TO VARY");
    ui.add_space(2.0f);
    auto& rows = engine::lab_param_rows(s, *strategy->entry);
    if (rows.empty()) lab_small_label(ui, p[kFaintText], kFormLabelFont, kLabNoInputs);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The form's scroll handle runs along its right edge: a refused text ends before it.
        const float row_left = ui.cursor().x, row_right = row_left + ui.available_width() - kScrollHandleRoom;
        const Rect title = check_box(ui, p, rows[i].on, rows[i].title, rows[i].id).rect;
        if (rows[i].on) {
            const auto& inputs = strategy->entry->inputs;
            const auto input =
                std::ranges::find_if(inputs, [&](const series::InputSpec& in) { return in.key == rows[i].id; });
            const std::string_view why = lab_range_editor(
                env, ui, rows[i], i, input != inputs.end() ? engine::param_input_bounds(*input) : std::nullopt);
            // Refused text is said at the end of the input's title row, over
            // the range: a line under it would push every row below.
            if (!why.empty()) {
                const Vec2 size = env.painter.text_size(kLabRefusedFont, why);
                const float x = std::max(title.max.x + 8.0f, row_right - size.x);
                env.painter.text({x, title.center().y - size.y * 0.5f}, kLabRefusedFont, p[kDown], why);
            }
        } else {
            // An input left off keeps its range row's room, so ticking one
            // moves none of the boxes under it.
            ui.add_space(ui.spacing + kLabRowH);
        }
        ui.add_space(2.0f);
    }
    ui.add_space(8.0f);
    row("Maximize", [&] { lab_enum_drop_down(env, ui, "objective", s.objective, kLabObjectives); });
    row("Search", [&] { lab_enum_drop_down(env, ui, "method", s.method, kLabMethods); });
    // Every combination takes no run count; its row's room stays, so picking
    // a search moves none of the rows under it.
    if (s.method != SearchMethod::Grid)
        row("Runs", [&] { lab_drag_field(env, ui, "trials", s.trials, lab_rule(0.25, engine::kLabTrialsLimit)); });
    else ui.add_space(ui.spacing + 28.0f);
    row("Fewest trades",
        [&] { lab_drag_field(env, ui, "min-trades", s.min_trades, lab_rule(0.25, engine::kLabMinTradesLimit)); });
    if (s.mode == LabMode::WalkForward) {
        row("In-sample bars",
            [&] { lab_drag_field(env, ui, "in-sample", s.in_sample, lab_rule(5, engine::kLabInSampleLimit)); });
        row("Out-of-sample bars",
            [&] { lab_drag_field(env, ui, "out-sample", s.out_sample, lab_rule(2, engine::kLabOutSampleLimit)); });
        row("Anchored", [&] { check_box(ui, p, s.anchored, {}, "anchored"); });
    }
    ui.add_space(6.0f);
    const auto ticked = engine::ticked_params(rows);
    lab_small_label(ui, p[kFaintText], kLabSummaryFont, lab_summary_line(s, ticked, cx.slot.chart.bars.size()));
}

bool lab_has_strategy_script(const LabContext& cx) {
    for (const auto& s : cx.slot.scripts)
        if (s.kind_text == "strategy") return true;
    return false;
}

// Run or Stop with the progress track, the exports, then the status line,
// laid out from the row's right end: Run and Stop stand at one place
// whatever the row holds before them (the shown run's title, which comes
// with the chart's strategy run, or nothing). A status longer than the room
// left of them is not shown here: it reads whole on lines of its own under
// the header (`lab_status_lines`). True when the status is in the row (or
// there is none).
bool lab_export_bar(core::StoreWrite can_write, const LabContext& cx, PanelEnv& env, Rect area) {
    WidgetUi ui(env.ui, env.painter, area, widget_id("lab-export-bar"));
    const ThemePalette& p = env.palette;
    LabState& st = cx.lab_state;
    const bool busy = lab_busy(cx.lab_state);
    const bool has = (cx.lab.mode == LabMode::Optimize && st.optimizer) ||
                     (cx.lab.mode == LabMode::WalkForward && st.walk_forward) ||
                     (cx.lab.mode == LabMode::MonteCarlo && st.monte_carlo) ||
                     (cx.lab.mode == LabMode::Portfolio && st.portfolio);
    const bool exports = !busy && has && !st.export_job;
    constexpr float kTrackW = 120.0f;
    float controls = 0.0f;
    if (busy) controls = pill_button_width(env.painter, "Stop") + ui.spacing + kTrackW;
    else controls = action_button_width(env.painter, icon::text(icon::kReplayPlay), "Run");
    if (exports)
        controls += 2.0f * ui.spacing + pill_button_width(env.painter, "JSON") + pill_button_width(env.painter, "CSV");
    const float room = std::max(0.0f, area.width() - controls - ui.spacing);
    ui.begin_row(28.0f);
    const float status_w = st.status.empty() ? 0.0f : env.painter.text_size(kLabSummaryFont, st.status).x;
    const bool in_row = status_w <= room;
    ui.add_space(std::max(0.0f, room - (in_row ? status_w : 0.0f)));
    if (in_row && !st.status.empty()) {
        const Vec2 s = env.painter.text_size(kLabSummaryFont, st.status);
        const Rect r = ui.allocate({s.x, kLabRowH});
        env.painter.text({r.min.x, r.center().y - s.y * 0.5f}, kLabSummaryFont, p[kFaintText], st.status);
    } else {
        ui.add_space(ui.spacing);  // the first item of a row takes no gap before it
    }
    if (busy) {
        const Rect track = ui.allocate({kTrackW, 6.0f});
        env.painter.rect_filled(track, fade(p[kStrongText], p.dark ? 0.075f : 0.06f), 3.0f);
        // A portfolio still loading its bars has no job yet: the track stays empty.
        const float f =
            st.job ? lab_progress_fraction(st.job->progress->done.load(), st.job->progress->total.load()) : 0.0f;
        if (f > 0.0f)
            env.painter.rect_filled({track.min, {track.min.x + track.width() * f, track.max.y}}, p[kAccent], 3.0f);
        if (pill_button(ui, p, "stop", "Stop", false).clicked) stop_lab_run(cx);
        env.ui.request_repaint_after(0.1);
    } else {
        if (exports) {
            const Response c = pill_button(ui, p, "csv", "CSV", false);
            hover_text(c, "Save the results as CSV");
            if (c.clicked) export_lab_results(cx, false);
            const Response j = pill_button(ui, p, "json", "JSON", false);
            hover_text(j, "Save the results as JSON");
            if (j.clicked) export_lab_results(cx, true);
        }
        // A range field that refuses its text holds the run back, and so
        // does a chart without a strategy (Monte Carlo reads the last run's trades).
        const bool can_run =
            !number_refused(env.ui) && (lab_has_strategy_script(cx) || cx.lab.mode == LabMode::MonteCarlo);
        if (action_button(ui, p, "run", ActionKind::Primary, can_run, icon::text(icon::kReplayPlay), "Run").clicked &&
            can_run)
            start_lab_run(can_write, cx);
    }
    ui.end_row();
    return in_row;
}

// The status that did not fit the header's row, whole, wrapped to the
// width of `area` from its top; returns the height it took, with a gap under it.
float lab_status_lines(const LabContext& cx, PanelEnv& env, Rect area) {
    std::vector<std::string> lines;
    wrap_text_lines(env.painter, kLabSummaryFont, cx.lab_state.status, area.width(), lines);
    const float line_h = env.painter.text_size(kLabSummaryFont, "Ag").y;
    float y = area.min.y;
    for (const std::string& line : lines) {
        env.painter.text({area.min.x, y}, kLabSummaryFont, env.palette[kFaintText], line);
        y += line_h;
    }
    return lines.empty() ? 0.0f : y - area.min.y + 6.0f;
}

// The chart's strategy runs, whose shown one names the run in the header.
std::vector<LabRunTitle> lab_run_titles(const LabContext& cx) {
    std::vector<LabRunTitle> out;
    for (const auto& r : cx.slot.strategy_state.runs) out.push_back({r.id, r.name});
    return out;
}

}  // namespace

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
    if (setup.method == SearchMethod::Grid || combos <= setup.trials)
        acceptable = combos <= engine::kMaxGridCombinations;
    else runs = setup.trials;
    if (!acceptable)
        return fmt::format("{} combinations: too many for every combination. Use Random or Bayesian.", combos);
    const std::string on_bars = "on the chart's " + count_with_noun(bars, "bar", "bars");
    const std::string run_count = count_with_noun(runs, "run", "runs");
    if (setup.mode == LabMode::WalkForward)
        return fmt::format(
            "{} \u00d7 {} {}.",
            count_with_noun(lab_window_count(bars, setup.in_sample, setup.out_sample), "window", "windows"), run_count,
            on_bars);
    return fmt::format("{} of {} {}.", run_count, count_with_noun(combos, "combination", "combinations"), on_bars);
}

bool lab_tab(core::StoreWrite can_write, const LabContext& cx, PanelEnv& env, Rect region) {
    read_lab_setup(can_write, cx);
    const Rect header{region.min, {region.max.x, region.min.y + 32.0f}};
    const Rect bar = lab_tab_header(env, cx.lab.mode, lab_run_titles(cx), cx.slot.strategy_state.selected_run, header);
    const bool status_in_row = lab_export_bar(can_write, cx, env, bar);
    Rect r{{region.min.x, header.max.y + 6.0f}, region.max};
    const ThemePalette& p = env.palette;
    if (!lab_has_strategy_script(cx) && cx.lab.mode != LabMode::MonteCarlo) {
        if (!status_in_row) r.min.y += lab_status_lines(cx, env, r);
        WidgetUi ui(env.ui, env.painter, r, widget_id("lab-empty"));
        empty_state(ui, p, "\xEE\x9E\x9E", kLabNoStrategyOnChart);
        // A framed button centred under the title, as other empty states have.
        const float bw = action_button_width(env.painter, {}, kLabAddSample);
        WidgetUi row(env.ui, env.painter, Rect{{r.center().x - bw * 0.5f, ui.cursor().y + 8.0f}, r.max},
                     widget_id("lab-empty-add"));
        return action_button(row, p, "add-sample", ActionKind::Secondary, true, {}, kLabAddSample).clicked;
    }
    const auto strategy = lab_strategy_source(cx);
    const float left_w = lab_setup_width(r.width());
    const float line_x = r.min.x + left_w + 7.0f;
    env.painter.line({line_x, r.min.y}, {line_x, r.max.y}, p[kBorder], 1.0f);
    {
        const Rect pane{r.min, {r.min.x + left_w, r.max.y}};
        const WidgetId id = widget_id("lab-setup");
        float* content_h = env.ui.memory().find<float>(id);
        ScrollView scroll = scroll_area(env.ui, id, pane, content_h ? *content_h : pane.height(), ScrollAxis::Vertical);
        ClipScope clip_pane(env.painter, pane);
        WidgetUi ui(env.ui, env.painter, pane.translated({0.0f, -scroll.offset}), id);
        ui.set_clip(pane);
        const float start = ui.cursor().y;
        if (lab_busy(cx.lab_state)) {
            // The run copied the setup at its start: the form shows it, inert.
            LabSetup copy = cx.lab;
            std::swap(copy, cx.lab);
            lab_setup_form(cx, env, ui, strategy);
            std::swap(copy, cx.lab);
        } else {
            lab_setup_form(cx, env, ui, strategy);
        }
        env.ui.memory().put(id, ui.cursor().y - start);
        // Greyed while a run is in progress: its edits are not kept.
        if (lab_busy(cx.lab_state)) env.painter.rect_filled(pane, fade(p[kBackground], 0.5f), 0.0f);
        clip_pane.end();
        scroll_handle_drag(env.ui, scroll);
        paint_scroll_handle(env.painter, p, scroll);
    }
    Rect results{{r.min.x + left_w + 14.0f, r.min.y}, r.max};
    if (!status_in_row) results.min.y += lab_status_lines(cx, env, results);
    cx.lab_state.view_h = results.height();
    if (cx.lab.mode == LabMode::Optimize) {
        if (cx.lab_state.optimizer) {
            if (const auto trial = lab_optimizer_results(cx.lab_state, env, results)) {
                const engine::OptimizeDone& done = *cx.lab_state.optimizer;
                apply_lab_inputs(cx, done.setup.params, done.outcome.results[*trial].values);
            }
        }
    } else {
        lab_results_view({cx.lab_state, cx.lab, cx.slot.chart}, env, results);
    }
    return false;
}

}  // namespace orv::app
