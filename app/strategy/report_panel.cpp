/*
 * Draws the report of the shown run and carries out what the user asked for in it.
 * strategy_report_panel collects actions while draw_strategy_report reads the chart and tester as
 * const, then hands them to apply_report_actions, which changes the slot. A click therefore alters
 * the state after the frame's drawing and shows from the next frame on. Only a settings request
 * travels back to the caller.
 */
#include "app/strategy/report_panel.hpp"

#include "app/chart_slot.hpp"
#include "app/scripting/props_cache.hpp"
#include "app/chart/ui/navigation.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/strategy/equity_chart.hpp"
#include "app/strategy/metric_tile.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/strategy/report_rows.hpp"
#include "app/strategy/report_table.hpp"
#include "app/strategy/settings_request.hpp"
#include "app/strategy/tester.hpp"
#include "app/strategy/trade_list.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"
#include "core/workspace.hpp"
#include "engine/trade_csv.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

namespace {

constexpr char32_t kNoStrategyGlyph = 0xE156;

// Buffers the panel reuses from frame to frame.
struct ReportScratch {
    EquitySeries series;
    Mesh mesh;
    std::vector<double> cumulative;
};

// The buffers live in the UI memory under one fixed id, so panels drawn with the same UiContext
// share them. The first call creates them.
ReportScratch& report_scratch(UiContext& ui) {
    const WidgetId id = widget_id("report-scratch");
    if (ReportScratch* s = ui.memory().find<ReportScratch>(id)) return *s;
    return ui.memory().put(id, ReportScratch{});
}

void overview_tab(PanelEnv& env, Rect region, const Chart& chart, const engine::StrategyRun& run,
                  std::string_view suffix, ReportScratch& scratch) {
    const std::vector<OverviewTile> tiles = overview_tiles(run.report, suffix, env.palette);
    const float width = region.width();
    // A body less than 320 high gets one-line tiles and smaller gaps, which leaves more height for
    // the equity chart.
    const bool compact = region.height() < 320.0f;
    const float gap = compact ? 8.0f : 10.0f;
    const float step = compact ? 208.0f : 180.0f;
    // A step is the least tile width plus a gap: at width 900, (900 + 10) / 180 gives 5 columns.
    // The inner bound keeps a negative width from being converted to an unsigned number, and the
    // clamp's upper end is at least 5 because overview_tiles adds five tiles unconditionally.
    const std::size_t columns =
        std::clamp<std::size_t>(std::size_t(std::max(0.0f, std::floor((width + gap) / step))), 1, tiles.size());
    // The tiles share the width left after the gaps: (900 - 40) / 5 = 172 each.
    const float tile_w = (width - gap * float(columns - 1)) / float(columns);
    const float tile_h = metric_tile_height(compact);
    // Rounded to 1/32 of a unit: a gap of 8 gives 4.8, which becomes 4.8125, while a gap of 10
    // gives exactly 6.
    const float row_gap = std::round(gap * 0.6f * 32.0f) / 32.0f;
    float y = region.min.y;
    // `i` is the first tile of a row, so six tiles in five columns make a second row holding one
    // tile.
    for (std::size_t i = 0; i < tiles.size(); i += columns) {
        for (std::size_t k = i; k < std::min(tiles.size(), i + columns); ++k) {
            const OverviewTile& t = tiles[k];
            const float x = region.min.x + float(k - i) * (tile_w + gap);
            metric_tile(env.painter, env.palette, widget_id("report-tile", int(k)), {x, y}, tile_w, compact, t.caption,
                        t.value, t.note, t.colour);
        }
        y += tile_h + row_gap;
    }
    y += 4.0f;
    // Below 90 of remaining height the hint takes the chart's place; the tiles above it are
    // already drawn.
    if (region.max.y - y < 90.0f) {
        env.painter.text({region.min.x, y}, FontSpec{FontFamily::Proportional, 13.0f}, env.palette[kFaintText],
                         kPanelTooLowText);
        return;
    }
    const Rect area{{region.min.x, y}, region.max};
    const Response hover = interact(area, widget_id("report-equity"), Sense::Hover);
    // The series must be filled before painting. It is worked out again on each draw of this tab,
    // so it follows new bars and a newly chosen run.
    equity_series(run.broker.equity, chart.bars, run.broker.props.initial_capital, scratch.series);
    EquityChartInput in;
    in.area = area;
    in.capital = run.broker.props.initial_capital;
    in.bars = chart.bars;
    in.time_zone = chart_zone_name(chart);
    in.suffix = suffix;
    // The pointer stays empty unless the chart area is hovered.
    if (hover.hovered) in.pointer = pointer_position();
    paint_equity_chart(env.painter, env.palette, in, scratch.series, scratch.mesh);
}

}  // namespace

