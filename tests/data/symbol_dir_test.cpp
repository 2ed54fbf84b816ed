/*
 * Checks how symbols are stored in the cache database, grouped by the source that delivered them.
 * Rows are written with replace_source_rows and read back with load_symbol_directory, while raw
 * SQL plants values and triggers that the normal path would not produce. The fixture opens one
 * cache handle per test in its own temporary folder. The last test works without the fixture,
 * because it has to close the database, damage the file and open it again.
 */
#include "data/symbol_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "data/cache_schema.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace orv::data;
using orv::core::AssetClass;
using orv::core::Symbol;
using orv::test::TempDir;

// Gives the text fields and the tick size non-default values, so that a column lost on the way to
// the database and back shows up when whole symbols are compared.
Symbol sym(std::string id, AssetClass kind = AssetClass::Crypto, double lot = 0) {
    Symbol s;
    s.id = std::move(id);
    s.description = "BTC / USDT";
    s.kind = kind;
    s.currency = "USDT";
    s.tick_size = 0.01;
    s.min_qty = lot;
    s.timezone = "UTC";
    return s;
}

class SymbolDirectory : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so the tests can use the handle
    // without checking it.
    void SetUp() override {
        auto h = registry.open(dir.path());
        ASSERT_TRUE(h.has_value());
        cache = *h;
    }
    std::map<std::string, Symbol> load() {
        auto rows = load_symbol_directory(cache);
        // The message is evaluated only when the check fails. That matters because error() may not
        // be called on a result that holds a value.
        EXPECT_TRUE(rows.has_value()) << rows.error().message;
        std::map<std::string, Symbol> out;
        if (rows)
            for (auto& s : *rows) out[s.id] = s;
        return out;
    }
    // A loaded symbol does not say which source it belongs to, so this reads the column directly.
    std::string source_of(const std::string& id) {
        auto r = run_cache_operation(cache, [&](CacheDb& db) -> CacheResult<std::string> {
            auto s = db.prepare("SELECT source FROM symbols WHERE id = ?1");
            (void)s->bind_text(1, id);
            (void)s->step();
            return s->column_text(0);
        });
        return r ? *r : "";
    }
    void exec(const char* sql) {
        ASSERT_TRUE(run_cache_operation(cache, [&](CacheDb& db) { return db.exec(sql); }).has_value());
    }
    // Members are destroyed in reverse order: the handle and the registry go first, and the folder
    // with the database file last.
    TempDir dir;
    BarCacheRegistry registry;
    BarCacheHandle cache;
};

TEST_F(SymbolDirectory, RoundTripsEveryKind) {
    EXPECT_TRUE(load().empty());
    std::vector<Symbol> all;
    for (AssetClass k : {AssetClass::Crypto, AssetClass::Stock, AssetClass::Fund, AssetClass::Index, AssetClass::Forex,
                         AssetClass::Futures, AssetClass::Commodity})
        all.push_back(sym("X:" + std::string(asset_class_text(k)), k, 0.25));
    // The ids begin with X: although the source is "binance", so the source is what the caller
    // passes and is not derived from the id.
    ASSERT_TRUE(replace_source_rows(cache, "binance", all).has_value());
    auto got = load();
    ASSERT_EQ(got.size(), all.size());
    for (const auto& s : all) EXPECT_EQ(got[s.id], s) << s.id;
}

// The kind is matched exactly: "Crypto" with a capital and an empty text both read as Stock
// instead of failing. The insert leaves out the last column, which then reads as 0, and the
// integer tick 1 comes back as 1.0.
TEST_F(SymbolDirectory, StoredValuesAreReadAsTheReaderAllows) {
    exec(
        "INSERT INTO symbols (id, source, description, kind, currency, tick, tz) VALUES"
        " ('A:CAP', 'okx', 'A / B', 'Crypto', 'B', 1, 'UTC'),"
        " ('A:EMPTY', 'okx', 'A / B', '', 'B', 0.5, 'UTC')");
    auto got = load();
    EXPECT_EQ(got["A:CAP"].kind, AssetClass::Stock);
    EXPECT_EQ(got["A:CAP"].tick_size, 1.0);
    EXPECT_EQ(got["A:CAP"].min_qty, 0.0);
    EXPECT_EQ(got["A:EMPTY"].kind, AssetClass::Stock);
    // A blob where text is expected fails the whole load, even though the two rows before it are
    // readable.
    exec("INSERT INTO symbols VALUES ('A:BLOB', 'okx', X'00', 'crypto', 'B', 1, 'UTC', 0)");
    auto bad = load_symbol_directory(cache);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, CacheError::Kind::ColumnType);
}

