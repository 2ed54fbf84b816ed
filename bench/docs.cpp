// Writing and reading back a full layout: 8 charts, each with 10 studies and
// 200 drawings (the layout document plus one drawings list per chart).
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <string>
#include <vector>

#include "app/chart/mod/drawing_doc.hpp"
#include "app/layouts/layouts_doc.hpp"

namespace {

using namespace orv::app;

// Builds one large workspace in memory and times turning it into JSON text and parsing that text
// back. The layout becomes one document and each chart's drawings another, so a full pass handles
// nine texts. Both benchmarks start from make_workspace, confirm before timing that the text reads
// back, and report throughput from the bytes handled.
struct Workspace {
    LayoutState layout;
    std::vector<std::vector<Drawing>> drawings;  // one list per chart
};

// Every value comes from a constant or a loop counter, so repeated calls give equal workspaces and
// byte counts can be compared between runs.
Workspace make_workspace() {
    Workspace w;
    w.layout.grid = LayoutGrid::Eight;
    for (int c = 0; c < 8; ++c) {
        ChartState chart;
        chart.symbol = {
            "BINANCE:BTCUSDT", "Bitcoin / TetherUS", orv::core::AssetClass::Crypto, "USDT", 0.01, 0.00001, "UTC"};
        // The charts run from 1 hour to 8 hours, so no two share a timeframe.
        chart.tf = {std::uint32_t(c + 1), orv::core::TimeUnit::Hour};
        chart.panes = {Pane{0, 3.0f, {}}, Pane{1, 1.0f, {}}};
        for (int s = 0; s < 10; ++s) {
            SavedStudy study;
            // Odd studies are "rsi" and even ones "bb", five of each. The same parity sets
            // study.pane below, so the "rsi" studies land in pane 1 and the "bb" ones in pane 0.
            study.id = s % 2 ? "rsi" : "bb";
            // The three inputs store an integer, a floating-point number and a string, so the
            // writer and reader meet all three. The explicit types matter: otherwise 14 + s would
            // be an int and "close" a character pointer.
            study.inputs.values["length"] = std::int64_t(14 + s);
            study.inputs.values["mult"] = 2.0 + s * 0.1;
            study.inputs.values["source"] = std::string("close");
            for (int p = 0; p < 3; ++p) study.look.plots.push_back({true, {0x2962FFFF}, 1, PlotStyle::Line});
            study.look.hlines.push_back({true, 70.0, 0x787B86FF, LineStyle::Dashed, 1});
            study.look.hlines.push_back({true, 30.0, 0x787B86FF, LineStyle::Dashed, 1});
            study.look.fills.push_back({true, {0x2962FF33}});
            study.pane = s % 2;
            chart.studies.push_back(std::move(study));
        }
        w.layout.charts.push_back(std::move(chart));
        std::vector<Drawing> list;
        for (int d = 0; d < 200; ++d) {
            Drawing x;
            x.id = std::uint64_t(d + 1);
            // Every third drawing is a rectangle, counting from 0: 67 rectangles and 133 trend
            // lines.
            x.tool = d % 3 ? DrawTool::TrendLine : DrawTool::Rectangle;
            // 3600000 ms is one hour, so each drawing starts an hour after the one before and
            // spans five. For d = 10 it runs from hour 10 to hour 15, with prices 42010.5 and
            // 43000.25.
            x.pts = {{1700000000000 + d * 3600000LL, 42000.5 + d}, {1700000000000 + (d + 5) * 3600000LL, 43010.25 - d}};
            // Every tenth text contains quotation marks, which JSON must escape on writing and
            // restore on reading.
            x.text = d % 10 ? "" : "breakout \"retest\"";
            list.push_back(std::move(x));
        }
        // Pushed in the same pass as its chart, so drawings[c] belongs to layout.charts[c].
        w.drawings.push_back(std::move(list));
    }
    return w;
}

void BM_WriteLayoutAndDrawings(benchmark::State& state) {
    Workspace w = make_workspace();
    const auto back = read_layout(layout_state_to_json(w.layout));
    // One list is enough for this check, because the contents of a list do not depend on the
    // chart's number.
    const auto drawings = drawings_from_json(drawings_to_json(w.drawings[0]));
    if (!orv::bench::work_happened(state, back && back->charts.size() == 8 && drawings && drawings->size() == 200,
                                   "the documents written do not read back whole"))
        return;
    // Summed over all iterations, since SetBytesProcessed takes the total for the run and not the
    // size of one pass.
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string layout = layout_state_to_json(w.layout);
        bytes += layout.size();
        for (const auto& list : w.drawings) {
            std::string text = drawings_to_json(list);
            bytes += text.size();
            benchmark::DoNotOptimize(text.data());
        }
        benchmark::DoNotOptimize(layout.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_WriteLayoutAndDrawings);

void BM_ReadLayoutAndDrawings(benchmark::State& state) {
    Workspace w = make_workspace();
    std::string layout = layout_state_to_json(w.layout);
    // The texts are written ahead of the loop, so only parsing is timed.
    std::vector<std::string> lists;
    std::size_t doc_bytes = layout.size();
    for (const auto& list : w.drawings) {
        lists.push_back(drawings_to_json(list));
        doc_bytes += lists.back().size();
    }
    const auto first = drawings_from_json(lists[0]);
    if (!orv::bench::work_happened(state, read_layout(layout).has_value() && first && first->size() == 200,
                                   "the documents do not read back whole"))
        return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto l = read_layout(layout);
        if (!l) state.SkipWithError("layout did not read");
        benchmark::DoNotOptimize(l);
        for (const auto& text : lists) {
            auto d = drawings_from_json(text);
            if (!d) state.SkipWithError("drawings did not read");
            benchmark::DoNotOptimize(d);
        }
        bytes += doc_bytes;
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    // The size of one full pass, the layout plus all eight lists, reported beside the throughput.
    state.counters["doc_bytes"] = double(doc_bytes);
}
BENCHMARK(BM_ReadLayoutAndDrawings);

}  // namespace
