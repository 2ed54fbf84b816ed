// Live-stream hot paths: folding exchange trades into one-minute bars, and
// reading DXLink COMPACT candle events (from parsed JSON, and straight from the text).
#include "data/providers/crypto/coinbase.hpp"
#include "data/tastytrade/feed.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include "data/json.hpp"

using namespace orv;

namespace {

// A million trades are made up before timing starts, so the timed loop does nothing but fold them.
void BM_FoldTradesIntoMinuteBars(benchmark::State& state) {
    constexpr std::size_t kTrades = 1'000'000;
    std::vector<data::crypto::Trade> trades(kTrades);
    std::int64_t t = 1'765'000'000'000;
    double p = 100;
    for (std::size_t i = 0; i < kTrades; ++i) {
        // The steps run from 37 to 47 ms, 42 on average, so the million trades span about
        // 42,000,000 ms, or 700 minutes. That clears the 500 minutes the check below asks for;
        // fewer trades or shorter steps could fail it.
        t += 37 + static_cast<std::int64_t>(i % 11);  // about 1,600 trades a minute
        p += (i % 7 == 0 ? -0.01 : 0.005);
        trades[i] = {t, p, 0.01 + static_cast<double>(i % 5) * 0.1};
    }
    {
        // The check folds just the first and the last trade, in a folder of its own: the times of
        // the two bars they land in must lie at least 500 minutes apart.
        data::crypto::TradeFolder folder({1, core::TimeUnit::Minute}, std::nullopt);
        const auto first = folder.fold(trades.front()).time;
        const auto last = folder.fold(trades.back()).time;
        if (!bench::work_happened(state, last - first >= 60'000 * 500, "the trades were not folded into minutes"))
            return;
    }
    for (auto _ : state) {
        // Each pass needs a new folder, since the trades start over at the earliest time and an
        // old one would still hold the last bar of the pass before.
        data::crypto::TradeFolder folder({1, core::TimeUnit::Minute}, std::nullopt);
        double sum = 0;
        for (const auto& tr : trades) sum += folder.fold(tr).close;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTrades));
}
BENCHMARK(BM_FoldTradesIntoMinuteBars)->Unit(benchmark::kMillisecond);

const std::string kSymbol = "AAPL{=1m,tho=false}";

// One FEED_DATA of `n` events with eventType first, as a shifted layout.
std::string compact_text(std::size_t n) {
    // One flat array, with no nesting per event: ten values each, so 10,000 events make 100,000
    // values. The order of the push_back calls is the layout kLayout describes, and the two must
    // change together.
    nlohmann::json values = nlohmann::json::array();
    for (std::size_t i = 0; i < n; ++i) {
        const double o = 100 + static_cast<double>(i % 50) * 0.01;
        values.push_back("Candle");
        values.push_back(kSymbol);
        values.push_back(0);
        values.push_back(static_cast<std::int64_t>(i));
        values.push_back(1'765'000'000'000 + static_cast<std::int64_t>(i) * 60'000);
        for (double v : {o, o + 0.5, o - 0.5, o + 0.1, 1234.0}) values.push_back(v);
    }
    // The library keeps object keys sorted, so the text has "channel", then "data", then "type".
    // The inner braces become an array, "Candle" followed by the flat values, because their first
    // element is a plain string and not a pair.
    return nlohmann::json{{"type", "FEED_DATA"}, {"channel", 3}, {"data", {"Candle", values}}}.dump();
}

// Ten values an event, with the nine fields at offsets 1 to 9 because eventType sits at 0. The
// symbol of event 2, for example, is value 2 * 10 + 1 = 21.
const data::tastytrade::CandleLayout kLayout{
    data::tastytrade::CandleLayout::Kind::Compact, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}};

void BM_CompactEventsFromJson(benchmark::State& state) {
    constexpr std::size_t kEvents = 100'000;
    constexpr std::size_t kPerMessage = 10'000;  // the most one message may carry
    // Parsed once, outside the timing: this figure is for walking a finished tree, while
    // BM_CompactEventsFromText starts from the raw text in each read.
    const nlohmann::json msg = nlohmann::json::parse(compact_text(kPerMessage));
    std::vector<data::tastytrade::CandleEvent> out;
    out.reserve(kPerMessage);
    const bool read = data::tastytrade::parse_feed_data(kLayout, msg["data"], kSymbol, out).has_value();
    if (!bench::work_happened(state, read && out.size() == kPerMessage, "the message's candles were not read")) return;
    for (auto _ : state) {
        for (std::size_t m = 0; m < kEvents / kPerMessage; ++m) {
            // Clearing keeps the capacity reserved above, so the reads don't pay for growing the
            // vector again.
            out.clear();
            auto ok = data::tastytrade::parse_feed_data(kLayout, msg["data"], kSymbol, out);
            benchmark::DoNotOptimize(ok);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvents));
}
BENCHMARK(BM_CompactEventsFromJson)->Unit(benchmark::kMillisecond);

void BM_CompactEventsFromText(benchmark::State& state) {
    constexpr std::size_t kEvents = 100'000;
    constexpr std::size_t kPerMessage = 10'000;
    const std::string text = compact_text(kPerMessage);
    std::vector<data::tastytrade::CandleEvent> out;
    out.reserve(kPerMessage);
    const bool read = data::tastytrade::parse_feed_data_text(kLayout, text, kSymbol, out).has_value();
    if (!bench::work_happened(state, read && out.size() == kPerMessage, "the message's candles were not read")) return;
    for (auto _ : state) {
        // Ten reads of the same message make up the 100,000 events of one iteration, as in the
        // JSON variant, so the two rates compare directly.
        for (std::size_t m = 0; m < kEvents / kPerMessage; ++m) {
            out.clear();
            auto ok = data::tastytrade::parse_feed_data_text(kLayout, text, kSymbol, out);
            benchmark::DoNotOptimize(ok);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvents));
}
BENCHMARK(BM_CompactEventsFromText)->Unit(benchmark::kMillisecond);

}  // namespace
