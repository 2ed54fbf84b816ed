/*
 * Runs the sign-in and model-list probes against small shell scripts that play the Claude and
 * Codex command-line programs, and feeds the model-list parsers JSON directly. A probe test writes
 * its script into a fresh temporary folder, hands the path to the probe, and compares the returned
 * answer with what the script printed. Where the request matters too, the script saves what it was
 * given to a file that the test reads afterwards. Several scripts end in a long sleep, so those
 * tests also show that the probe stops the program itself and does not wait for it to exit.
 */
#include "agent/probes.hpp"

#include "tests/agent/fake_program.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>

namespace orv::agent {
namespace {

using test_support::write_fake_program;
// For scripts that give no answer, where the probe has to wait out its whole limit. Cases that do
// answer get a long limit instead, so a slow machine does not turn a good answer into a timeout.
constexpr auto kShortLimit = std::chrono::milliseconds(400);

// One script and the exact result expected of it. A definite answer comes with no message; an
// unknown one carries a sentence naming the agent.
struct StatusCase {
    std::string name;
    AgentKind kind;
    std::string script;
    SignInAnswer answer;
    std::string message;
};

// For Claude the answer is a JSON object with a boolean `loggedIn` that ends the standard output:
// text before it is skipped, text after it spoils it. For Codex it is a phrase matched in any
// case, which may also come on the error output. Exit code 1 does not turn a readable answer into
// an unknown one.
TEST(ProbeSignIn, OnlyAClearAnswerCountsAndAnythingElseIsUnknownAndSaysSo) {
    // The row with 300,000 bytes on each stream needs both pipes drained together. A Linux pipe
    // usually holds 65,536 bytes, so a probe that read one stream to its end first would leave the
    // script blocked on the other, and the answer after it would not be printed.
    const StatusCase cases[] = {
        {"signed in", AgentKind::Claude, R"(echo '{"loggedIn": true, "authMethod": "claude.ai"}')",
         SignInAnswer::SignedIn, ""},
        {"signed out, exit code not consulted", AgentKind::Claude, R"(echo '{"loggedIn": false}'; exit 1)",
         SignInAnswer::SignedOut, ""},
        {"banner before the JSON", AgentKind::Claude, "echo 'Checking...'; echo '{\"loggedIn\":true}'",
         SignInAnswer::SignedIn, ""},
        {"a warning on the error output does not spoil the answer", AgentKind::Claude,
         "echo 'warning: {old config}' >&2; echo '{\"loggedIn\":false}'", SignInAnswer::SignedOut, ""},
        {"output far past a pipe's size before the answer", AgentKind::Claude,
         "head -c 300000 /dev/zero | tr '\\0' ' '; head -c 300000 /dev/zero | tr '\\0' e >&2; echo "
         "'{\"loggedIn\":false}'",
         SignInAnswer::SignedOut, ""},
        {"no JSON", AgentKind::Claude, "echo 'error: unknown command auth'; exit 1", SignInAnswer::Unknown,
         "Claude Code gave no usable sign-in status."},
        {"text after the JSON", AgentKind::Claude, R"(echo '{"loggedIn": true} and more')", SignInAnswer::Unknown,
         "Claude Code gave no usable sign-in status."},
        {"loggedIn not a boolean", AgentKind::Claude, R"(echo '{"loggedIn": "yes"}')", SignInAnswer::Unknown,
         "Claude Code gave no usable sign-in status."},
        {"invalid UTF-8", AgentKind::Claude, "printf '{\"loggedIn\": true, \"x\": \"\\377\"}\\n'",
         SignInAnswer::SignedIn, ""},
        {"codex signed in", AgentKind::Codex, "echo 'Logged in using ChatGPT'", SignInAnswer::SignedIn, ""},
        {"codex signed out, any case, on the error output", AgentKind::Codex, "echo 'Not Logged In' >&2; exit 1",
         SignInAnswer::SignedOut, ""},
        {"codex failing otherwise", AgentKind::Codex, "echo 'error: unexpected argument' >&2; exit 2",
         SignInAnswer::Unknown, "Codex gave no usable sign-in status."},
        {"stalls", AgentKind::Codex, "exec sleep 600", SignInAnswer::Unknown,
         "Codex did not say in time whether it is signed in."},
        {"crashes", AgentKind::Claude, "kill -9 $$", SignInAnswer::Unknown,
         "Claude Code gave no usable sign-in status."},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto program = write_fake_program(dir.path(), std::string(program_name(c.kind)), c.script);
        // Tied to the case's name: if the `stalls` row is renamed, it waits out the full hang
        // deadline instead of 400 ms.
        const auto limit = c.name == "stalls" ? kShortLimit : std::chrono::milliseconds(test::kHangDeadline);
        const auto got = probe_sign_in(c.kind, program, "", limit);
        EXPECT_EQ(got.answer, c.answer) << c.name;
        EXPECT_EQ(got.message, c.message) << c.name;
    }
}

TEST(ProbeSignIn, GivesTheStatusArgumentsAndAMissingProgramIsUnknown) {
    test::TempDir dir;
    const auto args_file = dir / "args";
    // The script writes its arguments and the config folder variable as one line joined by a bar,
    // then reports signed in, so a single comparison below covers both the command line and the
    // environment.
    const auto program =
        write_fake_program(dir.path(), "claude",
                           "echo \"$@|$CLAUDE_CONFIG_DIR\" > '" + args_file.string() + "'; echo '{\"loggedIn\":true}'");
    EXPECT_EQ(probe_sign_in(AgentKind::Claude, program, "/cfg").answer, SignInAnswer::SignedIn);
    EXPECT_EQ(test::read_all(args_file), "auth status --json|/cfg\n");
    const auto missing = probe_sign_in(AgentKind::Codex, dir / "no-such-codex", "");
    EXPECT_EQ(missing.answer, SignInAnswer::Unknown);
    // The rest of the message is the system's own reason, which differs between platforms, so just
    // the start is compared.
    EXPECT_TRUE(missing.message.starts_with("Codex could not be started: ")) << missing.message;
}

TEST(AgentAuthStatus, AFakeProgramFoundOnPathAnswersOnceOnItsThread) {
    test::TempDir dir;
    write_fake_program(dir / "bin", "codex", "echo 'Not logged in'; exit 1");
    // Stands in for the process environment and answers for PATH alone, so a developer's own
    // override or home folder cannot change the result. The fake folder comes first and therefore
    // wins over a codex installed in the system folders.
    const auto found = find_agent_cli(AgentKind::Codex, [&](std::string_view name) -> std::optional<std::string> {
        if (name == "PATH") return (dir / "bin").string() + ":/usr/bin:/bin";
        return std::nullopt;
    });
    ASSERT_TRUE(found);
    // Atomic because the callback can run on the probe's thread while the test polls the count.
    std::atomic<int> repaints{0};
    auto rx = agent_auth_status(AgentKind::Codex, *found, "", [&] { ++repaints; });
    std::optional<SignInStatus> answer;
    ASSERT_EQ(rx.recv_for(test::kHangDeadline, answer), base::RecvStatus::Value);
    EXPECT_EQ(answer->answer, SignInAnswer::SignedOut);
    // The value can arrive before the callback has run, so the count is waited for and not checked
    // at once. The wait also keeps `repaints` alive until the callback, which holds a reference to
    // it, has finished with it.
    ASSERT_TRUE(test::wait_until([&] { return repaints.load() == 1; }));
}

TEST(ParseClaudeModels, KeepsPlainAliasesWithAResolvedModel) {
    // Two of six entries survive: the value `default`, a value with brackets, an empty resolved
    // model and a value that is not a string are dropped. Opus brings its own display name; haiku
    // has none, so the naming function passed in below supplies it.
    const auto models = nlohmann::json::parse(R"([
        {"value": "default", "resolvedModel": "claude-sonnet-4-5"},
        {"value": "sonnet[1m]-x", "resolvedModel": "claude-sonnet-4-5[1m]"},
        {"value": "opus", "resolvedModel": "claude-opus-4-1", "displayName": "Opus"},
        {"value": "haiku", "resolvedModel": "claude-haiku-4-5"},
        {"value": "empty", "resolvedModel": ""},
        {"value": 5, "resolvedModel": "x"}])");
    const std::vector<ModelChoice> expected = {{"claude-opus-4-1", "Opus"},
                                               {"claude-haiku-4-5", "named claude-haiku-4-5"}};
    EXPECT_EQ(parse_claude_models(models, [](const std::string& id) { return "named " + id; }), expected);
    EXPECT_TRUE(parse_claude_models(nlohmann::json::object()).empty());
}

TEST(CodexModelChoices, LeavesOutHiddenAndPutsDefaultsFirst) {
    const auto data = nlohmann::json::parse(R"([
        {"id": "a", "hidden": true}, {"id": "b", "displayName": "B"}, {"id": "c", "isDefault": true},
        {"id": "d"}, {"id": "e", "isDefault": true, "displayName": "E"}])");
    // Entry a is hidden. The defaults c and e move ahead of b and d, and both groups keep the
    // order they had in the input, so the reordering must be stable. Entries c and d have no
    // display name and show their id.
    const std::vector<ModelChoice> expected = {{"c", "c"}, {"e", "E"}, {"b", "B"}, {"d", "d"}};
    EXPECT_EQ(codex_model_choices(data), expected);
    EXPECT_TRUE(codex_model_choices(nlohmann::json("x")).empty());
}

