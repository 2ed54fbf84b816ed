/*
 * Checks the bar cache within one process: which files appear in its folder, how open markers are
 * numbered and cleared, how damage is set aside, and what shutdown and threads do to it. Tests
 * that go through a BarCacheRegistry open a temporary folder, store and read bars through the
 * handle, and then look at the files left behind. Where a second process is needed, another
 * registry or a separately taken lock stands in for it. The damage tests share a fixture that
 * fills a cache and releases it before the file is spoilt. After damage a read may fail or come
 * back empty, but must not give wrong bars.
 */
#include "data/bar_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "base/diag.hpp"

#include "data/cached_bars.hpp"
#include "data/cache_schema.hpp"
#include "tests/data/cache_bars.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using orv::test::expect_no_wrong_bars;
using orv::test::k1m;
using orv::test::minute_bars;

using namespace orv::data;
using orv::core::Timeframe;
using orv::core::TimeUnit;
using orv::series::Bar;
using orv::test::TempDir;
namespace fs = std::filesystem;

bool there(const fs::path& p) { return fs::exists(p); }

// Lists one level by name, so that a whole folder can be compared in one check and an unexpected
// extra file fails it too.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// A marker is the bare name, or the name with a dot and a number that fits 32 unsigned bits:
// 4294967295 passes and 4294967296 doesn't. One plus sign and leading zeros are accepted; a minus
// sign, an empty suffix or trailing letters are not.
TEST(OpenMarkerName, OnlyUnsignedThirtyTwoBitSuffixes) {
    struct Case {
        const char* name;
        bool marker;
    } cases[] = {
        {"bars.db.open", true},     {"bars.db.open.1", true},          {"bars.db.open.+7", true},
        {"bars.db.open.007", true}, {"bars.db.open.4294967295", true}, {"bars.db.open.4294967296", false},
        {"bars.db.open.-1", false}, {"bars.db.open.a", false},         {"bars.db.open.1a", false},
        {"bars.db.open.", false},   {"bars.db.open.+", false},         {"bars.db.open.++1", false},
        {"bars.db.opener", false},  {"bars.db.lock", false},           {"xbars.db.open", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_open_marker_name(c.name), c.marker) << c.name;
}

TEST(BarCacheFiles, FirstUseOfANewFolder) {
    TempDir dir;
    const fs::path cache = dir / "cache";
    BarCacheRegistry registry;
    // Neither folder exists yet; the open has to create both levels.
    auto h = registry.open(cache / "sub");
    ASSERT_TRUE(h.has_value()) << h.error().message;
    const fs::path d = cache / "sub";
    // The one byte shows that an attach has completed. An empty lock file makes the next open
    // check the database first, as QuickCheckReportIsDamage relies on.
    EXPECT_EQ(fs::file_size(d / "bars.db.lock"), 1u);
    EXPECT_TRUE(there(d / "bars.db"));
    EXPECT_TRUE(there(d / "bars.db.open"));
    EXPECT_TRUE(orv::platform::lock_is_held(d / "bars.db.open"));
    // The lock file is free again once the open returns. What stays locked while the cache is in
    // use is the marker.
    EXPECT_FALSE(orv::platform::lock_is_held(d / "bars.db.lock"));
    EXPECT_FALSE(there(d / "bars.db.corrupt"));
}

TEST(BarCacheFiles, OneHandleCacheForTheSameFolder) {
    TempDir dir;
    BarCacheRegistry registry;
    auto a = registry.open(dir / "cache");
    // Another spelling of the same folder, with a dot and a trailing slash, must lead to the same
    // cache.
    auto b = registry.open(dir / "cache" / "." / "");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->cache, b->cache);
    // The handles share one cache but each has its own slot. The cache attaches once, so there is
    // no second marker.
    EXPECT_NE(a->slot, b->slot);
    EXPECT_FALSE(there(dir / "cache" / "bars.db.open.1"));
}

