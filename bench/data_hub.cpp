// Market-data hot paths: warm-cache history loads, the demo generator,
// expression evaluation over many members, and hub event traffic.
#include "base/thread.hpp"
#include "data/demo.hpp"
#include "data/expr_source.hpp"
#include "data/history.hpp"
#include "data/hub_messages.hpp"
#include "data/source.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <filesystem>

using namespace orv;

namespace {

// Times four data paths: generating demo bars, loading hourly history through a cache directory,
// evaluating a formula over 50 members, and passing events from eight threads to one consumer.
// Each benchmark does its work once before the timed loop and gives work_happened a condition on
// the result; when that is false the loop is not entered. The history benchmark feeds the loader
// from FixedSource, which answers from bars held in memory.
core::Symbol sym(std::string id) {
    core::Symbol s;
    s.id = std::move(id);
    return s;
}

// The third argument is a literal and not the clock, so the check and each timed call ask for the
// same series.
void BM_DemoBars20k(benchmark::State& state) {
    auto s = sym("NASDAQ:AAPL");
    if (!bench::work_happened(state, !data::demo_bars(s, {1, core::TimeUnit::Minute}, 1'765'000'000'000).empty(),
                              "no demo bars"))
        return;
    for (auto _ : state) benchmark::DoNotOptimize(data::demo_bars(s, {1, core::TimeUnit::Minute}, 1'765'000'000'000));
}
BENCHMARK(BM_DemoBars20k)->Unit(benchmark::kMillisecond);

// A source that always answers the same minute bars, so the cache does the work.
class FixedSource : public data::DataSource {
public:
    explicit FixedSource(std::vector<data::Bar> b) : bars_(std::move(b)) {}
    std::vector<core::Timeframe> timeframes() const override { return {{1, core::TimeUnit::Minute}}; }
    // Trims from the front, so the newest n bars stay: with 5 bars and n = 3 the first 2 are
    // erased. The size test must come first, since end() - n would point before begin() when n
    // exceeds the count.
    data::Fetched<std::vector<data::Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t n) const override {
        auto out = bars_;
        if (out.size() > n) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(n));
        return out;
    }
    // The bound is inclusive: a bar whose time equals t is returned. The full scan keeps the
    // stored order.
    data::Fetched<std::vector<data::Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t) const override {
        std::vector<data::Bar> out;
        for (auto& b : bars_)
            if (b.time >= t) out.push_back(b);
        return out;
    }
    // Answers with success and an empty list, so a caller paging backwards finds nothing older
    // than the stored bars.
    data::Fetched<std::vector<data::Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t,
                                                 std::uint64_t) const override {
        return std::vector<data::Bar>{};
    }
    // Reports success at once and never calls the sink, so no live bar reaches the caller.
    data::Fetched<void> stream(const core::Symbol&, core::Timeframe, const data::StreamSink&) const override {
        return {};
    }

private:
    // Set in the constructor and only copied from afterwards, so repeated calls with the same
    // arguments give equal answers.
    std::vector<data::Bar> bars_;
};

