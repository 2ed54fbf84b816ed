// The per-tick alert pass: 200 price alerts over 50 bar series, each series
// taking a new live price every tick, none of the alerts firing.
#include "core/workspace.hpp"
#include "engine/alerts/alert_runtime.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace orv::engine;

void BM_AlertPass200Alerts50Series(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orv-bench-alerts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        auto ws = orv::core::load_workspace(dir);
        if (!ws) {
            state.SkipWithError("no workspace");
            return;
        }
        AlertRuntime rt;
        for (int s = 0; s < 50; ++s) {
            Alert proto;
            proto.symbol = "NASDAQ:S" + std::to_string(s);
            proto.tf = "1m";
            AlertSeries series;
            series.key = proto.symbol + "|1m";
            for (int i = 0; i < 500; ++i) series.bars.push_back({i * 60'000, 100, 101, 99, 100.0 + i * 0.01, 10});
            rt.series.emplace(series.key, std::move(series));
            for (int k = 0; k < 4; ++k) {
                Alert a = proto;
                a.id = s * 4 + k + 1;
                a.freq = AlertFreq::EveryTime;
                a.condition = condition::Price{k % 2 ? AlertOp::Crossing : AlertOp::GreaterThan, 1e9};
                rt.alerts.push_back({a, AlertState{}});
            }
        }
        std::int64_t now = 1'800'000'000'000;
        std::size_t tested = 0;
        const AlertValues values = [&](const Alert& a) {
            auto v = alert_price_values(rt.series, a, now);
            if (v) ++tested;
            return v;
        };
        const AlertPrice price = [](const Alert&) { return 0.0; };
        (void)alert_pass(rt, *ws, now, values, price);
        if (tested != 200 || rt.last_seen.size() != 200) {
            state.SkipWithError("the pass did not test every alert");
        } else {
            for (auto _ : state) {
                now += 250;
                for (auto& [key, s] : rt.series) s.bars.back().close += 0.01;  // a live tick on every series
                benchmark::DoNotOptimize(alert_pass(rt, *ws, now, values, price));
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_AlertPass200Alerts50Series)->Unit(benchmark::kMicrosecond);

}  // namespace
