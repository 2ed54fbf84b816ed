// Clearing the price cache on its worker: the bars go, a damaged file is
// rebuilt, and a failure reaches the user once as a notice.
#include "app/dialogs/cache_clearing.hpp"
#include "data/cached_bars.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/notes/notes_state.hpp"
#include "tests/support/hang.hpp"
#include "tests/data/cache_bars.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

namespace orv::app {
namespace {

using test::k1m;

// Writing and reading back use the same symbol and bar length. If they differed, the count would
// be 0 whether or not anything had been cleared.
constexpr std::string_view kSymbol = "BINANCE:BTCUSDT";

// Counts by title, so other notices in the list do not disturb the result.
long clear_failures(const NotesState& notes) {
    return std::ranges::count_if(notes.list, [](const Notice& n) { return n.title == kCacheClearFailedTitle; });
}

// Takes the worker's outcome once a few milliseconds until it has ended.
void wait_for_clearing(std::optional<CacheClearing>& clearing, NotesState& notes) {
    // An empty optional is the sign that the worker has ended and its outcome was taken. Waiting
    // without calling take_cache_clearing would not get there.
    orv::test::wait_until([&] {
        take_cache_clearing(clearing, notes);
        return !clearing;
    });
    ASSERT_FALSE(clearing) << "the clearing never ended";
}

// Opens the cache anew and reads at most 1000 bars, well above the 50 that the tests write, so the
// limit does not hide any.
std::size_t cached_bar_count(const std::filesystem::path& folder) {
    auto cache = data::bar_cache_for(folder);
    EXPECT_TRUE(cache.has_value());
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // above and the function leaves by hand.
    if (!cache) return 0;
    auto got = data::read_latest_bars(*cache, kSymbol, k1m, 1000);
    // The streamed part is evaluated only when the check fails, so error() is not called on a good
    // result.
    EXPECT_TRUE(got.has_value()) << got.error().message;
    return got ? got->size() : 0;
}

TEST(CacheClearing, ClearsOrTellsTheUserOnce) {
    enum class Setup { Bars, FolderIsAFile, NotADatabase };
    const struct Case {
        const char* name;
        Setup setup;
        long notices;
    } cases[] = {
        {"a cache with bars", Setup::Bars, 0},
        {"a cache folder that is a file", Setup::FolderIsAFile, 1},
        {"a cache file that is no database", Setup::NotADatabase, 0},  // rebuilt empty
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::filesystem::path folder = dir / "cache";
        switch (c.setup) {
            case Setup::Bars: {
                // The handle lives in this block alone and is gone before the clearing starts.
                auto cache = data::bar_cache_for(folder);
                ASSERT_TRUE(cache.has_value());
                const auto bars = test::minute_bars(50);
                ASSERT_TRUE(data::write_bars(*cache, kSymbol, k1m, bars).has_value());
                break;
            }
            // With a plain file in the folder's place no database can be created below it, so this
            // clearing has to fail.
            case Setup::FolderIsAFile: std::ofstream(folder) << "x"; break;
            case Setup::NotADatabase: {
                std::filesystem::create_directories(folder);
                // The stream closes at the end of the block, so the whole text is on disk before
                // the worker opens the file.
                std::ofstream out(folder / "bars.db", std::ios::binary);
                for (int i = 0; i < 1000; ++i) out << "plain text, not a database\n";
                break;
            }
        }
        NotesState notes;
        std::optional<CacheClearing> clearing;
        ASSERT_TRUE(start_cache_clearing(clearing, folder, nullptr)) << c.name;
        // Has to be refused even if the worker has already finished, because its outcome has not
        // been taken yet and the optional is still filled.
        EXPECT_FALSE(start_cache_clearing(clearing, folder, nullptr)) << c.name << ": one clearing at a time";
        wait_for_clearing(clearing, notes);
        EXPECT_EQ(clear_failures(notes), c.notices) << c.name;
        // Later frames add nothing.
        take_cache_clearing(clearing, notes);
        EXPECT_EQ(clear_failures(notes), c.notices) << c.name;
        // The cache is read back only where clearing worked; in the failing case there is no
        // folder to open a cache in.
        if (c.notices == 0) {
            EXPECT_EQ(cached_bar_count(folder), 0u) << c.name;
        } else {
            ASSERT_FALSE(notes.popups.empty()) << c.name;
            const std::string& body = notes.list.front().body;
            // The cast is needed because std::isupper is undefined for negative values, which a
            // plain char can hold.
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(body.front()))) << body;
            EXPECT_TRUE(body.ends_with(". The cached prices stay as they were.")) << body;
        }
    }
}

// The confirmation clears the cache the charts read, in the workspace's cache
// folder, and the frame takes the worker's end in.
TEST(CacheClearing, TheConfirmationClearsTheWorkspacesCache) {
    testing_util::AppHarness h;
    // The bars are written below the harness's folder, while the clearing starts from
    // workspace.dir. The test depends on both naming the same place.
    const std::filesystem::path folder = data::bar_cache_folder(h.dir.path());
    {
        auto cache = data::bar_cache_for(folder);
        ASSERT_TRUE(cache.has_value());
        const auto bars = test::minute_bars(50);
        ASSERT_TRUE(data::write_bars(*cache, kSymbol, k1m, bars).has_value());
    }
    // Shows that the bars are really there, so the 0 at the end is the work of the clearing.
    ASSERT_EQ(cached_bar_count(folder), 50u);
    ASSERT_TRUE(start_workspace_cache_clearing(h.app->dialogs.cache_clearing, h.app->workspace.dir, &wake_window));
    orv::test::wait_until([&] {
        // Runs whole app frames and leaves take_cache_clearing to them, which tests that the frame
        // itself collects the outcome.
        h.frames.app_frame(*h.app);
        return !h.app->dialogs.cache_clearing;
    });
    ASSERT_FALSE(h.app->dialogs.cache_clearing);
    EXPECT_EQ(clear_failures(h.app->notes), 0);
    EXPECT_EQ(cached_bar_count(folder), 0u);
}

}  // namespace
}  // namespace orv::app
