/*
 * Exercises the on-disk logo store: which keys it accepts, how long an entry lives, and which
 * files it refuses to read. A write puts a document, or an empty text meaning "no logo", in a file
 * named after the key; a read sorts that file into document, no logo or absent. Age is the gap
 * between the file's modification time and a manual clock, so the tests shift the file's time and
 * leave the clock alone.
 */
#include "data/logos/logo_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "tests/support/temp_dir.hpp"

namespace orv::data {
namespace {

namespace fs = std::filesystem;

void put_file(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Sets a file's modification time to the clock's "now" minus `age`.
void age_file(const fs::path& file, const base::Clock& clock, std::chrono::milliseconds age) {
    const auto sys = std::chrono::system_clock::time_point(std::chrono::milliseconds(clock.now_ms()) - age);
    // The file clock may count from another epoch than the system clock, so the time has to be
    // converted.
    fs::last_write_time(file, std::chrono::file_clock::from_sys(sys));
}

TEST(LogoCache, KeysNeverLeaveTheFolder) {
    struct Case {
        std::string_view key;
        bool valid;
    } const cases[] = {
        {"co-nasdaq-aapl", true},
        {"coin-btc", true},
        {"flag_us", true},
        {"", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {"c:x", false},
        {"a b", false},
        {std::string_view("k\0", 2), false},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_logo_key(c.key), c.valid) << c.key;
    // Each character here is allowed, so length alone makes the key invalid.
    EXPECT_FALSE(valid_logo_key(std::string(129, 'a')));
    test::TempDir dir;
    // From the "logos" folder this key would land in its parent, which is where the next check
    // looks.
    EXPECT_FALSE(write_cached_logo(dir / "logos", "../escape", "square\n<svg/>"));
    EXPECT_FALSE(fs::exists(dir / "escape.v3.logo"));
}

TEST(LogoCache, NoLogoExpiresAfterAWeek) {
    test::TempDir dir;
    base::ManualClock clock(1'800'000'000'000);
    ASSERT_TRUE(write_cached_logo(dir.path(), "co-x-y", ""));
    const fs::path file = dir / "co-x-y.v3.logo";
    // The limit is exclusive: one minute short of seven days is still a known "no logo", while
    // exactly seven days counts as absent.
    struct Case {
        std::chrono::milliseconds age;
        CachedLogo::Kind kind;
    } const cases[] = {
        {std::chrono::hours(1), CachedLogo::Kind::NoLogo},
        {std::chrono::hours(24 * 7) - std::chrono::minutes(1), CachedLogo::Kind::NoLogo},
        {std::chrono::hours(24 * 7), CachedLogo::Kind::Absent},
        {std::chrono::hours(24 * 30), CachedLogo::Kind::Absent},
    };
    for (const Case& c : cases) {
        // Setting the time throws if the file is gone, so a read that finds an entry expired must
        // leave the file in place.
        age_file(file, clock, c.age);
        EXPECT_EQ(read_cached_logo(dir.path(), "co-x-y", clock).kind, c.kind) << c.age.count();
    }
}

TEST(LogoCache, DocumentsDoNotExpire) {
    test::TempDir dir;
    base::ManualClock clock;
    ASSERT_TRUE(write_cached_logo(dir.path(), "coin-btc", "square\n<svg/>"));
    age_file(dir / "coin-btc.v3.logo", clock, std::chrono::hours(24 * 400));
    const CachedLogo got = read_cached_logo(dir.path(), "coin-btc", clock);
    EXPECT_EQ(got.kind, CachedLogo::Kind::Document);
    EXPECT_EQ(got.document, "square\n<svg/>");
}

TEST(LogoCache, HostileFilesCountAsAbsent) {
    test::TempDir dir;
    base::ManualClock clock;
    put_file(dir / "bad-utf8.v3.logo", "square\n\xff\xfe");
    fs::create_directory(dir / "folder.v3.logo");
    // Opening a FIFO for reading normally blocks until a writer appears, so a careless read would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo.v3.logo").c_str(), 0600), 0);
    for (std::string_view key : {"bad-utf8", "folder", "fifo", "missing"})
        EXPECT_EQ(read_cached_logo(dir.path(), key, clock).kind, CachedLogo::Kind::Absent) << key;
}

}  // namespace
}  // namespace orv::data
