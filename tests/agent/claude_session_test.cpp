/*
 * Runs the Claude session against small shell scripts that stand in for the command-line program.
 * A session starts a child process, sends it JSON lines through a writer and turns the lines it
 * prints into events on a channel, which events_until drains here. The argument list and the
 * permission answer are checked on their own first. One script then plays a full exchange of turn,
 * permission question, answer, interruption and exit, and records what it received. Another never
 * reads, to show that a session can still be torn down.
 */
#include "agent/claude_session.hpp"

#include "tests/agent/fake_program.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"

#include "base/text.hpp"
#include "tests/support/json_text.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace orv::agent {
namespace {

using nlohmann::json;

// Takes events until `done` holds for one, or the channel ends.
std::vector<AgentEvent> events_until(ClaudeSession& s, const std::function<bool(const AgentEvent&)>& done) {
    std::vector<AgentEvent> got;
    // The deadline covers the whole wait, not one event, so a program that keeps sending other
    // events cannot hold the test for ever.
    const auto until = std::chrono::steady_clock::now() + test::kHangDeadline;
    while (std::chrono::steady_clock::now() < until) {
        std::optional<AgentEvent> e;
        // Waiting in steps of 200 ms lets the loop look at the deadline again while the channel is
        // quiet. A step that times out leaves e empty and goes round once more.
        const auto status = s.events.recv_for(std::chrono::milliseconds(200), e);
        if (status == base::RecvStatus::Disconnected) break;
        if (!e) continue;
        got.push_back(std::move(*e));
        // The matching event is kept as the last one returned. On a timeout or a closed channel
        // the list comes back without it, so callers check the size before they index.
        if (done(got.back())) break;
    }
    return got;
}

// The order is compared as well as the content, because several options take the argument after
// them as their value.
TEST(ClaudeSessionArgs, ExactlyTheStreamArgumentsAndOnlyTheOptionalOnesGiven) {
    ClaudeLaunch launch;
    launch.system_prompt = "prompt";
    const std::vector<std::string> base = {"-p",
                                           "--input-format",
                                           "stream-json",
                                           "--output-format",
                                           "stream-json",
                                           "--verbose",
                                           "--include-partial-messages",
                                           "--permission-prompt-tool",
                                           "stdio",
                                           "--permission-mode",
                                           "manual",
                                           "--mcp-config",
                                           R"({"mcpServers":{"orvantis":{"name":"orvantis","type":"sdk"}}})",
                                           "--allowedTools",
                                           "mcp__orvantis",
                                           "--append-system-prompt",
                                           "prompt"};
    EXPECT_EQ(claude_session_args(launch), base);
    launch.auto_mode = true;
    launch.model = "opus";
    launch.resume_id = "s1";
    launch.extra_dir = "/scripts";
    auto full = base;
    // Index 10 is the value after --permission-mode, the one place where auto mode changes the
    // base list.
    full[10] = "auto";
    // The optional pairs follow the prompt in the order model, resume, folder.
    full.insert(full.end(), {"--model", "opus", "--resume", "s1", "--add-dir", "/scripts"});
    EXPECT_EQ(claude_session_args(launch), full);
}

// The suggested rules go back to the program only when the answer is yes, it is meant for the
// whole chat and there are rules to send.
TEST(PermissionResponse, GrantsSuggestedRulesOnlyForTheWholeChat) {
    const json input = test::json_text(R"({"command": "ls"})");
    const json rules = test::json_text(R"([{"type": "addRules"}])");
    EXPECT_EQ(permission_response(true, true, input, rules),
              (json{{"behavior", "allow"}, {"updatedInput", input}, {"updatedPermissions", rules}}));
    EXPECT_EQ(permission_response(true, false, input, rules), (json{{"behavior", "allow"}, {"updatedInput", input}}));
    // With no suggestions the member is left out instead of being sent as an empty array.
    EXPECT_EQ(permission_response(true, true, input, json::array()),
              (json{{"behavior", "allow"}, {"updatedInput", input}}));
    // A refusal ignores the whole-chat flag and carries neither the input nor the rules.
    EXPECT_EQ(permission_response(false, true, input, rules),
              test::json_text(R"({"behavior": "deny", "message": "The user declined this in Orvantis."})"));
}

// The script and the test move in step. Each read in the script blocks until the test has written
// a line, so the permission question comes only after the turn, and the text and result only after
// the answer and the interruption. The two lines must therefore be sent in that order, or they
// land in each other's files.
TEST(ClaudeSession, AFakeAgentTakesATurnAsksPermissionAndEnds) {
    test::TempDir dir;
    const auto d = dir.path().string();
    const auto program = test_support::write_fake_program(
        dir / "bin", "claude",
        "printf '%s\\n' \"$@\" > '" + d + "/args'; pwd > '" + d +
            "/cwd'\n"
            "read turn; echo \"$turn\" > '" +
            d +
            "/turn'\n"
            "echo '{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"s1\",\"model\":\"m\"}'\n"
            "echo "
            "'{\"type\":\"control_request\",\"request_id\":\"req_1\",\"request\":{\"subtype\":\"can_use_tool\",\"tool_"
            "name\":\"Bash\","
            "\"input\":{\"command\":\"ls\"},\"permission_suggestions\":[{\"type\":\"addRules\"}]}}'\n"
            "read answer; echo \"$answer\" > '" +
            d +
            "/answer'\n"
            "read control; echo \"$control\" > '" +
            d +
            "/control'\n"
            "echo "
            "'{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_"
            "delta\",\"text\":\"hi\"}}}'\n"
            "echo '{\"type\":\"result\",\"is_error\":false,\"total_cost_usd\":1}'\n"
            "echo 'bye' >&2\n");
    ClaudeLaunch launch;
    launch.program = program;
    launch.working_dir = dir / "scripts";
    launch.system_prompt = "prompt";
    // The child is started in this folder, so it has to exist first.
    std::filesystem::create_directories(launch.working_dir);
    auto session = start_claude_session(launch, {});
    ASSERT_TRUE(session) << session.error();

    ASSERT_TRUE(write_claude_line(*session, claude_user_message("<orvantis_context>", {}, "Hello")));
    auto first =
        events_until(*session, [](const AgentEvent& e) { return std::holds_alternative<event::PermissionAsk>(e); });
    // The two events are the session's start, from the init line, and the question.
    ASSERT_EQ(first.size(), 2u);
    const auto& ask = std::get<event::PermissionAsk>(first[1]);
    // The answer goes back under the key that came with the question, which is how the program can
    // match it to req_1.
    ASSERT_TRUE(
        control_response_json(*session, ask.call_key, permission_response(true, true, ask.input, ask.suggestions)));
    ASSERT_TRUE(control_request_json(*session, {{"subtype", "interrupt"}}));
    auto rest = events_until(*session, [](const AgentEvent& e) { return std::holds_alternative<event::Exited>(e); });
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0], AgentEvent(event::TextDelta{"hi"}));
    // What the program wrote to stderr becomes the exit text, without its line end.
    EXPECT_EQ(rest[2], AgentEvent(event::Exited{"bye"}));

    // The lines can be compared byte for byte because nlohmann json writes object keys in sorted
    // order. The context comes as a text block of its own before the user's words.
    EXPECT_EQ(
        test::read_all(dir / "turn"),
        R"({"message":{"content":[{"text":"<orvantis_context>","type":"text"},{"text":"Hello","type":"text"}],"role":"user"},"type":"user"})"
        "\n");
    EXPECT_EQ(
        test::read_all(dir / "answer"),
        R"({"response":{"request_id":"req_1","response":{"behavior":"allow","updatedInput":{"command":"ls"},"updatedPermissions":[{"type":"addRules"}]},"subtype":"success"},"type":"control_response"})"
        "\n");
    EXPECT_EQ(test::read_all(dir / "control"),
              R"({"request":{"subtype":"interrupt"},"request_id":"ot-1","type":"control_request"})"
              "\n");
    // pwd ends with a line break, which trim removes, and canonical resolves links in the expected
    // path.
    EXPECT_EQ(std::filesystem::path(base::trim(test::read_all(dir / "cwd"))),
              std::filesystem::canonical(launch.working_dir));
    EXPECT_TRUE(test::read_all(dir / "args").starts_with("-p\n--input-format\nstream-json\n"));

    // The program has ended: a turn written now is reported as not sent.
    ASSERT_TRUE(test::wait_until([&] { return session->child.try_wait().has_value(); }));
    // The wait before this is needed: while the child still runs, a line could be accepted into
    // the writer's queue and count as sent.
    EXPECT_FALSE(write_claude_line(*session, claude_user_message("<orvantis_context>", {}, "again")));
}

}  // namespace
}  // namespace orv::agent

