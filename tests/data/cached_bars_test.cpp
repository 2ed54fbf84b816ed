/*
 * Checks how bar series are stored and read back, one symbol and timeframe at a time, through the
 * public read, write and delete calls. Each test gets an open handle on a cache in its own
 * temporary directory, writes generated bars and compares what a read returns. Where the write
 * call cannot produce the needed state, such as a value of the wrong type or an insert that fails
 * midway, raw SQL runs on the same handle first.
 */
#include "data/cached_bars.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "data/cache_schema.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace orv::data;
using orv::core::Timeframe;
using orv::core::TimeUnit;
using orv::series::Bar;
using orv::test::TempDir;

constexpr Timeframe k1D{1, TimeUnit::Day};
constexpr Timeframe k4h{4, TimeUnit::Hour};

// Bars are a day apart whatever timeframe they are later stored under. Open, high, low and close
// differ within a bar, so swapped columns would show: bar 0 is 100, 102, 99, 101 by default.
std::vector<Bar> make_bars(int n, std::int64_t start = 1'700'000'000'000, double base = 100) {
    std::vector<Bar> out;
    for (int i = 0; i < n; ++i) {
        double p = base + i;
        out.push_back(Bar{start + i * 86'400'000LL, p, p + 2, p - 1, p + 1, 1000.0 + i});
    }
    return out;
}

void expect_same(const std::vector<Bar>& got, const std::vector<Bar>& want) {
    // Ends this helper at a size mismatch, which keeps the indexing below in range; the calling
    // test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, want[i].time);
        EXPECT_EQ(got[i].open, want[i].open);
        EXPECT_EQ(got[i].high, want[i].high);
        EXPECT_EQ(got[i].low, want[i].low);
        EXPECT_EQ(got[i].close, want[i].close);
        EXPECT_EQ(got[i].volume, want[i].volume);
    }
}

// Members are destroyed in reverse order: the handle goes before the registry, and the directory
// last.
class CachedBars : public ::testing::Test {
protected:
    void SetUp() override {
        auto h = registry.open(dir.path() / "cache");
        ASSERT_TRUE(h.has_value()) << h.error().message;
        handle = *h;
    }
    // A failed read is recorded as a test failure before the empty vector is returned, so a test
    // expecting no bars cannot pass on an error.
    std::vector<Bar> read(std::string_view sym, Timeframe tf, std::int64_t limit = 40'000) {
        auto r = read_latest_bars(handle, sym, tf, limit);
        EXPECT_TRUE(r.has_value()) << r.error().message;
        return r ? *r : std::vector<Bar>{};
    }
    TempDir dir;
    BarCacheRegistry registry;
    BarCacheHandle handle;
};

TEST_F(CachedBars, ReadsTheNewestOldestFirst) {
    auto bars = make_bars(10);
    ASSERT_TRUE(write_bars(handle, "NASDAQ:AAPL", k1D, bars).has_value());
    struct Case {
        std::int64_t limit;
        std::size_t first, count;
    } cases[] = {{3, 7, 3}, {0, 0, 0}, {10, 0, 10}, {100, 0, 10}};
    for (const auto& c : cases) {
        std::vector<Bar> want(bars.begin() + c.first, bars.begin() + c.first + c.count);
        expect_same(read("NASDAQ:AAPL", k1D, c.limit), want);
    }
    EXPECT_TRUE(read("NASDAQ:MSFT", k1D).empty());
}

TEST_F(CachedBars, WritesReplaceByTime) {
    ASSERT_TRUE(write_bars(handle, "X:Y", k1D, {}).has_value());
    auto bars = make_bars(3);
    ASSERT_TRUE(write_bars(handle, "X:Y", k1D, bars).has_value());
    Bar changed = bars[1];
    changed.close = 42;
    Bar twice_first = bars[2], twice_second = bars[2];
    twice_first.close = 1;
    twice_second.close = 2;
    std::vector<Bar> update = {changed, twice_first, twice_second};
    ASSERT_TRUE(write_bars(handle, "X:Y", k1D, update).has_value());
    // Bar 1 is replaced by a later write. Bar 2 comes twice in one batch, and the last copy wins,
    // with close 2.
    expect_same(read("X:Y", k1D), {bars[0], changed, twice_second});
}

TEST_F(CachedBars, TimeframeTextIsTheKey) {
    ASSERT_TRUE(write_bars(handle, "X:Y", k4h, make_bars(2)).has_value());
    // 240 minutes last as long as 4 hours, yet find nothing: equal length does not make two
    // timeframes one series.
    EXPECT_TRUE(read("X:Y", Timeframe{240, TimeUnit::Minute}).empty());
    EXPECT_EQ(read("X:Y", k4h).size(), 2u);
}

