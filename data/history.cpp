/*
 * Builds the newest bars of a symbol in an asked interval from cached rows plus a fetch from its
 * source. load_history chooses a served base interval, reads the cache in it, asks the source for
 * the whole stretch or just the tail, stores the answer, merges, and resamples last, so the cache
 * holds base bars. Each final answer also updates a process-wide set of symbols without data,
 * which is_missing_at_yahoo reads under a shared lock.
 */
#include "data/history.hpp"

#include "base/clock.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/bar_cache.hpp"
#include "data/cached_bars.hpp"
#include "data/http.hpp"
#include "data/resample.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace orv::data {

using core::Timeframe;
using core::TimeUnit;

namespace {

// A month counts as longer than any other unit.
std::int64_t comparable_length(const Timeframe& tf) {
    if (tf.unit == TimeUnit::Month) return std::int64_t(1) << 62;
    return tf.length_ms();
}

// Base bars per asked bar: 1 hour over 5 minutes gives 12, never less than 1. Months have no fixed
// length and a zero count can't be divided by, so both take the fixed figure.
std::uint64_t base_ratio(Timeframe asked, Timeframe base) {
    if (asked.unit == TimeUnit::Month || base.unit == TimeUnit::Month || base.count == 0) return 22;
    return std::max<std::int64_t>(asked.length_ms() / base.length_ms(), 1);
}

// The list must be ascending by time. Holding 10, 20, 30 and fetching 20, 25, 40 replaces 20,
// skips 25 and appends 40: an older bar is overwritten, never inserted.
void merge_fetched(std::vector<Bar>& list, const std::vector<Bar>& fetched) {
    for (const Bar& b : fetched) {
        if (list.empty() || b.time > list.back().time) {
            list.push_back(b);
        } else if (b.time == list.back().time) {
            list.back() = b;
        } else {
            auto it = std::lower_bound(list.begin(), list.end(), b.time,
                                       [](const Bar& x, std::int64_t t) { return x.time < t; });
            if (it != list.end() && it->time == b.time) *it = b;
        }
    }
}

// Matched against the start of the 404 text in data/http.cpp, so the two wordings must change
// together.
constexpr std::string_view kNoDataAtYahoo = "Yahoo has no data for this symbol";

// Read by every frame that draws an index table, written by the fetch workers.
struct MissingSymbols {
    std::shared_mutex lock;
    std::set<std::string, std::less<>> ids;
};

MissingSymbols& missing_symbols() {
    static MissingSymbols set;
    return set;
}

void note_fetch_answer(const std::string& id, const Fetched<std::vector<Bar>>& fetched) {
    MissingSymbols& m = missing_symbols();
    const bool missing = !fetched && fetched.error().text.starts_with(kNoDataAtYahoo);
    if (!fetched && !missing) return;  // another failure says nothing about the symbol
    const std::unique_lock guard(m.lock);
    if (missing) m.ids.insert(id);
    else m.ids.erase(id);
}

}  // namespace

bool is_missing_at_yahoo(std::string_view symbol_id) {
    MissingSymbols& m = missing_symbols();
    const std::shared_lock guard(m.lock);
    return !m.ids.empty() && m.ids.contains(symbol_id);
}

std::optional<Timeframe> pick_base_timeframe(Timeframe asked, std::span<const Timeframe> served) {
    if (std::find(served.begin(), served.end(), asked) != served.end()) return asked;
    std::optional<Timeframe> best;
    for (const Timeframe& tf : served) {
        if (!timeframe_divides(asked, tf.count, tf.unit)) continue;
        if (!best || comparable_length(tf) >= comparable_length(*best)) best = tf;
    }
    return best;
}

