// Reading data-service replies: the budgeted tree, the allocation-free check
// and the streaming list reader, on a long list of empty objects (the worst
// case for a tree) and on an exchange's instrument list. Each run reports the
// heap it needed at its peak as a multiple of the reply's size.
#include "data/exchange_lists.hpp"
#include "data/reply_json.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include "data/json.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_alloc(void* p) {
    if (!p) return;
    const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    note_alloc(p);
    return p;
}
// g++ 12 takes the free() here for a mismatch with operator new once both are
// inlined into one caller, though this operator new is malloc().
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (p) g_live.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace orv::data;
using nlohmann::json;

const std::string& empty_objects() {
    static const std::string body = [] {
        std::string s = "[{}";
        s.reserve(64u << 20);
        while (s.size() + 4 < (64u << 20)) s += ",{}";
        return s + "]";
    }();
    return body;
}

// An exchangeInfo reply with elements as Binance writes them (about 1.6 kB each).
const std::string& instrument_list() {
    static const std::string body = [] {
        std::string s = R"({"timezone":"UTC","serverTime":1,"rateLimits":[],"symbols":[)";
        for (int i = 0; i < 10'000; ++i) {
            const std::string n = std::to_string(i);
            if (i) s += ",";
            s +=
                R"({"symbol":"S)" + n + R"(USDT","status":"TRADING","baseAsset":"S)" + n +
                R"(","baseAssetPrecision":8,"quoteAsset":"USDT","quotePrecision":8,"quoteAssetPrecision":8,)"
                R"("orderTypes":["LIMIT","LIMIT_MAKER","MARKET","STOP_LOSS_LIMIT","TAKE_PROFIT_LIMIT"],)"
                R"("icebergAllowed":true,"ocoAllowed":true,"isSpotTradingAllowed":true,"isMarginTradingAllowed":true,)"
                R"("filters":[{"filterType":"PRICE_FILTER","minPrice":"0.01000000","maxPrice":"1000000.00000000",)"
                R"("tickSize":"0.01000000"},{"filterType":"LOT_SIZE","minQty":"0.00001000","maxQty":"9000.00000000",)"
                R"("stepSize":"0.00001000"},{"filterType":"ICEBERG_PARTS","limit":10},{"filterType":"MARKET_LOT_SIZE",)"
                R"("minQty":"0.00000000","maxQty":"107.44904375","stepSize":"0.00000000"},{"filterType":"TRAILING_DELTA",)"
                R"("minTrailingAboveDelta":10,"maxTrailingAboveDelta":2000,"minTrailingBelowDelta":10,)"
                R"("maxTrailingBelowDelta":2000},{"filterType":"PERCENT_PRICE_BY_SIDE","bidMultiplierUp":"5",)"
                R"("bidMultiplierDown":"0.2","askMultiplierUp":"5","askMultiplierDown":"0.2","avgPriceMins":5},)"
                R"({"filterType":"NOTIONAL","minNotional":"5.00000000","applyMinToMarket":true,)"
                R"("maxNotional":"9000000.00000000","applyMaxToMarket":false,"avgPriceMins":5},)"
                R"({"filterType":"MAX_NUM_ORDERS","maxNumOrders":200}],"permissions":[],)"
                R"("permissionSets":[["SPOT","MARGIN","TRD_GRP_004"]],"defaultSelfTradePreventionMode":"EXPIRE_MAKER"})";
        }
        return s + "]}";
    }();
    return body;
}

const std::string& body_of(int which) { return which == 0 ? empty_objects() : instrument_list(); }

// Runs `read` on the reply, with the bytes read and the peak heap above the start.
template <class Read>
void measure(benchmark::State& state, const std::string& body, Read read) {
    std::size_t worst = 0;
    for (auto _ : state) {
        const std::size_t base = g_live.load();
        g_peak.store(base);
        read(body);
        worst = std::max(worst, g_peak.load() - base);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["reply_MB"] = double(body.size()) / 1e6;
    state.counters["peak_x_reply"] = double(worst) / double(body.size());
}

void BM_ReplyTree(benchmark::State& state) {
    // The empty objects would cost the tree more than its budget: the figure is the refusal's.
    const auto first = parse_reply_json(body_of(int(state.range(0))));
    const bool answered = state.range(0) == 0 ? !first && first.error() == kReplyTooLarge : first.has_value();
    if (!orv::bench::work_happened(state, answered, "the reply was not read (or not refused) as it should be")) return;
    measure(state, body_of(int(state.range(0))), [](const std::string& body) {
        auto tree = parse_reply_json(body);
        benchmark::DoNotOptimize(tree);
    });
}
BENCHMARK(BM_ReplyTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReplyCheck(benchmark::State& state) {
    if (!orv::bench::work_happened(state, check_reply_json(body_of(int(state.range(0)))).has_value(),
                                   "the reply did not check"))
        return;
    measure(state, body_of(int(state.range(0))),
            [](const std::string& body) { benchmark::DoNotOptimize(check_reply_json(body)); });
}
BENCHMARK(BM_ReplyCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

template <class Take>
auto stream(const std::string& body, bool top_level, Take take) {
    if (top_level) return for_each_reply_element(body, {}, ListShape::Array, take);
    return for_each_reply_element(body, {"symbols"}, ListShape::Array, take);
}

void BM_ReplyStream(benchmark::State& state) {
    const bool top_level = state.range(0) == 0;
    {
        std::size_t elements = 0;
        auto found = stream(body_of(int(state.range(0))), top_level, [&](std::string_view, json&&) { ++elements; });
        if (!orv::bench::work_happened(state, found && *found && elements > 0, "no element was read")) return;
    }
    measure(state, body_of(int(state.range(0))), [&](const std::string& body) {
        ParsedSymbols parsed;
        auto found = stream(body, top_level, [&](std::string_view, json&& e) { add_row(parsed, binance_spot_row(e)); });
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(parsed);
    });
}
BENCHMARK(BM_ReplyStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The library's own tree of the instrument list, for comparison (of the empty
// objects it takes about 27 times the reply).
void BM_LibraryTree(benchmark::State& state) {
    {
        const json tree = json::parse(instrument_list(), nullptr, false);
        const bool whole = tree.is_object() && tree.contains("symbols") && tree["symbols"].size() == 10'000;
        if (!orv::bench::work_happened(state, whole, "the library's tree does not hold every instrument")) return;
    }
    measure(state, instrument_list(), [](const std::string& body) {
        json tree = json::parse(body);
        benchmark::DoNotOptimize(tree);
    });
}
BENCHMARK(BM_LibraryTree)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
