/*
 * Checks where an agent program is looked for and what environment it is started with. The lookup
 * tests pass in an environment made from a map, so variables set on the machine do not reach them.
 * The last test has to change the real process environment, because a child's environment is built
 * from the inherited one. The programs made here are not run: what counts is that they exist and
 * whether they may be executed.
 */
#include "agent/programs.hpp"

#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace orv::agent {
namespace {

namespace fs = std::filesystem;

// The returned function owns the map, so it may outlive the argument. A name missing from the map
// gives no value, which is different from a name whose value is empty.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Passing false leaves the file readable and writable but not executable. The path is returned so
// that a case can use it as its expected result.
fs::path make_program(const fs::path& path, bool executable = true) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
}

TEST(AgentSearchFolders, SplitsPathOutsideQuotesThenTheHomeFolders) {
    // The quoted part keeps its colon and loses its quotes, giving the one folder /b:c. HOME wins
    // when both home variables are set.
    const auto folders =
        agent_search_folders(env_of({{"PATH", "/a:\"/b:c\":/d"}, {"HOME", "/h"}, {"USERPROFILE", "/u"}}));
    const std::vector<fs::path> expected = {"/a",
                                            "/b:c",
                                            "/d",
                                            "/h/.local/bin",
                                            "/h/.claude/local",
                                            "/h/.npm-global/bin",
                                            "/h/.cargo/bin",
                                            "/usr/local/bin",
                                            "/opt/homebrew/bin"};
    EXPECT_EQ(folders, expected);
    const auto no_home = agent_search_folders(env_of({{"USERPROFILE", "/u"}}));
    // Without PATH the home folders come first, here taken from USERPROFILE since HOME is absent.
    EXPECT_EQ(no_home.front(), fs::path("/u/.local/bin"));
}

TEST(FindAgentCli, OverrideThenPathThenInstallFolders) {
    test::TempDir dir;
    const auto first = dir / "first";
    const auto last = dir / "last";
    fs::create_directories(first);
    make_program(last / "claude");
    make_program(first / "codex", false);  // not executable: passed over
    make_program(dir / "home" / ".claude" / "local" / "codex");
    // Neither executable nor named like an agent, yet accepted below: an override skips both tests
    // that the search applies.
    const auto forced = make_program(dir / "forced-any-name", false);
    const std::string path = first.string() + ":" + last.string();
    const std::string home = (dir / "home").string();

    struct Case {
        std::string name;
        AgentKind kind;
        std::map<std::string, std::string> env;
        std::optional<fs::path> found;
    };
    // An override that is set ends the search even when it leads to no file. Both such rows also
    // have a program that the search would otherwise have found, so an empty result shows that
    // there is no falling back.
    const Case cases[] = {
        {"on PATH", AgentKind::Claude, {{"PATH", path}}, last / "claude"},
        {"override wins over PATH", AgentKind::Claude, {{"PATH", path}, {"ORVANTIS_CLAUDE", forced.string()}}, forced},
        {"override naming a folder finds nothing",
         AgentKind::Claude,
         {{"PATH", path}, {"ORVANTIS_CLAUDE", dir.path().string()}},
         std::nullopt},
        {"override naming nothing finds nothing",
         AgentKind::Codex,
         {{"PATH", path}, {"HOME", home}, {"ORVANTIS_CODEX", ""}},
         std::nullopt},
        {"install folder under home, for either kind",
         AgentKind::Codex,
         {{"PATH", path}, {"HOME", home}},
         dir / "home" / ".claude" / "local" / "codex"},
        {"not installed", AgentKind::Codex, {{"PATH", path}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_agent_cli(c.kind, env_of(c.env)), c.found) << c.name;
}

TEST(AgentCliCommand, OnlyClaudeCodesOwnSessionVariablesAreDropped) {
    // One exact name and one prefix are matched, with case respected. The prefix includes its last
    // underscore, so CLAUDE_CODE alone stays, and a name that is not valid UTF-8 stays too.
    const struct {
        std::string_view name;
        bool dropped;
    } cases[] = {
        {"CLAUDECODE", true},  {"CLAUDE_CODE_ABC", true}, {"CLAUDE_CODE_", true}, {"CLAUDE_CONFIG_DIR", false},
        {"claudecode", false}, {"CLAUDECODE_X", false},   {"CLAUDE_CODE", false}, {"CLAUDE_CODE_\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_claude_session_variable(c.name), c.dropped) << c.name;
}

TEST(AgentCliCommand, SetsOrRemovesTheConfigFolderAndDropsClaudeSessionVariables) {
    // These must stay in scope until both child environments have been built from the process
    // environment.
    const ::orv::test::EnvScope session("CLAUDECODE", "1"), entry("CLAUDE_CODE_ENTRYPOINT", "x"),
        bare("CLAUDE_CODE_", "x"), other("CLAUDE_CODEX", "kept"), home("CODEX_HOME", "/inherited");
    auto has = [](const std::vector<std::string>& env, std::string_view entry) {
        return std::ranges::find(env, entry) != env.end();
    };
    const auto codex = platform::child_environment(agent_cli_command(AgentKind::Codex, "/bin/codex", ""));
    // With no config folder given, the inherited CODEX_HOME is removed, not passed on.
    EXPECT_FALSE(std::ranges::any_of(codex, [](const std::string& e) { return e.starts_with("CODEX_HOME="); }));
    EXPECT_FALSE(std::ranges::any_of(codex, [](const std::string& e) { return e.starts_with("CLAUDECODE="); }));
    EXPECT_FALSE(std::ranges::any_of(codex, [](const std::string& e) { return e.starts_with("CLAUDE_CODE_"); }));
    EXPECT_TRUE(has(codex, "CLAUDE_CODEX=kept"));
    const auto claude = platform::child_environment(agent_cli_command(AgentKind::Claude, "/bin/claude", "/cfg"));
    EXPECT_TRUE(has(claude, "CLAUDE_CONFIG_DIR=/cfg"));
}

}  // namespace
}  // namespace orv::agent