TEST_F(CachedBars, DeleteLeavesOtherSeries) {
    ASSERT_TRUE(write_bars(handle, "X:Y", k1D, make_bars(3)).has_value());
    ASSERT_TRUE(write_bars(handle, "X:Y", k4h, make_bars(4)).has_value());
    ASSERT_TRUE(write_bars(handle, "X:Z", k1D, make_bars(5)).has_value());
    ASSERT_TRUE(delete_bar_series(handle, "X:Y", k1D).has_value());
    // Deleting a series that was never stored succeeds.
    ASSERT_TRUE(delete_bar_series(handle, "NONE:THERE", k1D).has_value());
    EXPECT_TRUE(read("X:Y", k1D).empty());
    EXPECT_EQ(read("X:Y", k4h).size(), 4u);
    EXPECT_EQ(read("X:Z", k1D).size(), 5u);
}

// One bad value must not make the whole series uncacheable.
TEST_F(CachedBars, BarsWithNanAreLeftOutAndTheRestStored) {
    auto bars = make_bars(5);
    for (double Bar::*field : {&Bar::open, &Bar::high, &Bar::low, &Bar::close, &Bar::volume}) {
        auto with_gap = bars;
        with_gap[2].*field = std::nan("");
        // Clears the previous pass, whose four bars would otherwise hide a write that stored
        // nothing.
        ASSERT_TRUE(delete_bar_series(handle, "X:Y", k1D).has_value());
        auto ok = write_bars(handle, "X:Y", k1D, with_gap);
        ASSERT_TRUE(ok.has_value()) << ok.error().message;
        expect_same(read("X:Y", k1D), {bars[0], bars[1], bars[3], bars[4]});
    }
}

TEST_F(CachedBars, ARealTimeFailsTheWholeRead) {
    ASSERT_TRUE(write_bars(handle, "X:Y", k1D, make_bars(3)).has_value());
    ASSERT_TRUE(run_cache_operation(handle, [](CacheDb& db) {
                    // SQLite cannot turn 1.5 into an integer without loss, so it stays REAL. The
                    // three good bars are not returned either.
                    return db.exec("INSERT INTO bars VALUES ('X:Y', '1D', 1.5, 1, 1, 1, 1, 1)");
                }).has_value());
    auto r = read_latest_bars(handle, "X:Y", k1D, 100);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, CacheError::Kind::ColumnType);
}

// Any column holding a stored value of another type fails the read, whichever
// of the row's numbers it is; an integer price reads as its double.
TEST_F(CachedBars, AStoredValueOfAnotherTypeFailsTheRead) {
    struct Case {
        const char* row;
        const char* refused;  // the column the error names, or null when the row reads
    } cases[] = {
        {"('X:Y', '1D', 1800000000000, 'abc', 1, 1, 1, 1)", "column 1 (o) holds TEXT, not REAL"},
        {"('X:Y', '1D', 1800000000000, 1, 1, 1, X'00', 1)", "column 4 (c) holds BLOB, not REAL"},
        {"('X:Y', '1D', 1800000000000, 1, 1, 1, 1, 'many')", "column 5 (v) holds TEXT, not REAL"},
        {"('X:Y', '1D', 1800000000000, 7, 9, 6, 8, 5)", nullptr},
    };
    for (const auto& c : cases) {
        // Also removes the row the previous case inserted, which has the same time.
        ASSERT_TRUE(delete_bar_series(handle, "X:Y", k1D).has_value());
        ASSERT_TRUE(write_bars(handle, "X:Y", k1D, make_bars(3)).has_value());
        ASSERT_TRUE(run_cache_operation(handle, [&](CacheDb& db) {
                        return db.exec((std::string("INSERT INTO bars VALUES ") + c.row).c_str());
                    }).has_value());
        auto r = read_latest_bars(handle, "X:Y", k1D, 100);
        if (!c.refused) {
            ASSERT_TRUE(r.has_value()) << c.row;
            ASSERT_EQ(r->size(), 4u);
            // The inserted time is later than the generated ones, so its row comes last.
            expect_same({r->back()}, {Bar{1'800'000'000'000, 7, 9, 6, 8, 5}});
            continue;
        }
        ASSERT_FALSE(r.has_value()) << c.row;
        EXPECT_EQ(r.error().kind, CacheError::Kind::ColumnType);
        EXPECT_NE(r.error().message.find(c.refused), std::string::npos) << r.error().message;
    }
}

TEST_F(CachedBars, AFailedWriteStoresNothing) {
    ASSERT_TRUE(run_cache_operation(handle, [](CacheDb& db) {
                    return db.exec(
                        "CREATE TRIGGER refuse BEFORE INSERT ON bars WHEN new.t = 1700172800000 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
                }).has_value());
    auto r = write_bars(handle, "X:Y", k1D, make_bars(5));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(read("X:Y", k1D).empty());
}

}  // namespace
