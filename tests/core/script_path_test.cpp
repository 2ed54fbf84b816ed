/*
 * Covers the handling of script paths and names: cleaning up a relative path, deciding whether it
 * stays inside the scripts folder, telling the language from the ending, and choosing the folder
 * itself. The text of a path is judged first, without the disk; the inside check then takes only
 * text already in that plain form and also looks at symbolic links. For that check a small tree
 * with links leading out of it is built in the temporary folder and removed at the end.
 */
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
    // Backslashes count as separators, and doubled or trailing ones are dropped. Absolute paths,
    // drive letters and parts that begin with a dot are refused, so a\..\b fails for its middle
    // part. The NUL case passes its length of 8, since the string would otherwise end after "a"
    // and be a plain path.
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
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("orv_script_path_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path folder = root / "scripts";
    fs::create_directories(folder / "sub");
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "passwd") << "x";
    std::ofstream(folder / "sub" / "a.pine") << "x";
    // Both links lead to things that exist, so a refusal comes from the link and not from a
    // missing file.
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
    // The loop uses EXPECT, so a failed case still reaches this cleanup. remove_all deletes links
    // without following them.
    fs::remove_all(root);
}

TEST(ScriptFiles, LanguageFromTheNamesEnding) {
    // A script file is a language's name after a name: the walk and the
    // export's reader take the languages' list from the same rule.
    struct Case {
        std::string_view name;
        std::optional<ScriptLang> lang;
        bool script_file;
    };
    // Endings are case-sensitive and read from the last part of the path, so the dot in lib.d/x
    // doesn't count. A bare ".ts" has a language but is no script file, because nothing stands
    // before the dot.
    const Case cases[] = {
        {"x.lua", ScriptLang::Luau, true},
        {"x.luau", ScriptLang::Luau, true},
        {"x.LUA", std::nullopt, false},
        {"x.pyc", std::nullopt, false},
        {"ts", std::nullopt, false},
        {".ts", ScriptLang::TypeScript, false},
        {".py", ScriptLang::Python, false},
        {"a/b.pine", ScriptLang::Pine, true},
        {"a/.pine", ScriptLang::Pine, false},
        {"RSI.PY", std::nullopt, false},
        {"m.js", ScriptLang::JavaScript, true},
        {"notes.txt", std::nullopt, false},
        {"lib.d/x", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script_lang_from_path(c.name), c.lang) << c.name;
        EXPECT_EQ(is_script_file(c.name), c.script_file) << c.name;
    }
}

TEST(ScriptFiles, TheScriptsFolderIsTheUsersOwnElseTheWorkspaces) {
    const fs::path ws = "/w";
    EXPECT_EQ(scripts_folder_path(ws, std::nullopt), fs::path("/w/scripts"));
    // An empty setting counts as unset.
    EXPECT_EQ(scripts_folder_path(ws, std::string()), fs::path("/w/scripts"));
    EXPECT_EQ(scripts_folder_path(ws, std::string("/mine")), fs::path("/mine"));
    // Here the user's folder comes first and the workspace second, the reverse of
    // scripts_folder_path.
    EXPECT_EQ(scripts_folder_in_use(std::nullopt, ws), fs::path("/w/scripts"));
    EXPECT_EQ(scripts_folder_in_use(fs::path("/mine"), ws), fs::path("/mine"));
}

}  // namespace
}  // namespace orv::core
