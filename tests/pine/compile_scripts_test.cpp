/*
 * Compiles real scripts and the embedded library texts from start to end and checks that they are
 * accepted. The fixture test walks a directory, so a new .pine file there is covered without a
 * change here. The library tests need the embedded copy to match its asset file byte for byte and
 * to compile as a script declared with library(). Paths start from the ORV_FIXTURES and
 * ORV_SOURCE_DIR macros, which the build has to define.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pine/compile.hpp"
#include "pine/embedded_libraries.hpp"

namespace orv::pine {
namespace {

// Binary mode keeps line endings as stored, so the comparison with the embedded text is exact. A
// file that can't be opened reads as empty.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CompileEnv chart_env() {
    CompileEnv env;
    env.symbol.ticker_id = "NASDAQ:AAPL";
    env.symbol.type = "stock";
    env.symbol.timezone = "America/New_York";
    return env;
}

TEST(PineCompileScripts, RealisticScriptsCompile) {
    std::filesystem::path dir = std::filesystem::path(ORV_FIXTURES) / "pine" / "scripts";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".pine") continue;
        ++seen;
        auto r = compile_script(read_file(entry.path()), entry.path().stem().string(), chart_env());
        EXPECT_TRUE(r.has_value()) << entry.path().filename() << ": "
                                   << (r ? std::string() : pine_error_fmt(r.error()));
        if (r) {
            EXPECT_FALSE(r->script->title.empty()) << entry.path().filename();
            EXPECT_EQ(r->study->id, "pine:" + entry.path().stem().string());
        }
    }
    // Without this, a directory with no scripts would pass.
    EXPECT_GT(seen, 0);
}

TEST(PineEmbeddedLibraries, EmbeddedTextEqualsAssetFiles) {
    const std::pair<const char*, const char*> libs[] = {{"TradingView/ta/9", "ta_9.pine"},
                                                        {"TradingView/RelativeValue/3", "RelativeValue_3.pine"}};
    for (auto [path, file] : libs) {
        auto embedded = embedded_library_source(path);
        ASSERT_TRUE(embedded) << path;
        EXPECT_EQ(std::string(*embedded), read_file(std::filesystem::path(ORV_SOURCE_DIR) / "assets" / "pine" / file))
            << path << " differs from assets/pine/" << file << "; run scripts/embed_pine_libraries.py";
    }
    // Version 9 is embedded, so asking for version 8 finds nothing.
    EXPECT_FALSE(embedded_library_source("TradingView/ta/8"));
}

TEST(PineEmbeddedLibraries, CompileAsScripts) {
    for (const char* path : {"TradingView/ta/9", "TradingView/RelativeValue/3"}) {
        auto r = compile_script(*embedded_library_source(path), path, chart_env());
        ASSERT_TRUE(r.has_value()) << path << ": " << pine_error_fmt(r.error());
        EXPECT_EQ(r->script->decl_kind, kDeclLibrary);
    }
}

}  // namespace
}  // namespace orv::pine