TEST(CodexModelChoices, TheFirstVisibleEntryIsTheFirstNotMarkedHidden) {
    // Just the boolean true hides an entry: the string "true" and the number 1 do not, and an
    // entry that is no object at all still counts as visible.
    struct Case {
        const char* entries;
        int first;  // -1: none
    } cases[] = {
        {"[]", -1},
        {R"([{"hidden": true}, {"hidden": true}])", -1},
        {R"([{"hidden": true}, {"id": "b"}])", 1},
        {R"([{"hidden": false}])", 0},
        {R"([{"hidden": "true"}])", 0},
        {R"([{"hidden": 1}])", 0},
        {R"([{"hidden": true}, 7])", 1},
        {R"(["x", {"hidden": true}])", 0},
    };
    for (const auto& c : cases) {
        const auto entries = nlohmann::json::parse(c.entries);
        const auto& list = entries.get_ref<const nlohmann::json::array_t&>();
        const nlohmann::json* found = first_visible_entry(list);
        // The function returns a pointer into the array, so subtracting the array's start gives
        // the index. That is valid because `list` is a reference to the array inside `entries`,
        // not a copy of it.
        EXPECT_EQ(found ? int(found - list.data()) : -1, c.first) << c.entries;
    }
}

TEST(CodexModelChoices, EachEntryGivesOnePairWithTheIdStandingInForAMissingName) {
    // An entry is not dropped for being malformed: an id that is not a string becomes empty, and
    // so does a name with no id to stand in for it. The result therefore has as many pairs as
    // there were entries.
    struct Case {
        const char* entry;
        ModelChoice pair;
    } cases[] = {
        {R"({"id": "a", "displayName": "A"})", {"a", "A"}},
        {R"({"id": "a"})", {"a", "a"}},
        {R"({"id": "a", "displayName": 5})", {"a", "a"}},
        {R"({"id": 5, "displayName": "Five"})", {"", "Five"}},
        {R"({"displayName": null})", {"", ""}},
        {R"("a")", {"", ""}},
        {R"([1])", {"", ""}},
    };
    for (const auto& c : cases) {
        const auto entry = nlohmann::json::parse(c.entry);
        const nlohmann::json* one[] = {&entry};
        EXPECT_EQ(model_choice_list(one), std::vector<ModelChoice>{c.pair}) << c.entry;
    }
    // Repeated ids stay two pairs.
    const auto same = nlohmann::json::parse(R"({"id": "a"})");
    const nlohmann::json* twice[] = {&same, &same};
    EXPECT_EQ(model_choice_list(twice).size(), 2u);
}