TEST_F(SymbolDirectory, ReplacingOneSourceLeavesTheOthers) {
    ASSERT_TRUE(replace_source_rows(cache, "bybit", {sym("BYBIT:A"), sym("BYBIT:B")}).has_value());
    ASSERT_TRUE(replace_source_rows(cache, "bybit_perp", {sym("BYBIT:A.P"), sym("BYBIT:X")}).has_value());
    ASSERT_TRUE(replace_source_rows(cache, "okx", {sym("OKX:A")}).has_value());
    // An id stored under another source moves to the one being written.
    ASSERT_TRUE(replace_source_rows(cache, "bybit", {sym("BYBIT:C"), sym("BYBIT:X")}).has_value());
    auto got = load();
    // The four rows are BYBIT:C, BYBIT:X, BYBIT:A.P and OKX:A. The old BYBIT:A and BYBIT:B went
    // with the replacement, and X was taken over from bybit_perp.
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(source_of("BYBIT:X"), "bybit");
    EXPECT_FALSE(got.contains("BYBIT:A"));
    // An empty list is a valid replacement and deletes the source's rows, here C and X. A caller
    // whose fetch failed must therefore not pass an empty list.
    ASSERT_TRUE(replace_source_rows(cache, "bybit", {}).has_value());
    got = load();
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(got.contains("OKX:A"));
    EXPECT_TRUE(got.contains("BYBIT:A.P"));
}

// The replacement is all or nothing. The trigger refuses the 500th of 2,000 new rows, and the
// removal of the old rows has to be undone along with any inserts made before it.
TEST_F(SymbolDirectory, AFailedReplacementKeepsTheOldRows) {
    std::vector<Symbol> old;
    for (int i = 0; i < 100; ++i) old.push_back(sym("KRAKEN:OLD" + std::to_string(i)));
    ASSERT_TRUE(replace_source_rows(cache, "kraken", old).has_value());
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON symbols WHEN new.id = 'KRAKEN:NEW499' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<Symbol> fresh;
    for (int i = 0; i < 2000; ++i) fresh.push_back(sym("KRAKEN:NEW" + std::to_string(i)));
    ASSERT_FALSE(replace_source_rows(cache, "kraken", fresh).has_value());
    auto got = load();
    // Exactly 100 means that all old rows are back and that no new row was left behind.
    EXPECT_EQ(got.size(), 100u);
    EXPECT_TRUE(got.contains("KRAKEN:OLD99"));
}

// A file that is not a database is found by the open sequence of the next
// connection: set aside at once, and the load sees the fresh, empty directory.
TEST(SymbolDirectoryDamage, NotADatabaseIsSetAsideAndLoadsEmpty) {
    TempDir dir;
    {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        ASSERT_TRUE(h.has_value());
        ASSERT_TRUE(replace_source_rows(*h, "okx", {sym("OKX:A")}).has_value());
    }
    {
        // The block above has ended, so its registry is gone before the file is overwritten. What
        // is written is 4,096 times 8 bytes, or 32,768 bytes without a database header.
        std::ofstream out(dir / "bars.db", std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 4096; ++i) out << "garbage!";
    }
    // A new registry is needed, since the damage is noticed only when a connection is opened.
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value()) << h.error().message;
    EXPECT_TRUE(std::filesystem::exists(dir / "bars.db.broken"));
    auto rows = load_symbol_directory(*h);
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    EXPECT_TRUE(rows->empty());
}

}  // namespace
