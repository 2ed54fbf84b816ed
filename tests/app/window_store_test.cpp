/*
 * Checks the store that keeps named texts in one JSON file, by writing with one WindowStore and
 * reading with a new one on the same path. Texts given to set reach the file at flush, so each
 * test flushes and then lets the first store go out of scope before the next one opens the file.
 * The other tests put something unusable in the file's place beforehand and check that it is kept
 * beside it under a .bad name, logged, and replaced by a working file.
 */
#include "app/window/window_store.hpp"
#include "base/diag.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace orv::app {
namespace {

using test::count_of;
using test::read_all;

TEST(WindowStore, KeepsTextsByKeyAcrossRestarts) {
    test::TempDir dir;
    auto file = dir / kWindowStoreName;
    {
        WindowStore store(file);
        EXPECT_FALSE(store.get("layout"));
        store.set("layout", "(tab:Some(Lab))");
        store.set("imgui", "[Window][x]\nPos=1,2\n");
        store.flush();
        store.set("layout", "(tab:None)");  // the newest flush wins
        store.flush();
    }
    WindowStore again(file);
    EXPECT_EQ(again.get("layout"), "(tab:None)");
    EXPECT_EQ(again.get("imgui"), "[Window][x]\nPos=1,2\n");
    // The flushes must not leave a .tmp file beside the store.
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kWindowStoreName) + ".tmp")));
}

// An unreadable file starts an empty store, but its text is kept beside it
// before the exit save replaces it, and the log says so.
TEST(WindowStore, UnreadableFileIsKeptAsideAndLogged) {
    test::TempDir logs;
    // One log serves all the cases, so the entries can be counted after the loop.
    const ::orv::test::LogPathScope log_here(logs / "log");
    // Nothing, text that isn't JSON, JSON that isn't an object, and two objects cut short. The
    // last one holds a complete layout entry before the cut, and get must still find nothing: a
    // damaged file is not read in part.
    const char* contents[] = {"", "not json", "[1,2]", "{\"layout\": \"x\"", "{\"layout\": \"(magnet:true)\", \"im"};
    const auto aside = std::string(kWindowStoreName) + ".bad";
    for (const char* text : contents) {
        test::TempDir dir;
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before the store opens it.
        std::ofstream(dir / kWindowStoreName) << text;
        {
            WindowStore store(dir / kWindowStoreName);
            EXPECT_FALSE(store.get("layout")) << text;
            store.set("layout", "(magnet:true)");
            store.flush();
        }
        EXPECT_EQ(read_all(dir / aside), text);
        WindowStore again(dir / kWindowStoreName);
        EXPECT_EQ(again.get("layout"), "(magnet:true)") << text;
    }
    const std::string log = read_all(logs / "log");
    // One entry for each of the five texts. The second store of each round reads a good file and
    // must add none.
    EXPECT_EQ(count_of(log, "==== WINDOW"), std::size(contents)) << log;
    // Cutting the four characters of ".bad" gives the store's own file name back.
    EXPECT_NE(log.find(aside.substr(0, aside.size() - 4) + " couldn't be read ("), std::string::npos) << log;
    EXPECT_NE(log.find("its text is kept as " + aside), std::string::npos) << log;
}

// A folder or a named pipe in the file's place never stops the start nor
// blocks it: it is moved aside whole and the saves write the file again.
TEST(WindowStore, AFolderOrAPipeInItsPlaceIsMovedAsideAndLogged) {
    test::TempDir logs;
    const ::orv::test::LogPathScope log_here(logs / "log");
    const auto aside = std::string(kWindowStoreName) + ".bad";
    const struct {
        const char* name;
        void (*make)(const std::filesystem::path&);
    } cases[] = {
        {"a folder",
         [](const std::filesystem::path& p) {
             std::filesystem::create_directory(p);
             std::ofstream(p / "inside") << "kept";
         }},
        {"a named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        c.make(dir / kWindowStoreName);
        {
            // Opening a pipe for reading waits until somebody opens it for writing, and nobody
            // does here. A store that just opened the path would hang on this line.
            WindowStore store(dir / kWindowStoreName);
            EXPECT_FALSE(store.get("layout")) << c.name;
            store.set("layout", "(magnet:true)");
            store.flush();
        }
        EXPECT_TRUE(std::filesystem::exists(dir / aside)) << c.name;
        WindowStore again(dir / kWindowStoreName);
        EXPECT_EQ(again.get("layout"), "(magnet:true)") << c.name;
    }
    // The log gives the reason in brackets, a different one for the folder and for the pipe.
    EXPECT_NE(read_all(logs / "log").find("couldn't be read (it is a folder); it is kept as " + aside),
              std::string::npos)
        << read_all(logs / "log");
    EXPECT_NE(read_all(logs / "log").find("(it is not a regular file); it is kept as " + aside), std::string::npos);
}

// Values that are not texts are not the store's, but are not dropped either.
TEST(WindowStore, ValuesThatAreNotTextsAreWrittenBack) {
    test::TempDir dir;
    // A number, an object and a text: of these, get may return the text alone.
    std::ofstream(dir / kWindowStoreName) << R"json({"layout": 5, "zoom": {"a": [1, 2]}, "imgui": "x"})json";
    {
        WindowStore store(dir / kWindowStoreName);
        // A key with a value of another type reads as if it were absent.
        EXPECT_FALSE(store.get("layout"));
        EXPECT_EQ(store.get("imgui"), "x");
        store.set("imgui", "y");
        store.flush();
    }
    const std::string text = read_all(dir / kWindowStoreName);
    // The searches include the space after the colon, so they also depend on how the store lays
    // out its JSON.
    EXPECT_NE(text.find("\"layout\": 5"), std::string::npos) << text;
    EXPECT_NE(text.find("\"zoom\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"imgui\": \"y\""), std::string::npos) << text;
    // A text set under such a key replaces the old value.
    {
        // This store opens the file the first one wrote back, where layout is still the number 5.
        WindowStore store(dir / kWindowStoreName);
        store.set("layout", "(magnet:true)");
        store.flush();
    }
    WindowStore again(dir / kWindowStoreName);
    EXPECT_EQ(again.get("layout"), "(magnet:true)");
}

}  // namespace
}  // namespace orv::app
