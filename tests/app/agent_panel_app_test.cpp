// The agent panel inside the application, with a fake agent program: a new
// user picks the agent, sends a message with a file, sees the streamed
// answer with its code block and table, answers the permission card, renames
// and deletes the chat, and the store holds the chats across runs.
#include "agent/session_pump.hpp"
#include "app/agent/agent_panel.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent_tools/agents.hpp"
#include "tests/agent/fake_program.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orv::app {
namespace {

using nlohmann::json;
using testing_util::text_rect;
using testing_util::texts;

// The area is 420 points wide and 840 high, and it is the same in each frame, so a text found in
// one frame is still in place when the next one is drawn for a click.
constexpr Rect kPanelArea{{1000.0f, 40.0f}, {1420.0f, 880.0f}};

// `dir` and `app` are references into `harness`, and members are set up in the order they are
// declared, so `harness` has to stay first.
struct AgentPanelApp : ::testing::Test {
    testing_util::AppHarness harness;
    test::TempDir& dir = harness.dir;
    std::unique_ptr<App>& app = harness.app;
    RecordingPainter painter;

    // The variable belongs to the whole process, so it is removed after each test. Otherwise a
    // later test could look for an agent program inside a temporary folder of this one.
    void TearDown() override { ::unsetenv("ORVANTIS_CLAUDE"); }

