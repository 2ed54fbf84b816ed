/*
 * Takes locks on files in a temporary folder from two openings and from a forked child, and checks
 * who is refused and when a lock becomes free. The last test covers which links count as web
 * links.
 */
#include "platform/lock_file.hpp"
#include "platform/open.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace orv::platform {
namespace {

TEST(LockFile, SecondOpenInSameProcessIsRefusedUntilReleased) {
    test::TempDir dir;
    auto path = dir / "orvantis-app.lock";
    auto a = LockFile::open(path);
    ASSERT_TRUE(a);
    ASSERT_TRUE(*a->try_lock());
    EXPECT_TRUE(lock_is_held(path));

    // The lock belongs to the opening, not the process; per-process locks such as POSIX fcntl ones
    // would let this second opening in.
    auto b = LockFile::open(path);
    ASSERT_TRUE(b);
    EXPECT_FALSE(*b->try_lock());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(*b->lock_for(std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));

    a->unlock();
    EXPECT_TRUE(*b->try_lock());
    EXPECT_EQ(*b->length(), 0u);  // the lock file stays empty
}

TEST(LockFile, ProbeLeavesAnUnheldFileUnlocked) {
    test::TempDir dir;
    auto path = dir / "x.lock";
    EXPECT_FALSE(lock_is_held(path));
    // The probe creates a missing file and leaves it there.
    EXPECT_TRUE(std::filesystem::exists(path));
    auto a = LockFile::open(path);
    EXPECT_TRUE(*a->try_lock());
}

TEST(LockFile, KilledHolderReleasesItsLock) {
    test::TempDir dir;
    auto path = dir / "held.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        auto f = LockFile::open(path);
        bool ok = f && f->try_lock().value_or(false);
        char c = ok ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has tried its lock, so the probe below can't run too early.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_TRUE(lock_is_held(path));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked only after waitpid, when the killed holder is surely gone.
    EXPECT_FALSE(lock_is_held(path));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(LockFile, LengthCarriesState) {
    test::TempDir dir;
    auto f = LockFile::open(dir / "bars.db.lock");
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->set_length(1));
    EXPECT_EQ(*f->length(), 1u);
}

TEST(OpenLink, OnlyWebLinksPass) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.com/a", true}, {"HTTP://x.y", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},  {"https://", false},  {"https://a\nb", false},
        {"/usr/bin/xterm", false},       {"", false},
    };
    for (auto& c : cases) EXPECT_EQ(is_web_link(c.url), c.ok) << c.url;
}

}  // namespace
}  // namespace orv::platform
