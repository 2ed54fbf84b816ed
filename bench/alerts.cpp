// The sidebar's list of alerts: one frame of the panel with 20 and with
// 10,000 alerts (only the rows in view are painted, so both cost about the
// same). The per-tick alert pass: 200 price alerts over 50 bar series, each series
// taking a new live price every tick, none of the alerts firing; a firing
// storm; and a plot alert's study stepped on a new bar of a long series.
#include "script/alert_studies.hpp"
#include "app/alerts/alerts_panel.hpp"
#include "app/app.hpp"
#include "app/panels.hpp"
#include "app/alerts/alerts_state.hpp"
#include "bench/bench_check.hpp"
#include "bench/bench_demo_app.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/support/store_write.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <time.h>
#include <unistd.h>

namespace {

using namespace orv::engine;

// A workspace of its own for one benchmark, removed when the benchmark ends.
class BenchWorkspace {
public:
    explicit BenchWorkspace(std::string_view name)
        : dir_(std::filesystem::temp_directory_path() /
               ("orv-bench-" + std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        if (auto ws = orv::core::load_workspace(dir_)) ws_.emplace(std::move(*ws));
    }
    ~BenchWorkspace() {
        ws_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    orv::core::Workspace* get() { return ws_ ? &*ws_ : nullptr; }

private:
    std::filesystem::path dir_;
    std::optional<orv::core::Workspace> ws_;
};

void BM_AlertPass200Alerts50Series(benchmark::State& state) {
    BenchWorkspace bench_ws("alerts");
    orv::core::Workspace* ws = bench_ws.get();
    {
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
                rt.alerts.push_back({a});
            }
        }
        std::int64_t now = 1'800'000'000'000;
        std::size_t tested = 0;
        const AlertValues values = [&](const AlertEntry& e) {
            auto v = alert_entry_price_values(rt, e, now);
            if (v) ++tested;
            return v;
        };
        const AlertPrice price = [](const Alert&) { return 0.0; };
        (void)alert_pass(store_write_for_tests(), rt, *ws, now, values, price);
        if (tested != 200) {
            state.SkipWithError("the pass did not test every alert");
        } else {
            for (auto _ : state) {
                now += 250;
                for (auto& [key, s] : rt.series) s.bars.back().close += 0.01;  // a live tick on every series
                benchmark::DoNotOptimize(alert_pass(store_write_for_tests(), rt, *ws, now, values, price));
            }
        }
    }
}
BENCHMARK(BM_AlertPass200Alerts50Series)->Unit(benchmark::kMicrosecond);

double thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The cost of one alert at 2,000 alerts, by form, the reference printed beside
// the larger counts (the benchmarks run in the order they are listed).
double per_alert_reference_ns[2] = {0.0, 0.0};

// The same pass over many more alerts, four on each series, with symbols as
// long as exchange pairs have: the cost of an alert should not grow with
// their number. Counter "ns_per_alert": the thread's time in one pass over
// the alerts, without the live tick of every series made before it; beside
// it at 20,000 the figure at 2,000 ("ref_2000_ns") and their ratio
// ("x_of_2000", about 1 when linear). In the second form one alert in a
// hundred fires on every pass (each firing is logged and saved), so the
// firings grow with the alerts too.
void alert_pass_per_alert(benchmark::State& state, int fire_every) {
    BenchWorkspace bench_ws("alerts-many");
    orv::core::Workspace* ws = bench_ws.get();
    if (!ws) {
        state.SkipWithError("no workspace");
        return;
    }
    const int count = int(state.range(0));
    AlertRuntime rt;
    std::vector<AlertSeries*> ticking;  // in the order they were made, as a feed would tick them
    for (int s = 0; s < count / 4; ++s) {
        Alert proto;
        proto.symbol = "BINANCE:S" + std::to_string(s) + "USDT.P";
        proto.tf = "1m";
        AlertSeries series;
        series.key = alert_series_key(proto);
        for (int i = 0; i < 50; ++i) series.bars.push_back({i * 60'000, 100, 101, 99, 100.0 + i * 0.01, 10});
        ticking.push_back(&rt.series.emplace(series.key, std::move(series)).first->second);
        for (int k = 0; k < 4; ++k) {
            Alert a = proto;
            a.id = s * 4 + k + 1;
            a.name = "Breakout of " + proto.symbol;
            a.freq = AlertFreq::EveryTime;
            a.condition = condition::Price{k % 2 ? AlertOp::Crossing : AlertOp::GreaterThan, 1e9};
            if (fire_every != 0 && a.id % fire_every == 0) {
                a.condition = condition::Price{AlertOp::GreaterThan, 0.0};
                a.notify = false;
                a.sound = false;
                if (!alert_to_json(store_write_for_tests(), rt, *ws, a))
                    return state.SkipWithError("an alert was not stored");
                continue;
            }
            rt.alerts.push_back({a});
        }
    }
    std::int64_t now = 1'800'000'000'000;
    std::size_t tested = 0;
    const AlertValues values = [&](const AlertEntry& e) {
        auto v = alert_entry_price_values(rt, e, now);
        if (v) ++tested;
        return v;
    };
    const AlertPrice price = [](const Alert&) { return 0.0; };
    const std::size_t firing = fire_every == 0 ? 0 : std::size_t(count / fire_every);
    const std::vector<Fired> first = alert_pass(store_write_for_tests(), rt, *ws, now, values, price);
    const bool all_fired = first.size() == firing && std::ranges::all_of(first, [&](const Fired& f) {
                               return fire_every != 0 && f.alert_id % fire_every == 0;
                           });
    if (!orv::bench::work_happened(state, tested == std::size_t(count) && all_fired,
                                   "the pass did not test every alert, or not the expected ones fired"))
        return;
    double in_pass_ns = 0.0;
    for (auto _ : state) {
        now += 1'000;
        for (AlertSeries* s : ticking) s->bars.back().close += 0.01;  // a live tick on every series
        const double started = thread_cpu_ns();
        const std::size_t fired = alert_pass(store_write_for_tests(), rt, *ws, now, values, price).size();
        in_pass_ns += thread_cpu_ns() - started;
        if (fired != firing) {
            state.SkipWithError("a pass did not fire the expected alerts");
            break;
        }
    }
    if (state.iterations() == 0) return;
    const double ns = in_pass_ns / (double(state.iterations()) * double(count));
    state.counters["ns_per_alert"] = ns;
    double& reference = per_alert_reference_ns[fire_every == 0 ? 0 : 1];
    if (count == 2'000) reference = ns;
    if (count == 20'000 && reference > 0.0) {
        state.counters["ref_2000_ns"] = reference;
        state.counters["x_of_2000"] = ns / reference;
    }
}
void BM_AlertPassPerAlert(benchmark::State& state) { alert_pass_per_alert(state, 0); }
void BM_AlertPassPerAlertOneInAHundredFiring(benchmark::State& state) { alert_pass_per_alert(state, 100); }
BENCHMARK(BM_AlertPassPerAlert)->Arg(200)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlertPassPerAlertOneInAHundredFiring)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMicrosecond);

// A firing storm: one every-time alert firing once a second for 60 s of
// simulated time, over a log already at its 2,000-row cap, each firing
// handing a delivery job to a channel. One iteration is the minute.
void BM_AlertFiringStorm60s(benchmark::State& state) {
    BenchWorkspace bench_ws("storm");
    orv::core::Workspace* ws = bench_ws.get();
    {
        if (!ws) {
            state.SkipWithError("no workspace");
            return;
        }
        AlertRuntime rt;
        Alert a;
        a.symbol = "NASDAQ:AAPL";
        a.freq = AlertFreq::EveryTime;
        a.condition = condition::Price{AlertOp::GreaterThan, 0.0};
        a.notify = false;
        if (!alert_to_json(store_write_for_tests(), rt, *ws, a)) {
            state.SkipWithError("the alert was not stored");
            return;
        }
        auto [jobs_tx, jobs] = orv::base::make_channel<DeliveryJob>();
        rt.notifier = jobs_tx;
        std::int64_t now = 1'800'000'000'000;
        double close = 100.0;
        const AlertValues values = [&](const AlertEntry&) {
            return std::optional<WatchedPair>(WatchedPair{close, 0.0, now - now % 60'000});
        };
        const AlertPrice price = [&](const Alert&) { return close; };
        for (int i = 0; i < 2'000; ++i) {  // fill the log to its cap first
            now += 1'000;
            close += 0.01;
            (void)alert_pass(store_write_for_tests(), rt, *ws, now, values, price);
        }
        (void)jobs.drain();
        std::uint64_t firings = 0;
        for (auto _ : state) {
            const std::uint32_t before = rt.alerts[0].alert.fired;
            for (int second = 0; second < 60; ++second) {
                now += 1'000;
                close += 0.01;
                benchmark::DoNotOptimize(alert_pass(store_write_for_tests(), rt, *ws, now, values, price));
            }
            firings += rt.alerts[0].alert.fired - before;
            if (jobs.drain().size() != 60 || rt.alerts[0].alert.fired - before != 60) {
                state.SkipWithError("not every second fired and sent its delivery job");
                break;
            }
        }
        state.SetItemsProcessed(std::int64_t(firings));  // items: firings
    }
}
BENCHMARK(BM_AlertFiringStorm60s)->Unit(benchmark::kMillisecond);

// A plot alert (RSI above 70) over 20,000 hourly bars: one iteration is one
// new bar and the alert's values read from its study, stepped by that bar only.
void BM_PlotAlertNewBarOver20000Bars(benchmark::State& state) {
    AlertRuntime rt;
    Alert a;
    a.id = 1;
    a.symbol = "NASDAQ:AAPL";
    a.tf = "1h";
    a.condition = condition::Plot{1, "RSI", 0, "RSI", AlertOp::GreaterThan, 70.0};
    a.study_spec = StudySpec{"rsi", orv::base::json::Value()};
    AlertSeries series;
    series.key = alert_series_key(a);
    series.symbol.id = a.symbol;
    series.timeframe = {1, orv::core::TimeUnit::Hour};
    std::int64_t t = 0;
    double close = 100.0;
    auto next_bar = [&] {
        close += (t / 3'600'000) % 7 < 3 ? 0.5 : -0.4;
        series.bars.push_back({t, close, close + 1, close - 1, close, 10});
        t += 3'600'000;
    };
    for (int i = 0; i < 20'000; ++i) next_bar();
    series.revision = series.generation = 1;
    rt.series.emplace(series.key, std::move(series));
    AlertSeries& s = rt.series.at(alert_series_key(a));
    const orv::script::AlertStudyEnv env{.libraries = {}, .background = false, .wake = {}};
    const auto first = orv::script::alert_plot_values(rt, a, env);
    const orv::series::StudyInstance* study = orv::script::alert_study(rt, a, env);
    if (!first || !std::isfinite(first->a) || !study || study->computed != 19'999) {
        state.SkipWithError("the plot alert's study was not made over the series");
        return;
    }
    for (auto _ : state) {
        close = s.bars.back().close;
        t = s.bars.back().time + 3'600'000;
        close += 0.3;
        s.bars.push_back({t, close, close + 1, close - 1, close, 10});
        ++s.revision;
        benchmark::DoNotOptimize(orv::script::alert_plot_values(rt, a, env));
    }
    if (study->computed + 1 != s.bars.size()) state.SkipWithError("the study did not keep up with the new bars");
}
BENCHMARK(BM_PlotAlertNewBarOver20000Bars)->Unit(benchmark::kMicrosecond);

void BM_AlertsListFrame(benchmark::State& state) {
    orv::bench::DemoApp demo("alerts-list");
    if (!demo.ready(state)) return;
    orv::app::App& app = *demo.app;
    auto& alerts = app.alerts.runtime.alerts;
    alerts.clear();
    for (int i = 0; i < int(state.range(0)); ++i) {
        Alert a;
        a.id = i + 1;
        a.symbol = "NASDAQ:S" + std::to_string(i);
        a.name = i % 2 ? "" : "Breakout " + std::to_string(i);
        a.freq = AlertFreq(i % 4);
        a.fired = std::uint32_t(i % 7);
        a.condition = condition::Price{i % 2 ? AlertOp::Crossing : AlertOp::GreaterThan, 100.0 + i};
        alerts.push_back({a});
    }
    int vertices = 0;
    auto frame = [&] {
        vertices = demo.panel_frame([&](orv::app::PanelEnv& env) {
            orv::app::apply_alert_list_actions(
                store_write_for_tests(), app,
                orv::app::alerts_sidebar_panel(app.alerts.runtime, env, {{1100, 50}, {1400, 880}}));
        });
    };
    for (int i = 0; i < 5; ++i) frame();
    // 20 alerts fill the 830-point panel: both sizes paint about as much.
    if (!orv::bench::work_happened(state, vertices >= 2'000 && alerts.size() == std::size_t(state.range(0)),
                                   "the alert rows were painted"))
        return;
    for (auto _ : state) frame();
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_AlertsListFrame)->Arg(20)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