    // One frame of the panel, then the agents' pump as the frame runs it.
    void draw() {
        // Clearing first means that shows() sees the texts of the latest frame only, not something
        // painted earlier and since gone.
        painter.clear();
        harness.frames.frame([&] {
            PanelEnv env{harness.frames.ui(), harness.frames.fonts(), painter, app->theme.theme, harness.frames.now()};
            agent_panel_ui(*app, env, kPanelArea);
        });
        // The pump runs after the frame has been painted. What it takes in from the agent program
        // can therefore show in the next draw at the earliest, which is why tests wait with
        // draw_until instead of checking after one draw.
        auto host = make_agent_host(*app, nullptr);
        agent::agent_session_pump(app_agents(*app).state, *host);
    }
    bool shows(std::string_view text) const { return text_rect(painter, text).has_value(); }
    // Waiting does the work too: each try draws a frame and pumps the sessions, so the program's
    // output moves on while the test waits. A plain sleep would never bring the text.
    bool draw_until(std::string_view text) {
        return test::wait_until([&] {
            draw();
            return shows(text);
        });
    }
    // Draws once so the position comes from the current layout, then clicks 2 points inside the
    // text's left edge at half its height. The frames of the click go through draw() and pump as
    // well. The ASSERT leaves only this helper, so after a missing text the calling test still
    // runs on.
    void click(std::string_view text) {
        draw();
        const auto r = text_rect(painter, text);
        ASSERT_TRUE(r) << text;
        testing_util::click_at(harness.frames, {r->min.x + 2.0f, r->center().y}, [&] { draw(); });
    }
    agent::ChatBook& book() { return app_agents(*app).state.book; }
};

// The path leads into a folder that is never made, so there is no program to start. The agent can
// still be picked, and its page then offers to check again.
TEST_F(AgentPanelApp, WithoutAnAgentProgramThePanelSaysNotInstalled) {
    ::setenv("ORVANTIS_CLAUDE", (dir / "nowhere" / "claude").c_str(), 1);
    ASSERT_TRUE(draw_until("Choose your agent"));
    EXPECT_TRUE(shows("Not installed"));
    click("Claude");
    ASSERT_TRUE(draw_until("Check again"));
    EXPECT_TRUE(shows("Claude Code · Not installed"));
}

TEST_F(AgentPanelApp, ANewUserChatsWithAFakeAgentAndFindsTheChatAfterARestart) {
    const auto d = dir.path().string();
    // In the raw string each \n stays as two characters, an escape inside the JSON, so the whole
    // event is one line of output. The script prints it with printf '%s\n', which leaves
    // backslashes alone, and within single quotes, so the text may hold no apostrophe.
    const std::string text_line =
        R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Here:\n```js\nlet a = 1;\n```\n| Col A | Col B |\n|---|---|\n| 1 | 2 |"}}})";
    // The request suggests one rule, Bash with ls:*, which the card has to show as "allow
    // Bash(ls:*)".
    const std::string ask_line =
        R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":"ls"},"permission_suggestions":[{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"ls:*"}],"behavior":"allow"}]}})";
    // Called with auth, the script says it is signed in and ends. Otherwise it reads one turn,
    // stores it, streams the text, asks for permission and then blocks until an answer arrives. It
    // stores the answer before it prints the result, and the last read keeps it running until its
    // input closes.
    const auto program = agent::test_support::write_fake_program(
        dir / "bin", "claude",
        "if [ \"$1\" = auth ]; then echo '{\"loggedIn\":true}'; exit 0; fi\n"
        "read -r turn; printf '%s\\n' \"$turn\" > '" + d + "/turn'\n"
        "echo '{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"s1\",\"model\":\"m\"}'\n"
        "printf '%s\\n' '" + text_line + "'\n"
        "printf '%s\\n' '" + ask_line + "'\n"
        "read -r answer; printf '%s\\n' \"$answer\" > '" + d + "/answer'\n"
        "echo '{\"type\":\"result\",\"is_error\":false,\"total_cost_usd\":0.5}'\n"
        "read -r rest\n");
    ::setenv("ORVANTIS_CLAUDE", program.c_str(), 1);
    const auto attached = dir / "notes.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is attached.
    std::ofstream(attached) << "levels";

    ASSERT_TRUE(draw_until("Choose your agent"));
    click("Claude");
    ASSERT_TRUE(draw_until("What shall we look at?"));
    book().composer.attachments = {attached.string()};
    click("Ask Claude…");
    harness.frames.type("Show me the trend");
    draw();
    harness.frames.key_press(ImGuiKey_Enter);
    draw();
    draw();
    // No waiting here: the chat has to exist and the composer has to be empty within these frames,
    // whether or not the program has replied yet.
    ASSERT_EQ(book().chats.size(), 1u);
    EXPECT_TRUE(book().composer.text.empty());
    ASSERT_TRUE(draw_until("Allow for this chat"));
    EXPECT_TRUE(shows("allow Bash(ls:*)"));  // the rules, before they can be granted
    EXPECT_TRUE(shows("let a = 1;"));
    EXPECT_TRUE(shows("Col B"));
    // The script writes the turn file before it prints the permission request, so once the card is
    // showing the file can be read without another wait.
    const auto turn = json::parse(test::read_all(dir / "turn"));
    EXPECT_NE(turn.dump().find("Show me the trend"), std::string::npos);
    EXPECT_NE(turn.dump().find("notes.txt"), std::string::npos);
    click("Allow");
    ASSERT_TRUE(test::wait_until([&] {
        draw();
        return !book().chats[0].busy;
    }));
    // The script stores the answer before its result line, and it is the result that ends the
    // turn, so the file is there once the chat is no longer busy.
    const auto answer = json::parse(test::read_all(dir / "answer"));
    EXPECT_EQ(answer["response"]["response"]["behavior"], "allow");
    // A plain Allow covers this one request. The suggested rules would go back as
    // updatedPermissions, and that must not happen unless the user allows them for the chat.
    EXPECT_FALSE(answer["response"]["response"].contains("updatedPermissions"));
    EXPECT_EQ(book().chats[0].title, "Show me the trend");

    // Renaming takes two rounds of actions: the first opens the rename, the second carries the new
    // title. The struct is reset in between so that the second round does not start the rename
    // again.
    AgentPanelActions rename;
    rename.start_rename = true;
    apply_agent_panel_actions(*app, rename);
    rename = {};
    rename.rename = "Trend talk";
    apply_agent_panel_actions(*app, rename);
    draw();
    EXPECT_TRUE(shows("Trend talk"));

    // What the next run reads.
    auto& files = *agent_panel(*app).files;
    // The order of the conditions matters: the file is read only after the flush has succeeded,
    // and the first chat's title only after one chat is known to be there. A flush that does not
    // finish in its 100 ms is tried again after another frame.
    ASSERT_TRUE(test::wait_until([&] {
        draw();
        return files.flush(std::chrono::milliseconds(100)) && load_chat_store(files.file()).doc.book.chats.size() == 1 &&
               load_chat_store(files.file()).doc.book.chats[0].title == "Trend talk";
    }));
    const auto stored = load_chat_store(files.file());
    const auto& chat = stored.doc.book.chats[0];
    ASSERT_GE(chat.items.size(), 4u);
    // The attached paths are an item of their own, placed before the message they were sent with.
    EXPECT_EQ(std::get<agent::item::Attached>(chat.items[0]).paths, std::vector<std::string>{attached.string()});
    EXPECT_EQ(std::get<agent::item::User>(chat.items[1]).text, "Show me the trend");
    bool allowed = false;
    for (const auto& i : chat.items)
        if (const auto* a = std::get_if<agent::item::Ask>(&i)) allowed = a->state == agent::AskState::Allowed;
    EXPECT_TRUE(allowed);
    EXPECT_EQ(stored.doc.choices.agent, agent::AgentKind::Claude);

    // Deleting asks first.
    AgentPanelActions history;
    history.open_history = true;
    apply_agent_panel_actions(*app, history);
    ASSERT_TRUE(draw_until("Trend talk"));
    AgentPanelActions ask;
    // This only brings up the question. The chat stays in the book until Delete is clicked, which
    // the count after the question checks.
    ask.ask_delete = book().chats[0].id;
    apply_agent_panel_actions(*app, ask);
    ASSERT_TRUE(draw_until(std::string(kDeleteChatQuestion)));
    EXPECT_EQ(book().chats.size(), 1u);
    click("Delete");
    draw();
    EXPECT_TRUE(book().chats.empty());
    // The script is still waiting at its last read, so its session is open at this point. Deleting
    // the chat has to drop the session along with it.
    EXPECT_TRUE(app_agents(*app).state.sessions.empty());
    // The stored file has to lose the chat too, or the next run would bring it back.
    ASSERT_TRUE(test::wait_until([&] {
        draw();
        return files.flush(std::chrono::milliseconds(100)) && load_chat_store(files.file()).doc.book.chats.empty();
    }));
}

TEST_F(AgentPanelApp, ASignedOutUserSignsInThroughTheProgramsOwnCommand) {
    const auto d = dir.path().string();
    // The file `signed` is the script's memory: status answers false until login has written it.
    // The code is stored with printf '%s', without a line end, so the file can be compared with
    // the bare code.
    const auto program = agent::test_support::write_fake_program(
        dir / "bin", "claude",
        "if [ \"$1 $2\" = 'auth status' ]; then if [ -f '" + d + "/signed' ]; then echo '{\"loggedIn\":true}'; "
        "else echo '{\"loggedIn\":false}'; fi; exit 0; fi\n"
        "if [ \"$1 $2\" = 'auth login' ]; then echo 'Visit https://example.test/oauth?c=1 to sign in'; "
        "read -r code; printf '%s' \"$code\" > '" + d + "/signed'; exit 0; fi\n");
    ::setenv("ORVANTIS_CLAUDE", program.c_str(), 1);
    ASSERT_TRUE(draw_until("Choose your agent"));
    click("Claude");
    ASSERT_TRUE(draw_until("Sign in to Claude Code"));
    click("Sign in");
    ASSERT_TRUE(draw_until("https://example.test/oauth?c=1"));
    // The code is put in with blanks around it, as a careless paste would leave it, and has to
    // arrive as "abc123".
    agent_panel(*app).login->code = "  abc123 ";
    click("Send code");
    // This page comes only after the sign-in state has been asked for again, because the script
    // answers true only once the file exists.
    ASSERT_TRUE(draw_until("What shall we look at?"));
    EXPECT_EQ(test::read_all(dir / "signed"), "abc123");
    EXPECT_FALSE(agent_panel(*app).login);
}

TEST_F(AgentPanelApp, AnAnswerThatCannotReachTheAgentSaysSoOnTheCard) {
    ::setenv("ORVANTIS_CLAUDE", agent::test_support::write_fake_program(dir / "bin", "claude", "echo '{\"loggedIn\":true}'").c_str(), 1);
    // The sample chat can be staged only once the chat store is ready, so this comes first. The
    // usage test below gets the same effect by trying the staging itself until it succeeds.
    ASSERT_TRUE(test::wait_until([&] { return chat_store_ready(*app); }));
    ASSERT_TRUE(stage_agent_sample_chat(*app));
    ASSERT_TRUE(draw_until("Allow"));
    click("Deny");
    draw();
    const auto& items = book().chats.back().items;
    // The staged card has no running program behind it. The click must leave a note as the last
    // item and mark the question as expired, not as denied, since nobody received the answer.
    EXPECT_EQ(std::get<agent::item::Note>(items.back()).text, kNoAnswerSent);
    for (const auto& i : items)
        if (const auto* a = std::get_if<agent::item::Ask>(&i)) EXPECT_EQ(a->state, agent::AskState::Expired);
}

TEST_F(AgentPanelApp, TheUsageViewShowsTheChatsTokensAndTheAccountsLimits) {
    ::setenv("ORVANTIS_CLAUDE", agent::test_support::write_fake_program(dir / "bin", "claude", "echo '{\"loggedIn\":true}'").c_str(), 1);
    ASSERT_TRUE(test::wait_until([&] { return stage_agent_sample_chat(*app); }));
    // The limit holds the used share as a fraction, so 0.42 is shown as "42% used".
    book().limits = {{"5-hour", 0.42, 0}};
    stage_agent_menu(*app, "usage");
    ASSERT_TRUE(draw_until("Cost: $0.07"));
    EXPECT_TRUE(shows("Context: 18.4k tokens"));
    EXPECT_TRUE(shows("5-hour: 42% used"));
}

}  // namespace
}  // namespace orv::app
