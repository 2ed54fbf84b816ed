// The watch on a folder tree: it tells of every change, in folders made
// after it started too, calls back for each batch, and ends when dropped.
#include "app/scripting/folder_watch.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

namespace orv::app {
namespace {

namespace fs = std::filesystem;

TEST(FolderWatch, EveryChangeInTheTreeIsToldAndCalledBack) {
    test::TempDir dir;
    std::ofstream(dir / "a.pine") << "plot(close)\n";
    std::atomic<int> calls{0};
    FolderWatch watch(dir.path(), [&] { ++calls; });
    ASSERT_TRUE(watch.running());
    // Once its watches are in place it says so, for what changed meanwhile.
    ASSERT_TRUE(test::wait_until([&] { return calls.load() >= 1; }));
    EXPECT_TRUE(watch.take_change());
    EXPECT_FALSE(watch.take_change());

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a file written", [&] { std::ofstream(dir / "a.pine") << "plot(open)\n"; }},
        {"a file made", [&] { std::ofstream(dir / "b.pine") << "plot(high)\n"; }},
        {"a file renamed", [&] { fs::rename(dir / "b.pine", dir / "c.pine"); }},
        {"a file removed", [&] { fs::remove(dir / "c.pine"); }},
        {"a folder made", [&] { fs::create_directory(dir / "lib"); }},
        {"a file in the new folder", [&] { std::ofstream(dir / "lib" / "d.pine") << "plot(low)\n"; }},
    };
    for (const Case& c : cases) {
        const int before = calls.load();
        c.change();
        EXPECT_TRUE(test::wait_until([&] { return calls.load() > before; })) << c.what;
        // A folder made just now may still be being added; its own events follow.
        EXPECT_TRUE(test::wait_until([&] { return watch.take_change(); })) << c.what;
    }
}

TEST(FolderWatch, AFolderThatIsNotThereIsNoWatch) {
    test::TempDir dir;
    std::atomic<int> calls{0};
    FolderWatch watch(dir / "missing", [&] { ++calls; });
    ASSERT_TRUE(test::wait_until([&] { return calls.load() >= 1; }));
    EXPECT_FALSE(watch.running()) << "the caller looks on its own";
}

}  // namespace
}  // namespace orv::app
