// Staged still content, carried out once the active chart holds enough bars.
#include "app/alerts/alerts_panel.hpp"
#include "app/agent/agent_panel.hpp"
#include "app/app.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/dialogs/openers.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/index_editor.hpp"
#include "app/multi/layout_ops.hpp"
#include "app/export/export_page.hpp"
#include "app/settings/settings_frame.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/lab/lab_app.hpp"
#include "app/later.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/screener/screener_app.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/shell/shell_actions.hpp"
#include "app/steps/steps.hpp"

#include "base/text.hpp"
#include "core/symbol_text.hpp"
#include "data/scopes.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace orv::app {

namespace {

// The measure overlay, finished, from the low of one bar to the high of a later one.
void stage_measure_overlay(App& app, std::size_t from_bar, std::size_t to_bar) {
    Chart& chart = app.active_slot.chart;
    if (to_bar >= chart.bars.size() || from_bar > to_bar) return;
    Measurement& m = app.active_slot.ui.measure;
    m.t1 = chart.bars[from_bar].time;
    m.p1 = chart.bars[from_bar].low;
    m.t2 = chart.bars[to_bar].time;
    m.p2 = chart.bars[to_bar].high;
    m.phase = Measurement::Phase::Finished;
}

// Drawings of several families over the last bars of the active chart.
void stage_drawings(App& app) {
    Chart& chart = app.active_slot.chart;
    const std::vector<Bar>& bars = chart.bars;
    const std::size_t n = bars.size();
    auto low = [&](std::size_t back) { return Anchor{bars[n - back].time, bars[n - back].low}; };
    auto high = [&](std::size_t back) { return Anchor{bars[n - back].time, bars[n - back].high}; };
    auto close = [&](std::size_t back) { return Anchor{bars[n - back].time, bars[n - back].close}; };
    auto add = [&](DrawTool tool, std::vector<Anchor> pts, auto&& adjust) {
        Drawing d;
        d.id = new_drawing_id(chart);
        d.tool = tool;
        d.style = new_drawing_style(app.drawing_styles, tool);
        d.pts = std::move(pts);
        adjust(d);
        chart.drawings.push_back(std::move(d));
    };
    auto plain = [](Drawing&) {};
    add(DrawTool::FibRetracement, {low(110), high(80)}, plain);
    add(DrawTool::TrendLine, {low(100), low(60)}, [](Drawing& d) {
        d.style.extend_right = true;
        d.text = "Support";
    });
    add(DrawTool::XabcdPattern, {low(75), high(68), low(61), high(54), low(47)}, plain);
    add(DrawTool::AnchoredVwap, {close(90)}, plain);
    add(DrawTool::Rectangle, {high(44), low(34)}, [](Drawing& d) { d.text = "Range"; });
    add(DrawTool::Circle, {close(26), close(21)}, [](Drawing& d) {
        d.style.line = series::LineStyle::Dashed;
        d.style.fill = 0;
    });
    // A bar's own range sets the distances, whatever the symbol's price.
    const double span = std::max(bars[n - 16].high - bars[n - 16].low, 1e-9);
    add(DrawTool::Callout, {high(30), Anchor{bars[n - 42].time, bars[n - 30].high + 2.0 * span}},
        [](Drawing& d) { d.text = "Breakout"; });
    add(DrawTool::LongPosition, {close(16), close(4), close(4)}, [&](Drawing& d) {
        d.pts[1].p = d.pts[0].p + 1.5 * span;
        d.pts[2].p = d.pts[0].p - 0.75 * span;
    });
    add(DrawTool::PriceRange, {low(12), high(3)}, plain);
    add(DrawTool::HorizontalLine, {close(1)}, plain);
    ++chart.drawings_revision;
}

// Two custom indices of demo stocks, made as a user makes them, shown in their tab.
void stage_custom_indices(App& app) {
    if (!app.custom_indices.defs.empty()) return;  // staged in an earlier run of this workspace
    auto members = [](std::initializer_list<std::string_view> ids) {
        std::vector<core::Symbol> out;
        for (std::string_view id : ids) out.push_back(core::default_symbol_info(id));
        return out;
    };
    (void)upsert_custom_index(app, std::nullopt, "Chips",
                              members({"NASDAQ:NVDA", "NASDAQ:AMD", "NASDAQ:INTC"}), engine::indices::Weighting::Equal);
    (void)upsert_custom_index(app, std::nullopt, "Big Tech",
                              members({"NASDAQ:AAPL", "NASDAQ:MSFT", "NASDAQ:NVDA", "NASDAQ:GOOGL", "NASDAQ:AMZN"}),
                              engine::indices::Weighting::FreeFloat);
    app.arrangement.panel_h = std::max(app.arrangement.panel_h, 430.0f);
}

// The sidebar widget, the market map and the seasonality tab of a still picture.
void stage_still_views(App& app, std::string_view opt) {
    if (opt.starts_with("widget:")) {
        const auto names = variant_names(Widget{});
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == opt.substr(7)) app.arrangement.widget = Widget(i);
    }
    if (opt == "overview" || opt.starts_with("overview:")) {
        if (opt.size() > 9)
            if (auto m = data::parse_market_scope(opt.substr(9))) app.overview_refresh.market = *m;
        open_market_overview(app, true);
    }
    if (opt.starts_with("overview-period:"))
        if (auto p = data::parse_perf_period(opt.substr(16))) app.overview_view.period = *p;
    if (opt.starts_with("overview-sector:")) app.overview_view.sector_filter = std::string(opt.substr(16));
    if (opt.starts_with("overview-hover:")) app.overview_view.pinned_hover = std::string(opt.substr(15));
    if (opt == "seasonality") {
        app.arrangement.tab = BottomTab::Seasonality;
        app.bottom.shown_tab = BottomTab::Seasonality;
    }
    if (opt == "season-chart") app.bottom.seasonality_view = 0;
    if (opt.starts_with("season-years:"))
        if (auto n = base::parse_integer(opt.substr(13)); n && *n >= -32768 && *n <= 32767)
            app.seasonal.default_years = std::int16_t(*n);
}

}  // namespace