namespace orv::agent {
namespace {

// Linux lists one entry per thread of the process in this folder.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(ClaudeSession, DroppingASessionOfAStalledAgentLeavesNoThreadOrChild) {
    test::TempDir dir;
    // Reads nothing, says nothing: the session's writer, reader and drain all wait on it.
    const auto program = test_support::write_fake_program(dir.path(), "claude", "exec sleep 600");
    // Counted before the session starts, so the threads the test program already has are not held
    // against it.
    const auto before = thread_count();
    // Kept outside the inner block, because the session that knows the pid is gone when it is
    // checked.
    pid_t pid = -1;
    {
        ClaudeLaunch launch;
        launch.program = program;
        launch.working_dir = dir.path();
        auto session = start_claude_session(launch, {});
        ASSERT_TRUE(session);
        // The script uses exec, so this pid is that of sleep itself and no shell stands in between
        // that could leave it behind.
        pid = session->child.pid();
        // Four lines of over 1 MiB each are far more than a pipe holds, and the child reads none
        // of them. Success here means the line was queued, so writing must not wait for the child.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(write_claude_line(*session, claude_user_message(std::string(1 << 20, 'c'), {}, "")));
    }
    // For a child that still runs waitpid would return 0, and for one that ended without being
    // waited for, its pid. The answer -1 means this process has no such child any more.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);  // already reaped
    // Polled instead of read once, since the kernel may list a thread for a moment after it was
    // joined.
    EXPECT_TRUE(test::wait_until([&] { return thread_count() <= before; }))
        << thread_count() << " threads, " << before << " before";
}

}  // namespace
}  // namespace orv::agent
