// Two real processes sharing one cache folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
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

using orv::test::k1m;

using namespace orv::data;
using orv::core::Timeframe;
using orv::core::TimeUnit;
using orv::platform::lock_is_held;
using orv::series::Bar;
using orv::test::TempDir;
namespace fs = std::filesystem;

// Bars one minute apart whose prices climb by 0.5 and start over every 500 bars: with base 50, bar
// 499 opens at 299.5 and bar 500 at 50 again. The volume is the bar's index, so bars with equal
// prices still differ. With the whole-number bases used here, each price is a multiple of a
// quarter, which a double holds exactly.
std::vector<Bar> ramp_bars(int n, std::int64_t start, double base) {
    std::vector<Bar> out;
    for (int i = 0; i < n; ++i) {
        double p = base + (i % 500) * 0.5;
        out.push_back(Bar{start + i * 60'000LL, p, p + 1, p - 1, p + 0.25, double(i)});
    }
    return out;
}

// Compares all six fields with no tolerance, since the cache must give back exactly what was
// stored. The size check comes first and keeps b[i] in range.
bool same(const std::vector<Bar>& a, const std::vector<Bar>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].open != b[i].open || a[i].high != b[i].high || a[i].low != b[i].low ||
            a[i].close != b[i].close || a[i].volume != b[i].volume)
            return false;
    return true;
}

// The child end of the pipes: one byte per message.
struct Link {
    // The child reads from `in` and writes to `out`. The parent holds the opposite ends.
    int in = -1, out = -1;
    char receive() const {
        char c = 0;
        // A closed pipe reads as zero bytes and gives '\0'. No step waits for that letter, so a
        // child whose parent is gone returns its error code instead of blocking.
        return ::read(in, &c, 1) == 1 ? c : '\0';
    }
    // The negation uses up the result of write, because a bare cast to void doesn't quiet GCC's
    // unused-result warning.
    void send(char c) const { (void)!::write(out, &c, 1); }
};