void still_content_step(App& app, WindowFrame&) {
    const std::size_t n = app.active_slot.chart.bars.size();
    if (n > 100 && app.still.prompt) {
        std::string prompt = std::move(*app.still.prompt);
        app.still.prompt.reset();
        stage_agent_prompt(app, std::move(prompt));
    }
    if (n > 100 && app.still.script) {
        const std::string path = std::move(*app.still.script);
        app.still.script.reset();
        add_chart_script(app, path);
    }
    if (app.still.agent_chat && stage_agent_sample_chat(app)) app.still.agent_chat = false;
    if (app.still.replay && n >= 1201) {
        app.still.replay = false;
        toggle_chart_replay(app);
        start_replay_at(app, n - 1161);
    }
    if (app.still.paper && n > 100) {
        app.still.paper = false;
        stage_paper_trades(app);
    }
    if (app.still.measure && n >= 81) {
        app.still.measure = false;
        stage_measure_overlay(app, n - 40, n - 8);
    }
    if (app.still.drawings && n >= 120) {
        app.still.drawings = false;
        stage_drawings(app);
    }
}

// The options of a still picture, a comma-separated list (ORVANTIS_STILL).
void continue_construction(App& app, const char* still) {
    if (!still) return;
    app.still.settings = settings_still_options(still);
    if (auto page = settings_still_page(still)) toggle_settings_page(app, *page);
    std::string_view rest = still;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view opt = rest.substr(0, comma);
        if (opt.starts_with("menu:")) app.shell.menu_request = std::string(opt.substr(5));
        if (opt.starts_with("popup:")) app.shell.popup_request = std::string(opt.substr(6));
        if (opt.starts_with("grid:"))
            if (auto n = base::parse_integer(opt.substr(5)); n && *n >= 0 && *n <= int(LayoutGrid::Eight))
                set_layout_grid(app, LayoutGrid(*n));
        if (opt.starts_with("type:"))
            if (auto n = base::parse_integer(opt.substr(5)); n && *n >= 0 && *n <= int(ChartType::PointFigure)) {
                ChartStyle style = app.active_slot.chart.style;
                style.kind = ChartType(*n);
                set_chart_style(app.active_slot.chart, std::move(style));
            }
        if (opt.starts_with("claude:")) {
            app.still.prompt = std::string(opt.substr(7));
            app.arrangement.widget = Widget::Claude;
        }
        if (opt.starts_with("claude-menu:")) {
            stage_agent_menu(app, std::string(opt.substr(12)));
            app.arrangement.widget = Widget::Claude;
        }
        if (opt == "claude-chat") {
            app.still.agent_chat = true;
            app.arrangement.widget = Widget::Claude;
        }
        if (opt == "replay:play") app.still.replay = true;
        if (opt == "measure") app.still.measure = true;
        if (opt == "drawings") app.still.drawings = true;
        if (opt == "paper") app.still.paper = true;
        if (opt == "paper:tab") app.arrangement.tab = BottomTab::Paper;
        if (opt.starts_with("indices")) stage_custom_indices(app);
        if (opt == "indices:map") app.custom_indices.view.style = 1;
        if (opt == "indices:compare") app.custom_indices.view.compare_on = true;
        if (opt == "indices:editor" && !app.custom_indices.defs.empty())
            open_index_editor(app, &app.custom_indices.defs.back());
        if (opt == "alerts") stage_alerts_still(app);
        if (opt == "screen") {
            // The run shows in its tab.
            app.arrangement.tab = BottomTab::Screener;
            app.bottom.shown_tab = BottomTab::Screener;
            screener_start_run(app);
        }
        if (opt.starts_with("script:")) app.still.script = std::string(opt.substr(7));
        if (opt.starts_with("lab:")) stage_lab_still(app, opt.substr(4));
        if (opt.starts_with("dialog:")) open_still_dialog(app, opt.substr(7));
        if (opt.starts_with("transfer:")) stage_transfer_page(app, opt.substr(9));
        stage_still_views(app, opt);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace orv::app