// Separate registries lock like separate processes: flock locks belong to open files.
TEST(BarCacheFiles, MarkersAreNumberedInAttachOrderAndReused) {
    TempDir dir;
    auto r1 = std::make_unique<BarCacheRegistry>();
    auto r2 = std::make_unique<BarCacheRegistry>();
    auto r3 = std::make_unique<BarCacheRegistry>();
    auto h1 = r1->open(dir.path());
    auto h2 = r2->open(dir.path());
    auto h3 = r3->open(dir.path());
    ASSERT_TRUE(h1 && h2 && h3);
    for (const char* m : {"bars.db.open", "bars.db.open.1", "bars.db.open.2"})
        EXPECT_TRUE(orv::platform::lock_is_held(dir / m)) << m;
    // The second one goes away cleanly; the next attach takes its number.
    h2 = std::unexpected(CacheError{});
    // Dropping the handle is enough to remove the marker, as the registry r2 is still alive here.
    EXPECT_FALSE(there(dir / "bars.db.open.1"));
    auto r4 = std::make_unique<BarCacheRegistry>();
    auto h4 = r4->open(dir.path());
    ASSERT_TRUE(h4.has_value());
    // The lowest free number is taken: ".1" and not ".3", though ".2" is still in use.
    EXPECT_TRUE(orv::platform::lock_is_held(dir / "bars.db.open.1"));
}

TEST(BarCacheFiles, StaleMarkerIsCheckedAndReplaced) {
    TempDir dir;
    {
        // The block ends before the markers are planted, so this registry's own marker is gone and
        // can't be confused with them.
        BarCacheRegistry first;
        auto h = first.open(dir.path());
        ASSERT_TRUE(h && write_bars(*h, "A:B", k1m, minute_bars(10)).has_value());
    }
    // A process that died leaves its marker behind, unlocked.
    std::ofstream(dir / "bars.db.open").put('x');
    // A valid marker name that nobody holds, so it is cleared although the new attach doesn't need
    // that number.
    std::ofstream(dir / "bars.db.open.3").put('x');
    // The suffix isn't a number, so this is not a marker and must be left alone.
    std::ofstream(dir / "bars.db.open.x").put('x');
    BarCacheRegistry next;
    auto h = next.open(dir.path());
    ASSERT_TRUE(h.has_value()) << h.error().message;
    EXPECT_TRUE(orv::platform::lock_is_held(dir / "bars.db.open"));
    EXPECT_FALSE(there(dir / "bars.db.open.3"));
    EXPECT_TRUE(there(dir / "bars.db.open.x"));
    // The check found the file sound, so the bars are still there.
    auto bars = read_latest_bars(*h, "A:B", k1m, 100);
    ASSERT_TRUE(bars.has_value());
    EXPECT_EQ(bars->size(), 10u);
}

TEST(BarCacheFiles, RebuildTakesTheFirstFreeBrokenName) {
    TempDir dir;
    // With ".broken" and ".broken.1" taken, the database has to become ".broken.2". The WAL and
    // the damage marker go, and the older broken files stay.
    std::ofstream(dir / "bars.db") << "x";
    std::ofstream(dir / "bars.db.broken") << "0";
    std::ofstream(dir / "bars.db.broken.1") << "1";
    std::ofstream(dir / "bars.db-wal") << "w";
    std::ofstream(dir / "bars.db.corrupt");
    ASSERT_TRUE(rebuild_bar_cache(dir.path(), false).has_value());
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bars.db.broken", "bars.db.broken.1", "bars.db.broken.2"}));

    // Refused while another process is attached; nothing is touched.
    std::ofstream(dir / "bars.db") << "x";
    std::ofstream(dir / "bars.db.corrupt");
    // The second argument says whether another process is attached.
    auto busy = rebuild_bar_cache(dir.path(), true);
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().message, kWaitingText);
    EXPECT_EQ(busy.error().code, 5);
    EXPECT_TRUE(there(dir / "bars.db"));

    // A damage marker that vanished is an error.
    fs::remove(dir / "bars.db.corrupt");
    auto gone = rebuild_bar_cache(dir.path(), false);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().code, 10);
}

