/*
 * Checks how bar_cache_schema sets up a new cache file and brings an existing one up to date. Two
 * meta keys steer it: the format version decides whether stored bars are purged, and the clean-up
 * key whether the one-time cleaning runs. Most tests prepare a file, open it through
 * bar_cache_schema and count what remains. Others open it from two threads, or give it a file or
 * value that SQLite cannot read as expected.
 */
#include "data/cache_schema.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "data/cache_maintenance.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace orv::data;
using orv::test::TempDir;

// Separates a failed read, which fails the test, from an absent key, which comes back as nullopt.
std::optional<std::string> meta(CacheDb& db, std::string_view key) {
    auto v = get_cache_meta(db, key);
    EXPECT_TRUE(v.has_value()) << v.error().message;
    return v ? *v : std::nullopt;
}

std::int64_t count(CacheDb& db, const char* sql) {
    auto stmt = db.prepare(sql);
    EXPECT_TRUE(stmt.has_value());
    // Stepping can fail or find no row, and both are checked before the column is read.
    auto row = stmt->step();
    EXPECT_TRUE(row && *row);
    return *stmt->column_int64(0);
}

// The ASSERT ends this helper alone; the calling test continues after a failure.
void must(CacheResult<void> r) { ASSERT_TRUE(r.has_value()) << r.error().message; }

TEST(BarCacheSchema, NewFileGetsTablesAndKeys) {
    TempDir dir;
    auto db = bar_cache_schema(dir / "bars.db");
    ASSERT_TRUE(db.has_value()) << db.error().message;
    // A new file gets both keys at once, so the next open neither purges nor cleans it.
    EXPECT_EQ(meta(*db, kBarsVersionKey), "2");
    EXPECT_EQ(meta(*db, kCleanedKey), "1");
    EXPECT_EQ(count(*db, "SELECT count(*) FROM bars"), 0);
    EXPECT_EQ(count(*db, "SELECT count(*) FROM pragma_table_info('symbols') WHERE name = 'lot'"), 1);
    auto mode = db->prepare("PRAGMA journal_mode");
    // The first condition covers the prepared statement, and the step moves to the row that holds
    // the mode.
    ASSERT_TRUE(mode && *mode->step());
    EXPECT_EQ(*mode->column_text(0), "wal");
}

// A file left by an older format: its bars are purged unless the version is exactly "2".
TEST(BarCacheSchema, OnlyVersionTwoKeepsBars) {
    // The version is compared as exact text: "2 " and "02" lose their bars just as "1" or an
    // absent key does.
    struct Case {
        std::optional<std::string> version;
        bool kept;
    } cases[] = {{"2", true}, {"1", false}, {"2 ", false}, {"02", false}, {"", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        TempDir dir;
        {
            // The inner scope closes the database, so the open after it has to read the version
            // back from the file.
            auto db = bar_cache_schema(dir / "bars.db");
            ASSERT_TRUE(db.has_value());
            must(db->exec("INSERT INTO bars VALUES ('X:Y', '1D', 0, 1, 1, 1, 1, 1)"));
            must(
                db->exec("INSERT INTO symbols (id, source, description, kind, currency, tick, tz) "
                         "VALUES ('BINANCE:BTCUSDT', 'binance', 'BTC / USDT', 'crypto', 'USDT', 0.01, 'UTC')"));
            must(set_cache_meta(*db, "other", "kept"));
            // Opening has already stored "2", so the older state is made by overwriting or
            // deleting that key.
            if (c.version) must(set_cache_meta(*db, kBarsVersionKey, *c.version));
            else must(db->exec("DELETE FROM meta WHERE key = 'bars_version'"));
        }
        auto db = bar_cache_schema(dir / "bars.db");
        ASSERT_TRUE(db.has_value());
        // The purge takes the bars and leaves symbols and other meta keys. The version is then "2"
        // again, so bars written later survive the next open.
        EXPECT_EQ(count(*db, "SELECT count(*) FROM bars"), c.kept ? 1 : 0) << c.version.value_or("(none)");
        EXPECT_EQ(count(*db, "SELECT count(*) FROM symbols"), 1);
        EXPECT_EQ(meta(*db, "other"), "kept");
        EXPECT_EQ(meta(*db, kBarsVersionKey), "2");
    }
}

TEST(BarCacheSchema, CleanUpRunsOnceWhenTheKeyIsAbsent) {
    // What counts is whether the key exists, not its value: "0" prevents the clean-up as well as
    // "1".
    struct Case {
        std::optional<std::string> key;
        bool cleaned;
    } cases[] = {{std::nullopt, true}, {"0", false}, {"1", false}};
    for (const auto& c : cases) {
        TempDir dir;
        {
            auto db = bar_cache_schema(dir / "bars.db");
            ASSERT_TRUE(db.has_value());
            // A weekly NASDAQ bar is one that the clean-up deletes, so its absence shows that the
            // clean-up ran.
            must(db->exec("INSERT INTO bars VALUES ('NASDAQ:AAPL', '1W', 0, 1, 1, 1, 1, 1)"));
            if (c.key) must(set_cache_meta(*db, kCleanedKey, *c.key));
            else must(db->exec("DELETE FROM meta WHERE key = 'yahoo_now_points'"));
        }
        auto db = bar_cache_schema(dir / "bars.db");
        ASSERT_TRUE(db.has_value());
        EXPECT_EQ(count(*db, "SELECT count(*) FROM bars"), c.cleaned ? 0 : 1);
        EXPECT_TRUE(meta(*db, kCleanedKey).has_value());
    }
}

TEST(BarCacheSchema, OldSymbolsTableGainsLot) {
    TempDir dir;
    {
        // CacheDb::open is used here because bar_cache_schema would create the table with the lot
        // column already in it.
        auto db = CacheDb::open(dir / "bars.db");
        ASSERT_TRUE(db.has_value());
        must(db->exec(
            "CREATE TABLE symbols (id TEXT PRIMARY KEY, source TEXT NOT NULL, description TEXT NOT NULL,"
            " kind TEXT NOT NULL, currency TEXT NOT NULL, tick REAL NOT NULL, tz TEXT NOT NULL);"
            "INSERT INTO symbols VALUES ('KRAKEN:BTCUSD', 'kraken', 'BTC / USD', 'crypto', 'USD', 0.1, 'UTC')"));
    }
    auto db = bar_cache_schema(dir / "bars.db");
    ASSERT_TRUE(db.has_value()) << db.error().message;
    auto stmt = db->prepare("SELECT lot FROM symbols");
    ASSERT_TRUE(stmt && *stmt->step());
    // The row that was there before the column was added reads as 0.
    EXPECT_EQ(*stmt->column_real(0), 0.0);
}

TEST(BarCacheSchema, ConcurrentFirstOpensBothSucceed) {
    // The race exists while the file is being created, so each round uses a new directory.
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        // The results start as errors because there is no database yet. Each thread writes its own
        // variable, and both are read after the joins.
        CacheResult<CacheDb> a = std::unexpected(CacheError{}), b = std::unexpected(CacheError{});
        std::thread ta([&] { a = bar_cache_schema(dir / "bars.db"); });
        std::thread tb([&] { b = bar_cache_schema(dir / "bars.db"); });
        ta.join();
        tb.join();
        EXPECT_TRUE(a.has_value()) << a.error().message << " " << a.error().extended_code;
        EXPECT_TRUE(b.has_value()) << b.error().message << " " << b.error().extended_code;
    }
}

