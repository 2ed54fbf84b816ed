/*
 * Checks which rows clean_bar_cache deletes and that purging or clearing empties the bars table
 * while leaving symbols and meta alone. A test opens a new database in a temporary directory,
 * inserts rows by hand, runs the function and queries what is left. Cleaning depends on the
 * symbol's prefix, the timeframe, whether a point is flat without volume, and where its time falls
 * in the exchange's own day. It either completes or leaves the table as it was.
 */
#include "data/cache_maintenance.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "data/cache_schema.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace orv::data;
using orv::test::TempDir;

// Turns a wall-clock time in a zone into UTC milliseconds, with daylight saving taken from the
// zone database. In New York, 16:00 on 15 May 2024 is 20:00 UTC, but 13:00 on 29 November is 18:00
// UTC. The sum counts in seconds, hence the factor 1000. A local time that a clock change skips or
// repeats makes to_sys throw.
std::int64_t zoned_ms(const char* zone, int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    auto local = date::local_days{date::year{y} / mo / d} + std::chrono::hours(h) + std::chrono::minutes(mi) +
                 std::chrono::seconds(s);
    return date::locate_zone(zone)->to_sys(local).time_since_epoch().count() * 1000;
}

struct Row {
    std::string sym, tf;
    std::int64_t t;
    double o, h, l, c, v;
};

