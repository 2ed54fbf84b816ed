// The bar cache on its hot paths: storing a long history, reading the newest
// 40,000 bars back, and folding one-minute bars into hours.
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include <date/tz.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "data/cached_bars.hpp"
#include "data/resample.hpp"

namespace {

using namespace orv::data;
using orv::core::Timeframe;
using orv::core::TimeUnit;
using orv::series::Bar;
namespace fs = std::filesystem;

// Measures write_bars, read_latest_bars and resample_bars on generated minute bars, with a
// hand-written SQLite table as the yardstick for the read. Each benchmark that stores bars works
// in a temporary folder of its own, and a failed step ends it through SkipWithError. The folder is
// declared before the registry or connection that uses it; locals are destroyed in reverse order,
// so the database is let go before its files are deleted. The read benchmarks store twice this
// many bars and ask for this many back.
constexpr int kBars = 40'000;

// The same n gives the same bars every time, which lets two stores be filled separately and
// compared. Times rise by exactly one minute, so none repeats. Prices cycle every 1,000 bars, from
// 100 to 109.99, but the volume is 10 + i and differs on every bar: bars 0 and 1,000 both open at
// 100, with volumes 10 and 1,010.
std::vector<Bar> minute_bars(int n) {
    std::vector<Bar> out;
    out.reserve(n);
    std::int64_t t = 1'700'000'000'000;
    for (int i = 0; i < n; ++i, t += 60'000) {
        double p = 100 + (i % 1000) * 0.01;
        out.push_back(Bar{t, p, p + 0.5, p - 0.5, p + 0.1, 10.0 + i});
    }
    return out;
}

struct Folder {
    Folder() {
        std::string templ = (fs::temp_directory_path() / "orv-bench-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, hence the writable data(), and creates
        // the folder under a name not yet taken, so runs side by side do not share one.
        if (::mkdtemp(templ.data())) path = templ;
    }
    ~Folder() {
        // With an error code remove_all reports a failure there instead of throwing, and an
        // exception leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void BM_WriteBars(benchmark::State& state) {
    Folder dir;
    BarCacheRegistry registry;
    auto h = registry.open(dir.path);
    if (!h) return state.SkipWithError(h.error().message.c_str());
    const auto bars = minute_bars(kBars);
    const Timeframe tf{1, TimeUnit::Minute};
    // Another long series beside it, as in a cache in use.
    if (!write_bars(*h, "BENCH:OTHER", tf, bars)) return state.SkipWithError("write failed");
    for (auto _ : state) {
        // A fresh history each round, as after a first fetch.
        state.PauseTiming();
        // Otherwise every round after the first would write over 40,000 bars already stored at the
        // same times, which is different work from filling an empty series. The deletion is not
        // timed.
        if (!delete_bar_series(*h, "BENCH:X", tf)) return state.SkipWithError("delete failed");
        state.ResumeTiming();
        auto ok = write_bars(*h, "BENCH:X", tf, bars);
        if (!ok) return state.SkipWithError(ok.error().message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_WriteBars)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadLatestBars(benchmark::State& state) {
    Folder dir;
    BarCacheRegistry registry;
    auto h = registry.open(dir.path);
    if (!h) return state.SkipWithError(h.error().message.c_str());
    const Timeframe tf{1, TimeUnit::Minute};
    // A longer history than is read, so the read stops inside the series.
    if (!write_bars(*h, "BENCH:X", tf, minute_bars(2 * kBars))) return state.SkipWithError("write failed");
    for (auto _ : state) {
        auto bars = read_latest_bars(*h, "BENCH:X", tf, kBars);
        // A short read counts as a failure, since a round that returned fewer bars would look
        // faster than it is.
        if (!bars || bars->size() != std::size_t(kBars)) return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bars->data());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_ReadLatestBars)->Unit(benchmark::kMillisecond);

// The floor for the read above: plain SQLite on a file of the same schema and
// rows, one prepared statement, the rows into a vector sized for them.
struct RawDb {
    // The three pointers start as null because open can return early; SQLite accepts null in both
    // finalize and close, so the destructor works after any failed step.
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* read = nullptr;
    RawDb() = default;
    // The struct owns its handles, and a copy would release them a second time.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    ~RawDb() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        sqlite3_finalize(insert);
        sqlite3_finalize(read);
        sqlite3_close(db);
    }

    // The file made and filled with `rows` minute bars, the read prepared;
    // the error when a step failed.
    const char* open(const fs::path& file, int rows) {
        // The connection flags the cache uses: one thread per connection.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return "open failed";
        // WITHOUT ROWID keeps the rows themselves in primary key order, so the newest bars of one
        // series lie next to each other and are read without a second lookup per row.
        const char* schema =
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
            "CREATE TABLE bars (sym TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
            " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL NOT NULL,"
            " PRIMARY KEY (sym, tf, t)) WITHOUT ROWID;";
        if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return "schema failed";
        // One transaction around all the inserts; without it SQLite would commit each row on its
        // own, 80,000 commits for the sizes used here.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO bars VALUES ('BENCH:X', '1m', ?1, ?2, ?3, ?4, ?5, ?6)", -1, &insert,
                           nullptr);
        for (const Bar& b : minute_bars(rows)) {
            sqlite3_bind_int64(insert, 1, b.time);
            const double fields[] = {b.open, b.high, b.low, b.close, b.volume};
            // Parameter 1 is the time, so the open goes to ?2 and the volume, at i = 4, to ?6.
            for (int i = 0; i < 5; ++i) sqlite3_bind_double(insert, i + 2, fields[i]);
            sqlite3_step(insert);
            // A stepped statement has to be reset before new values can be bound to it for the
            // next row.
            sqlite3_reset(insert);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return "write failed";
        if (sqlite3_prepare_v2(db,
                               "SELECT t, o, h, l, c, v FROM bars WHERE sym = ?1 AND tf = ?2 ORDER BY t DESC LIMIT ?3",
                               -1, &read, nullptr) != SQLITE_OK)
            return "prepare failed";
        return nullptr;
    }

    // Needs a successful open first. Returns at most n bars, oldest first, and fewer when the
    // table holds fewer or a step fails, so callers compare the size with n.
    std::vector<Bar> latest(int n) {
        // SQLITE_STATIC tells SQLite not to copy the text, which is fine for literals as they live
        // as long as the program.
        sqlite3_bind_text(read, 1, "BENCH:X", -1, SQLITE_STATIC);
        sqlite3_bind_text(read, 2, "1m", -1, SQLITE_STATIC);
        sqlite3_bind_int64(read, 3, n);
        std::vector<Bar> bars;
        bars.reserve(std::size_t(n));
        while (sqlite3_step(read) == SQLITE_ROW)
            bars.push_back(Bar{sqlite3_column_int64(read, 0), sqlite3_column_double(read, 1),
                               sqlite3_column_double(read, 2), sqlite3_column_double(read, 3),
                               sqlite3_column_double(read, 4), sqlite3_column_double(read, 5)});
        // Makes the statement ready for the next call's bindings and ends the read it held open.
        sqlite3_reset(read);
        // The query takes the newest rows first so that LIMIT keeps the right end. With 80,000
        // rows and n = 40,000 they arrive from bar 79,999 down to 40,000, and are turned round to
        // start at 40,000.
        std::reverse(bars.begin(), bars.end());
        return bars;
    }
};

void BM_ReadLatestBarsRawSqlite(benchmark::State& state) {
    Folder dir;
    RawDb raw;
    if (const char* failed = raw.open(dir.path / "raw.db", 2 * kBars)) return state.SkipWithError(failed);
    for (auto _ : state) {
        auto bars = raw.latest(kBars);
        if (bars.size() != std::size_t(kBars)) return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bars.data());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_ReadLatestBarsRawSqlite)->Unit(benchmark::kMillisecond);

// The cache's read and the plain one taken in turns, each pair timed the
// same moment, so the ratio ("x_raw", the median of the pairs') holds on a
// machine whose load changes between the two benchmarks above. The time is
// the cache's read.
void BM_ReadLatestBarsBesideRaw(benchmark::State& state) {
    Folder dir;
    BarCacheRegistry registry;
    auto h = registry.open(dir.path / "cache");
    if (!h) return state.SkipWithError(h.error().message.c_str());
    const Timeframe tf{1, TimeUnit::Minute};
    if (!write_bars(*h, "BENCH:X", tf, minute_bars(2 * kBars))) return state.SkipWithError("write failed");
    RawDb raw;
    if (const char* failed = raw.open(dir.path / "raw.db", 2 * kBars)) return state.SkipWithError(failed);
    {
        auto cached = read_latest_bars(*h, "BENCH:X", tf, kBars);
        auto plain = raw.latest(kBars);
        // The order of the tests matters: cached must hold a result before its size is read, and
        // the sizes must agree before std::equal walks it by the length of plain.
        const bool same = cached && plain.size() == std::size_t(kBars) && cached->size() == plain.size() &&
                          std::equal(plain.begin(), plain.end(), cached->begin(), [](const Bar& a, const Bar& b) {
                              return a.time == b.time && a.close == b.close && a.volume == b.volume;
                          });
        if (!orv::bench::work_happened(state, same, "the two reads did not give the same bars")) return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto a = Clock::now();
        auto bars = read_latest_bars(*h, "BENCH:X", tf, kBars);
        const auto b = Clock::now();
        if (!bars || bars->size() != std::size_t(kBars)) return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bars->data());
        // The benchmark's own timer leaves out the plain read; the ratio relies on the separate
        // clock readings a to d instead.
        state.PauseTiming();
        const auto c = Clock::now();
        auto plain = raw.latest(kBars);
        const auto d = Clock::now();
        benchmark::DoNotOptimize(plain.data());
        // Cache time over plain time, so 6 ms against 4 ms gives 1.5 and a figure above 1 means
        // the cache is slower.
        ratios.push_back(std::chrono::duration<double>(b - a).count() / std::chrono::duration<double>(d - c).count());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBars);
    // With no rounds there is no middle element to take.
    if (!ratios.empty()) {
        // Only the middle position needs its sorted value, so a full sort is not needed. For an
        // even count this is the upper of the two middle ones: index 2, the third smallest, out of
        // four.
        std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
        state.counters["x_raw"] = ratios[ratios.size() / 2];
    }
}
BENCHMARK(BM_ReadLatestBarsBesideRaw)->Unit(benchmark::kMillisecond);

void BM_ResampleMinutesToHours(benchmark::State& state) {
    const auto bars = minute_bars(kBars);
    // Looked up once, outside the timing. The pointer leads into the date library's own zone
    // database and is not ours to free.
    const auto* zone = date::locate_zone("America/New_York");
    if (!orv::bench::work_happened(state, !resample_bars(bars, 1, TimeUnit::Hour, zone).empty(), "no hour bars"))
        return;
    for (auto _ : state) {
        auto out = resample_bars(bars, 1, TimeUnit::Hour, zone);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are the minute bars read, not the hours made: 40,000 minutes cover only about 667
    // hours.
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_ResampleMinutesToHours)->Unit(benchmark::kMillisecond);

}  // namespace
