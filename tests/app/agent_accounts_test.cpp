// The configuration folders the agent menu offers and what choosing one does
// to the open chat, without a window.
#include "agent/chats.hpp"
#include "app/agent/agent_accounts.hpp"
#include "tests/agent/env_table.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace orv::app {
namespace {

using agent::AgentKind;
namespace fs = std::filesystem;

using agent::test_support::env_table;

// The label is the last path part, cut at '/', without its leading dots and then without the
// agent's own prefix. So "/h/.claude-work" gives "work" for Claude, while "/h/.codex-team" gives
// "codex-team" for Claude and "team" for Codex. Without a leading dot the prefix stays, as in
// "claude-work", and "/" has no last part, so the whole path is the label.
TEST(AgentAccounts, ACandidateIsLabelledByItsFolderName) {
    const struct {
        AgentKind agent;
        std::string_view path, label;
    } cases[] = {
        {AgentKind::Claude, "/h/.claude", "claude"},
        {AgentKind::Claude, "/h/.claude-work", "work"},
        {AgentKind::Claude, "/h/.claude-", ""},
        {AgentKind::Claude, "/h/claude-work", "claude-work"},
        {AgentKind::Claude, "/h/..claude", "claude"},
        {AgentKind::Claude, "/h/.codex-team", "codex-team"},
        {AgentKind::Codex, "/h/.codex-team", "team"},
        {AgentKind::Codex, "D:\\cfg\\.codex-x", "D:\\cfg\\.codex-x"},  // no '/' separator here: the whole text
        {AgentKind::Claude, "/", "/"},
        {AgentKind::Claude, "/h/team", "team"},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, because "/h/.codex-team" appears under both agents and a
        // shared list would drop the second as a repeat.
        std::vector<ConfigDirCandidate> list;
        push_config_dir_candidate(list, c.agent, c.path);
        // Stops the test before list[0] could read from an empty list.
        ASSERT_EQ(list.size(), 1u) << c.path;
        EXPECT_EQ(list[0], (ConfigDirCandidate{std::string(c.path), std::string(c.label)})) << c.path;
    }
}

TEST(AgentAccounts, AnEmptyOrRepeatedPathAddsNothing) {
    // The Default entry has the empty path, so pushing "" is both an empty path and a repeat of
    // what the list holds.
    std::vector<ConfigDirCandidate> list{{"", "Default"}};
    push_config_dir_candidate(list, AgentKind::Claude, "");
    push_config_dir_candidate(list, AgentKind::Claude, "/h/.claude");
    push_config_dir_candidate(list, AgentKind::Claude, "/h/.claude");
    push_config_dir_candidate(list, AgentKind::Claude, "/h/.claude/");  // another text: kept
    EXPECT_EQ(list,
              (std::vector<ConfigDirCandidate>{{"", "Default"}, {"/h/.claude", "claude"}, {"/h/.claude/", "claude"}}));
}

TEST(AgentAccounts, TheMenuOffersTheDefaultTheVariablesFolderAndSignedInHomeFolders) {
    test::TempDir dir;
    const fs::path home = dir.path();
    // Makes a folder and, unless file is null, a small file in it that marks it as signed in. The
    // temporary stream closes at the end of its statement, so the file is on disk before the
    // folders are searched.
    auto make = [&](const fs::path& folder, const char* file) {
        fs::create_directories(folder);
        if (file) std::ofstream(folder / file) << "{}";
    };
    // This is the default folder, which the Default entry already stands for, so it must not
    // appear a second time.
    make(home / ".claude", "settings.json");
    // Made in the order b, a, c but expected as a, b, c, so the result can't depend on the order
    // of creation. Each folder has a different marker file, and any one of the three is enough.
    make(home / ".claude-b", ".claude.json");
    make(home / ".claude-a", "settings.json");
    make(home / ".claude-c", ".credentials.json");
    make(home / ".claude-old", nullptr);       // nothing signed in there
    make(home / ".claude-", "settings.json");  // no name after the prefix
    make(home / ".codex-team", "auth.json");
    std::ofstream(home / ".claude-file") << "";  // not a folder
    const std::string h = home.string();
    // Vectors compare in order, so want fixes the sequence too: Default, then the variable's
    // folder, then the home folders. In the second case the trailing '/' of the variable is gone
    // from the result, which is what lets the home search recognise ".claude-c" as already listed.
    // The folders "/elsewhere" and "/cfg/.codex-x" are not made by the test, yet they are offered.
    const struct {
        AgentKind agent;
        std::map<std::string, std::string> env;
        std::vector<ConfigDirCandidate> want;
    } cases[] = {
        {AgentKind::Claude,
         {{"HOME", h}},
         {{"", "Default"}, {h + "/.claude-a", "a"}, {h + "/.claude-b", "b"}, {h + "/.claude-c", "c"}}},
        // The variable's folder comes before the home folder's, once.
        {AgentKind::Claude,
         {{"HOME", h}, {"CLAUDE_CONFIG_DIR", h + "/.claude-c/"}},
         {{"", "Default"}, {h + "/.claude-c", "c"}, {h + "/.claude-a", "a"}, {h + "/.claude-b", "b"}}},
        // A variable naming the default folder adds nothing.
        {AgentKind::Codex,
         {{"HOME", h}, {"CODEX_HOME", h + "/.codex"}},
         {{"", "Default"}, {h + "/.codex-team", "team"}}},
        {AgentKind::Codex,
         {{"USERPROFILE", h}, {"CODEX_HOME", "/cfg/.codex-x"}},
         {{"", "Default"}, {"/cfg/.codex-x", "x"}, {h + "/.codex-team", "team"}}},
        // Without a home folder only the variable's.
        {AgentKind::Claude, {{"CLAUDE_CONFIG_DIR", "/elsewhere"}}, {{"", "Default"}, {"/elsewhere", "elsewhere"}}},
        {AgentKind::Claude, {{"HOME", h + "/missing"}}, {{"", "Default"}}},
    };
    // The number printed on failure is the count of wanted entries, a hint rather than a unique
    // mark: the first two cases both print 4.
    for (const auto& c : cases) EXPECT_EQ(config_dir_candidates(c.agent, env_table(c.env)), c.want) << c.want.size();
}

TEST(AgentAccounts, ChoosingAFolderChangesTheOpenChatOnlyWhenItDiffers) {
    using Step = AccountChange::ChatStep;
    agent::Chat empty;
    empty.id = 1;
    empty.account = "/a";
    // Each chat is a copy of an earlier one with a single change, so the order of these lines
    // matters: talked inherits "/a" from empty, and unset and codex inherit the message from
    // talked.
    agent::Chat talked = empty;
    talked.items.push_back(agent::item::User{"hi"});
    agent::Chat unset = talked;
    // No account at all is different from an empty one: choosing "" with this chat open still asks
    // for a new chat.
    unset.account.reset();
    agent::Chat codex = talked;
    codex.agent = AgentKind::Codex;
    const struct {
        std::string_view current, chosen;
        const agent::Chat* open;
        // The first value says whether the setting is to be written, the second what happens to
        // the open chat. They are decided apart: going from "/b" to "/a" writes the setting but
        // keeps a chat that already has "/a".
        AccountChange want;
    } cases[] = {
        {"/a", "/a", &talked, {false, Step::Keep}},  // already in effect: nothing written
        {"", "", nullptr, {false, Step::Keep}},         {"/a", "/b", nullptr, {true, Step::Keep}},
        {"/a", "/b", &empty, {true, Step::SetAccount}}, {"/a", "/b", &talked, {true, Step::NewChat}},
        {"/b", "/a", &talked, {true, Step::Keep}},      // the chat already runs with that folder
        {"/a", "/a/", &talked, {true, Step::NewChat}},  // compared as text
        {"/a", "", &unset, {true, Step::NewChat}},      // a chat without a folder differs from any
        {"/a", "/b", &codex, {true, Step::Keep}},       // the other agent's chat
    };
    for (const auto& c : cases)
        EXPECT_EQ(account_change(AgentKind::Claude, c.current, c.chosen, c.open), c.want)
            << c.current << " -> " << c.chosen;
}

// The keys are spelled out as literals, so a change in an agent's name or in its capitals that
// reaches the key fails here.
TEST(AgentAccounts, TheSettingKeyNamesTheAgent) {
    EXPECT_EQ(agent_account_key(AgentKind::Claude), "agent_account:Claude");
    EXPECT_EQ(agent_account_key(AgentKind::Codex), "agent_account:Codex");
    EXPECT_EQ(agent_account_key_lower(AgentKind::Codex), "agent_account:codex");
}

}  // namespace
}  // namespace orv::app