void draw_strategy_report(PanelEnv& env, Rect region, const Chart& chart, const StrategyTesterState& tester,
                          std::vector<ReportAction>& actions, bool first_run_due, std::string_view failure) {
    const engine::StrategyRun* run = shown_run(tester);
    if (!run) {
        WidgetUi ui(env.ui, env.painter, region, widget_id("report-empty"));
        // A failure takes precedence over the first-run text, and that over the plain text for no
        // strategy.
        const std::string_view says = !failure.empty() ? failure : first_run_due ? kFirstRunText : kNoStrategyText;
        empty_state(ui, env.palette, icon::text(kNoStrategyGlyph), says);
        return;
    }
    const bool narrow = region.width() < kReportNarrowWidth;
    const Rect header{region.min, {region.max.x, region.min.y + kReportHeaderHeight}};
    report_header_row(env, header, tester, narrow, actions);
    const Rect body{{region.min.x, header.max.y + 8.0f}, region.max};
    // The header is drawn even when no height is left for a body, so the tabs remain usable in a
    // very low panel.
    if (body.height() <= 0.0f) return;

    const std::string_view suffix = report_currency(chart.symbol.currency);
    ReportScratch& scratch = report_scratch(env.ui);
    static constexpr std::array<std::string_view, 3> kSides{"All", "Long", "Short"};
    static constexpr std::array<std::string_view, 1> kValue{"Value"};
    // This is the tab as it was before the frame's clicks: a tab clicked in the header above is
    // only in `actions` so far.
    switch (tester.report_tab) {
        case ReportTab::Overview: overview_tab(env, body, chart, *run, suffix, scratch); break;
        case ReportTab::Performance:
            report_table(env.ui, env.painter, env.palette, body, "perf", kSides,
                         performance_rows(run->report, suffix, env.palette));
            break;
        case ReportTab::TradesAnalysis:
            report_table(env.ui, env.painter, env.palette, body, "trades", kSides,
                         trades_analysis_rows(run->report, suffix, env.palette));
            break;
        case ReportTab::Ratios:
            report_table(env.ui, env.painter, env.palette, body, "ratios", kValue,
                         ratio_rows(run->report, suffix, env.palette));
            break;
        case ReportTab::ListOfTrades:
            // The returned index is passed on as a request, because the chart is const here and
            // cannot be scrolled.
            if (const auto trade = trade_list_tab(env.ui, env.painter, env.palette, body, *run, suffix,
                                                  chart_zone_name(chart), scratch.cumulative))
                actions.push_back({.kind = ReportAction::Kind::ShowTrade, .trade = *trade});
            break;
        case ReportTab::Properties: {
            const ReportChartFacts facts{chart.symbol.id, chart.tf, chart.bars, chart_zone_name(chart)};
            report_table(env.ui, env.painter, env.palette, body, "props", kValue,
                         properties_rows(run->broker.props, facts, suffix, env.palette));
            break;
        }
    }
}

std::optional<StrategySettingsRequest> strategy_report_panel(ReportPanelContext cx, PanelEnv& env, Rect region) {
    std::vector<ReportAction> actions;
    // A strategy still compiling or computing has no run yet, but it is on the chart.
    const bool first_run_due = std::ranges::any_of(cx.slot.scripts, [](const ChartScript& s) {
        // The error test comes first, so a failed script never counts as due. A script without a
        // kind yet counts only while it compiles or starts. The result matters only when there is
        // no run to show.
        if (s.error || s.compile_error) return false;
        if (s.kind_text == "strategy") return true;
        return s.kind_text.empty() && (s.compiling || s.starting);
    });
    // Held in a local because the drawing gets a view into this string.
    const std::optional<std::string> failure = failed_strategy_text(cx.slot.scripts);
    draw_strategy_report(env, region, cx.slot.chart, cx.slot.strategy_state, actions, first_run_due,
                         failure ? std::string_view(*failure) : std::string_view());
    return apply_report_actions(cx, actions);
}

// Requests are applied in order, and the shown run is looked up anew for each one that needs it. A
// ChooseRun ahead of an OpenSettings thus decides whose settings open. Without a successful
// settings request the result is empty.
std::optional<StrategySettingsRequest> apply_report_actions(ReportPanelContext cx,
                                                            std::span<const ReportAction> actions) {
    std::optional<StrategySettingsRequest> settings;
    ChartSlot& slot = cx.slot;
    StrategyTesterState& tester = slot.strategy_state;
    for (const ReportAction& a : actions) {
        switch (a.kind) {
            case ReportAction::Kind::SelectTab: tester.report_tab = a.tab; break;
            case ReportAction::Kind::ChooseRun:
                tester.selected_run = a.run_id;
                tester.run_key = {};  // the next frame rebuilds the marks for the chosen run
                break;
            case ReportAction::Kind::OpenSettings: {
                const engine::StrategyRun* run = shown_run(tester);
                if (!run) break;
                // A run's id equals the study id of the script that made it. A script that has
                // left the chart ends the request quietly.
                const auto script =
                    std::ranges::find_if(slot.scripts, [&](const ChartScript& s) { return s.study_id == run->id; });
                if (script == slot.scripts.end()) break;
                const base::json::Value& overrides =
                    cached_strategy_props(cx.strategy_props, cx.workspace, script->path);
                // An empty answer leaves `settings` as it was; a later successful request replaces
                // an earlier one.
                if (auto request = strategy_settings_request(slot.chart, slot.scripts, run->id, overrides))
                    settings = std::move(*request);
                break;
            }
            case ReportAction::Kind::ShowTrade:
                // The index is checked against the current list of closed trades, so a stale one
                // is ignored instead of read past the end.
                if (const engine::StrategyRun* run = shown_run(tester);
                    run && a.trade < run->broker.closed_trades.size()) {
                    const engine::ClosedTrade& t = run->broker.closed_trades[a.trade];
                    const auto& pane = slot.ui.main_pane_rect;
                    show_time_span(slot.chart, pane[2] - pane[0], t.entry_time, t.exit_time);
                }
                break;
            case ReportAction::Kind::Export:
                // The returned text is kept in the tester, where the header draws it under the
                // list of trades until another export replaces it.
                if (const engine::StrategyRun* run = shown_run(tester))
                    tester.export_status =
                        engine::export_trade_list(*run, chart_zone_name(slot.chart), cx.workspace.dir);
                break;
        }
    }
    return settings;
}

}  // namespace orv::app
