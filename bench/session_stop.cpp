// How long a data worker takes to end once stopped in the middle of a wait:
// a chart session waiting to reconnect, a chart fed by an expression waiting
// on its components, a quote watch between snapshots, and a Yahoo chart's
// stream between two looks. Each iteration starts the worker,
// lets it settle into its wait, and times only the stop and the worker's end;
// closing a chart or the program waits that long for each such worker.
#include "base/thread.hpp"
#include "data/builder.hpp"
#include "data/chart_session.hpp"
#include "data/expr_source.hpp"
#include "data/http.hpp"
#include "data/providers/yahoo/chart.hpp"
#include "data/watch_quotes.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace orv;
using namespace std::chrono_literals;

namespace {

// Long enough for a worker to be well inside its wait.
constexpr auto kSettle = 50ms;
constexpr auto kWorkerLimit = std::chrono::minutes(1);

// One minute bar of history at `price` and nothing older or newer; the
// sources below differ in their live side alone.
class OneBarSource : public data::DataSource {
public:
    explicit OneBarSource(double price) : price_(price) {}
    std::vector<core::Timeframe> timeframes() const override { return {{1, core::TimeUnit::Minute}}; }
    data::Fetched<std::vector<data::Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t) const override {
        return std::vector<data::Bar>{{1'700'000'000'000, price_, price_, price_, price_, 1}};
    }
    data::Fetched<std::vector<data::Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t) const override {
        return std::vector<data::Bar>{};
    }
    data::Fetched<std::vector<data::Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t,
                                                 std::uint64_t) const override {
        return std::vector<data::Bar>{};
    }

private:
    double price_;
};

// A source whose live side fails at once, so its session goes on to wait before reconnecting.
class DroppingSource final : public OneBarSource {
public:
    DroppingSource() : OneBarSource(1) {}
    data::Fetched<void> stream(const core::Symbol&, core::Timeframe, const data::StreamSink&) const override {
        return std::unexpected(data::FetchError::failed("dropped"));
    }
};

// Waits for the first event that `wanted` accepts; false at the limit.
template <class Wanted>
bool wait_for_event(base::Receiver<data::HubEvent>& rx, Wanted wanted) {
    const auto until = std::chrono::steady_clock::now() + kWorkerLimit;
    while (std::chrono::steady_clock::now() < until) {
        std::optional<data::HubEvent> e;
        if (rx.recv_for(10ms, e) == base::RecvStatus::Value && wanted(*e)) return true;
    }
    return false;
}

// Opens a chart on `source`, waits until `waiting` (given the session's
// events) says its worker is inside its wait, then times the close until
// every thread the session started has ended.
template <class Waiting>
void time_chart_session_stop(benchmark::State& state, const data::SourcePtr& source, Waiting waiting,
                             const char* failure) {
    core::Symbol symbol;
    symbol.id = "CUSTOM:X";
    for (auto _ : state) {
        auto [tx, rx] = base::make_channel<data::HubEvent>();
        data::HubContext ctx;
        ctx.sink = data::HubEventSink{std::move(tx), nullptr, nullptr};
        ctx.sources = [source](const core::Symbol&, bool) -> data::SourcePtr { return source; };
        const base::DetachMark mark = base::detach_mark();
        auto handle =
            data::spawn_chart_session(ctx, 1, data::ChartSpec{symbol, {1, core::TimeUnit::Minute}, false, true}, {});
        const bool waited = handle && waiting(rx);
        std::this_thread::sleep_for(kSettle);
        const auto stopped = std::chrono::steady_clock::now();
        if (handle) {
            handle->gate->close();
            handle->control.send(data::SessionControl{data::SessionControl::Kind::Stop, 0});
        }
        const bool ended = base::wait_for_detached_threads_since(mark, kWorkerLimit);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
        if (!bench::work_happened(state, waited && ended, failure)) return;
    }
}

