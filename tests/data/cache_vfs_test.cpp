// Page checksums of the bar cache files, with real files: damage inside a
// page of the database or of its write-ahead log is found and the file set
// aside; a process killed without a checkpoint keeps every committed write.
#include "data/cache_vfs.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "data/bar_cache.hpp"
#include "data/cached_bars.hpp"
#include "tests/data/cache_bars.hpp"
#include "tests/support/hang.hpp"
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

constexpr std::int64_t kStart = 1'600'000'000'000;

bool same_bar(const Bar& a, const Bar& b) {
    return a.time == b.time && a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close &&
           a.volume == b.volume;
}

std::vector<unsigned char> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_random(const fs::path& p, std::uint64_t at, int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(std::streamoff(at));
    std::vector<char> old(std::size_t(n), 0);
    f.read(old.data(), n);
    f.seekp(std::streamoff(at));
    for (int i = 0; i < n; ++i) {
        char c;
        do c = char(rng() & 0xff);
        while (c == old[std::size_t(i)]);  // every byte really changes
        f.put(c);
    }
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

int page_size_of(const std::vector<unsigned char>& db) {
    int size = db[16] << 8 | db[17];
    return size == 1 ? 65536 : size;
}

bool holds(const unsigned char* page, int n, std::string_view text) {
    return std::string_view(reinterpret_cast<const char*>(page), std::size_t(n)).find(text) != std::string_view::npos;
}

// One frame of a write-ahead log: where its page starts, its page number, and
// whether it ends a transaction.
struct Frame {
    std::uint64_t page_at;
    std::uint32_t pgno;
    bool commit;
};

std::vector<Frame> wal_frames(const std::vector<unsigned char>& wal, int& page_size) {
    std::vector<Frame> out;
    if (wal.size() < 32) return out;
    page_size = int(be32(&wal[8]));
    for (std::size_t at = 32; at + 24 + std::size_t(page_size) <= wal.size(); at += 24 + std::size_t(page_size))
        out.push_back(Frame{at + 24, be32(&wal[at]), be32(&wal[at + 4]) != 0});
    return out;
}

// A forked process that runs `body`, reports 'd' (or 'f' on failure) and then
// waits to be killed. The body opens the cache with `open_forever`, so that
// nothing closes it before the kill.
class Crasher {
public:
    explicit Crasher(std::function<bool()> body) {
        int up[2];
        EXPECT_EQ(::pipe(up), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            char c = body() ? 'd' : 'f';
            (void)!::write(up[1], &c, 1);
            for (;;) ::pause();
        }
        ::close(up[1]);
        from_ = up[0];
    }
    ~Crasher() {
        kill();
        ::close(from_);
    }
    char receive() {
        pollfd p{from_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(orv::test::kHangDeadline.count())) != 1) return '\0';
        char c = 0;
        return ::read(from_, &c, 1) == 1 ? c : '\0';
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int from_ = -1;
};

const BarCacheHandle* open_forever(const fs::path& dir) {
    auto* registry = new BarCacheRegistry;
    auto* h = new CacheResult<BarCacheHandle>(registry->open(dir));
    return *h ? &**h : nullptr;
}

CacheResult<void> exec(const BarCacheHandle& h, const char* sql) {
    return run_cache_operation(h, [&](CacheDb& db) { return db.exec(sql); });
}

// Reads until the cache answers; failures are allowed on the way, wrong bars never.
CacheResult<std::vector<Bar>> read_answered(BarCacheRegistry& registry, const fs::path& dir, std::string_view sym,
                                            const std::vector<Bar>& written) {
    CacheResult<std::vector<Bar>> got = std::unexpected(CacheError{});
    for (int i = 0; i < 4 && !got; ++i) {
        auto h = registry.open(dir);
        if (!h) continue;
        got = read_latest_bars(*h, sym, k1m, 100'000);
        expect_no_wrong_bars(got, written);
    }
    return got;
}

TEST(CacheVfs, ChecksumSeesEveryByte) {
    std::vector<unsigned char> page(4088);
    std::mt19937 rng(7);
    for (auto& b : page) b = static_cast<unsigned char>(rng());
    const auto base = page_checksum(page.data(), page.size());
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(2047), std::size_t(4080), std::size_t(4087)}) {
        for (int bit = 0; bit < 8; ++bit) {
            auto flipped = page;
            flipped[i] ^= static_cast<unsigned char>(1 << bit);
            EXPECT_NE(page_checksum(flipped.data(), flipped.size()), base) << "byte " << i << " bit " << bit;
        }
    }
}