// The cache's files are removed with the folder held from the workspace: a
// cache folder swapped for a link after the lock was taken is never removed
// through, neither by a rebuild nor by a window letting go of its mark.
TEST(BarCacheFiles, NothingIsRemovedThroughACacheFolderThatIsALink) {
    TempDir dir;
    const fs::path ws = dir / "ws";
    const fs::path victim = dir / "victim";
    const fs::path cache = ws / "cache";
    fs::create_directories(cache);
    fs::create_directories(victim);
    // These are names the cache itself removes, so following the link would show up as a file
    // missing from the victim folder.
    const std::set<std::string> mine = {"bars.db-wal", "bars.db-shm", "bars.db-journal", "bars.db.corrupt",
                                        "bars.db.open"};
    for (const std::string& name : mine) std::ofstream(victim / name) << "mine";
    // The marker is opened and locked while the cache is still a real folder. The swap comes
    // afterwards.
    auto mark = orv::platform::LockFile::open(ws, cache / kMarkerName);
    ASSERT_TRUE(mark);
    CacheState state;
    state.marker = OpenMarker{cache / kMarkerName, std::move(*mark)};
    // The open marker moves along with the renamed folder, while its recorded path now leads
    // through the link.
    fs::rename(cache, ws / "cache.kept");
    fs::create_directory_symlink(victim, cache);

    // All three ways of removing files have to report failure, not merely leave the victim's files
    // in place.
    EXPECT_FALSE(rebuild_bar_cache(cache, false));
    EXPECT_FALSE(release_bar_cache(state));
    EXPECT_FALSE(remove_cache_file(cache / "bars.db-wal"));
    EXPECT_EQ(names_in(victim), mine);
    // The real marker, now under the kept folder, isn't removed either.
    EXPECT_TRUE(fs::exists(ws / "cache.kept" / kMarkerName));
}

TEST(BarCacheFiles, CorruptionHookRunsBeforeTheMarkerIsWritten) {
    // The hook is set once a process and stays: it counts only while this
    // test watches, so other tests' damage and a run again count nothing here.
    static int calls = 0;
    static fs::path watched;
    set_corruption_hook([] {
        // An empty path means that no test is watching.
        if (watched.empty()) return;
        ++calls;
        EXPECT_FALSE(fs::exists(watched / "bars.db.corrupt"));
    });
    TempDir dir;
    // The count is static, so a repeated run in the same process has to start from zero.
    calls = 0;
    watched = dir.path();
    // Clears the path even when an ASSERT leaves the test early. It is declared after the folder,
    // so it runs before the folder is destroyed.
    struct Unwatch {
        ~Unwatch() { watched.clear(); }
    } unwatch;
    ASSERT_TRUE(mark_bar_cache_damaged(dir.path()).has_value());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(there(dir / "bars.db.corrupt"));
}

