// The overview and news data paths: an 8 MiB feed read into headlines and
// cleaned of repeats, the seven period returns of 500 symbols, and the spark
// quotes of 500 symbols fetched from a loopback server.
#include "data/overview/feeds.hpp"
#include "data/overview/news.hpp"
#include "data/overview/period_returns.hpp"
#include "data/overview/spark_quotes.hpp"

#include "tests/support/test_server.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <cmath>

using namespace orv;

namespace {

// About 8 MiB of items; every fourth headline repeats an earlier one in other case.
std::string feed_text() {
    std::string text = "<rss><channel><title>Bench</title>";
    // Stopping 400 bytes early leaves room for the last item, which is shorter than that, and the
    // closing tags, so the text stays under 8 MiB.
    for (int i = 0; text.size() < 8u * 1024 * 1024 - 400; ++i) {
        // Item 7 takes story number 4 and the upper-case word, so its headline matches item 4
        // except in case. Its link still ends in 7, so the link does not give the repeat away.
        const int n = i % 4 == 3 ? i - 3 : i;
        text += fmt::format(
            "<item><title><![CDATA[{} shares &amp; bonds move, story {}]]></title><link>https://news.example/{}</link>"
            "<pubDate>Mon, 10 Jun 2024 {:02}:{:02}:00 GMT</pubDate><source "
            "url=\"https://s.example\">Wire</source></item>",
            i % 4 == 3 ? "MARKETS" : "Markets", n, i, (i / 60) % 24, i % 60);
    }
    return text + "</channel></rss>";
}

void BM_ParseRssItems8MiB(benchmark::State& state) {
    const std::string text = feed_text();
    std::size_t kept = 0;
    for (auto _ : state) {
        auto items = data::parse_rss_items(text, "Bench");
        if (items.empty()) return state.SkipWithError("the feed gave no items");
        // The items are moved in because each pass parses a fresh list. The time passed is fixed,
        // not read from the clock, and falls on the day the items are dated.
        kept = data::tidy_news(std::move(items), 1'718'028'000'000).size();
        benchmark::DoNotOptimize(kept);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_ParseRssItems8MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeriodReturns500(benchmark::State& state) {
    constexpr int kRows = 500, kBars = 504;
    const std::int64_t now = 1'718'028'000;
    std::vector<std::int64_t> times(kBars);
    std::vector<std::vector<double>> closes(kRows, std::vector<double>(kBars));
    // One bar a day, oldest first: bar 503 falls exactly on now and bar 0 is 503 days earlier.
    for (int b = 0; b < kBars; ++b) times[b] = now - std::int64_t(kBars - 1 - b) * 86'400;
    for (int r = 0; r < kRows; ++r)
        for (int b = 0; b < kBars; ++b) closes[r][b] = 50 + r + 10 * std::sin(b * 0.05 + r);
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        // Index 6 is the last of the seven returns. Adding it from every row lets one check after
        // the loop cover them all, since a single NaN or infinity leaves the sum non-finite.
        for (int r = 0; r < kRows; ++r) sum += data::period_returns(times, closes[r], 60 + r, std::nullopt, now)[6];
        benchmark::DoNotOptimize(sum);
    }
    if (!std::isfinite(sum)) state.SkipWithError("the 1Y figures were not computed");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PeriodReturns500)->Unit(benchmark::kMicrosecond);

void BM_FetchSparkQuotes500(benchmark::State& state) {
    test::TestServer server;
    server.set_handler([](const test::RecordedRequest& r) -> std::optional<test::Reply> {
        const std::string q = r.query();
        // Skips an eight-character key at the start of the query and keeps the text up to the
        // first ampersand. Without an ampersand the length is still huge, so substr takes the
        // rest.
        const std::string list = q.substr(8, q.find('&') - 8);
        nlohmann::json out = nlohmann::json::object();
        nlohmann::json closes = nlohmann::json::array();
        nlohmann::json times = nlohmann::json::array();
        for (int b = 0; b < 504; ++b) {
            times.push_back(1'674'000'000 + b * 86'400);
            closes.push_back(100.0 + b * 0.01);
        }
        // Answers every listed symbol with the same series. For "S0,S1" the first pass cuts at
        // comma 2 and the second starts at 3, finds no comma, takes "S1" and stops.
        for (std::size_t at = 0;;) {
            const std::size_t comma = list.find(',', at);
            out[list.substr(at, comma - at)] = {{"timestamp", times}, {"close", closes}};
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        return test::Reply::json(out.dump());
    });
    // Must come before the first fetch, so that requests go to the loopback server.
    data::set_yahoo_bases({server.base_url(), server.base_url()});
    std::vector<std::string> symbols;
    for (int i = 0; i < 500; ++i) symbols.push_back(fmt::format("S{}", i));
    data::HttpAgentConfig config;
    const data::HttpAgent agent(config);
    std::size_t got = 0;
    for (auto _ : state) {
        // Without this, later iterations could be answered from the cache instead of the server.
        data::clear_spark_cache();
        got = data::fetch_spark_quotes(symbols, "2y", agent).size();
        if (got != symbols.size()) {
            state.SkipWithError("not every symbol was answered");
            // Leaves the loop rather than the function, so the bases and the cache are still
            // restored below for whatever runs next in this process.
            break;
        }
    }
    data::reset_yahoo_bases();
    data::clear_spark_cache();
    state.counters["symbols"] = static_cast<double>(got);
}
// Wall time is used because the fetch waits on work done in other threads, which the benchmark
// thread's CPU time would leave out.
BENCHMARK(BM_FetchSparkQuotes500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