TEST(ProbeModels, ClaudeAnswersTheInitialiseRequestAndIsEndedAfterIt) {
    test::TempDir dir;
    const auto request = dir / "request";
    // Three lines come before the real reply, and the probe has to pass over them: one that is not
    // JSON, one of another type, and a reply to a different request id. With `exec` the sleep
    // replaces the shell, so ending the child leaves no sleeping process behind.
    const auto program = write_fake_program(
        dir.path(), "claude",
        "read l; echo \"$l\" > '" + request.string() +
            "'\n"
            "echo 'not json'\n"
            "echo '{\"type\":\"system\",\"subtype\":\"init\"}'\n"
            "echo '{\"type\":\"control_response\",\"response\":{\"subtype\":\"success\",\"request_id\":\"other\"}}'\n"
            "echo '{\"type\":\"control_response\",\"response\":{\"subtype\":\"success\",\"request_id\":\"models\","
            "\"response\":{\"models\":[{\"value\":\"opus\",\"resolvedModel\":\"claude-opus-4-1\",\"displayName\":"
            "\"Opus\"}]}}}'\n"
            "exec sleep 600");
    const auto models = probe_models(AgentKind::Claude, program, "", dir / "scripts", "0.3.4");
    EXPECT_EQ(models, (std::vector<ModelChoice>{{"claude-opus-4-1", "Opus"}}));
    // The keys stand in alphabetical order because nlohmann::json keeps an object's members sorted
    // by key.
    EXPECT_EQ(test::read_all(request),
              "{\"request\":{\"subtype\":\"initialize\"},\"request_id\":\"models\",\"type\":\"control_request\"}\n");
    // The test did not create this folder; the probe made it.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "scripts"));
}