// Gives each test its own folder and the 20,000 bars that every later answer is held against.
class Damage : public ::testing::Test {
protected:
    // Writes a long series and lets the cache go cleanly, so the whole file is on disk.
    void fill() {
        // The registry and handle are gone when this returns. Closing the last SQLite connection
        // folds the WAL into bars.db, so what a test then does to that file hits the stored bars.
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        ASSERT_TRUE(h.has_value());
        ASSERT_TRUE(write_bars(*h, "BINANCE:BTCUSDT", k1m, written).has_value());
    }
    // Reads until the cache answers again: failures are allowed on the way,
    // wrong bars never.
    void read_until_answered(const BarCacheHandle& h, std::size_t& answered_size) {
        // Three tries leave room for a read that meets the damage and one that is refused. Each
        // result is checked for wrong bars, including the last.
        for (int i = 0; i < 3; ++i) {
            auto got = read_latest_bars(h, "BINANCE:BTCUSDT", k1m, 40'000);
            expect_no_wrong_bars(got, written);
            if (got) {
                // The size goes out through a reference because FAIL and the ASSERT macros need a
                // function that returns void.
                answered_size = got->size();
                return;
            }
        }
        FAIL() << "the cache did not recover";
    }
    TempDir dir;
    std::vector<Bar> written = minute_bars(20'000);
};

TEST_F(Damage, TruncatedFile) {
    fill();
    auto size = fs::file_size(dir / "bars.db");
    // Keeps the file's header but cuts off its later pages.
    fs::resize_file(dir / "bars.db", size / 2);
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    std::size_t n = 0;
    if (h) read_until_answered(*h, n);
    // The damage may show at the open or at the first read. If the open failed, the second one
    // must succeed.
    if (!h) {
        auto again = registry.open(dir.path());
        ASSERT_TRUE(again.has_value()) << again.error().message;
        read_until_answered(*again, n);
    }
    // Recovery gives up the whole file; the bars in the surviving half aren't offered as a shorter
    // series.
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(there(dir / "bars.db.broken"));
    EXPECT_FALSE(there(dir / "bars.db.corrupt"));
}

TEST_F(Damage, RandomBytesInPages) {
    fill();
    auto size = fs::file_size(dir / "bars.db");
    {
        // The fixed seed spoils the file with the same bytes on each run.
        std::mt19937 rng(12345);
        std::fstream f(dir / "bars.db", std::ios::in | std::ios::out | std::ios::binary);
        // Every eighth page after the first few, from its start.
        for (std::uintmax_t page = 3; page * 4096 < size; page += 8) {
            f.seekp(std::streamoff(page * 4096));
            for (int i = 0; i < 4096; ++i) f.put(char(rng() & 0xff));
        }
    }
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    std::size_t n = 0;
    // One failed open is allowed, since meeting the damage may be what sets the file aside.
    if (!h) h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value()) << h.error().message;
    read_until_answered(*h, n);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(there(dir / "bars.db.broken"));
}

TEST_F(Damage, NotAnSqliteFile) {
    {
        std::ofstream out(dir / "bars.db", std::ios::binary);
        // About 27,000 bytes of text, far more than an SQLite header, so the file can't pass for a
        // new, empty database.
        for (int i = 0; i < 1000; ++i) out << "plain text, not a database\n";
    }
    // A lock file that has seen an attach, so the open itself meets the damage.
    std::ofstream(dir / "bars.db.lock").put('1');
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    // A single open meets the damage, sets the file aside and still hands out a working cache.
    ASSERT_TRUE(h.has_value()) << h.error().message;
    auto got = read_latest_bars(*h, "BINANCE:BTCUSDT", k1m, 10);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->empty());
    EXPECT_TRUE(there(dir / "bars.db.broken"));
    EXPECT_FALSE(there(dir / "bars.db.corrupt"));
}

TEST_F(Damage, StatementDamageSetsTheFileAsideForTheNextCall) {
    fill();
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value());
    // Damage found by a statement: what SQLite reports for a malformed image.
    auto r = run_cache_operation(*h, [](CacheDb&) -> CacheResult<int> {
        // The error is made up and the file itself is sound, so this tests the reaction to the
        // error code alone.
        return std::unexpected(CacheError{CacheError::Kind::Sqlite, 11, 11, "database disk image is malformed"});
    });
    ASSERT_FALSE(r.has_value());
    // The call that met the damage returns its error and isn't repeated on the new file.
    EXPECT_EQ(r.error().code, 11);
    // Nobody else is attached, so the file was set aside within that same call. The damage marker
    // is already gone and the cache has let go of its open marker.
    EXPECT_FALSE(there(dir / "bars.db.corrupt"));
    EXPECT_TRUE(there(dir / "bars.db.broken"));
    EXPECT_FALSE(there(dir / "bars.db.open"));
    // The same handle attaches again by itself and finds a fresh, empty cache.
    auto got = read_latest_bars(*h, "BINANCE:BTCUSDT", k1m, 10);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_TRUE(got->empty());
    EXPECT_TRUE(orv::platform::lock_is_held(dir / "bars.db.open"));
}

