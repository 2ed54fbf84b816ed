// The strategy tester's per-frame cost on a chart: an unchanged chart (the key
// check only), a recomputation that replays a Python strategy's 10,000
// order records over 100,000 bars and computes its report, the same after a
// change of the strategy's properties, and one frame of the report panel
// with the list of trades open.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/strategy/report_panel.hpp"
#include "app/strategy/tester.hpp"
#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"
#include "engine/broker.hpp"
#include "engine/report.hpp"
#include "engine/strategy_run.hpp"
#include "series/builtins/catalog.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include <imgui.h>

#include <memory>

#include "bench/bench_bars.hpp"

namespace {

using namespace orv;

// The net profit of the strategy below over its bars, recorded.
constexpr double kNetProfit = 206.73900000000054;

struct TesterChart {
    app::Chart chart;
    std::vector<app::ChartScript> scripts;
    app::StrategyTesterState tester;
    app::TesterContext context;
    // The saved overrides the tester reads for the script.
    std::shared_ptr<base::json::Value> overrides = std::make_shared<base::json::Value>(base::json::Value::object());
};

TesterChart make_chart() {
    core::Symbol symbol;
    symbol.id = "BINANCE:BTCUSDT";
    symbol.kind = core::AssetClass::Crypto;
    TesterChart t;
    t.chart = app::new_chart(0, symbol, 1, core::TimeUnit::Minute);
    t.chart.bars = bench::random_walk(100'000);
    const auto* sma = series::find_builtin("sma");
    const auto id = app::add_study(t.chart, series::create_study(*sma, series::default_inputs(sma->inputs)), {},
                                   std::nullopt, true);
    app::ChartScript script;
    script.path = "flip.py";
    script.study_id = id;
    script.kind_text = "strategy";
    script.props = base::json::Value::object();
    script.last_output = app::Output{};
    for (std::uint64_t bar = 0; bar < 100'000; bar += 10) {
        base::json::Value intent = base::json::Value::object();
        intent.set("bar", bar);
        intent.set("type", "entry");
        intent.set("id", (bar / 10) % 2 == 0 ? "Long" : "Short");
        intent.set("long", (bar / 10) % 2 == 0);
        script.last_output->intents.push(std::move(intent));
    }
    script.output_count = 1;
    t.scripts.push_back(std::move(script));
    // Long after the last bar: it has closed.
    t.context.now_ms = t.chart.bars.back().time + 86'400'000;
    t.context.load_props = [overrides = t.overrides](std::string_view) { return *overrides; };
    return t;
}

// The same orders placed on the broker directly, the path the broker's tests
// hold to their fills: an entry every 10 bars, long and short in turn.
engine::Broker direct_run(const std::vector<series::Bar>& bars) {
    engine::Broker b = engine::new_broker(engine::StrategyProps{});
    for (std::size_t i = 0; i < bars.size(); ++i) {
        engine::broker_process_bar(b, i, bars[i]);
        if (i % 10 == 0) {
            const bool go_long = (i / 10) % 2 == 0;
            engine::BrokerOrder o =
                engine::new_broker_order(go_long ? "Long" : "Short", engine::OrderKind::Entry, go_long);
            o.comment = o.id;  // a replayed order without a comment is commented with its id
            engine::resolve_order_qty(b, std::move(o));
        }
        engine::broker_fill_on_close(b, bars[i]);
    }
    return b;
}

// The run replayed the orders into the broker's own trades, 9,999 of them
// with the net profit recorded, and its report is the report of those trades.
bool traded(benchmark::State& state, TesterChart& t) {
    app::run_script_strategy(t.chart, t.tester, t.scripts, t.context);
    if (!bench::work_happened(state, !t.tester.runs.empty() && !t.tester.runs[0].broker.closed_trades.empty(),
                              "the strategy made no trade"))
        return false;
    const engine::StrategyRun& run = t.tester.runs[0];
    const engine::Broker direct = direct_run(t.chart.bars);
    const engine::StrategyReport report = engine::compute_strategy_report(direct, t.chart.bars);
    return bench::work_happened(state, run.broker.closed_trades == direct.closed_trades,
                                "the replayed trades are not the broker's") &&
           bench::answer_is(state, std::uint64_t(run.broker.closed_trades.size()), std::uint64_t(9'999),
                            "the number of trades") &&
           bench::answer_is(state, run.broker.net_profit, kNetProfit, "the net profit") &&
           bench::work_happened(state,
                                engine::strategy_report_to_json(run.report) == engine::strategy_report_to_json(report),
                                "the run's report is not the report of its trades");
}

void BM_UnchangedChart(benchmark::State& state) {
    TesterChart t = make_chart();
    if (!traded(state, t)) return;
    for (auto _ : state) {
        app::run_script_strategy(t.chart, t.tester, t.scripts, t.context);
        benchmark::DoNotOptimize(t.tester.runs.data());
    }
}
BENCHMARK(BM_UnchangedChart);

void BM_ReplayAndReport(benchmark::State& state) {
    TesterChart t = make_chart();
    if (!traded(state, t)) return;
    for (auto _ : state) {
        ++t.chart.data_version;
        app::run_script_strategy(t.chart, t.tester, t.scripts, t.context);
        benchmark::DoNotOptimize(t.tester.runs.data());
    }
    state.counters["trades"] = double(t.tester.runs.at(0).broker.closed_trades.size());
}
BENCHMARK(BM_ReplayAndReport)->Unit(benchmark::kMillisecond);

void BM_RerunAfterPropertyChange(benchmark::State& state) {
    TesterChart t = make_chart();
    if (!traded(state, t)) return;
    double commission = 0.0;
    for (auto _ : state) {
        commission = commission == 0.0 ? 0.1 : 0.0;
        t.overrides->set("commission_value", commission);
        t.tester.run_key = {};  // what the properties dialog's re-run does for the chart
        app::run_script_strategy(t.chart, t.tester, t.scripts, t.context);
        benchmark::DoNotOptimize(t.tester.runs.data());
    }
    state.counters["trades"] = double(t.tester.runs.at(0).broker.closed_trades.size());
}
BENCHMARK(BM_RerunAfterPropertyChange)->Unit(benchmark::kMillisecond);

// Frames of the report panel on the tab given, in a 1440 x 340 region.
void report_frames(benchmark::State& state, app::ReportTab tab) {
    TesterChart t = make_chart();
    if (!traded(state, t)) return;
    t.tester.report_tab = tab;
    // The window's own fonts and painter, without a window.
    app::FontAtlas fonts;
    fonts.rebuild_if_needed();
    ImGuiContext* context = ImGui::CreateContext(fonts.atlas());
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1440.0f, 900.0f};
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.FontDefault = fonts.get("proportional", 13.5f);
    app::UiContext ui;
    std::size_t vertices = 0;
    const app::ThemePalette palette = app::theme_by_name("");
    std::vector<app::ReportAction> actions;
    double now = 0.0;
    auto frame = [&] {
        now += 1.0 / 60.0;
        ui.begin_frame(now);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1440, 900});
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        actions.clear();
        app::ImGuiPainter painter(ImGui::GetWindowDrawList(), fonts);
        app::PanelEnv env{ui, fonts, painter, palette, now};
        app::draw_strategy_report(env, {{0, 560}, {1440, 900}}, t.chart, t.tester, actions);
        vertices = std::size_t(ImGui::GetWindowDrawList()->VtxBuffer.Size);
        ImGui::End();
        ImGui::Render();
        ui.end_frame();
    };
    frame();
    if (bench::work_happened(state, vertices > 0, "the report drew nothing"))
        for (auto _ : state) frame();
    state.counters["vertices"] = double(vertices);
    ImGui::DestroyContext(context);
}

void BM_ReportFrameWithTradeList(benchmark::State& state) { report_frames(state, app::ReportTab::ListOfTrades); }
BENCHMARK(BM_ReportFrameWithTradeList)->Unit(benchmark::kMicrosecond);

// The Overview's equity chart draws all 100,000 bars every frame.
void BM_ReportFrameOverview(benchmark::State& state) { report_frames(state, app::ReportTab::Overview); }
BENCHMARK(BM_ReportFrameOverview)->Unit(benchmark::kMicrosecond);

}  // namespace
