// The agent side of a frame: the pump applying thousands of streamed text
// deltas, get_bars answering 1,000 rows as CSV, get_chart's JSON, the pass
// over 1,000 parked calls, the screener's answer over 2,000 rows and drawing
// points placed on a 100,000-bar chart.
#include "agent/session_pump.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/server.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/script_tools.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/screener/screen_state.hpp"
#include "bench_check.hpp"
#include "bench_demo_app.hpp"
#include "app/chart_slot.hpp"
#include "tests/support/store_write.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace orv;
using nlohmann::json;

// Times six operations, each run once beforehand with its outcome checked, so that a call that
// does nothing is not measured. NoHost fills the host's place for the pump and parked-call
// benchmarks: it offers no program, folder or chart and ignores requests to repaint or save. Those
// two also pass an AgentState, which the calls work on in place and which carries over from round
// to round. The others call the tool functions directly on bars, rows or a demo application set up
// before the loop.
class NoHost final : public agent::AgentHost {
public:
    std::optional<std::filesystem::path> agent_program(agent::AgentKind) override { return std::nullopt; }
    std::optional<std::string> env(std::string_view) override { return std::nullopt; }
    std::filesystem::path scripts_dir() override { return {}; }
    std::filesystem::path workspace_dir() override { return {}; }
    std::string config_dir(agent::AgentKind) override { return {}; }
    agent::ChartContext chart_context() override { return {}; }
    // Returns a callable with an empty body instead of a default-made Repaint, so there is
    // something to invoke.
    agent::Repaint repaint() override {
        return [] {};
    }
    // Both clocks stand still, this one at 0 and mono at its epoch, so no time passes between
    // rounds as seen through the host.
    std::int64_t now_ms() override { return 0; }
    std::chrono::steady_clock::time_point mono() override { return {}; }
    const agent::ToolTable& tools() override { return tools_; }
    agent::ChartHistory chart_history() override { return {}; }
    void request_older_history() override {}
    void repaint_after(std::chrono::milliseconds) override {}
    void save_chats(agent::ChatBook&) override {}
    void forget_sign_in(agent::AgentKind) override {}

private:
    // Stays empty; it is a member because tools() hands out a reference that must outlive the
    // call.
    agent::ToolTable tools_;
};

constexpr int kDeltasPerFrame = 5'000;

void BM_PumpTextDeltasOfOneFrame(benchmark::State& state) {
    NoHost host;
    agent::AgentState agents;
    agents.book.chats.push_back(agent::Chat{});
    // Has to match the 1 that fill puts on each event, which is how the deltas find this chat.
    agents.book.chats[0].id = 1;
    agents.book.chats[0].busy = true;
    std::vector<std::pair<std::uint64_t, agent::AgentEvent>> frame;
    // Rebuilds the whole frame, so every round starts from the same 5,000 deltas whatever the
    // previous call left in the vector.
    auto fill = [&] {
        frame.clear();
        for (int i = 0; i < kDeltasPerFrame; ++i)
            frame.emplace_back(1, agent::event::TextDelta{"word and some more text "});
    };
    fill();
    agent::handle_agent_events(store_write_for_tests(), agents, host, frame);
    // All deltas must have joined into one assistant item: the text is 24 characters long, so
    // 5,000 of them give 120,000. get_if yields null when the last item is of another kind, which
    // fails the check too.
    const auto* text = std::get_if<agent::item::Assistant>(&agents.book.chats[0].items.back());
    if (!bench::work_happened(state, text && text->text.size() == 24u * kDeltasPerFrame, "every delta appended"))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the text would grow by 120,000 characters a round and later rounds would
        // append to an ever longer string. The reset and the refill stay outside the timing.
        agents.book.chats[0].items.clear();
        fill();
        state.ResumeTiming();
        agent::handle_agent_events(store_write_for_tests(), agents, host, frame);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kDeltasPerFrame);
}
BENCHMARK(BM_PumpTextDeltasOfOneFrame)->Unit(benchmark::kMicrosecond);