TEST(ProbeModels, CodexHandshakeThenModelList) {
    test::TempDir dir;
    const auto sent = dir / "sent";
    // The script reads one line, answers it, then reads two more, so a probe that sent fewer lines
    // would leave it blocked. The first list reply carries the id 2.0, which must not match the
    // integer 2; if it did, the model named `wrong` would be returned.
    const auto program = write_fake_program(dir.path(), "codex",
                                            "read a; echo \"$a\" >> '" + sent.string() +
                                                "'\n"
                                                "echo '{\"method\":\"thread/started\",\"params\":{}}'\n"
                                                "echo '{\"id\":1,\"result\":{\"userAgent\":\"x\"}}'\n"
                                                "read b; read c; echo \"$b\" >> '" +
                                                sent.string() + "'; echo \"$c\" >> '" + sent.string() +
                                                "'\n"
                                                "echo '{\"id\":2.0,\"result\":{\"data\":[{\"id\":\"wrong\"}]}}'\n"
                                                "echo "
                                                "'{\"id\":2,\"result\":{\"data\":[{\"id\":\"gpt-5\",\"hidden\":true},{"
                                                "\"id\":\"gpt-5-codex\",\"isDefault\":true}]}}'\n"
                                                "exec sleep 600");
    const auto models = probe_models(AgentKind::Codex, program, "", dir / "scripts", "0.3.4");
    EXPECT_EQ(models, (std::vector<ModelChoice>{{"gpt-5-codex", "gpt-5-codex"}}));
    // The middle line has no id because it is a JSON-RPC notification, to which no reply is due.
    // The version is the one passed to the probe.
    EXPECT_EQ(test::read_all(sent),
              "{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"orvantis\",\"title\":"
              "\"Orvantis\",\"version\":\"0.3.4\"}}}\n"
              "{\"method\":\"initialized\"}\n"
              "{\"id\":2,\"method\":\"model/list\",\"params\":{}}\n");
}

TEST(ProbeModels, SilenceErrorsAndEarlyEndsGiveAnEmptyList) {
    struct Case {
        std::string name, script;
        AgentKind kind;
    };
    // The talking script prints a line about every 50 ms, so a limit that started again at each
    // line would not run out; the limit has to cover the whole probe. The last row sends a byte
    // that is not valid UTF-8 and then 3,000,000 bytes with no line feed.
    const Case cases[] = {
        {"silent for ever", "exec sleep 600", AgentKind::Claude},
        {"keeps talking without the answer", "while :; do echo '{\"type\":\"system\"}'; sleep 0.05; done",
         AgentKind::Claude},
        {"exits at once", "exit 3", AgentKind::Codex},
        {"error reply to the list",
         "read a; echo '{\"id\":1,\"result\":{}}'; read b; read c; echo '{\"id\":2,\"error\":{\"message\":\"no\"}}'",
         AgentKind::Codex},
        {"invalid UTF-8 and a huge line", "printf '\\377\\n'; head -c 3000000 /dev/zero | tr '\\0' x; exit 0",
         AgentKind::Codex},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto program = write_fake_program(dir.path(), std::string(program_name(c.kind)), c.script);
        EXPECT_TRUE(probe_models(c.kind, program, "", dir / "scripts", "0.3.4", kShortLimit).empty()) << c.name;
    }
}

}  // namespace
}  // namespace orv::agent