// Another process opens the new file while the first is still setting it up:
// the first stores the keys and writes bars while the second, having found no
// keys, waits for the write lock. The second must not purge those bars then.
TEST(BarCacheSchema, OpenDuringAnotherOpenKeepsTheBarsWrittenMeanwhile) {
    TempDir dir;
    auto first = bar_cache_schema(dir / "bars.db");
    ASSERT_TRUE(first.has_value()) << first.error().message;
    must(first->exec("DELETE FROM meta"));  // as just before the first open stores its keys
    // BEGIN IMMEDIATE takes the write lock at once. Until the commit, the second open sees the
    // file without keys and cannot write to it.
    must(first->exec("BEGIN IMMEDIATE"));
    must(set_cache_meta(*first, kBarsVersionKey, "2"));
    must(set_cache_meta(*first, kCleanedKey, "1"));
    must(first->exec("INSERT INTO bars VALUES ('X:Y', '1D', 0, 1, 1, 1, 1, 1)"));

    CacheResult<CacheDb> second = std::unexpected(CacheError{});
    std::thread opener([&] { second = bar_cache_schema(dir / "bars.db"); });
    // Time for the second open to read the keys and reach the write lock;
    // the outcome must be the same however far it got.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The result is kept and checked after the join. Leaving the test while the thread is still
    // joinable would end the program through std::terminate.
    auto committed = first->exec("COMMIT");
    opener.join();
    must(committed);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    // The bar survives only if the second open goes by the keys as they stand once it holds the
    // lock, not by its earlier read.
    EXPECT_EQ(count(*second, "SELECT count(*) FROM bars"), 1);
    EXPECT_EQ(meta(*second, kBarsVersionKey), "2");
}

TEST(BarCacheSchema, NotADatabaseIsDamage) {
    TempDir dir;
    {
        std::ofstream out(dir / "bars.db", std::ios::binary);
        // This writes 512 times 19 bytes, or 9728, enough to fill a SQLite header with the wrong
        // content. An empty file would be accepted as a new database.
        for (int i = 0; i < 512; ++i) out << "this is not sqlite ";
    }
    auto db = bar_cache_schema(dir / "bars.db");
    ASSERT_FALSE(db.has_value());
    EXPECT_TRUE(is_damage(db.error())) << db.error().message;
}

TEST(BarCacheSchema, MetaValueThatIsNotTextFailsTheRead) {
    TempDir dir;
    auto db = bar_cache_schema(dir / "bars.db");
    ASSERT_TRUE(db.has_value());
    // X'05' is a blob, which SQLite stores unchanged even in a text column. The read must report
    // the wrong type, since nullopt would look like an absent key.
    must(db->exec("INSERT INTO meta VALUES ('n', X'05')"));
    auto v = get_cache_meta(*db, "n");
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().kind, CacheError::Kind::ColumnType);
}

}  // namespace