TEST_F(Damage, DamageWhileAnotherIsAttachedWaitsForIt) {
    fill();
    BarCacheRegistry other;
    auto theirs = other.open(dir.path());
    ASSERT_TRUE(theirs.has_value());
    BarCacheRegistry mine;
    auto h = mine.open(dir.path());
    ASSERT_TRUE(h.has_value());
    // Marks the folder without harming the file, while both registries are attached.
    ASSERT_TRUE(mark_bar_cache_damaged(dir.path()).has_value());
    // Asked twice, because the first refusal must not change what the second call gets.
    for (int i = 0; i < 2; ++i) {
        auto got = read_latest_bars(*h, "BINANCE:BTCUSDT", k1m, 10);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().message, kWaitingText);
    }
    EXPECT_TRUE(there(dir / "bars.db"));
    // The other side's next operation rebuilds; then both work on the fresh file.
    auto theirs_read = read_latest_bars(*theirs, "BINANCE:BTCUSDT", k1m, 10);
    // This succeeds although `mine` still has its handle: its refused reads must have let go of
    // the file, or this one would be told to wait as well.
    ASSERT_TRUE(theirs_read.has_value()) << theirs_read.error().message;
    EXPECT_TRUE(theirs_read->empty());
    auto got = read_latest_bars(*h, "BINANCE:BTCUSDT", k1m, 10);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_TRUE(got->empty());
}

TEST_F(Damage, QuickCheckReportIsDamage) {
    fill();
    // Damage the file and leave a lock file that never saw an attach
    // complete: the check runs before anything is handed out.
    auto size = fs::file_size(dir / "bars.db");
    {
        std::fstream f(dir / "bars.db", std::ios::in | std::ios::out | std::ios::binary);
        // Rounds the middle of the file down to a page start: a size of 1,000,000 gives 500,000,
        // then 122 whole pages, or byte 499,712. The four pages from there are overwritten.
        f.seekp(std::streamoff(size / 2 / 4096 * 4096));
        for (int i = 0; i < 4096 * 4; ++i) f.put(char(0x5a));
    }
    // Empties the lock file, which makes the open run its check.
    fs::resize_file(dir / "bars.db.lock", 0);
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value()) << h.error().message;
    // Looked at before any read, so it was the open that found the damage.
    EXPECT_TRUE(there(dir / "bars.db.broken"));
    auto got = read_latest_bars(*h, "BINANCE:BTCUSDT", k1m, 40'000);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->empty());
}

TEST(BarCacheShutdown, LaterOperationsRefuseAndTouchNoFile) {
    TempDir dir;
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h && write_bars(*h, "A:B", k1m, minute_bars(3)).has_value());
    registry.shutdown();
    // The marker goes at shutdown, although the handle is still alive.
    EXPECT_FALSE(there(dir / "bars.db.open"));
    // Taken after the shutdown, so the comparison at the end catches any file that a refused call
    // creates or removes.
    auto before = names_in(dir.path());
    auto got = read_latest_bars(*h, "A:B", k1m, 10);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, kShuttingDownText);
    EXPECT_EQ(got.error().code, 4);
    auto again = registry.open(dir.path());
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, kShuttingDownText);
    EXPECT_EQ(names_in(dir.path()), before);
}

