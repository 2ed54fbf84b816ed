#include "app/main/window_store.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orv::app {
namespace {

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
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kWindowStoreName) + ".tmp")));
}

TEST(WindowStore, UnreadableFileStartsEmpty) {
    const char* contents[] = {"", "not json", "[1,2]", "{\"layout\": 5}", "{\"layout\": \"x\""};
    for (const char* text : contents) {
        test::TempDir dir;
        std::ofstream(dir / kWindowStoreName) << text;
        WindowStore store(dir / kWindowStoreName);
        EXPECT_FALSE(store.get("layout")) << text;
        store.set("layout", "(magnet:true)");
        store.flush();
    }
}

}  // namespace
}  // namespace orv::app