Fetched<std::vector<Bar>> load_history(const std::filesystem::path& cache_folder, bool demo, const core::Symbol& symbol,
                                       Timeframe tf, std::uint64_t count, const SourceFactory& sources) {
    const std::string& id = symbol.id;
    if (!demo && core::symbol_exchange(id) == "TASTYTRADE")
        return std::unexpected(FetchError::failed("Tastytrade data is currently available on intraday charts only."));

    SourcePtr source = sources(symbol, demo);
    auto served = source->timeframes();
    auto base = pick_base_timeframe(tf, served);
    if (!base)
        return std::unexpected(FetchError::failed(core::format_timeframe(tf) + " bars aren't available for " +
                                                  std::string(core::symbol_ticker(id)) + "."));

    const std::uint64_t ratio = base_ratio(tf, *base);
    // One asked bar extra, since the oldest group may be cut short: ratio 12 and count 100 give 12
    // * 101 = 1212 base bars.
    const std::uint64_t n = std::min<std::uint64_t>(ratio * (std::max<std::uint64_t>(count, 1) + 1), 40'000);

    std::optional<BarCacheHandle> cache;
    std::vector<Bar> list;
    if (!demo && !(id.size() >= 7 && id.starts_with("CUSTOM:"))) {
        if (auto h = bar_cache_for(cache_folder)) cache = std::move(*h);
        if (cache) {
            if (auto rows = read_latest_bars(*cache, id, *base, static_cast<std::int64_t>(n))) list = std::move(*rows);
        }
    }

    const std::uint64_t cached = list.size();
    Fetched<std::vector<Bar>> fetched;
    bool incremental = false;
    // A thin cache is dropped for a full fetch, because since() only extends the newer end. An
    // empty list must also end here, as the other branch reads list.back().
    if (cached == 0 || cached < n / 2) {
        list.clear();
        fetched = source->latest(symbol, *base, n);
    } else {
        const std::int64_t now = base::system_clock().now_ms();
        const std::int64_t unit = base->unit == TimeUnit::Month ? 86'400'000 : base->length_ms();
        const std::int64_t age = unit > 0 ? (now - list.back().time) / unit : 0;
        if (age > static_cast<std::int64_t>(n)) {
            list.clear();
            fetched = source->latest(symbol, *base, n);
        } else {
            incremental = true;
            // Starting at the third newest bar makes two closed bars overlap with the fetch, which
            // the revision check below compares.
            std::size_t from = cached >= 3 ? cached - 3 : 0;
            fetched = source->since(symbol, *base, list[from].time);
        }
    }

    // A cached close that no longer matches the source means the provider
    // revised its history (a split, a corrected feed): start over.
    if (incremental && fetched && !fetched->empty() && cached >= 2) {
        bool stale = false;
        for (const Bar& f : *fetched) {
            auto end = list.end() - 1;  // the newest cached bar may still be forming
            auto it =
                std::lower_bound(list.begin(), end, f.time, [](const Bar& x, std::int64_t t) { return x.time < t; });
            if (it == end || it->time != f.time) continue;
            // A cached 100 against a fetched 50 is off by 0.5 and counts as revised; 101 is off by
            // 0.01 and passes.
            if (f.close > 0 && it->close > 0 && std::fabs(f.close / it->close - 1.0) > 0.02) {
                stale = true;
                break;
            }
        }
        if (stale) {
            // Old rows outside the new stretch would otherwise stay in the cache beside revised
            // ones.
            if (cache) (void)delete_bar_series(*cache, id, *base);
            list.clear();
            fetched = source->latest(symbol, *base, n);
        }
    }

    // Noted after a possible refetch, so only the last answer counts.
    note_fetch_answer(id, fetched);
    std::vector<Bar> got;
    if (!fetched) {
        // With cached bars at hand a failed fetch is no error: they are returned as they are.
        if (list.empty()) return std::unexpected(fetched.error());
    } else {
        got = std::move(*fetched);
    }
    if (cache) (void)write_bars(*cache, id, *base, got);
    merge_fetched(list, got);

    if (!(base->count == tf.count && base->unit == tf.unit))
        list = resample_bars(list, tf.count, tf.unit, core::find_zone(symbol.timezone));

    if (list.size() > count) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(count));
    return list;
}

}  // namespace orv::data
