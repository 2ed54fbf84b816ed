#include "core/export/sections.hpp"
#include "core/scripts_tree.hpp"
#include "pine/folder_libraries.hpp"
#include "script/compile_env.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

namespace orv::script {
namespace {

TEST(ScriptFiles, TheTreeListsScriptsSortedAndSkipsHiddenThings) {
    orv::test::TempDir dir;
    namespace fs = std::filesystem;
    for (auto f : {"B.pine", "a.pine", "C.pine", "notes.txt", ".hidden.pine", "lib/abc.py", "lib/ab.py",
                   "__pycache__/x.py", ".git/y.py"}) {
        fs::create_directories((dir / f).parent_path());
        std::ofstream(dir / f) << "x";
    }
    fs::create_directories(dir / "old.py");
    const core::ScriptsTree t = core::list_scripts_tree(dir.path());
    EXPECT_EQ(t.files, (std::vector<std::string>{"a.pine", "B.pine", "C.pine", "lib/ab.py", "lib/abc.py"}));
    EXPECT_EQ(t.folders, (std::vector<std::string>{"lib", "old.py"}));
    EXPECT_EQ(core::free_script_path(dir.path(), "lib", "x.pine"), std::optional<std::string>("lib/x.pine"));
    EXPECT_EQ(core::free_script_path(dir.path(), "lib", "ab.py"), std::nullopt);
    EXPECT_EQ(core::free_script_path(dir.path(), "", "old.py"), std::nullopt);
}

TEST(ScriptFiles, SymbolInfoForScripts) {
    core::Symbol s{.id = "COMEX:GC1!", .description = "Gold", .kind = core::AssetClass::Commodity, .currency = "USD"};
    for (double tick : {0.0, -1.0, std::nan("")}) {
        s.tick_size = tick;
        EXPECT_EQ(script::script_symbol_info(s).mintick, 0.01) << tick;
        // Pine scripts on a chart are compiled with what the other languages see.
        EXPECT_EQ(script::pine_compile_env(s, {}).symbol.mintick, 0.01) << tick;
    }
    s.tick_size = 0.25;
    const script::ScriptSymbol info = script::script_symbol_info(s);
    EXPECT_EQ(info.mintick, 0.25);
    EXPECT_EQ(info.type, "futures");
    EXPECT_EQ(info.ticker, "GC1!");
    const pine::CompileEnv env = script::pine_compile_env(s, {});
    EXPECT_EQ(env.symbol.mintick, 0.25);
    EXPECT_EQ(env.symbol.type, "futures");
    EXPECT_EQ(env.symbol.ticker_id, "COMEX:GC1!");
}

}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {

TEST(PineLibraries, OnlyLiteralTitlesOfLibraryCallsCount) {
    struct Case {
        std::string_view source;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {"//@version=5\nlibrary(\"Utils\")\nexport f(x) => x\n", "Utils"},
        {"//@version=5\nlibrary(overlay = true, title = \"Named\")\n", "Named"},
        {"//@version=5\n// library(\"InComment\")\nindicator(\"x\")\nplot(close)\n", std::nullopt},
        {"//@version=5\nindicator(\"x\")\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pine::pine_library_title(c.source), c.title) << c.source;
}

TEST(PineLibraries, FilesOfTheTreeSortedByTitle) {
    orv::test::TempDir dir;
    std::filesystem::create_directories(dir / "lib");
    std::ofstream(dir / "lib" / "b.pine") << "//@version=5\nlibrary(\"Zeta\")\n";
    std::ofstream(dir / "a.pine") << "//@version=5\nlibrary(\"Alpha\")\n";
    std::ofstream(dir / "c.pine") << "//@version=5\nindicator(\"not a library\")\n";
    const auto libs = pine::list_pine_libraries(dir.path());
    ASSERT_EQ(libs.size(), 2u);
    EXPECT_EQ(libs[0].title, "Alpha");
    EXPECT_EQ(libs[1].title, "Zeta");
}

// The scanner that feeds chart compiles walks the editor's tree: libraries
// named by their declared title, no file whose name is not UTF-8, and a link
// listed in the tree but, like a chart script, never read through.
TEST(PineLibraries, TheScannerSeesTheTreesFiles) {
    orv::test::TempDir dir;
    orv::test::TempDir outside;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "lib");
    std::ofstream(dir / "lib" / "x.pine") << "//@version=5\nlibrary(\"Tools\")\n";
    std::ofstream(dir / "bad\xff.pine") << "//@version=5\nlibrary(\"NotUtf8\")\n";
    std::ofstream(outside / "real.pine") << "//@version=5\nlibrary(\"Linked\")\n";
    fs::create_symlink(outside / "real.pine", dir / "linked.pine");
    pine::LibraryScanner scan;
    scan.background = false;
    const pine::PineLibraries libs = scan.poll(dir.path());
    ASSERT_EQ(libs.size(), 1u);
    EXPECT_EQ(libs[0].first, "Tools");
    const core::ScriptsTree tree = core::list_scripts_tree(dir.path());
    EXPECT_EQ(tree.files, (std::vector<std::string>{"lib/x.pine", "linked.pine"}));
}

// The editor's list and the export's list come from one walk: a pipe named like
// a script is neither (reading it would never end), and both list the same files.
TEST(ScriptFiles, TheEditorAndTheExportWalkTheFolderOneWay) {
    orv::test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.pine") << "x";
    std::ofstream(dir / "sub" / "b.py") << "x";
    std::ofstream(dir / "notes.txt") << "x";
    ASSERT_EQ(::mkfifo((dir / "x.py").c_str(), 0600), 0);
    const std::vector<std::string> want{"a.pine", "sub/b.py"};
    EXPECT_EQ(core::list_scripts_tree(dir.path()).files, want);
    EXPECT_EQ(core::list_script_files(dir.path()), want);
}

// Names that differ only in case keep the walk's order instead of an arbitrary one.
TEST(ScriptFiles, NamesEqualButForCaseKeepTheWalksOrder) {
    orv::test::TempDir dir;
    for (auto f : {"A.pine", "a.pine", "b.py"}) std::ofstream(dir / f) << "x";
    core::ScriptsTree walked = core::walk_scripts_folder(dir.path());
    std::erase(walked.files, "b.py");
    walked.files.push_back("b.py");
    EXPECT_EQ(core::list_scripts_tree(dir.path()).files, walked.files);
}

// The driver's once-a-second check polls the scanner on the interface thread:
// a poll hands back the last finished read and never waits for the folder.
TEST(PineLibraries, TheScannerReadsTheFolderOffTheCallingThread) {
    orv::test::TempDir dir;
    std::ofstream(dir / "a.pine") << "//@version=5\nlibrary(\"Alpha\")\n";
    pine::LibraryScanner scan;
    EXPECT_TRUE(scan.poll(dir.path()).empty()) << "the first read has only started";
    scan.settle();
    ASSERT_EQ(scan.current().size(), 1u);
    EXPECT_EQ(scan.current()[0].first, "Alpha");
    std::ofstream(dir / "b.pine") << "//@version=5\nlibrary(\"Beta\")\n";
    EXPECT_EQ(scan.poll(dir.path()).size(), 1u) << "the new file shows once its read is done";
    scan.settle();
    EXPECT_EQ(scan.current().size(), 2u);
}

}  // namespace
}  // namespace orv::script