void BM_LoadHistoryWarmCache(benchmark::State& state) {
    auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto s = sym("NASDAQ:BENCH");
    auto bars = data::demo_series(s, {1, core::TimeUnit::Minute}, 20'000, now);
    // Another symbol's minutes up to the first of these: one series of 40,000 in time order.
    std::vector<data::Bar> longer =
        data::demo_bars(sym("NASDAQ:BENCH2"), {1, core::TimeUnit::Minute}, bars.front().time - 60'000);
    // The doubled length is needed for the request below: 20,000 minutes are only about 333 hours,
    // while 40,000 / 60 is about 666.7, enough for 666 hourly bars. The older bars must go in
    // front to keep time order, which latest() relies on when it trims.
    longer.insert(longer.end(), bars.begin(), bars.end());
    auto src = std::make_shared<FixedSource>(longer);
    // Captures src by reference, so src has to outlive this factory. Any symbol and either flag
    // get the same source.
    const data::SourceFactory sources = [&](const core::Symbol&, bool) { return src; };
    // The process id keeps two benchmark processes running at once from sharing, or deleting, each
    // other's cache directory.
    auto dir = std::filesystem::temp_directory_path() / ("orv-bench-" + std::to_string(::getpid()));
    (void)data::load_history(dir, false, s, {1, core::TimeUnit::Hour}, 666, sources);  // fills the cache
    // Repeats the filling call with identical arguments, so what is checked here is the same load
    // that the loop times.
    const auto warm = data::load_history(dir, false, s, {1, core::TimeUnit::Hour}, 666, sources);
    // Guards the loop instead of returning early, so the directory is removed on both outcomes.
    if (bench::work_happened(state, warm && !warm->empty(), "the warm cache gave no bars"))
        for (auto _ : state)
            benchmark::DoNotOptimize(data::load_history(dir, false, s, {1, core::TimeUnit::Hour}, 666, sources));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadHistoryWarmCache)->Unit(benchmark::kMillisecond);

void BM_Expression50Members(benchmark::State& state) {
    std::string formula;
    std::vector<std::vector<data::Bar>> lists;
    for (int i = 0; i < 50; ++i) {
        // Builds "1*M0 + 2*M1 + ... + 50*M49"; the separator is left out for i = 0 so the formula
        // does not start with an operator.
        formula += (i ? " + " : "") + std::to_string(i + 1) + "*M" + std::to_string(i);
        lists.push_back(
            data::demo_series(sym("X:M" + std::to_string(i)), {1, core::TimeUnit::Day}, 5'000, 1'765'000'000'000));
    }
    auto parsed = data::parse_expression(formula);
    if (!bench::work_happened(state, parsed.has_value(), "the formula did not parse")) return;
    std::vector<data::ExpressionSegment> segs;
    std::vector<std::size_t> used(50);
    // The identity mapping: entry i refers to lists[i], which was filled in the order the formula
    // names its members.
    for (std::size_t i = 0; i < 50; ++i) used[i] = i;
    // The parsed tree is moved into the segment, so parsed->root must not be used after this.
    segs.push_back({used, std::move(parsed->root), 0});
    if (!bench::work_happened(state, !data::assemble_expression_bars(segs, lists).empty(),
                              "the expression made no bars"))
        return;
    for (auto _ : state) benchmark::DoNotOptimize(data::assemble_expression_bars(segs, lists));
}
BENCHMARK(BM_Expression50Members)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EventsEightProducers(benchmark::State& state) {
    constexpr int kPerProducer = 10'000;
    // One run: the events drained, and (with `rest`) any that came after the count was reached.
    auto run = [](std::size_t* rest) {
        auto [tx, rx] = base::make_channel<data::HubEvent>();
        data::HubEventSink sink{tx, nullptr, nullptr};
        std::vector<std::thread> producers;
        // All eight threads share one sink by reference. That holds because they are joined before
        // run returns and the sink goes out of scope.
        for (int p = 0; p < 8; ++p)
            producers.emplace_back([&sink] {
                for (int i = 0; i < kPerProducer; ++i) data::emit_hub_event(sink, data::ev::LiveBar{{}, 1});
            });
        // The calling thread is the consumer. It drains until it has counted 8 * 10,000 = 80,000
        // events; a drain that comes back empty adds nothing and the loop goes round again.
        std::size_t got = 0;
        while (got < 8 * kPerProducer) got += data::drain_hub_events(rx).size();
        // Joining comes before the extra drain: once all producers have returned nothing more can
        // be sent, so whatever is left is a surplus event. A std::thread destroyed while still
        // joinable would also end the process.
        for (auto& t : producers) t.join();
        if (rest) *rest = data::drain_hub_events(rx).size();
        return got;
    };
    std::size_t rest = 0;
    const std::size_t got = run(&rest);
    if (!bench::work_happened(state, got == 8 * kPerProducer && rest == 0,
                              "the consumer did not get every event exactly once"))
        return;
    // Passing null leaves out the extra drain, which serves only the check.
    for (auto _ : state) benchmark::DoNotOptimize(run(nullptr));
    state.SetItemsProcessed(state.iterations() * 8 * kPerProducer);
}
BENCHMARK(BM_EventsEightProducers)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