// A forked process running `body`; it never returns into the test framework.
class Peer {
public:
    // Each test makes its Peer before its own registry, so the child inherits no open cache. An
    // flock lock would be shared across the fork, and an SQLite connection must not be carried
    // over one.
    explicit Peer(std::function<int(const Link&)> body) {
        int down[2], up[2];
        EXPECT_EQ(::pipe(down), 0);
        EXPECT_EQ(::pipe(up), 0);
        pid_ = ::fork();
        // Each side closes the two pipe ends it doesn't use. If the child kept down[1], its own
        // read could never see the end of the pipe.
        if (pid_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            // The body's registry and handles are destroyed when it returns, so a clean release is
            // complete before _exit. That call skips the exit handlers and static destructors
            // copied from the parent.
            int code = body(Link{down[0], up[1]});
            ::_exit(code);
        }
        ::close(down[0]);
        ::close(up[1]);
        to_ = down[1];
        from_ = up[0];
    }
    ~Peer() {
        // Runs when a failed ASSERT left the test early, so no child outlives it. The check
        // matters: kill with -1 would signal every process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(to_);
        ::close(from_);
    }
    void send(char c) { (void)!::write(to_, &c, 1); }
    // The child's next message, or '\0' at the hang deadline.
    char receive() {
        pollfd p{from_, POLLIN, 0};
        // Waits for a message up to the deadline. If the child has died, poll reports the closed
        // pipe at once and the read below gives '\0', so the test doesn't sit out the whole wait.
        if (::poll(&p, 1, static_cast<int>(orv::test::kHangDeadline.count())) != 1) return '\0';
        char c = 0;
        return ::read(from_, &c, 1) == 1 ? c : '\0';
    }
    // Blocks with no deadline, so call it after telling the child to finish.
    int wait_exit() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // The bodies return a different small number for each failed step. Death by a signal gives
        // 128 plus its number, as in a shell: SIGKILL is 9 and gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // SIGKILL can't be caught, so no destructor in the child removes a marker or closes the
    // database. Waiting for the child also means its files are closed and its locks dropped on
    // return.
    void crash() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

// Both series start at the same time but from different prices, so a mix-up between the two
// symbols shows in the first bar.
const std::vector<Bar> kChildBars = ramp_bars(3'000, 1'600'000'000'000, 50);
const std::vector<Bar> kParentBars = ramp_bars(2'000, 1'600'000'000'000, 70);

TEST(BarCacheProcesses, BothAttachedAtOnce) {
    TempDir dir;
    // The child works on a forked copy of memory, where a failed EXPECT would go unnoticed by the
    // parent. Its findings travel as letters and an exit code instead.
    Peer child([&](const Link& link) {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        if (!h) return 1;
        link.send('a');
        if (link.receive() != 'w') return 2;
        if (!write_bars(*h, "CHILD:X", k1m, kChildBars)) return 3;
        link.send('w');
        if (link.receive() != 'r') return 4;
        // The limit is far above the 2,000 bars stored, so it can't be what shortens the answer.
        auto theirs = read_latest_bars(*h, "PARENT:X", k1m, 40'000);
        link.send(theirs && same(*theirs, kParentBars) ? 'y' : 'n');
        if (link.receive() != 'q') return 5;
        return 0;  // the registry goes cleanly
    });
    ASSERT_EQ(child.receive(), 'a');
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value()) << h.error().message;
    // The child attached first and holds the unnumbered marker; this process got the next name.
    EXPECT_TRUE(lock_is_held(dir / "bars.db.open"));
    EXPECT_TRUE(lock_is_held(dir / "bars.db.open.1"));
    ASSERT_TRUE(write_bars(*h, "PARENT:X", k1m, kParentBars).has_value());
    child.send('w');
    ASSERT_EQ(child.receive(), 'w');
    auto theirs = read_latest_bars(*h, "CHILD:X", k1m, 40'000);
    ASSERT_TRUE(theirs.has_value());
    EXPECT_TRUE(same(*theirs, kChildBars));
    child.send('r');
    EXPECT_EQ(child.receive(), 'y');
    child.send('q');
    EXPECT_EQ(child.wait_exit(), 0);
    // The child's clean exit removed its own marker. This process keeps ".1" and isn't renumbered.
    EXPECT_FALSE(fs::exists(dir / "bars.db.open"));
    EXPECT_TRUE(lock_is_held(dir / "bars.db.open.1"));
}

TEST(BarCacheProcesses, OneCrashesWhileAttached) {
    TempDir dir;
    Peer child([&](const Link& link) {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        if (!h || !write_bars(*h, "CHILD:X", k1m, kChildBars)) return 1;
        link.send('a');
        link.receive();  // killed while waiting here
        return 0;
    });
    ASSERT_EQ(child.receive(), 'a');
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value());
    // The kill comes after this side attached, so the cache stays in use throughout and the dead
    // child's committed bars are read through a handle that was open before.
    child.crash();
    // The dead process's marker is left behind, but no longer locked.
    ASSERT_TRUE(fs::exists(dir / "bars.db.open"));
    EXPECT_FALSE(lock_is_held(dir / "bars.db.open"));
    auto got = read_latest_bars(*h, "CHILD:X", k1m, 40'000);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(same(*got, kChildBars));

    // The next process to attach checks the file, deletes the stale marker
    // and takes its name.
    BarCacheRegistry next;
    auto n = next.open(dir.path());
    ASSERT_TRUE(n.has_value()) << n.error().message;
    EXPECT_TRUE(lock_is_held(dir / "bars.db.open"));
    EXPECT_TRUE(lock_is_held(dir / "bars.db.open.1"));
    // The check found a sound file, so nothing was set aside.
    EXPECT_FALSE(fs::exists(dir / "bars.db.broken"));
    auto again = read_latest_bars(*n, "CHILD:X", k1m, 40'000);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(same(*again, kChildBars));
}

// The newest transactions live only in the WAL of a process that died; the
// WAL is then lost. The cache may come back older, or empty, but never wrong.
TEST(BarCacheProcesses, MissingWalAfterACrash) {
    TempDir dir;
    const auto first = ramp_bars(5'000, 1'600'000'000'000, 10);
    // Starts one minute after the last bar of the first batch, so the two join without
    // overlapping.
    auto second = ramp_bars(5'000, 1'600'000'000'000 + 5'000 * 60'000LL, 20);
    for (auto& b : second) b.close += 1000;  // later bars differ from anything in the first batch
    Peer child([&](const Link& link) {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        if (!h || !write_bars(*h, "S:X", k1m, first)) return 1;
        // Copies the WAL into bars.db and cuts it to nothing. The first batch is then in the main
        // file, and the second one's commits go to a new WAL.
        auto cp = run_cache_operation(*h, [](CacheDb& db) { return db.exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
        if (!cp || !write_bars(*h, "S:X", k1m, second)) return 2;
        link.send('a');
        link.receive();
        return 0;
    });
    ASSERT_EQ(child.receive(), 'a');
    child.crash();
    // A clean close of the last connection would have deleted the WAL; the kill left it there.
    ASSERT_TRUE(fs::exists(dir / "bars.db-wal"));
    fs::remove(dir / "bars.db-wal");

    std::vector<Bar> all = first;
    all.insert(all.end(), second.begin(), second.end());
    BarCacheRegistry registry;
    // Starts as an error so that the loop runs. It stops at the first answer, since an open or a
    // read may fail while the cache recovers.
    CacheResult<std::vector<Bar>> got = std::unexpected(CacheError{});
    for (int i = 0; i < 3 && !got; ++i) {
        auto h = registry.open(dir.path());
        if (!h) continue;
        got = read_latest_bars(*h, "S:X", k1m, 40'000);
    }
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // A part of the first batch, or any bar of the second, fails here.
    EXPECT_TRUE(got->empty() || same(*got, first)) << got->size() << " bars";
}

TEST(BarCacheProcesses, DamageFoundByOneWhileTheOtherIsAttached) {
    TempDir dir;
    Peer child([&](const Link& link) {
        BarCacheRegistry registry;
        auto h = registry.open(dir.path());
        if (!h) return 1;
        link.send('a');
        if (link.receive() != 'c') return 2;
        // A fresh connection meets the damaged pages.
        auto fresh = registry.open(dir.path());
        CacheResult<std::vector<Bar>> got =
            fresh ? read_latest_bars(*fresh, "P:X", k1m, 40'000) : std::unexpected(fresh.error());
        if (got) return 3;
        // The fresh connection may report the damage itself or already be told to wait; both count
        // as found.
        link.send(is_damage(got.error()) || got.error().message == kWaitingText ? 'd' : 'n');
        // The handle from before the damage must be refused too, as the parent is still attached.
        auto waiting = read_latest_bars(*h, "P:X", k1m, 40'000);
        link.send(!waiting && waiting.error().message == kWaitingText ? 'w' : 'n');
        if (link.receive() != 'x') return 4;
        auto after = read_latest_bars(*h, "P:X", k1m, 40'000);
        link.send(after && after->empty() ? 'e' : 'n');
        if (link.receive() != 'q') return 5;
        return 0;
    });
    ASSERT_EQ(child.receive(), 'a');
    BarCacheRegistry registry;
    auto h = registry.open(dir.path());
    ASSERT_TRUE(h.has_value());
    const auto bars = ramp_bars(30'000, 1'600'000'000'000, 100);
    ASSERT_TRUE(write_bars(*h, "P:X", k1m, bars).has_value());
    // Moves the bars into bars.db. Pages still in the WAL would be read from there and hide the
    // damage done to the file.
    ASSERT_TRUE(run_cache_operation(*h, [](CacheDb& db) { return db.exec("PRAGMA wal_checkpoint(TRUNCATE)"); }));
    {
        auto size = fs::file_size(dir / "bars.db");
        std::mt19937 rng(7);
        std::fstream f(dir / "bars.db", std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites pages 12, 17, 22 and so on, counted from zero, and leaves the file's header
        // alone. The stream closes with this block, so the bytes are written before the child is
        // told.
        for (std::uintmax_t page = 12; page * 4096 < size; page += 5) {
            f.seekp(std::streamoff(page * 4096));
            for (int i = 0; i < 4096; ++i) f.put(char(rng() & 0xff));
        }
    }
    child.send('c');
    ASSERT_EQ(child.receive(), 'd');
    ASSERT_EQ(child.receive(), 'w');
    // Marked, but not set aside while this process is attached.
    EXPECT_TRUE(fs::exists(dir / "bars.db.corrupt"));
    EXPECT_FALSE(fs::exists(dir / "bars.db.broken"));
    // This side's next operation rebuilds, and works on the fresh file.
    auto mine = read_latest_bars(*h, "P:X", k1m, 40'000);
    ASSERT_TRUE(mine.has_value()) << mine.error().message;
    EXPECT_TRUE(mine->empty());
    EXPECT_TRUE(fs::exists(dir / "bars.db.broken"));
    EXPECT_FALSE(fs::exists(dir / "bars.db.corrupt"));
    child.send('x');
    // The child's old handle now reads the rebuilt file, where the series is empty.
    EXPECT_EQ(child.receive(), 'e');
    child.send('q');
    EXPECT_EQ(child.wait_exit(), 0);
}

}  // namespace
