// Which configuration folder an agent program is given, and the labels of
// usage-limit windows.
#include "agent/agent_folders.hpp"
#include "tests/agent/env_table.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orv::agent {
namespace {

using test_support::env_table;

TEST(AgentFolders, AFolderThatIsTheDefaultNormalisesToTheEmptyPath) {
    const auto windows = env_table({{"HOME", "C:\\Users\\user"}});
    const struct {
        AgentKind kind;
        std::string_view text;
        std::string folder;
    } cases[] = {
        {AgentKind::Claude, "  C:\\Users\\user\\.claude\\\\ ", ""},
        {AgentKind::Claude, "C:/Users/user/.claude", ""},
        {AgentKind::Claude, "C:\\Users\\user\\.claude2", "C:\\Users\\user\\.claude2"},
        {AgentKind::Codex, "C:/Users/user/.claude", "C:/Users/user/.claude"},
        {AgentKind::Codex, "C:/Users/user/.codex/", ""},
        {AgentKind::Claude, "c:/users/user/.claude", "c:/users/user/.claude"},
        {AgentKind::Claude, " \t", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_agent_config_dir(c.kind, c.text, windows).string(), c.folder) << c.text;

    const auto unix_home = env_table({{"HOME", "/home/u"}});
    // Both the doubled slash inside the path and the one at its end are ignored in the comparison
    // with /home/u/.claude.
    EXPECT_EQ(normalize_agent_config_dir(AgentKind::Claude, "/home/u//.claude/", unix_home).string(), "");
    // A relative path is not resolved against the home folder, so this one differs from the
    // default and is kept.
    EXPECT_EQ(normalize_agent_config_dir(AgentKind::Claude, "home/u/.claude", unix_home).string(), "home/u/.claude");
    // Without a home folder any text is kept.
    EXPECT_EQ(normalize_agent_config_dir(AgentKind::Claude, "/x/.claude/", env_table({})).string(), "/x/.claude");
}

// HOME wins when both variables are set, and USERPROFILE is read when HOME is absent.
TEST(AgentFolders, TheDefaultFolderComesFromHomeElseUserProfile) {
    EXPECT_EQ(agent_home_config_dir(AgentKind::Codex, env_table({{"USERPROFILE", "/p"}})),
              std::filesystem::path("/p/.codex"));
    EXPECT_EQ(agent_home_config_dir(AgentKind::Claude, env_table({{"HOME", "/h"}, {"USERPROFILE", "/p"}})),
              std::filesystem::path("/h/.claude"));
    // With no home variable and no folder given there is nothing to build a default from, hence
    // nullopt; a given folder needs no home variable.
    EXPECT_EQ(agent_default_config_dir(AgentKind::Claude, "", env_table({})), std::nullopt);
    EXPECT_EQ(agent_default_config_dir(AgentKind::Claude, "/mine", env_table({})), std::filesystem::path("/mine"));
    // The variable's value is normalised like typed text: one that names the default folder
    // becomes empty, and blanks and a trailing slash go.
    EXPECT_EQ(agent_env_config_dir(AgentKind::Codex, env_table({{"HOME", "/h"}, {"CODEX_HOME", "/h/.codex"}})), "");
    EXPECT_EQ(agent_env_config_dir(AgentKind::Codex, env_table({{"CODEX_HOME", " /elsewhere/ "}})), "/elsewhere");
    // The byte 0xff cannot occur in UTF-8, and a value holding it counts as no folder.
    EXPECT_EQ(agent_env_config_dir(AgentKind::Claude, env_table({{"CLAUDE_CONFIG_DIR", "/bad\xff"}})), "");
}

TEST(AgentFolders, AChoiceMadeInTheApplicationWinsOverTheVariableEvenWhenEmpty) {
    const auto env = env_table({{"CLAUDE_CONFIG_DIR", "/from/env"}, {"CODEX_HOME", "/codex/env"}});
    EXPECT_EQ(agent_config_dir(AgentKind::Codex, env), "/codex/env");
    // The choice is stored outside env, per agent kind, and lasts beyond this call. Setting it to
    // empty still counts as a choice, so /from/env is not used afterwards. Nothing here resets it,
    // so a later test in the same process that reads the Claude folder would see /chosen.
    set_agent_config_dir(AgentKind::Claude, "");
    EXPECT_EQ(agent_config_dir(AgentKind::Claude, env), "");
    set_agent_config_dir(AgentKind::Claude, " /chosen/ ");
    EXPECT_EQ(agent_config_dir(AgentKind::Claude, env), "/chosen");
}

// An id of w and a number is a length in minutes: 1440 is one day, 10080 is seven days and so
// weekly, 43200 is thirty days and so monthly, and 90 is no whole number of hours and stays in
// minutes. A zero, missing or malformed number leaves the id as it is, and an unknown name has its
// underscores turned into spaces.
TEST(AgentFolders, LimitWindowsAreLabelledByTheirLength) {
    const struct {
        std::string_view id, label;
    } cases[] = {
        {"w60", "1-hour limit"},
        {"w90", "90-minute limit"},
        {"w1440", "1-day limit"},
        {"w2880", "2-day limit"},
        {"w10080", "Weekly limit"},
        {"w300", "5-hour limit"},
        {"w43200", "Monthly limit"},
        {"w0", "w0"},
        {"w5x", "w5x"},
        {"five_hour", "5-hour limit"},
        {"seven_day", "Weekly limit"},
        {"seven_day_opus", "Weekly (Opus)"},
        {"seven_day_sonnet", "Weekly (Sonnet)"},
        {"some_new_window", "some new window"},
        {"w", "w"},
    };
    for (const auto& c : cases) EXPECT_EQ(limit_window_label(c.id), c.label) << c.id;
}

}  // namespace
}  // namespace orv::agent