// Every page of a closed cache file holds the checksum of the rest of it.
void expect_every_page_sealed(const fs::path& path) {
    const auto db = read_file(path);
    ASSERT_GE(db.size(), 100u);
    EXPECT_EQ(db[20], kPageChecksumBytes);
    const int n = page_size_of(db);
    ASSERT_EQ(db.size() % std::size_t(n), 0u);
    for (std::size_t at = 0; at < db.size(); at += std::size_t(n)) {
        std::uint64_t stored = 0;
        for (int i = 7; i >= 0; --i) stored = stored << 8 | db[at + std::size_t(n) - 8 + std::size_t(i)];
        ASSERT_EQ(page_checksum(&db[at], std::size_t(n - 8)), stored) << "page " << at / std::size_t(n) + 1;
    }
}

TEST(CacheVfs, NewFilesCarryAChecksumOnEveryPage) {
    TempDir dir;
    const auto bars = minute_bars(20'000, kStart, 100);
    {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        ASSERT_TRUE(h.has_value()) << h.error().message;
        ASSERT_TRUE(write_bars(*h, "A:B", k1m, bars).has_value());
    }
    ASSERT_FALSE(fs::exists(dir / "bars.db-wal"));  // checkpointed at close
    expect_every_page_sealed(dir / "bars.db");
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value());
    auto got = read_latest_bars(*h, "A:B", k1m, 40'000);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    ASSERT_EQ(got->size(), bars.size());
    EXPECT_TRUE(same_bar(got->front(), bars.front()) && same_bar(got->back(), bars.back()));
}

// Compacting the file (as clearing the cache does) rewrites every page; the
// copies carry checksums too.
TEST(CacheVfs, CompactedFilesKeepTheirChecksums) {
    TempDir dir;
    const auto kept = minute_bars(5'000, kStart, 60);
    {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        ASSERT_TRUE(h.has_value()) << h.error().message;
        ASSERT_TRUE(write_bars(*h, "GONE:X", k1m, minute_bars(20'000, kStart, 100)).has_value());
        ASSERT_TRUE(write_bars(*h, "KEPT:X", k1m, kept).has_value());
        ASSERT_TRUE(delete_bar_series(*h, "GONE:X", k1m).has_value());
        ASSERT_TRUE(exec(*h, "VACUUM").has_value());
        auto got = read_latest_bars(*h, "KEPT:X", k1m, 40'000);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->size(), kept.size());
    }
    expect_every_page_sealed(dir / "bars.db");
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value());
    auto got = read_latest_bars(*h, "KEPT:X", k1m, 40'000);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->size(), kept.size());
}

// A file made before checksums (no reserved bytes) opens, reads and takes
// writes, and stays as it was made.
TEST(CacheVfs, FilesWithoutReservedBytesStillWork) {
    TempDir dir;
    const auto old_bars = minute_bars(3'000, kStart, 40);
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "bars.db").c_str(), &raw), SQLITE_OK);
        std::string sql =
            "PRAGMA journal_mode = WAL;"
            "CREATE TABLE bars (sym TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL, o REAL NOT NULL,"
            " h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL NOT NULL, PRIMARY KEY (sym, tf, t))"
            " WITHOUT ROWID;"
            "CREATE TABLE symbols (id TEXT PRIMARY KEY, source TEXT NOT NULL, description TEXT NOT NULL,"
            " kind TEXT NOT NULL, currency TEXT NOT NULL, tick REAL NOT NULL, tz TEXT NOT NULL,"
            " lot REAL NOT NULL DEFAULT 0);"
            "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO meta VALUES ('bars_version', '2'), ('yahoo_now_points', '1');"
            "BEGIN;";
        ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO bars VALUES ('OLD:X', '1m', ?1, ?2, ?3, ?4, ?5, ?6)", -1,
                                     &insert, nullptr),
                  SQLITE_OK);
        for (const auto& b : old_bars) {
            sqlite3_bind_int64(insert, 1, b.time);
            double values[] = {b.open, b.high, b.low, b.close, b.volume};
            for (int i = 0; i < 5; ++i) sqlite3_bind_double(insert, i + 2, values[i]);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    ASSERT_EQ(read_file(dir / "bars.db")[20], 0);
    const auto new_bars = minute_bars(5'000, kStart, 90);
    {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        ASSERT_TRUE(h.has_value()) << h.error().message;
        auto got = read_latest_bars(*h, "OLD:X", k1m, 40'000);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        ASSERT_EQ(got->size(), old_bars.size());
        for (std::size_t i = 0; i < got->size(); ++i) ASSERT_TRUE(same_bar((*got)[i], old_bars[i])) << i;
        ASSERT_TRUE(write_bars(*h, "NEW:X", k1m, new_bars).has_value());
        auto back = read_latest_bars(*h, "NEW:X", k1m, 40'000);
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ(back->size(), new_bars.size());
    }
    EXPECT_FALSE(fs::exists(dir / "bars.db.broken"));
    EXPECT_EQ(read_file(dir / "bars.db")[20], 0);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "bars.db").c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(raw);
}

// 16 random bytes inside one page of a closed cache: the read that meets
// them is damage, the file is set aside, and no answer holds a wrong bar.
TEST(CacheVfs, RandomBytesInADatabasePage) {
    struct Case {
        const char* what;
        double where;  // which page, as a share of the file (0 is the first)
        int offset;    // bytes into the page; negative counts from its end
    } cases[] = {
        {"a bars page in the middle", 0.5, 2000},
        {"the last page, over its checksum", 1.0, -16},
        {"the first page, after the header", 0.0, 1000},
        {"a bars page near the start, at its cell pointers", 0.1, 8},
        {"the file header's page size and reserve", 0.0, 16},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto written = minute_bars(20'000, kStart, 100);
        {
            BarCacheRegistry registry;
            auto h = registry.open(dir.path());
            ASSERT_TRUE(h && write_bars(*h, "BINANCE:BTCUSDT", k1m, written).has_value());
        }
        const auto db = read_file(dir / "bars.db");
        const int n = page_size_of(db);
        const std::size_t pages = db.size() / std::size_t(n);
        std::size_t page = std::min(pages - 1, std::size_t(c.where * double(pages)));
        const std::size_t in_page = c.offset >= 0 ? std::size_t(c.offset) : std::size_t(n + c.offset);
        write_random(dir / "bars.db", page * std::size_t(n) + in_page, 16, seed++);

        BarCacheRegistry registry;
        auto got = read_answered(registry, dir.path(), "BINANCE:BTCUSDT", written);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_TRUE(got->empty()) << got->size() << " bars came back from a damaged file";
        EXPECT_TRUE(fs::exists(dir / "bars.db.broken"));
        EXPECT_FALSE(fs::exists(dir / "bars.db.corrupt"));
    }
}

// One bit flipped in the header's reserve byte (8 becomes 0) would make the
// file look as if it was made before checksums; it is damage all the same.
TEST(CacheVfs, AFlippedReserveBitIsDamage) {
    TempDir dir;
    const auto written = minute_bars(5'000, kStart, 100);
    {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        ASSERT_TRUE(h && write_bars(*h, "A:B", k1m, written).has_value());
    }
    {
        std::fstream f(dir / "bars.db", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.put(char(kPageChecksumBytes ^ 8));
    }
    BarCacheRegistry registry;
    auto got = read_answered(registry, dir.path(), "A:B", written);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_TRUE(got->empty());
    EXPECT_TRUE(fs::exists(dir / "bars.db.broken"));
}

// The same inside a page of the write-ahead log while another user still
// holds the cache open (the log lives as long as it does).
TEST(CacheVfs, RandomBytesInALogPage) {
    TempDir dir;
    std::vector<Bar> written;
    BarCacheRegistry writer;
    auto w = writer.open(dir.path());
    ASSERT_TRUE(w.has_value());
    for (int t = 0; t < 3; ++t) {
        auto part = minute_bars(2'000, kStart + t * 2'000 * 60'000LL, 100 + t);
        ASSERT_TRUE(write_bars(*w, "WAL:SERIES", k1m, part).has_value());
        written.insert(written.end(), part.begin(), part.end());
    }
    const auto wal = read_file(dir / "bars.db-wal");
    int n = 0;
    const auto frames = wal_frames(wal, n);
    ASSERT_FALSE(frames.empty());
    // The newest image of a bars page, which is what a reader is given.
    const Frame* target = nullptr;
    for (const auto& f : frames)
        if (wal[f.page_at] == 0x0a && holds(&wal[f.page_at], n, "WAL:SERIES")) target = &f;
    ASSERT_NE(target, nullptr);
    for (const auto& f : frames)
        if (f.pgno == target->pgno && f.page_at > target->page_at) target = &f;
    write_random(dir / "bars.db-wal", target->page_at + std::uint64_t(n) / 2, 16, 99);

    BarCacheRegistry reader;
    auto r = reader.open(dir.path());
    ASSERT_TRUE(r.has_value()) << r.error().message;
    auto got = read_latest_bars(*r, "WAL:SERIES", k1m, 100'000);
    expect_no_wrong_bars(got, written);
    ASSERT_FALSE(got.has_value()) << "a damaged log page was read without complaint";
    EXPECT_TRUE(is_damage(got.error())) << got.error().message;
    EXPECT_EQ(got.error().extended_code, SQLITE_IOERR_DATA);

    // The writer's next operation rebuilds; then both work on a fresh file.
    auto mine = read_latest_bars(*w, "WAL:SERIES", k1m, 100'000);
    expect_no_wrong_bars(mine, written);
    ASSERT_TRUE(mine.has_value()) << mine.error().message;
    EXPECT_TRUE(mine->empty());
    EXPECT_TRUE(fs::exists(dir / "bars.db.broken"));
    auto again = read_latest_bars(*r, "WAL:SERIES", k1m, 100'000);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_TRUE(again->empty());
}

// Damage in the log of a process that was killed: recovery ends the log at
// the damaged frame, as for a torn write. Earlier transactions stay, later
// ones are gone, and nothing wrong is read.
TEST(CacheVfs, RandomBytesInTheLogOfAKilledProcess) {
    TempDir dir;
    std::vector<std::vector<Bar>> parts;
    for (int t = 0; t < 4; ++t) parts.push_back(minute_bars(1'500, kStart, 100 + 10 * t));
    auto sym = [](int t) { return "KILL:" + std::to_string(t); };
    Crasher child([&] {
        auto* h = open_forever(dir.path());
        if (!h) return false;
        for (int t = 0; t < 4; ++t)
            if (!write_bars(*h, sym(t), k1m, parts[std::size_t(t)])) return false;
        return true;
    });
    ASSERT_EQ(child.receive(), 'd');
    child.kill();

    const auto wal = read_file(dir / "bars.db-wal");
    int n = 0;
    const auto frames = wal_frames(wal, n);
    const Frame* target = nullptr;
    for (const auto& f : frames)
        if (!target && wal[f.page_at] == 0x0a && holds(&wal[f.page_at], n, sym(2))) target = &f;
    ASSERT_NE(target, nullptr);
    write_random(dir / "bars.db-wal", target->page_at + std::uint64_t(n) / 2, 16, 5);

    BarCacheRegistry registry;
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(sym(t));
        auto got = read_answered(registry, dir.path(), sym(t), parts[std::size_t(t)]);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        if (t < 2) EXPECT_EQ(got->size(), parts[std::size_t(t)].size());
        else EXPECT_TRUE(got->empty() || got->size() == parts[std::size_t(t)].size()) << got->size();
    }
}

// Bars written in several transactions by a process that is then killed,
// with no checkpoint after them: every committed bar is there on reopening.
// The log's own frame checksums must cover the pages as written, page
// checksums included, or recovery would end the log early.
TEST(CacheVfs, KilledWithoutCheckpointKeepsEveryCommit) {
    struct Case {
        const char* what;
        const char* before;  // run on the writer's connection first
        bool checkpoint_midway;
    } cases[] = {
        {"automatic checkpoints", nullptr, false},
        {"no checkpoints at all", "PRAGMA wal_autocheckpoint = 0", false},
        {"log restarted midway", "PRAGMA wal_autocheckpoint = 0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Series by symbol, as they must read back after all the writes.
        std::map<std::string, std::map<std::int64_t, Bar>> expected;
        struct Write {
            std::string sym;
            std::vector<Bar> bars;
        };
        std::vector<Write> writes;
        writes.push_back({"BIG:X", minute_bars(40'000, kStart, 100)});  // larger than the page cache
        writes.push_back({"SMALL:Y", minute_bars(500, kStart, 7)});
        auto changed = minute_bars(1'000, kStart + 10'000 * 60'000LL, 300);  // replaces stored bars
        writes.push_back({"BIG:X", changed});
        for (int i = 0; i < 6; ++i)
            writes.push_back({"MANY:" + std::to_string(i), minute_bars(100 + 37 * i, kStart + i * 1'000'000LL, i)});
        writes.push_back({"BIG:X", minute_bars(50, kStart + 40'000 * 60'000LL, 900)});  // appended
        for (const auto& w : writes)
            for (const auto& b : w.bars) expected[w.sym][b.time] = b;

        Crasher child([&] {
            auto* h = open_forever(dir.path());
            if (!h) return false;
            if (c.before && !exec(*h, c.before)) return false;
            for (std::size_t i = 0; i < writes.size(); ++i) {
                if (c.checkpoint_midway && i == 3 && !exec(*h, "PRAGMA wal_checkpoint(TRUNCATE)")) return false;
                if (!write_bars(*h, writes[i].sym, k1m, writes[i].bars)) return false;
            }
            return true;
        });
        ASSERT_EQ(child.receive(), 'd');
        child.kill();
        ASSERT_TRUE(fs::exists(dir / "bars.db-wal"));
        ASSERT_GT(fs::file_size(dir / "bars.db-wal"), 0u);

        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        ASSERT_TRUE(h.has_value()) << h.error().message;
        for (const auto& [sym, bars] : expected) {
            SCOPED_TRACE(sym);
            auto got = read_latest_bars(*h, sym, k1m, 100'000);
            ASSERT_TRUE(got.has_value()) << got.error().message;
            ASSERT_EQ(got->size(), bars.size());
            std::size_t i = 0;
            for (const auto& [t, b] : bars) ASSERT_TRUE(same_bar((*got)[i++], b)) << "bar at " << t;
        }
        EXPECT_FALSE(fs::exists(dir / "bars.db.broken"));
    }
}

// Two processes append to the same log in turn, each frame chained from one
// the other wrote; both are killed, and every commit of both is there.
TEST(CacheVfs, TwoWritersKilledKeepEveryCommit) {
    TempDir dir;
    constexpr int kRounds = 12;
    auto bars_of = [](int who, int round) {
        return minute_bars(300 + 41 * round, kStart + round * 500'000LL, 10 * who + round);
    };
    auto writer = [&](int who) {
        return [&, who] {
            auto* h = open_forever(dir.path());
            if (!h || !exec(*h, "PRAGMA wal_autocheckpoint = 0")) return false;
            for (int round = 0; round < kRounds; ++round) {
                auto bars = bars_of(who, round);
                // Both write into one series as well, so pages change hands.
                if (!write_bars(*h, "W:" + std::to_string(who), k1m, bars)) return false;
                for (auto& b : bars) b.time += who;
                if (!write_bars(*h, "W:SHARED", k1m, bars)) return false;
            }
            return true;
        };
    };
    {
        Crasher a(writer(0));
        Crasher b(writer(1));
        ASSERT_EQ(a.receive(), 'd');
        ASSERT_EQ(b.receive(), 'd');
    }
    ASSERT_GT(fs::file_size(dir / "bars.db-wal"), 0u);

    std::map<std::string, std::map<std::int64_t, Bar>> expected;
    for (int who = 0; who < 2; ++who)
        for (int round = 0; round < kRounds; ++round)
            for (auto b : bars_of(who, round)) {
                expected["W:" + std::to_string(who)][b.time] = b;
                b.time += who;
                expected["W:SHARED"][b.time] = b;
            }
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value()) << h.error().message;
    for (const auto& [sym, bars] : expected) {
        SCOPED_TRACE(sym);
        auto got = read_latest_bars(*h, sym, k1m, 100'000);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        ASSERT_EQ(got->size(), bars.size());
        std::size_t i = 0;
        for (const auto& [t, b] : bars) ASSERT_TRUE(same_bar((*got)[i++], b)) << "bar at " << t;
    }
}

}  // namespace