void insert(CacheDb& db, const Row& r) {
    // The values are bound by position, so they must follow the column order of the bars table:
    // sym, tf, t, then open, high, low, close and volume.
    auto stmt = db.prepare("INSERT INTO bars VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    ASSERT_TRUE(stmt.has_value());
    (void)stmt->bind_text(1, r.sym);
    (void)stmt->bind_text(2, r.tf);
    (void)stmt->bind_int64(3, r.t);
    (void)stmt->bind_double(4, r.o);
    (void)stmt->bind_double(5, r.h);
    (void)stmt->bind_double(6, r.l);
    (void)stmt->bind_double(7, r.c);
    (void)stmt->bind_double(8, r.v);
    auto ok = stmt->run();
    // A failed ASSERT leaves this helper but not the calling test, which goes on without the row.
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
}

// Looks a row up by symbol, timeframe and time, without comparing prices. The match on sym is
// case-sensitive, so "nse:infy" is found just as it was inserted.
bool present(CacheDb& db, const Row& r) {
    auto stmt = db.prepare("SELECT count(*) FROM bars WHERE sym = ?1 AND tf = ?2 AND t = ?3");
    (void)stmt->bind_text(1, r.sym);
    (void)stmt->bind_text(2, r.tf);
    (void)stmt->bind_int64(3, r.t);
    (void)stmt->step();
    return *stmt->column_int64(0) == 1;
}

// A new file is already marked as cleaned when it is opened, so rows inserted afterwards are
// touched by nothing but the call under test.
CacheDb fresh(const TempDir& dir) {
    auto db = bar_cache_schema(dir / "bars.db");
    EXPECT_TRUE(db.has_value());
    return std::move(*db);
}

TEST(CleanBarCache, DeletesStaleWeeklyMonthlyAndFlatClosePoints) {
    const char* ny = "America/New_York";
    const char* ist = "Asia/Kolkata";
    // The rows at time 0 have normal prices and volume, so their symbol and timeframe alone
    // decide: 1W and 1M go for NASDAQ but stay for BINANCE, OANDA and IBKR, and 2W and 3M stay.
    // The flat rows test two rules. A point on the session's close goes on trading days, so 16:00
    // is deleted on Wednesday 15 May and kept on Saturday 18 May. A point off the minute grid,
    // such as 12:00:30, goes even on a Saturday. Any volume, unequal prices or a 1D frame keeps
    // the row.
    struct Case {
        Row row;
        bool kept;
    } cases[] = {
        {{"NASDAQ:AAPL", "1W", 0, 1, 2, 0.5, 1, 9}, false},
        {{"NASDAQ:AAPL", "1M", 0, 1, 2, 0.5, 1, 9}, false},
        {{"NASDAQ:AAPL", "2W", 0, 1, 2, 0.5, 1, 9}, true},
        {{"BINANCE:BTCUSDT", "1W", 0, 1, 2, 0.5, 1, 9}, true},
        {{"OANDA:EURUSD", "1M", 0, 1, 2, 0.5, 1, 9}, true},
        {{"IBKR:AAPL", "1W", 0, 1, 2, 0.5, 1, 9}, true},
        {{"NYSE:IBM", "3M", 0, 1, 2, 0.5, 1, 9}, true},
        // Flat, volume-less points on the close of a regular day.
        {{"NASDAQ:AAPL", "5m", zoned_ms(ny, 2024, 5, 15, 16, 0), 5, 5, 5, 5, 0}, false},
        {{"NASDAQ:AAPL", "5m", zoned_ms(ny, 2024, 5, 15, 15, 55), 5, 5, 5, 5, 0}, true},
        {{"NASDAQ:AAPL", "5m", zoned_ms(ny, 2024, 5, 18, 16, 0), 5, 5, 5, 5, 0}, true},  // Saturday
        {{"NYSE:IBM", "1m", zoned_ms(ny, 2024, 5, 15, 12, 0, 30), 5, 5, 5, 5, 0}, false},
        {{"NYSE:IBM", "1m", zoned_ms(ny, 2024, 5, 18, 12, 0, 30), 5, 5, 5, 5, 0}, false},
        {{"NASDAQ:AAPL", "1D", zoned_ms(ny, 2024, 5, 15, 16, 0), 5, 5, 5, 5, 0}, true},
        {{"NASDAQ:MSFT", "5m", zoned_ms(ny, 2024, 5, 15, 16, 0), 5, 5, 5, 5, 0.5}, true},
        {{"NASDAQ:MSFT", "15m", zoned_ms(ny, 2024, 5, 15, 16, 0), 5, 6, 5, 6, 0}, true},
        {{"NASDAQ:A#B", "1m", zoned_ms(ny, 2024, 5, 15, 12, 0, 30), 5, 5, 5, 5, 0}, true},
        {{"NSE:RELIANCE", "15m", zoned_ms(ist, 2024, 5, 15, 15, 30), 5, 5, 5, 5, 0}, false},
        {{"NSE:RELIANCE", "15m", zoned_ms(ist, 2024, 5, 15, 16, 0), 5, 5, 5, 5, 0}, true},
        // Found by the case-blind LIKE, judged by the U.S. calendar.
        {{"nse:infy", "15m", zoned_ms(ist, 2024, 5, 15, 15, 30), 5, 5, 5, 5, 0}, true},
        {{"nse:infy", "15m", zoned_ms(ny, 2024, 5, 15, 16, 0), 5, 5, 5, 5, 0}, false},
        {{"BINANCE:BTCUSDT", "1m", zoned_ms(ny, 2024, 5, 15, 12, 0, 30), 5, 5, 5, 5, 0}, true},
        {{"NASDAQ:AAPL", "1h", zoned_ms(ny, 2024, 5, 15, 16, 0), 5, 5, 5, 5, 0}, false},
        // Holidays have no session; early closes end at 13:00.
        {{"NYSE:IBM", "5m", zoned_ms(ny, 2024, 7, 4, 16, 0), 5, 5, 5, 5, 0}, true},
        {{"NYSE:IBM", "5m", zoned_ms(ny, 2024, 7, 3, 13, 0), 5, 5, 5, 5, 0}, false},
        {{"NYSE:IBM", "15m", zoned_ms(ny, 2024, 11, 29, 13, 0), 5, 5, 5, 5, 0}, false},
        {{"NYSE:IBM", "15m", zoned_ms(ny, 2024, 11, 29, 16, 0), 5, 5, 5, 5, 0}, true},
        {{"NSE:TCS", "15m", zoned_ms(ist, 2024, 5, 18, 15, 30), 5, 5, 5, 5, 0}, true},
    };
    TempDir dir;
    CacheDb db = fresh(dir);
    // The rows share one table and one clean-up, so symbol, timeframe and time together must
    // differ between cases, or present() could not tell them apart.
    for (const auto& c : cases) insert(db, c.row);
    auto ok = clean_bar_cache(db);
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    for (const auto& c : cases) EXPECT_EQ(present(db, c.row), c.kept) << c.row.sym << " " << c.row.tf << " " << c.row.t;
}

TEST(CleanBarCache, EmptyTableChangesNothing) {
    TempDir dir;
    CacheDb db = fresh(dir);
    // Finding nothing to delete counts as success.
    EXPECT_TRUE(clean_bar_cache(db).has_value());
    EXPECT_TRUE(purge_bar_cache(db).has_value());
}

TEST(CleanBarCache, FailureRollsBackEverything) {
    TempDir dir;
    CacheDb db = fresh(dir);
    const Row weekly{"NASDAQ:AAPL", "1W", 0, 1, 2, 0.5, 1, 9};
    insert(db, weekly);
    const std::int64_t base = 1'715'800'000'000;  // flat points off the minute grid
    // The base is 40 seconds past a minute, so adding 30 puts these points 10 seconds past one.
    // They are flat and without volume, so a clean-up would delete all 150.
    for (int i = 0; i < 150; ++i) insert(db, {"NASDAQ:AAPL", "1m", base + i * 60'000 + 30'000, 1, 1, 1, 1, 0});
    // The trigger refuses the point with i = 99, so the clean-up fails with other rows left to
    // delete. In SQLite, RAISE(ABORT) undoes the current statement but keeps the transaction open,
    // so the rollback has to come from clean_bar_cache.
    ASSERT_TRUE(db.exec(fmt::format("CREATE TRIGGER refuse BEFORE DELETE ON bars WHEN old.t = {} "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                    base + 99 * 60'000 + 30'000)
                            .c_str())
                    .has_value());
    auto ok = clean_bar_cache(db);
    ASSERT_FALSE(ok.has_value());
    EXPECT_TRUE(present(db, weekly));
    auto stmt = db.prepare("SELECT count(*) FROM bars");
    (void)stmt->step();
    // The 150 points and the weekly row.
    EXPECT_EQ(*stmt->column_int64(0), 151);
}

TEST(PurgeBarCache, KeepsSymbolsAndMeta) {
    const struct Case {
        const char* name;
        CacheResult<void> (*run)(CacheDb&);
    } cases[] = {{"purge", &purge_bar_cache}, {"clear", &clear_bar_cache}};
    for (const Case& c : cases) {
        // A new database per case, so that the second function also starts with rows to remove.
        TempDir dir;
        CacheDb db = fresh(dir);
        insert(db, {"A:B", "1D", 1, 1, 1, 1, 1, 1});
        insert(db, {"C:D", "5m", 2, 1, 1, 1, 1, 1});
        ASSERT_TRUE(db.exec("INSERT INTO symbols (id, source, description, kind, currency, tick, tz) "
                            "VALUES ('OKX:BTCUSDT', 'okx', 'BTC / USDT', 'crypto', 'USDT', 0.1, 'UTC')")
                        .has_value());
        ASSERT_TRUE(c.run(db).has_value()) << c.name;
        auto n = [&](const char* sql) {
            auto s = db.prepare(sql);
            (void)s->step();
            return *s->column_int64(0);
        };
        EXPECT_EQ(n("SELECT count(*) FROM bars"), 0) << c.name;
        EXPECT_EQ(n("SELECT count(*) FROM symbols"), 1) << c.name;
        // The two keys are the format version and the clean-up mark written at opening. If they
        // were lost, the next open would purge or clean again.
        EXPECT_EQ(n("SELECT count(*) FROM meta"), 2) << c.name;
    }
}

// Clearing gives the space back: the file shrinks and its journal is emptied.
TEST(ClearBarCache, CompactsTheFileAndEmptiesTheJournal) {
    TempDir dir;
    CacheDb db = fresh(dir);
    // One transaction around the 5000 inserts spares a commit for each row.
    ASSERT_TRUE(db.exec("BEGIN").has_value());
    for (std::int64_t t = 0; t < 5000; ++t) insert(db, {"A:B", "1m", t * 60'000, 1, 2, 0.5, 1.5, 10});
    // Moves the journal's pages into the main file. Without this the size taken next could miss
    // most of the rows.
    ASSERT_TRUE(db.exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);").has_value());
    const auto full = std::filesystem::file_size(dir / "bars.db");
    ASSERT_TRUE(clear_bar_cache(db).has_value());
    // SQLite keeps the pages of deleted rows in the file for reuse, so deleting alone would not
    // bring it below a quarter.
    EXPECT_LT(std::filesystem::file_size(dir / "bars.db"), full / 4);
    // The connection is still open here, so the journal file exists with length 0; file_size would
    // throw if it were gone.
    EXPECT_EQ(std::filesystem::file_size(dir / "bars.db-wal"), 0u);
}

}  // namespace
