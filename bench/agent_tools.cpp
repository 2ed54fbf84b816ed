// The agent side of a frame: the pump applying thousands of streamed text
// deltas, get_bars answering 1,000 rows as CSV, and get_chart's JSON.
#include "agent/session_pump.hpp"
#include "agent/tools/bar_tools.hpp"
#include "app/agent_tools/agents.hpp"
#include "bench_check.hpp"
#include "bench_demo_app.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace orv;

class NoHost final : public agent::AgentHost {
public:
    std::optional<std::filesystem::path> agent_program(agent::AgentKind) override { return std::nullopt; }
    std::optional<std::string> env(std::string_view) override { return std::nullopt; }
    std::filesystem::path scripts_dir() override { return {}; }
    std::filesystem::path workspace_dir() override { return {}; }
    std::string config_dir(agent::AgentKind) override { return {}; }
    agent::ChartContext chart_context() override { return {}; }
    agent::Repaint repaint() override { return [] {}; }
    std::int64_t now_ms() override { return 0; }
    std::chrono::steady_clock::time_point mono() override { return {}; }
    const agent::ToolTable& tools() override { return tools_; }
    agent::ChartHistory chart_history() override { return {}; }
    void request_older_history() override {}
    void repaint_after(std::chrono::milliseconds) override {}
    void save_chats(agent::ChatBook&) override {}
    void forget_sign_in(agent::AgentKind) override {}

private:
    agent::ToolTable tools_;
};

constexpr int kDeltasPerFrame = 5'000;

void BM_PumpTextDeltasOfOneFrame(benchmark::State& state) {
    NoHost host;
    agent::AgentState agents;
    agents.book.chats.push_back(agent::Chat{});
    agents.book.chats[0].id = 1;
    agents.book.chats[0].busy = true;
    std::vector<std::pair<std::uint64_t, agent::AgentEvent>> frame;
    auto fill = [&] {
        frame.clear();
        for (int i = 0; i < kDeltasPerFrame; ++i) frame.emplace_back(1, agent::event::TextDelta{"word and some more text "});
    };
    fill();
    agent::handle_agent_events(agents, host, frame);
    const auto* text = std::get_if<agent::item::Assistant>(&agents.book.chats[0].items.back());
    if (!bench::work_happened(state, text && text->text.size() == 24u * kDeltasPerFrame, "every delta appended")) return;
    for (auto _ : state) {
        state.PauseTiming();
        agents.book.chats[0].items.clear();
        fill();
        state.ResumeTiming();
        agent::handle_agent_events(agents, host, frame);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kDeltasPerFrame);
}
BENCHMARK(BM_PumpTextDeltasOfOneFrame)->Unit(benchmark::kMicrosecond);

void BM_GetBarsThousandRowsCsv(benchmark::State& state) {
    std::vector<series::Bar> bars;
    for (int i = 0; i < 20'000; ++i)
        bars.push_back({1'600'000'000'000 + std::int64_t(i) * 60'000, 100.25 + i * 0.01, 101.5, 99.75, 100.5 + i * 0.01, 1234.5});
    const auto request = agent::bars_request({{"count", 1000}});
    const auto csv = agent::bars_csv(bars, request);
    if (!bench::work_happened(state, std::count(csv.begin(), csv.end(), '\n') == 1001, "1,000 rows and the header")) return;
    for (auto _ : state) benchmark::DoNotOptimize(agent::bars_csv(bars, request));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_GetBarsThousandRowsCsv)->Unit(benchmark::kMicrosecond);

void BM_GetChartJson(benchmark::State& state) {
    bench::DemoApp demo("agent-tools");
    if (!bench::work_happened(state, demo.app != nullptr, "the demo application started: " + demo.error)) return;
    auto& chart = demo.app->active_slot.chart;
    if (chart.bars.empty())
        for (int i = 0; i < 500; ++i) chart.bars.push_back({1'600'000'000'000 + std::int64_t(i) * 60'000, 1, 2, 0, 1, 1});
    const auto first = app::get_chart_json(*demo.app);
    if (!bench::work_happened(state, first["bars_loaded"].get<std::size_t>() > 0 && first["last_bars"].size() == 3, "the chart described"))
        return;
    for (auto _ : state) benchmark::DoNotOptimize(app::get_chart_json(*demo.app).dump(2));
}
BENCHMARK(BM_GetChartJson)->Unit(benchmark::kMicrosecond);

}  // namespace