void BM_StopChartSessionWaitingToReconnect(benchmark::State& state) {
    time_chart_session_stop(
        state, std::make_shared<DroppingSource>(),
        [](base::Receiver<data::HubEvent>& rx) {
            return wait_for_event(rx, [](const data::HubEvent& e) {
                auto* s = std::get_if<data::ev::ChartStatus>(&e);
                return s && s->code == data::ev::ChartStatus::Warning;
            });
        },
        "the session never waited to reconnect, or never ended");
}
BENCHMARK(BM_StopChartSessionWaitingToReconnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// An expression's component: one bar of history, then a live side that only
// ever waits between looks, a minute at a time.
class WaitingComponent final : public OneBarSource {
public:
    WaitingComponent() : OneBarSource(2) {}
    mutable std::atomic<int> streams{0};
    data::Fetched<void> stream(const core::Symbol&, core::Timeframe, const data::StreamSink& sink) const override {
        ++streams;
        while (data::idle_tick(base::system_clock(), std::chrono::minutes(1), sink)) {}
        return {};
    }
};

// "A/B" over two waiting components.
std::shared_ptr<data::ExpressionSource> waiting_expression(const data::SourcePtr& component) {
    auto parsed = data::build_expression_source({{std::numeric_limits<std::int64_t>::min(), "X:A/X:B"}}, true);
    if (!parsed) return nullptr;
    std::vector<data::ExpressionSegment> segments;
    for (const auto& s : parsed->segments()) segments.push_back({s.used, s.tree.clone(), s.start});
    std::vector<data::ExpressionComponent> components;
    for (const auto& c : parsed->components()) components.push_back({c.symbol, component});
    return std::make_shared<data::ExpressionSource>(std::move(segments), std::move(components), true,
                                                    data::data_source_for);
}

void BM_StopChartSessionOnAnExpression(benchmark::State& state) {
    auto component = std::make_shared<WaitingComponent>();
    const data::SourcePtr source = waiting_expression(component);
    if (!bench::work_happened(state, source != nullptr, "the expression did not parse")) return;
    int streams = 0;
    time_chart_session_stop(
        state, source,
        [&](base::Receiver<data::HubEvent>&) {
            // Both components streaming: the session is in the expression's wait.
            streams += 2;
            const auto until = std::chrono::steady_clock::now() + kWorkerLimit;
            while (component->streams.load() < streams && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            return component->streams.load() >= streams;
        },
        "the expression never streamed, or the session never ended");
}
BENCHMARK(BM_StopChartSessionOnAnExpression)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StopQuoteWatchBetweenSnapshots(benchmark::State& state) {
    core::Symbol symbol;
    symbol.id = "BYBIT:SOLUSDT";
    data::QuoteWatchConfig config;
    config.snapshot = [](const core::Symbol&) -> std::optional<std::pair<double, double>> {
        return std::pair{150.0, 140.0};
    };
    for (auto _ : state) {
        auto [tx, rx] = base::make_channel<data::HubEvent>();
        data::QuoteWatchState watch;
        watch.symbols = {symbol};
        watch.watchlist_count = 1;
        const base::DetachMark mark = base::detach_mark();
        data::spawn_quote_watch(watch, false, data::HubEventSink{std::move(tx), nullptr, nullptr}, nullptr, false,
                                config);
        const bool quoted = watch.running && wait_for_event(rx, [](const data::HubEvent& e) {
                                return std::holds_alternative<data::ev::Quote>(e);
                            });
        std::this_thread::sleep_for(kSettle);
        const auto stopped = std::chrono::steady_clock::now();
        if (watch.running) {
            watch.running->gate->close();
            watch.running->control.send(data::SessionControl{data::SessionControl::Kind::Stop, 0});
        }
        const bool ended = base::wait_for_detached_threads_since(mark, kWorkerLimit);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
        if (!bench::work_happened(state, quoted && ended, "the watch never quoted, or never ended")) return;
    }
}
BENCHMARK(BM_StopQuoteWatchBetweenSnapshots)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A sink as a chart session's: it takes the stream's pauses (when offered)
// and waits them out on its own stop.
struct StoppableSink {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    int items = 0;

    bool operator()(data::StreamItem& item) {
        std::unique_lock lock(m);
        ++items;
        if (item.kind == data::StreamItem::Kind::Pause) {
            cv.wait_for(lock, std::chrono::milliseconds(item.instant), [&] { return stop; });
            item.flag = 1;
        }
        return !stop;
    }
};

void BM_StopYahooStreamBetweenLooks(benchmark::State& state) {
    const data::YahooSource source{data::HttpAgent()};
    core::Symbol symbol;
    symbol.id = "NASDAQ:AAPL";
    symbol.timezone = "America/New_York";
    for (auto _ : state) {
        StoppableSink sink;
        data::StreamSink hand = std::ref(sink);
        // No request goes out: the first look comes only after 30 s.
        std::thread streaming([&] { (void)source.stream(symbol, {1, core::TimeUnit::Minute}, hand); });
        std::this_thread::sleep_for(kSettle);
        const auto stopped = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(sink.m);
            sink.stop = true;
        }
        sink.cv.notify_all();
        streaming.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
        if (!bench::work_happened(state, sink.items > 0, "the stream never handed its sink anything")) return;
    }
}
BENCHMARK(BM_StopYahooStreamBetweenLooks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