void BM_GetBarsThousandRowsCsv(benchmark::State& state) {
    std::vector<series::Bar> bars;
    for (int i = 0; i < 20'000; ++i)
        bars.push_back(
            {1'600'000'000'000 + std::int64_t(i) * 60'000, 100.25 + i * 0.01, 101.5, 99.75, 100.5 + i * 0.01, 1234.5});
    const auto request = agent::bars_request({{"count", 1000}});
    const auto csv = agent::bars_csv(bars, request, 2);
    // Counts line ends: one for the header and one for each of the 1,000 rows asked for out of
    // 20,000 bars.
    if (!bench::work_happened(state, std::count(csv.begin(), csv.end(), '\n') == 1001, "1,000 rows and the header"))
        return;
    for (auto _ : state) benchmark::DoNotOptimize(agent::bars_csv(bars, request, 2));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_GetBarsThousandRowsCsv)->Unit(benchmark::kMicrosecond);

void BM_GetChartJson(benchmark::State& state) {
    bench::DemoApp demo("agent-tools");
    if (!bench::work_happened(state, demo.app != nullptr, "the demo application started: " + demo.error)) return;
    auto& chart = demo.app->active_slot.chart;
    // The demo history may not be on the chart yet; 500 minute bars take its place so that the
    // JSON has bars to describe.
    if (chart.bars.empty())
        for (int i = 0; i < 500; ++i)
            chart.bars.push_back({1'600'000'000'000 + std::int64_t(i) * 60'000, 1, 2, 0, 1, 1});
    // Refers to an object reached through the demo application, so demo must stay alive for as
    // long as tools is used.
    const app::AgentToolContext& tools = *app::app_agents(*demo.app).tool_context;
    const auto first = app::get_chart_json(tools);
    if (!bench::work_happened(state, first["bars_loaded"].get<std::size_t>() > 0 && first["last_bars"].size() == 3,
                              "the chart described"))
        return;
    // The timed work includes writing the JSON out as text with an indent of 2, which the check
    // above leaves out.
    for (auto _ : state) benchmark::DoNotOptimize(app::get_chart_json(tools).dump(2));
}
BENCHMARK(BM_GetChartJson)->Unit(benchmark::kMicrosecond);

void BM_ParkedCallPassOf1000(benchmark::State& state) {
    NoHost host;
    agent::AgentState agents;
    std::uint64_t polls = 0;
    for (int i = 0; i < 1000; ++i)
        agents.pending.push_back(
            {{1, "k" + std::to_string(i), i},
             {},
             agent::DataWait{std::chrono::seconds(30), [&polls](core::StoreWrite, bool) -> std::optional<json> {
                                 // Counts through a reference to the local above, which therefore
                                 // has to outlive every pass over the calls.
                                 ++polls;
                                 // An empty answer means the data is still missing, so the call
                                 // stays parked. That keeps the list at 1,000 entries, and each
                                 // timed pass has the same work as the first.
                                 return std::nullopt;
                             }}});
    agent::resume_pending_calls(store_write_for_tests(), agents, host);
    if (!bench::work_happened(state, polls == 1000 && agents.pending.size() == 1000,
                              "every parked call looked at and kept"))
        return;
    for (auto _ : state) agent::resume_pending_calls(store_write_for_tests(), agents, host);
}
BENCHMARK(BM_ParkedCallPassOf1000);

void BM_ScreenerResultsOf2000Rows(benchmark::State& state) {
    app::ScreenerState s;
    // Row i gets an RSI of i % 100, so values 0 to 69 pass: 70 in each hundred, and 1,400 over the
    // 20 hundreds. Changing the row count or the limit changes the number checked below.
    s.setup.filters = {app::Filter{app::ScreenField::Rsi, app::ScreenOp::Below, 70}};
    for (int i = 0; i < 2000; ++i) {
        core::Symbol symbol;
        symbol.id = "X:S" + std::to_string(i);
        s.rows.push_back({std::move(symbol),
                          std::nullopt,
                          {{app::ScreenField::Change, double((i * 37) % 101) / 7.0},
                           {app::ScreenField::Rsi, double(i % 100)},
                           {app::ScreenField::Last, 100.0 + i}},
                          true});
    }
    const auto first = app::screener_results_json(s, "Bench", 50);
    if (!bench::work_happened(state, first["passing_filters"] == 1400 && first["rows"].size() == 50,
                              "1,400 rows pass, 50 listed"))
        return;
    for (auto _ : state) benchmark::DoNotOptimize(app::screener_results_json(s, "Bench", 50));
}
BENCHMARK(BM_ScreenerResultsOf2000Rows);

void BM_PlaceDrawingPointsOn100000Bars(benchmark::State& state) {
    std::vector<series::Bar> bars;
    bars.reserve(100'000);
    for (std::int64_t i = 0; i < 100'000; ++i) bars.push_back({1'600'000'000'000 + i * 60'000, 1, 2, 0.5, 1.5, 10});
    json points = json::array();
    // The times fall between bars on purpose: the first is 30 s after bar 0, the second 10 s after
    // bar 11,667, the third 50 s after bar 23,333. The last, near bar 70,000, is still inside the
    // series.
    for (int i = 0; i < 7; ++i)
        points.push_back({{"time", 1'600'000'000'000 + std::int64_t(i) * 700'000'000 + 30'000}, {"price", "high"}});
    // The farthest reach back: counted from 0 at the newest of 100,000 bars, this is the oldest
    // one.
    points.push_back({{"bars_ago", 99'999}, {"price", "close"}});
    const auto first = app::place_drawing_points(bars, points);
    // The first point asks for the high, which is 2 on every bar. The value is copied through and
    // exact in a double, so comparing with == is sound.
    if (!bench::work_happened(state, first && first->size() == 8 && (*first)[0].p == 2.0,
                              "eight points snapped to their bars"))
        return;
    for (auto _ : state) benchmark::DoNotOptimize(app::place_drawing_points(bars, points));
}
BENCHMARK(BM_PlaceDrawingPointsOn100000Bars);

}  // namespace
