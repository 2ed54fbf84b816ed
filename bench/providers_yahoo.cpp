// Reading a Yahoo chart reply into bars: a 2 MB one-minute reply, parsed from
// text the way every chart load and every 30-second poll does it (the
// budgeted reply tree, then the rows), beside the JSON library's own tree of
// the same text.
#include "data/providers/yahoo/chart.hpp"
#include "data/reply_json.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include <fmt/format.h>
#include "data/json.hpp"

using namespace orv;

namespace {

// About 2 MB: one-minute rows with prices at Yahoo's usual precision.
std::string chart_text() {
    std::string ts, o, h, l, c, v;
    const std::int64_t t0 = 1'717'000'000;
    int rows = 0;
    for (; ts.size() + o.size() + h.size() + l.size() + c.size() + v.size() < 2'000'000; ++rows) {
        const double p = 180.0 + (rows % 997) * 0.013;
        const char* sep = rows ? "," : "";
        ts += fmt::format("{}{}", sep, t0 + rows * 60);
        o += fmt::format("{}{:.10f}", sep, p);
        h += fmt::format("{}{:.10f}", sep, p + 0.25);
        l += fmt::format("{}{:.10f}", sep, p - 0.25);
        c += fmt::format("{}{:.10f}", sep, p + 0.1);
        v += fmt::format("{}{}", sep, 1000 + rows % 5000);
    }
    return fmt::format(
        R"({{"chart":{{"result":[{{"meta":{{"currency":"USD","symbol":"AAPL","exchangeTimezoneName":"America/New_York","regularMarketPrice":181.2,"regularMarketTime":{},"dataGranularity":"1m"}},"timestamp":[{}],"indicators":{{"quote":[{{"open":[{}],"high":[{}],"low":[{}],"close":[{}],"volume":[{}]}}]}}}}],"error":null}}}})",
        t0, ts, o, h, l, c, v);
}

void BM_YahooChartReply2MB(benchmark::State& state) {
    const std::string text = chart_text();
    const core::Timeframe tf{1, core::TimeUnit::Minute};
    std::size_t bars = 0;
    {
        auto reply = data::parse_reply_json(text);
        if (!bench::work_happened(state, reply && *reply == nlohmann::json::parse(text),
                                  "the tree is not the library's"))
            return;
        auto chart = data::read_yahoo_chart(*reply, "NASDAQ:AAPL", tf, "1m", false);
        if (!bench::work_happened(state, chart && chart->bars.size() > 10'000, "the reply gave no bars")) return;
    }
    for (auto _ : state) {
        auto reply = data::parse_reply_json(text);
        if (!reply) return state.SkipWithError(reply.error().c_str());
        auto chart = data::read_yahoo_chart(*reply, "NASDAQ:AAPL", tf, "1m", false);
        bars = chart ? chart->bars.size() : 0;
        benchmark::DoNotOptimize(chart);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bars"] = static_cast<double>(bars);
}
BENCHMARK(BM_YahooChartReply2MB)->Unit(benchmark::kMillisecond);

// The reference: the JSON library's own tree of the same reply, no rows read.
void BM_YahooChartLibraryTree2MB(benchmark::State& state) {
    const std::string text = chart_text();
    {
        const auto tree = nlohmann::json::parse(text, nullptr, false);
        const bool whole = !tree.is_discarded() && tree["chart"]["result"][0]["timestamp"].size() > 10'000;
        if (!bench::work_happened(state, whole, "the library's tree does not hold the reply's rows")) return;
    }
    for (auto _ : state) {
        auto reply = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_YahooChartLibraryTree2MB)->Unit(benchmark::kMillisecond);

}  // namespace