// A registry opened again after its shutdown (the tests' next workspace in
// the same process) makes its caches anew; a handle from before stays shut.
TEST(BarCacheShutdown, AReopenedRegistryOpensAgainAndAnOldHandleStaysShut) {
    TempDir dir;
    BarCacheRegistry registry;
    auto old = registry.open(dir.path());
    ASSERT_TRUE(old && write_bars(*old, "A:B", k1m, minute_bars(3)).has_value());
    registry.shutdown();
    EXPECT_TRUE(registry.closed());
    // Until reopen is called, the registry refuses every folder, even one it had open before.
    ASSERT_FALSE(registry.open(dir.path()).has_value());
    registry.reopen();
    EXPECT_FALSE(registry.closed());
    auto again = registry.open(dir.path());
    ASSERT_TRUE(again.has_value()) << again.error().message;
    // Shutdown lets go of the file but keeps its contents, so the three bars are still there.
    auto got = read_latest_bars(*again, "A:B", k1m, 10);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->size(), 3u);
    // The old handle is tied to the cache that was shut, so it stays refused although the same
    // folder works again.
    auto stale = read_latest_bars(*old, "A:B", k1m, 10);
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().message, kShuttingDownText);
}

TEST(BarCacheShutdown, GivesUpOnAHeldLockFileInBoundedTime) {
    TempDir dir;
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value());
    // The lock is taken in this process, but on a file opened separately, so it shuts the registry
    // out as another process would.
    auto held = lock_bar_cache(dir.path());  // another process sits on the lock file
    ASSERT_TRUE(held.has_value());
    TempDir logs;
    // Sends the diagnostics to a second folder, so that the log doesn't land among the cache's
    // files.
    const orv::test::LogPathScope log_here(logs / "diagnostics.log");
    auto start = std::chrono::steady_clock::now();
    registry.shutdown(std::chrono::milliseconds(200));
    // Compared with the general hang deadline and not with 200 ms, so a slow machine doesn't fail
    // the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, orv::test::kHangDeadline);
    // Its marker stays locked until this process lets go of the cache.
    EXPECT_TRUE(there(dir / "bars.db.open"));
    std::ifstream in(logs / "diagnostics.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("BAR CACHE"), std::string::npos) << text;
    EXPECT_NE(text.find("gave up waiting for bars.db.lock"), std::string::npos) << text;
    EXPECT_NE(text.find("still held by another process after 200 ms"), std::string::npos) << text;
}

// Several threads, each with its own connection, store and read their own
// series while another keeps marking the file damaged: every answer is
// right or an error, nothing hangs, and the cache works afterwards.
TEST(BarCacheThreads, ConcurrentUsersAndDamage) {
    TempDir dir;
    BarCacheRegistry registry;
    // The threads only count; the checks are made after they have been joined.
    std::atomic<int> wrong{0}, answered{0};
    std::vector<std::thread> users;
    for (int u = 0; u < 4; ++u) {
        users.emplace_back([&, u] {
            auto h = registry.open(dir.path());
            for (int round = 0; round < 40; ++round) {
                // A failed open costs one round and is tried again in the next.
                if (!h) {
                    h = registry.open(dir.path());
                    continue;
                }
                const std::string sym = "T:" + std::to_string(u);
                // The second argument changes with each round, so bars left from an earlier round
                // can be told from the ones just written.
                auto bars = minute_bars(200, 10 * u + round);
                // A failed write or read is allowed here and skips the round. Only answers that
                // did arrive are judged.
                if (!write_bars(*h, sym, k1m, bars)) continue;
                auto got = read_latest_bars(*h, sym, k1m, 1000);
                if (!got) continue;
                ++answered;
                // Either this round's bars, or (after a rebuild in between) none.
                bool right = got->empty() || (got->size() == bars.size() && got->back().close == bars.back().close);
                if (!right) ++wrong;
            }
        });
    }
    // Five marks, 15 ms apart, are meant to fall between the users' writes and reads.
    std::thread damager([&] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            (void)mark_bar_cache_damaged(dir.path());
        }
    });
    for (auto& t : users) t.join();
    damager.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without this, a run in which every call failed would pass.
    EXPECT_GT(answered.load(), 0);
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value()) << h.error().message;
    ASSERT_TRUE(write_bars(*h, "AFTER:X", k1m, minute_bars(5)).has_value());
    auto got = read_latest_bars(*h, "AFTER:X", k1m, 10);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->size(), 5u);
}

}  // namespace
