#include "core/scripts_tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace orv::core {
namespace {

namespace fs = std::filesystem;

TEST(ScriptPath, PlainPathsOnly) {
    struct Case {
        std::string rel;
        std::optional<std::string> plain;
    };
    const Case cases[] = {
        {"x.pine", "x.pine"},          {"dir/x.pine", "dir/x.pine"},
        {"a//b.pine", "a/b.pine"},     {"x.py/", "x.py"},
        {"dir\\x.pine", "dir/x.pine"}, {"", std::nullopt},
        {"../x.pine", std::nullopt},   {"/x.pine", std::nullopt},
        {"/", std::nullopt},           {"//", std::nullopt},
        {"\\x.pine", std::nullopt},    {"C:\\x.pine", std::nullopt},
        {"C:x.pine", std::nullopt},    {".hidden/x.pine", std::nullopt},
        {"a/.x.pine", std::nullopt},   {"a/./b.pine", std::nullopt},
        {"a\\..\\b", std::nullopt},    {std::string("a\0b.pine", 8), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(plain_script_path(c.rel), c.plain) << c.rel;
}

TEST(ScriptPath, InsideTheFolderWithoutLinks) {
    const fs::path root = fs::temp_directory_path() / ("orv_script_path_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path folder = root / "scripts";
    fs::create_directories(folder / "sub");
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "passwd") << "x";
    std::ofstream(folder / "sub" / "a.pine") << "x";
    fs::create_directory_symlink(root / "outside", folder / "link");
    fs::create_symlink(root / "outside" / "passwd", folder / "plain.pine");
    struct Case {
        const char* rel;
        bool inside;
    };
    const Case cases[] = {
        {"sub/a.pine", true},
        {"new.pine", true},  // not there yet: a place inside the folder all the same
        {"link/passwd", false},
        {"plain.pine", false},
        {"link", false},
        {".hidden/x.pine", false},
        {"a\\b.pine", false},  // only the plain form is a place
        {"C:x.pine", false},
        {"sub//a.pine", false},
        {"../outside/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(script_path_inside(folder, c.rel), c.inside) << c.rel;
    fs::remove_all(root);
}

}  // namespace
}  // namespace orv::core
