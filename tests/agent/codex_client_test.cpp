/*
 * Tests the client side of Codex's JSON-lines protocol at two levels. Many tests pass messages
 * straight to codex_handle_message, or cut lines to codex_unreadable_message, with a
 * CodexClientState in memory and a writer over a pipe, and compare the returned events and the
 * written lines. Others start a shell script in place of Codex and go through codex_app_server and
 * its event channel. The state links the calls: it numbers outgoing requests, remembers what each
 * awaited reply is for and which questions wait for the user. Outgoing messages are also checked
 * against a stored JSON Schema.
 */
#include "agent/agent_session.hpp"
#include "agent/codex_client.hpp"
#include "agent/json_fields.hpp"
#include "agent/codex_readers.hpp"
#include "agent/codex_wire.hpp"
#include "agent/session_pump.hpp"
#include "agent/tools/catalogue.hpp"
#include "agent/turns.hpp"
#include "base/diag.hpp"

#include "tests/agent/fake_host.hpp"
#include "tests/agent/fake_program.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/json_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace orv::agent {
namespace {

using nlohmann::json;

// A writer over a pipe whose other end the test reads once the writer is done.
struct CapturedLines {
    int read_end = -1;
    // Owns the write end of the pipe, so destroying it is what closes that end.
    std::unique_ptr<LineWriter> writer;
    CapturedLines() {
        int fds[2];
        // Close-on-exec keeps both ends out of any program started meanwhile. An inherited write
        // end would keep the pipe open and the read loop in finish would not end.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read_end = fds[0];
        writer = std::make_unique<LineWriter>(platform::UniqueFd(fds[1]), "test-writer");
    }
    ~CapturedLines() {
        if (read_end >= 0) ::close(read_end);
    }
    // Everything written, after letting the writer finish.
    std::string finish() {
        // The writer has to go first, because read returns 0 only once the write end is closed. It
        // is null afterwards, so finish comes after the last message of a test. Nothing reads the
        // pipe before this point, so the lines of a test have to fit in its buffer.
        writer.reset();
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(read_end, buf, sizeof buf)) > 0) all.append(buf, std::size_t(n));
        return all;
    }
};

// One line per event, so a single string comparison covers the kinds, the fields and the order,
// and a failure prints readably.
std::string described(const std::vector<AgentEvent>& events) {
    std::string out;
    for (const auto& e : events) out += describe(e) + "\n";
    return out;
}

// The state as it stands just after the initialize request went out: number 1 is used and its
// reply is awaited under the name init. A test can then begin with the reply to id 1, and the next
// request gets id 2.
CodexClientState fresh_state(bool resume = false) {
    CodexClientState s;
    s.thread_params = test::json_text(
        R"({"approvalPolicy": "untrusted", "cwd": "/s", "developerInstructions": "d", "dynamicTools": ["t"], "sandbox": "workspace-write"})");
    // With a thread to resume, the handshake asks for that thread instead of a new one.
    if (resume) s.resume_thread = "old";
    s.request_counter = 1;
    s.pending_requests[1] = "init";
    return s;
}

// Follows the ids through a start. The reply to 1 brings the initialized notice, the model list as
// 2 and the thread as 3. The thread's reply then releases the waiting turns as 4 and 5.
TEST(CodexHandleMessage, HandshakeThenThreadThenQueuedTurnsInOrder) {
    CapturedLines out;
    auto state = fresh_state();
    // Turns the user sent before a thread existed. They cannot go out earlier, because turn/start
    // has to name the thread.
    state.queued_inputs = {test::json_text(R"(["one"])"), test::json_text(R"(["two"])")};
    std::vector<AgentEvent> events = codex_handle_message(json::parse(R"({"id":1,"result":{}})"), *out.writer, state);
    EXPECT_TRUE(events.empty());
    // An id that is not awaited changes nothing: no event, no line, and the awaited requests stay.
    events = codex_handle_message(json::parse(R"({"id":99,"result":{}})"), *out.writer, state);  // never asked
    EXPECT_TRUE(events.empty());
    // The reply to 3 comes before the reply to 2 on purpose, since replies are matched by id and
    // not by order.
    events = codex_handle_message(json::parse(R"({"id":3,"result":{"thread":{"id":"th"},"model":"gpt-5-codex"}})"),
                                  *out.writer, state);
    EXPECT_EQ(described(events), "SessionStarted {\"model\":\"gpt-5-codex\",\"session_id\":\"th\"}\n");
    events = codex_handle_message(
        json::parse(R"({"id":2,"result":{"data":[{"id":"a","hidden":true},{"id":"b","isDefault":true}]}})"),
        *out.writer, state);
    // The hidden model is left out, and a model without a display name is labelled with its id.
    EXPECT_EQ(described(events), "Models {\"models\":[{\"id\":\"b\",\"label\":\"b\"}]}\n");
    // Each turn repeats the approval policy from the thread's parameters, and the two go out in
    // the order they were queued.
    EXPECT_EQ(out.finish(),
              "{\"method\":\"initialized\"}\n"
              "{\"id\":2,\"method\":\"model/list\",\"params\":{}}\n"
              "{\"id\":3,\"method\":\"thread/start\",\"params\":{\"approvalPolicy\":\"untrusted\",\"cwd\":\"/s\","
              "\"developerInstructions\":\"d\",\"dynamicTools\":[\"t\"],\"sandbox\":\"workspace-write\"}}\n"
              "{\"id\":4,\"method\":\"turn/"
              "start\",\"params\":{\"approvalPolicy\":\"untrusted\",\"input\":[\"one\"],\"threadId\":\"th\"}}\n"
              "{\"id\":5,\"method\":\"turn/"
              "start\",\"params\":{\"approvalPolicy\":\"untrusted\",\"input\":[\"two\"],\"threadId\":\"th\"}}\n");
    EXPECT_TRUE(state.queued_inputs.empty());
}

TEST(CodexHandleMessage, AFailedResumeFallsBackToANewThread) {
    CapturedLines out;
    auto state = fresh_state(true);
    // This writes the resume request as id 3, since the model list took 2.
    codex_handle_message(json::parse(R"({"id":1,"result":{}})"), *out.writer, state);
    // The error is for the resume, so the client asks for a new thread instead of ending the turn,
    // and no new handshake is needed.
    codex_handle_message(json::parse(R"({"id":3,"error":{"code":1,"message":"gone"}})"), *out.writer, state);
    const std::string written = out.finish();
    // The resume carries the old thread's id and leaves out dynamicTools.
    EXPECT_NE(written.find(
                  "{\"id\":3,\"method\":\"thread/resume\",\"params\":{\"approvalPolicy\":\"untrusted\",\"cwd\":\"/s\","
                  "\"developerInstructions\":\"d\",\"sandbox\":\"workspace-write\",\"threadId\":\"old\"}}\n"),
              std::string::npos)
        << written;
    // The new thread gets the full parameters, dynamicTools among them, under the next free id.
    EXPECT_NE(written.find(
                  "{\"id\":4,\"method\":\"thread/start\",\"params\":{\"approvalPolicy\":\"untrusted\",\"cwd\":\"/s\","
                  "\"developerInstructions\":\"d\",\"dynamicTools\":[\"t\"],\"sandbox\":\"workspace-write\"}}\n"),
              std::string::npos)
        << written;
}

TEST(CodexHandleMessage, RequestsNotificationsAndTurnEnds) {
    struct Case {
        std::string name;
        std::vector<std::string> messages;
        // The described events of all the case's messages, one per line.
        std::string events;
        // The lines sent back to Codex. It stays empty for a tool call and for an approval,
        // because those wait for a result or for the user.
        std::string written;
    };
    // The usage case shows the arithmetic. Totals run over the thread, so the turn's share is the
    // difference since it started: 900 less 500 gives 400 input tokens, of which 100 were cached,
    // leaving 300 input and 100 cache_read. Output went from 40 to 30, and the negative difference
    // is held at 0. An error that Codex will retry leaves no note, so the failed turn after it
    // gets the general text, while "quota" from an error without retry is kept and names the
    // failure.
    const Case cases[] = {
        {"error reply to a turn",
         {R"({"id":1,"error":{"code":1}})"},
         "TurnEnded {\"cost\":0.0,\"failed\":true,\"note\":\"Codex couldn't start: "
         "error\",\"usage\":{\"cache_read\":0,\"cache_write\":0,\"input\":0,\"output\":0}}\n",
         ""},
        {"unsupported request with a text id",
         {R"({"id":"x","method":"account/login","params":{}})"},
         "",
         "{\"error\":{\"code\":-32601,\"message\":\"Orvantis doesn't support this.\"},\"id\":\"x\"}\n"},
        {"tool call",
         {R"({"id":12,"method":"item/tool/call","params":{"tool":"get_chart","arguments":{"bars":5}}})"},
         "McpRequest "
         "{\"call_key\":\"cx-12\",\"message\":{\"id\":\"cx-12\",\"jsonrpc\":\"2.0\",\"method\":\"tools/"
         "call\",\"params\":{\"arguments\":{\"bars\":5},\"name\":\"get_chart\"}}}\n",
         ""},
        {"retried error then a failed turn",
         {R"({"method":"error","params":{"willRetry":true,"error":{"message":"busy"}}})",
          R"({"method":"turn/completed","params":{"turn":{"status":"failed"}}})"},
         "TurnEnded {\"cost\":0.0,\"failed\":true,\"note\":\"Codex couldn't "
         "finish.\",\"usage\":{\"cache_read\":0,\"cache_write\":0,\"input\":0,\"output\":0}}\n",
         ""},
        {"unretried error names the failed turn",
         {R"({"method":"error","params":{"willRetry":false,"error":{"message":"quota"}}})",
          R"({"method":"turn/completed","params":{"turn":{"status":"failed"}}})"},
         "TurnEnded "
         "{\"cost\":0.0,\"failed\":true,\"note\":\"quota\",\"usage\":{\"cache_read\":0,\"cache_write\":0,\"input\":0,"
         "\"output\":0}}\n",
         ""},
        {"interrupted turn",
         {R"({"method":"turn/completed","params":{"turn":{"status":"interrupted"}}})"},
         "TurnEnded "
         "{\"cost\":0.0,\"failed\":true,\"note\":\"Stopped.\",\"usage\":{\"cache_read\":0,\"cache_write\":0,\"input\":"
         "0,\"output\":0}}\n",
         ""},
        {"streamed message is not repeated, usage of the turn never negative",
         {R"({"method":"thread/tokenUsage/updated","params":{"tokenUsage":{"total":{"inputTokens":500,"outputTokens":40}}}})",
          R"({"method":"turn/started","params":{"turn":{"id":"u1"}}})",
          R"({"method":"item/started","params":{"item":{"type":"agentMessage","id":"m"}}})",
          R"({"method":"item/agentMessage/delta","params":{"itemId":"m","delta":"Hel"}})",
          R"({"method":"item/agentMessage/delta","params":{"itemId":"m","delta":"lo"}})",
          R"({"method":"item/completed","params":{"item":{"type":"agentMessage","id":"m","text":"Hello"}}})",
          R"({"method":"thread/tokenUsage/updated","params":{"tokenUsage":{"total":{"inputTokens":900,"cachedInputTokens":100,"outputTokens":30},"last":{"inputTokens":400}}}})",
          R"({"method":"turn/completed","params":{"turn":{"status":"completed"}}})"},
         "UsageUpdate {\"cache_read\":0,\"cache_write\":0,\"input\":0,\"output\":0}\n"
         "MessageStarted\nTextDelta {\"text\":\"Hel\"}\nTextDelta {\"text\":\"lo\"}\n"
         "UsageUpdate {\"cache_read\":0,\"cache_write\":0,\"input\":400,\"output\":0}\n"
         "TurnEnded "
         "{\"cost\":0.0,\"failed\":false,\"note\":\"\",\"usage\":{\"cache_read\":100,\"cache_write\":0,\"input\":300,"
         "\"output\":0}}\n",
         ""},
        {"rate limits without windows",
         {R"({"method":"account/rateLimits/updated","params":{"rateLimits":{"primary":null}}})"},
         "",
         ""},
        {"command item and its approval",
         {R"({"method":"item/started","params":{"item":{"type":"commandExecution","id":"c1","command":"/bin/bash -lc 'ls -la'"}}})",
          R"({"id":7,"method":"item/commandExecution/requestApproval","params":{"itemId":"c1","reason":"list"}})",
          R"({"method":"item/completed","params":{"item":{"type":"commandExecution","id":"c1","aggregatedOutput":"x","exitCode":2}}})"},
         "ToolStarted {\"id\":\"c1\",\"input\":{\"command\":\"ls -la\"},\"name\":\"Bash\"}\n"
         "PermissionAsk {\"call_key\":\"cx-7\",\"input\":{\"command\":\"ls "
         "-la\",\"description\":\"list\"},\"reason\":\"list\",\"suggestions\":[\"session\"],\"tool\":\"Bash\"}\n"
         "ToolFinished {\"id\":\"c1\",\"is_error\":true,\"text\":\"x\"}\n",
         ""},
    };
    for (const auto& c : cases) {
        CapturedLines out;
        // A fresh state for each case, shared by its messages: a turn's start, a streamed item or
        // an error affects how later lines are read.
        CodexClientState state;
        // Gives the error reply with id 1 something to fail; without an awaited request it would
        // be ignored.
        state.pending_requests[1] = "turn";
        std::vector<AgentEvent> events;
        for (const auto& m : c.messages)
            for (auto& e : codex_handle_message(json::parse(m), *out.writer, state)) events.push_back(std::move(e));
        EXPECT_EQ(described(events), c.events) << c.name;
        EXPECT_EQ(out.finish(), c.written) << c.name;
    }
}

// The first answer takes the key out of the pending requests. The second, though it says the
// opposite, finds nothing and writes nothing, and neither does one for a key that was not asked
// about.
TEST(CodexAnswerApproval, AnswersOnceAndOnlyPendingKeys) {
    CapturedLines out;
    CodexShared shared;
    // The key is the request's id with cx- before it, while the value keeps the id as Codex sent
    // it, so that the answer can repeat it.
    shared.state.pending_server_requests["cx-7"] = 7;
    codex_answer_approval(*out.writer, shared, "cx-7", true, true);
    codex_answer_approval(*out.writer, shared, "cx-7", false, false);
    codex_answer_approval(*out.writer, shared, "cx-8", true, false);
    EXPECT_EQ(out.finish(), "{\"id\":7,\"result\":{\"decision\":\"acceptForSession\"}}\n");
}

// The fault this guards: an id read from a line cut at the bound (here from
// its last bytes) answered a question the user was still being asked, and the
// user's answer then answered it a second time. Whatever order the requests,
// cut lines and the user's answers come in, each id is answered once, and a
// waiting question only by the user.
TEST(CodexAnswers, EachIdIsAnsweredOnceAndAWaitingQuestionOnlyByTheUser) {
    // All four steps concern id 9. Ask is a readable approval request, Cut an unreadable line with
    // that id in its last bytes, User an answer from the user, and Unsupported a request the
    // client refuses at once.
    enum class Step { Ask, Cut, User, Unsupported };
    // The first to name the id decides. If the question came first, a cut line leaves it to the
    // user; if the cut line came first, it is answered with an error and the later question is not
    // shown.
    const struct {
        const char* what;
        std::vector<Step> steps;
        const char* answer;  // of the one line for the id
        bool asked;          // whether the question is shown
    } cases[] = {
        {"a cut line names the waiting question", {Step::Ask, Step::Cut, Step::User}, "decision", true},
        {"a cut line names the answered question", {Step::Ask, Step::User, Step::Cut}, "decision", true},
        {"two cut lines name one id", {Step::Cut, Step::Cut}, "error", false},
        {"the question comes after a cut line named its id", {Step::Cut, Step::Ask, Step::User}, "error", false},
        {"a cut line names a request answered at once", {Step::Unsupported, Step::Cut}, "error", false},
        {"the question twice", {Step::Ask, Step::Ask, Step::User, Step::User}, "decision", true},
    };
    // Filler that stands for the long value the cut went through; it ends the head and begins the
    // tail.
    const std::string x(256, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedLines out;
        CodexShared shared;
        std::vector<AgentEvent> events;
        const auto take = [&](std::vector<AgentEvent> more) {
            for (auto& e : more) events.push_back(std::move(e));
        };
        for (const Step step : c.steps) {
            switch (step) {
                case Step::Ask:
                    take(codex_handle_message(
                        test::json_text(
                            R"({"id": 9, "method": "item/commandExecution/requestApproval", "params": {"command": "ls", "itemId": "i"}})"),
                        *out.writer, shared.state));
                    break;
                case Step::Cut:
                    // The head breaks off inside the command, so the id can be found only in the
                    // tail. The tail is a view of a temporary string that lives until the end of
                    // this statement, which is long enough for the call but not for keeping the
                    // view.
                    take(codex_unreadable_message(
                        R"({"method":"item/commandExecution/requestApproval","params":{"command":")" + x, *out.writer,
                        shared.state, std::string_view(x + R"("},"id":9})")));
                    break;
                // The return value is ignored because some orders leave nothing for the user to
                // answer by this point.
                case Step::User: (void)codex_answer_approval(*out.writer, shared, "cx-9", true, false); break;
                case Step::Unsupported:
                    take(
                        codex_handle_message(test::json_text(R"({"id": 9, "method": "some/newRequest", "params": {}})"),
                                             *out.writer, shared.state));
                    break;
            }
        }
        std::vector<json> answers;
        // Read after the last step, as finish ends the writer.
        std::istringstream written(out.finish());
        for (std::string line; std::getline(written, line);)
            if (const json l = json::parse(line); l["id"] == 9) answers.push_back(l);
        // Exactly one line may carry the id: none would leave Codex waiting, and two would answer
        // it twice.
        ASSERT_EQ(answers.size(), 1u) << json(answers).dump();
        // A decision is the user's answer and an error the client's own. With no error member in
        // the first kind, the two cannot be confused.
        if (std::string(c.answer) == "decision") EXPECT_EQ(answers[0]["result"]["decision"], "accept");
        else EXPECT_TRUE(answers[0].contains("error")) << answers[0].dump();
        std::size_t asks = 0;
        // Adds 1 for each question shown, so asking twice with one id still has to give 1.
        for (const auto& e : events) asks += std::holds_alternative<event::PermissionAsk>(e);
        EXPECT_EQ(asks, c.asked ? 1u : 0u) << described(events);
    }
}

// The older approval requests take Codex's review decision, the item
// requests their own words; each answer goes once.
TEST(CodexAnswerApproval, EachRequestKindGetsItsOwnDecisionWords) {
    struct Case {
        std::string method;
        // The session flag counts only together with a yes; the patch refusal with the flag set
        // gets the same answer as without it.
        bool allow, for_session;
        // The decision as JSON text, since it is a quoted word in some rows and an object in
        // others.
        std::string decision;
    };
    // The older requests take a refusal as an object with the reason in it, not as a single word.
    const std::string refused = R"({"denied":{"rejection":"The user declined this."}})";
    const Case cases[] = {
        {"execCommandApproval", true, false, "\"approved\""},
        {"execCommandApproval", true, true, "\"approved_for_session\""},
        {"execCommandApproval", false, false, refused},
        {"applyPatchApproval", true, false, "\"approved\""},
        {"applyPatchApproval", true, true, "\"approved_for_session\""},
        {"applyPatchApproval", false, true, refused},
        {"item/commandExecution/requestApproval", true, false, "\"accept\""},
        {"item/commandExecution/requestApproval", true, true, "\"acceptForSession\""},
        {"item/fileChange/requestApproval", false, false, "\"decline\""},
    };
    for (const auto& c : cases) {
        CapturedLines out;
        CodexShared shared;
        // Empty parameters are enough for a question to be raised, so the user can still answer a
        // request that says little.
        const auto events = codex_handle_message(json{{"id", 9}, {"method", c.method}, {"params", json::object()}},
                                                 *out.writer, shared.state);
        ASSERT_EQ(events.size(), 1u) << c.method;
        EXPECT_TRUE(codex_answer_approval(*out.writer, shared, "cx-9", c.allow, c.for_session)) << c.method;
        // The same answer again returns false, and the comparison below shows that no second line
        // was written.
        EXPECT_FALSE(codex_answer_approval(*out.writer, shared, "cx-9", c.allow, c.for_session)) << c.method;
        EXPECT_EQ(out.finish(), "{\"id\":9,\"result\":{\"decision\":" + c.decision + "}}\n") << c.method;
        // The note that this id needs the older wording goes with the answer; left behind, it
        // could give a later request the wrong words.
        EXPECT_TRUE(shared.state.legacy_approvals.empty()) << c.method;
    }
}

// The older requests name the command as its words and the patch as a map of
// paths to changes; the card shows them as the item requests do.
TEST(CodexApprovalTool, TheOlderRequestsShowTheirCommandAndPatch) {
    struct Case {
        std::string name, params, tool, input;
    };
    // A shell with -lc around one script is taken off and the script shown. Other words are joined
    // with blanks and quoted where a shell would need it: "a b" gets single quotes, and the quote
    // in it's is closed, escaped and reopened. For files, the kind of change may be a type member
    // or the key itself, a new file becomes Write and an update Edit, and the @@ header is left
    // out of the diff.
    const Case cases[] = {
        {"shell around a script", R"({"command":["/bin/bash","-lc","ls -la"],"reason":"list"})", "Bash",
         R"({"command":"ls -la","description":"list"})"},
        {"plain words", R"({"command":["git","commit","-m","a b"]})", "Bash",
         R"({"command":"git commit -m 'a b'","description":""})"},
        {"quote inside a word", R"({"command":["echo","it's"]})", "Bash",
         R"({"command":"echo 'it'\\''s'","description":""})"},
        {"empty words", R"({"command":[]})", "Bash", R"({"command":"","description":""})"},
        {"a new file", R"({"fileChanges":{"src/a.py":{"type":"add","content":"x\ny"}}})", "Write",
         R"({"diff":"+ x\n+ y","file_path":"src/a.py"})"},
        {"an update keyed by its kind",
         R"({"fileChanges":{"b.py":{"update":{"unified_diff":"@@ -1 +1 @@\n-old\n+new","move_path":null}}}})", "Edit",
         R"({"diff":"- old\n+ new","file_path":"b.py"})"},
    };
    for (const auto& c : cases) {
        const json params = json::parse(c.params);
        // Only the patch request has fileChanges, so that member decides the kind.
        const auto kind = params.contains("fileChanges") ? ApprovalKind::FileChange : ApprovalKind::Command;
        const ToolEntry entry = codex_approval_tool(kind, params, {});
        EXPECT_EQ(entry.name, c.tool) << c.name;
        // Compared as JSON values, so the order of the keys plays no part.
        EXPECT_EQ(entry.input, json::parse(c.input)) << c.name;
    }
}

// What of JSON Schema (draft 7) the stored copy of Codex's schema uses:
// references, types, constants and enumerations, the combinations, members
// required, typed and unknown, items, a least length and a least value.
std::string schema_errors(const json& schema, const json& root, const json& value, const std::string& at) {
    // A schema may be a plain boolean: true accepts any value and false none. False is how a
    // definition forbids unknown members through additionalProperties.
    if (schema.is_boolean()) return schema.get<bool>() ? "" : at + ": nothing is allowed here\n";
    if (schema.contains("$ref")) {
        const std::string ref = schema["$ref"];
        // The last part of the reference is the definition's name: #/definitions/Name gives Name.
        // Root is handed down through every call because definitions are looked up there and not
        // in the part being checked.
        const std::string name = ref.substr(ref.rfind('/') + 1);
        if (!root["definitions"].contains(name)) return at + ": the schema has no " + ref + "\n";
        // What stands beside a reference is ignored, as draft 7 says.
        return schema_errors(root["definitions"][name], root, value, at);
    }
    if (schema.contains("type")) {
        // A type may be one name or a list of names; making it a list lets one test serve both,
        // and the value has to match at least one.
        const json types = schema["type"].is_array() ? schema["type"] : json::array({schema["type"]});
        const auto is = [&](const std::string& t) {
            // A whole number passes for both integer and number, a fractional one for number
            // alone.
            return (t == "object" && value.is_object()) || (t == "string" && value.is_string()) ||
                   (t == "null" && value.is_null()) || (t == "array" && value.is_array()) ||
                   (t == "integer" && value.is_number_integer()) || (t == "number" && value.is_number()) ||
                   (t == "boolean" && value.is_boolean());
        };
        // A wrong type ends the check at once, so a value of the wrong kind gives one message and
        // not a chain of them.
        if (std::none_of(types.begin(), types.end(), [&](const json& t) { return is(t.get<std::string>()); }))
            return at + ": " + value.dump() + " is not " + schema["type"].dump() + "\n";
    }
    if (schema.contains("enum") &&
        std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end())
        return at + ": " + value.dump() + " is not one of " + schema["enum"].dump() + "\n";
    if (schema.contains("const") && schema["const"] != value)
        return at + ": " + value.dump() + " is not " + schema["const"].dump() + "\n";
    if (schema.contains("minLength") && value.is_string() &&
        value.get<std::string>().size() < schema["minLength"].get<std::size_t>())
        return at + ": " + value.dump() + " is too short\n";
    if (schema.contains("minimum") && value.is_number() && value.get<double>() < schema["minimum"].get<double>())
        return at + ": " + value.dump() + " is too small\n";
    // From here on messages are collected instead of returned one at a time, so a failure lists
    // all the members at fault.
    std::string errors;
    for (const auto& part : schema.value("allOf", json::array())) errors += schema_errors(part, root, value, at);
    // Counts the alternatives the value meets without a single message. Their messages are
    // dropped, since a failed alternative is not an error in itself.
    const auto passing = [&](const char* key) {
        std::size_t n = 0;
        for (const auto& part : schema[key]) n += schema_errors(part, root, value, at).empty();
        return n;
    };
    if (schema.contains("anyOf") && passing("anyOf") == 0)
        errors += at + ": " + value.dump() + " matches none of anyOf\n";
    // Here two matches are as wrong as none, which is why the count goes into the message.
    if (schema.contains("oneOf") && passing("oneOf") != 1)
        errors += at + ": " + value.dump() + " matches " + std::to_string(passing("oneOf")) + " of oneOf, not one\n";
    if (value.is_object()) {
        for (const auto& key : schema.value("required", json::array()))
            if (!value.contains(key.get<std::string>())) errors += at + ": " + key.get<std::string>() + " is missing\n";
        const json properties = schema.value("properties", json::object());
        // A member named in properties is checked against its own schema. Any other is checked
        // against additionalProperties if the schema has it, and accepted if not.
        for (const auto& [key, member_value] : value.items()) {
            if (properties.contains(key)) errors += schema_errors(properties[key], root, member_value, at + "." + key);
            else if (schema.contains("additionalProperties"))
                errors += schema_errors(schema["additionalProperties"], root, member_value, at + "." + key);
        }
    }
    if (value.is_array() && schema.contains("items"))
        for (std::size_t i = 0; i < value.size(); ++i)
            errors += schema_errors(schema["items"], root, value[i], at + "[" + std::to_string(i) + "]");
    // An empty text means the value fits the schema; callers compare with it.
    return errors;
}

// The copy is read from the test fixtures, so no installed Codex is needed.
json stored_codex_schema() {
    return json::parse(test::read_all(test_support::fixture_path("codex_app_server_schema.json")));
}

std::string errors_as(const json& schema, const std::string& type, const json& value) {
    // The name serves twice, as the definition to check against and as the start of the path in
    // messages, such as TurnStartParams.input[0]. It has to be in the schema, because reading a
    // missing key of a const json is undefined.
    return schema_errors(schema["definitions"][type], schema, value, type);
}

// The checker itself refuses what the schema refuses, among them the answers
// Codex's older approval requests do not take.
TEST(CodexSchema, TheCheckerRefusesWhatCodexRefuses) {
    const json schema = stored_codex_schema();
    // One answer that fits comes first, so that a checker refusing everything would not pass.
    EXPECT_EQ(
        errors_as(schema, "ExecCommandApprovalResponse", test::json_text(R"({"decision": "approved_for_session"})")),
        "");
    // The bare word is refused, in keeping with the object form the client sends for a denial.
    EXPECT_NE(errors_as(schema, "ExecCommandApprovalResponse", test::json_text(R"({"decision": "denied"})")), "");
    EXPECT_NE(errors_as(schema, "ApplyPatchApprovalResponse", test::json_text(R"({"decision": "decline"})")), "");
    EXPECT_NE(
        errors_as(schema, "CommandExecutionRequestApprovalResponse", test::json_text(R"({"decision": "approved"})")),
        "");
    EXPECT_NE(errors_as(schema, "InitializeParams", test::json_text(R"({"clientInfo": {"name": "orvantis"}})")), "");
    EXPECT_NE(
        errors_as(schema, "TurnStartParams", test::json_text(R"({"threadId": "t", "input": [{"type": "text"}]})")), "");
    // The value the client uses is workspace-write; a near miss must not pass the enumeration.
    EXPECT_NE(errors_as(schema, "ThreadStartParams", test::json_text(R"({"sandbox": "workspace"})")), "");
}

// Every line the program writes to Codex in a session, checked against a
// stored copy of the schema the installed Codex prints: the handshake, the
// thread, a turn and its interruption, answers to both kinds of approval
// request, a tool's result and the refusal of a request it does not know.
TEST(CodexSchema, EveryMessageTheProgramSendsIsWhatCodexReads) {
    const json schema = stored_codex_schema();
    test::TempDir dir;
    // The script prints its lines without waiting and only then copies its input to this file.
    // Lines the client wrote earlier wait in the pipe, so they are recorded too. Its replies use
    // ids 1 and 3, which holds as long as the client numbers initialize, the model list and the
    // thread in that order.
    const auto recorded = dir / "recorded";
    const auto program = test_support::write_fake_program(
        dir.path(), "codex",
        "echo '{\"id\":1,\"result\":{}}'\n"
        "echo '{\"id\":3,\"result\":{\"thread\":{\"id\":\"th\"},\"model\":\"m\"}}'\n"
        "echo '{\"method\":\"turn/started\",\"params\":{\"turn\":{\"id\":\"tu\"}}}'\n"
        "echo '{\"id\":7,\"method\":\"execCommandApproval\",\"params\":{\"command\":[\"ls\"]}}'\n"
        "echo '{\"id\":8,\"method\":\"item/fileChange/requestApproval\",\"params\":{\"itemId\":\"i\"}}'\n"
        "echo '{\"id\":9,\"method\":\"item/tool/call\",\"params\":{\"tool\":\"get_chart\",\"arguments\":{}}}'\n"
        "echo '{\"id\":10,\"method\":\"something/new\",\"params\":{}}'\n"
        "exec cat > '" +
            recorded.string() + "'\n");
    CodexLaunch launch;
    launch.program = program;
    launch.working_dir = dir / "scripts";
    std::filesystem::create_directories(launch.working_dir);
    launch.developer_instructions = "instructions";
    // The tools are the program's real catalogue, so each tool's definition is checked as part of
    // thread/start.
    launch.dynamic_tools = codex_dynamic_tools(tool_catalogue());
    launch.model = "gpt-5";
    launch.client_version = std::string(base::kVersion);
    auto connection = codex_app_server(launch, {});
    ASSERT_TRUE(connection) << connection.error();
    // The session has started and the three requests are pending once their events came.
    std::size_t asks = 0;
    // Counts the two approval requests, 7 and 8, and the tool call, 9. Request 10 is refused at
    // once and raises neither event. Answering before all three have arrived could find a key that
    // is not pending yet.
    while (asks < 3) {
        std::optional<AgentEvent> e;
        ASSERT_EQ(connection->events.recv_for(test::kHangDeadline, e), base::RecvStatus::Value);
        asks += std::holds_alternative<event::PermissionAsk>(*e) || std::holds_alternative<event::McpRequest>(*e);
    }
    // The connection is moved into the session, so from here on it is reached through the
    // reference below and not through the old variable.
    AgentSession session{std::move(*connection)};
    auto& codex = std::get<CodexConnection>(session.kind);
    // A refusal in the older wording and a yes for the whole session in the newer one cover both
    // kinds of request.
    ASSERT_TRUE(codex_answer_approval(*codex.writer, *codex.shared, "cx-7", false, false));
    ASSERT_TRUE(codex_answer_approval(*codex.writer, *codex.shared, "cx-8", true, true));
    // The result holds a text and an image, so both forms of content have to be put into what
    // Codex takes.
    send_tool_result(
        session, "cx-9",
        json::parse(R"({"jsonrpc":"2.0","id":"cx-9","result":{"content":[{"type":"text","text":"BTCUSDT 1D"},)"
                    R"({"type":"image","data":"AAAA","mimeType":"image/png"}]}})"));
    ASSERT_TRUE(codex_send_turn(codex, codex_turn_input("context", {(dir / "chart.png").string()}, "What now?")));
    // Follows the turn/started line that named the running turn tu, and is the last line the test
    // causes.
    codex_interrupt(codex);
    const std::map<std::string, std::string> params_of = {
        {"initialize", "InitializeParams"},    {"model/list", "ModelListParams"},
        {"thread/start", "ThreadStartParams"}, {"thread/resume", "ThreadResumeParams"},
        {"turn/start", "TurnStartParams"},     {"turn/interrupt", "TurnInterruptParams"},
    };
    // An answer names no method, so its type can be told only from the id of the request in the
    // script.
    const std::map<int, std::string> result_of = {
        {7, "ExecCommandApprovalResponse"}, {8, "FileChangeRequestApprovalResponse"}, {9, "DynamicToolCallResponse"}};
    std::vector<std::string> lines;
    ASSERT_TRUE(test::wait_until([&] {
        const std::string text = test::read_all(recorded);
        std::istringstream in(text);
        // The condition runs again until it holds, so the lines of the previous try are dropped
        // first.
        lines.clear();
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Ten lines are due: initialize, initialized, model/list, thread/start, three answers, one
        // error, turn/start and turn/interrupt. The line end is asked for as well, since the file
        // may be read while the last line is half written.
        return lines.size() >= 10 && text.ends_with('\n');
    })) << lines.size()
        << " lines";
    std::set<std::string> seen;
    for (const auto& line : lines) {
        const json m = json::parse(line);
        if (m.contains("method")) {
            const std::string method = m["method"];
            seen.insert(method);
            if (!m.contains("id")) {
                // A notification has no id. It is checked both for the general form and as one
                // that a client may send.
                EXPECT_EQ(errors_as(schema, "JSONRPCNotification", m) + errors_as(schema, "ClientNotification", m), "")
                    << line;
                continue;
            }
            EXPECT_EQ(errors_as(schema, "JSONRPCRequest", m), "") << line;
            // A method without an entry stops the test, so a new request needs its parameter type
            // added to the table.
            ASSERT_TRUE(params_of.contains(method)) << line;
            EXPECT_EQ(errors_as(schema, params_of.at(method), m["params"]), "") << line;
        } else if (m.contains("error")) {
            seen.insert("error");
            EXPECT_EQ(errors_as(schema, "JSONRPCError", m), "") << line;
        } else {
            EXPECT_EQ(errors_as(schema, "JSONRPCResponse", m), "") << line;
            const int id = m["id"];
            seen.insert("answer " + std::to_string(id));
            ASSERT_TRUE(result_of.contains(id)) << line;
            EXPECT_EQ(errors_as(schema, result_of.at(id), m["result"]), "") << line;
        }
    }
    // Comparing the whole set shows that no kind of message was skipped, which checks on the lines
    // alone would not notice.
    EXPECT_EQ(seen, (std::set<std::string>{"initialize", "initialized", "model/list", "thread/start", "turn/start",
                                           "turn/interrupt", "answer 7", "answer 8", "answer 9", "error"}));
    // The program names itself with its own version.
    const json init = json::parse(lines.at(0));
    EXPECT_EQ(init["params"]["clientInfo"]["version"], std::string(base::kVersion));
    // Without this, two empty versions would count as equal.
    EXPECT_FALSE(std::string(base::kVersion).empty());
}

// A resumed thread and every answer to an approval request, checked the same way.
TEST(CodexSchema, AResumedThreadAndEveryApprovalAnswerAreWhatCodexReads) {
    const json schema = stored_codex_schema();
    {
        CapturedLines out;
        // A state with a thread to resume, so that the reply to id 1 brings out thread/resume.
        CodexClientState state = fresh_state(true);
        (void)codex_handle_message(test::json_text(R"({"id": 1, "result": {}})"), *out.writer, state);
        std::istringstream in(out.finish());
        // Shows that the loop did find a resume line; otherwise no check would have run and the
        // test would still pass.
        bool resumed = false;
        for (std::string line; std::getline(in, line);) {
            const json m = json::parse(line);
            // The default matters, because value falls back to it for lines that have no method.
            if (m.value("method", "") != "thread/resume") continue;
            resumed = true;
            EXPECT_EQ(errors_as(schema, "ThreadResumeParams", m["params"]), "") << line;
        }
        EXPECT_TRUE(resumed);
    }
    const std::pair<std::string, std::string> requests[] = {
        {"execCommandApproval", "ExecCommandApprovalResponse"},
        {"applyPatchApproval", "ApplyPatchApprovalResponse"},
        {"item/commandExecution/requestApproval", "CommandExecutionRequestApprovalResponse"},
        {"item/fileChange/requestApproval", "FileChangeRequestApprovalResponse"},
    };
    for (const auto& [method, response] : requests) {
        // Yes once, yes for the session and no; with four kinds of request that makes twelve
        // answers.
        for (const auto& [allow, for_session] :
             {std::pair{true, false}, std::pair{true, true}, std::pair{false, false}}) {
            CapturedLines out;
            CodexShared shared;
            (void)codex_handle_message(json{{"id", 4}, {"method", method}, {"params", json::object()}}, *out.writer,
                                       shared.state);
            ASSERT_TRUE(codex_answer_approval(*out.writer, shared, "cx-4", allow, for_session));
            // The whole output is parsed as one value, so a second line written by mistake would
            // make the parser throw.
            const json answer = json::parse(out.finish());
            EXPECT_EQ(errors_as(schema, response, answer["result"]), "") << answer.dump();
        }
    }
}

TEST(CodexReaders, UsageLimitsPartsAndCommands) {
    // Codex counts cached tokens within the input, so 120 with 100 cached leaves 20. The fields
    // are input, output, cache_read and cache_write.
    EXPECT_EQ(codex_usage(json::parse(R"({"inputTokens":120,"cachedInputTokens":100,"outputTokens":50})")),
              (Usage{20, 50, 100, 0}));
    // A count written as 120.0 is not an integer and reads as 0, and taking the 100 cached tokens
    // from it is held at 0 instead of going negative.
    EXPECT_EQ(codex_usage(json::parse(R"({"inputTokens":120.0,"cachedInputTokens":100})")), (Usage{0, 0, 100, 0}));
    // The percentage becomes a fraction and the length in minutes becomes the id, here w300, which
    // is the form limit_window_label shows as a 5-hour limit.
    EXPECT_EQ(
        codex_rate_limits(json::parse(R"({"primary":{"usedPercent":42,"windowDurationMins":300,"resetsAt":17}})")),
        (std::vector<Window>{{"w300", 0.42, 17}}));
    // Parts without a text, or with one that is no string, are skipped and leave no blank line.
    EXPECT_EQ(join_text_parts(json::parse(R"([{"text":"a"},{"type":"image"},{"text":5},{"text":"b"}])")), "a\nb");
    // The wrapper is taken off for a shell called with -c or -lc, with the quoting of the script
    // undone. Another option or another program leaves the text exactly as it was, outer blanks
    // included.
    const std::pair<std::string, std::string> commands[] = {
        {"/bin/bash -lc 'ls -la'", "ls -la"},
        {R"(bash -c "echo \"hi\" \$HOME")", R"(echo "hi" $HOME)"},
        {"zsh -lc ls", "ls"},
        {"bash -x 'ls'", "bash -x 'ls'"},
        {"python -c 'x'", "python -c 'x'"},
        {"  ls  ", "  ls  "},
    };
    for (const auto& [in, shown] : commands) EXPECT_EQ(shell_command_display(in), shown) << in;
}

// The fault this guards: the reader held the client lock while writing to a
// child that had stopped reading, so the window's thread froze on that lock.
TEST(CodexAppServer, AChildThatStopsReadingFreezesNeitherTheReaderNorTheSender) {
    test::TempDir dir;
    // The script reads nothing. It answers the handshake, pauses for half a second while turns
    // arrive, starts the thread and sends a request that the client has to answer. It then closes
    // its output and stays alive with its input open, so the pipe to it fills and stays full.
    const auto program =
        test_support::write_fake_program(dir.path(), "codex",
                                         "echo '{\"id\":1,\"result\":{}}'\n"
                                         "sleep 0.5\n"
                                         "echo '{\"id\":3,\"result\":{\"thread\":{\"id\":\"th\"},\"model\":\"m\"}}'\n"
                                         "echo '{\"id\":77,\"method\":\"currentTime/read\"}'\n"
                                         "echo 'fatal: stopped' >&2\n"
                                         "exec sleep 600 >&- 2>&-");
    CodexLaunch launch;
    launch.program = program;
    launch.working_dir = dir / "scripts";
    std::filesystem::create_directories(launch.working_dir);
    launch.client_version = "0.3.4";
    auto connection = codex_app_server(launch, {});
    ASSERT_TRUE(connection) << connection.error();
    // Atomic because one thread sets it while another polls it.
    std::atomic<bool> sent{false};
    // Plays the part of the window's thread, which must get back from each call although the child
    // takes nothing.
    std::thread interface([&] {
        const json big = json::array({std::string(1 << 20, 'x')});
        // Eight turns of 1 MiB each, sent while the thread may not have started yet.
        for (int i = 0; i < 8; ++i) codex_send_turn(*connection, big);  // far more than the pipe holds
        sent = true;
    });
    const bool returned = test::wait_until([&] { return sent.load(); });
    EXPECT_TRUE(returned);
    // The reader still takes the lock and reports the thread.
    std::optional<AgentEvent> first;
    const auto status = connection->events.recv_for(test::kHangDeadline, first);
    ASSERT_EQ(status, base::RecvStatus::Value);
    // The first event of the session, since the reply to the handshake gives none. It needs the
    // state that the sender uses too.
    EXPECT_EQ(*first, AgentEvent(event::SessionStarted{"th", "m"}));
    connection->child.terminate();  // ends the writer and the reader with it
    // Joined after the child was ended, so that a sender stuck on the full pipe is let go as well.
    interface.join();
    // After the end, Exited is the last event and the channel closes.
    std::vector<AgentEvent> rest;
    for (;;) {
        std::optional<AgentEvent> e;
        const auto s = connection->events.recv_for(test::kHangDeadline, e);
        if (s != base::RecvStatus::Value) {
            // Leaving the loop by a timeout would mean the channel was never closed, so only
            // Disconnected is right here.
            EXPECT_EQ(s, base::RecvStatus::Disconnected);
            break;
        }
        rest.push_back(std::move(*e));
    }
    ASSERT_FALSE(rest.empty());
    // The stderr text was written before the child closed that stream, and it has to survive until
    // the exit is reported.
    EXPECT_EQ(rest.back(), AgentEvent(event::Exited{"fatal: stopped"}));
    // Once the writer has seen the closed input, a turn reports that it was not sent.
    ASSERT_TRUE(test::wait_until([&] { return connection->writer->failed(); }));
    EXPECT_FALSE(codex_send_turn(*connection, json::array()));
}

// The faults this guards: a tool call's arguments or an approval's command
// nested 100,000 deep overflowed the reader thread's stack while copied; then
// such a request was dropped without an answer, so Codex waited for one that
// never came. It is answered with an error carrying its id, and noted.
TEST(CodexAppServer, ALineNestedTooDeepIsAnsweredAndReadingGoesOn) {
    // 100,000 arrays inside one another, closed properly, so the line is valid JSON and only its
    // depth is the matter.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The ids cover a number, a text and one that comes after the deep value, where it can be
    // found only by reading past it. The question flag is true for approvals and false for a tool
    // call.
    const struct {
        std::string line;
        json id;
        bool question;
    } cases[] = {
        {R"({"id":50,"method":"item/tool/call","params":{"tool":"get_chart","arguments":{"x":)" + deep + "}}}", 50,
         false},
        {R"({"id":"s-51","method":"execCommandApproval","params":{"command":)" + deep + "}}", "s-51", true},
        {R"({"params":{"itemId":"i","reason":)" + deep + R"(},"method":"item/fileChange/requestApproval","id":52})", 52,
         true},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the script prints it.
        std::ofstream(dir / "line.json") << c.line << "\n";
        const std::string answers = (dir / "answers").string();
        // A shell gives a background command an empty input, so the real one is kept as descriptor
        // 3 for the cat that records the answers. The script waits up to 1200 times 0.05 s, one
        // minute, for the error code to show up there and only then prints one more line. That
        // proves the answer came while the program still ran, and that reading goes on after the
        // bad line.
        const auto program = test_support::write_fake_program(
            dir.path(), "codex",
            "exec 3<&0; cat <&3 > '" + answers +
                "' 2>/dev/null &\n"
                "echo '{\"id\":1,\"result\":{}}'\n"
                "echo '{\"id\":3,\"result\":{\"thread\":{\"id\":\"th\"},\"model\":\"m\"}}'\n"
                "cat '" +
                (dir / "line.json").string() +
                "'\n"
                "n=0; while ! grep -q -- -32600 '" +
                answers +
                "' && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
                "echo '{\"method\":\"item/agentMessage/delta\",\"params\":{\"itemId\":\"a\",\"delta\":\"after\"}}'\n");
        CodexLaunch launch;
        launch.program = program;
        launch.working_dir = dir / "scripts";
        std::filesystem::create_directories(launch.working_dir);
        auto connection = codex_app_server(launch, {});
        ASSERT_TRUE(connection) << connection.error();
        std::vector<AgentEvent> events;
        for (;;) {
            std::optional<AgentEvent> e;
            const auto status = connection->events.recv_for(test::kHangDeadline, e);
            if (status != base::RecvStatus::Value) {
                // The script ends by itself after its last line, so the channel has to close; a
                // timeout here is a failure.
                EXPECT_EQ(status, base::RecvStatus::Disconnected);
                break;
            }
            events.push_back(std::move(*e));
        }
        // The thread's start, the unreadable line, the text after it and, last, the exit.
        ASSERT_EQ(events.size(), 4u) << described(events);
        EXPECT_EQ(events[0], AgentEvent(event::SessionStarted{"th", "m"}));
        EXPECT_EQ(events[1], AgentEvent(event::Unreadable{"", c.question, c.id}));
        EXPECT_EQ(events[2], AgentEvent(event::TextDelta{"after"}));
        bool answered = false;
        std::istringstream written(test::read_all(dir / "answers"));
        // The file also holds the client's own requests, so one matching line among them is
        // enough.
        for (std::string line; std::getline(written, line);)
            answered |= json::parse(line) ==
                        json{{"id", c.id}, {"error", {{"code", -32600}, {"message", detail::kTooDeepText}}}};
        EXPECT_TRUE(answered) << test::read_all(dir / "answers");
    }
}

// Over the real pipe: a tool call longer than the 32 MiB a line may be,
// whose id Codex wrote after its long parameters, is answered from the line's
// last bytes, and reading goes on.
TEST(CodexAppServer, ALineLongerThanTheBoundIsAnsweredFromItsLastBytes) {
    test::TempDir dir;
    // 33 MiB of filler is one more than the bound, and the id stands behind it, so the first bytes
    // of the line do not show it.
    std::ofstream(dir / "line.json") << R"({"method":"item/tool/call","params":{"tool":"get_chart","arguments":{"x":")"
                                     << std::string(33u << 20, 'x') << R"("}},"id":70})"
                                     << "\n";
    const std::string answers = (dir / "answers").string();
    // As in the test before, the last line is held back until the error has been recorded, for one
    // minute at most.
    const auto program = test_support::write_fake_program(
        dir.path(), "codex",
        "exec 3<&0; cat <&3 > '" + answers +
            "' 2>/dev/null &\n"
            "echo '{\"id\":1,\"result\":{}}'\n"
            "echo '{\"id\":3,\"result\":{\"thread\":{\"id\":\"th\"},\"model\":\"m\"}}'\n"
            "cat '" +
            (dir / "line.json").string() +
            "'\n"
            "n=0; while ! grep -q -- -32600 '" +
            answers +
            "' && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
            "echo '{\"method\":\"item/agentMessage/delta\",\"params\":{\"itemId\":\"a\",\"delta\":\"after\"}}'\n");
    CodexLaunch launch;
    launch.program = program;
    launch.working_dir = dir / "scripts";
    std::filesystem::create_directories(launch.working_dir);
    auto connection = codex_app_server(launch, {});
    ASSERT_TRUE(connection) << connection.error();
    std::vector<AgentEvent> events;
    for (;;) {
        std::optional<AgentEvent> e;
        const auto status = connection->events.recv_for(test::kHangDeadline, e);
        if (status != base::RecvStatus::Value) {
            EXPECT_EQ(status, base::RecvStatus::Disconnected);
            break;
        }
        events.push_back(std::move(*e));
    }
    ASSERT_EQ(events.size(), 4u) << described(events);
    event::Unreadable owed{"", false, 70};
    // This flag tells a line over the length bound from one nested too deep; the rest of the event
    // is alike.
    owed.too_long = true;
    EXPECT_EQ(events[1], AgentEvent(owed));
    EXPECT_EQ(events[2], AgentEvent(event::TextDelta{"after"}));
    // Looks for the error among the client's own requests in the same file. Its text names the
    // length and not the depth.
    bool answered = false;
    std::istringstream written(test::read_all(dir / "answers"));
    for (std::string line; std::getline(written, line);)
        answered |=
            json::parse(line) == json{{"id", 70}, {"error", {{"code", -32600}, {"message", detail::kTooLongText}}}};
    EXPECT_TRUE(answered) << test::read_all(dir / "answers");
}

// A reply of Codex's too deep to read ends what waited for it as failed
// instead of leaving it waiting: here the thread, so the turn cannot start.
TEST(CodexAppServer, AReplyTooDeepToReadFailsWhatWaitedForIt) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    CodexClientState state;
    CapturedLines out;
    // Leaves one request awaited under the name start, which the unreadable reply then ends.
    codex_send_request(*out.writer, state, "start", "thread/start", json::object());
    // Read back from the state, as the counter holds the number of the request just sent.
    const std::uint64_t id = state.request_counter;
    const auto events = codex_unreadable_message(
        R"({"id":)" + std::to_string(id) + R"(,"result":{"thread":)" + deep + "}}", *out.writer, state);
    EXPECT_EQ(described(events), describe(AgentEvent(event::TurnEnded{
                                     "Codex couldn't start: " + std::string(detail::kTooDeepText), {}, 0.0, true})) +
                                     "\n");
    // The entry has to go, or the same request could be ended a second time.
    EXPECT_TRUE(state.pending_requests.empty());
    EXPECT_EQ(out.finish(), R"({"id":1,"method":"thread/start","params":{}})"
                            "\n")
        << "a reply is not answered";
}

// The fault this guards: a line of Codex's longer than the line bound was
// skipped, so a request in it was never answered and Codex waited for ever.
// The ids in its first bytes are answered with an error; a line with none
// there leaves only a note.
TEST(CodexAppServer, ALineCutAtTheBoundIsAnsweredFromItsFirstBytes) {
    // Long enough to stand for the part before the cut; the text is left open, as a cut line would
    // be.
    const std::string big(4096, 'x');
    const std::string too_long(detail::kTooLongText);
    // The exact line expected for an id. The key order matches because both sides are written by
    // the same JSON library.
    auto error_line = [&](const json& id) {
        return json{{"id", id}, {"error", {{"code", -32600}, {"message", too_long}}}}.dump() + "\n";
    };
    // Describes the event for a cut line. By default it was a request that has been answered;
    // request is false when there was nothing to answer, and stuck is true when something may wait
    // for ever.
    auto owed = [](bool question, json id, bool request = true, bool stuck = false) {
        event::Unreadable u{"", question, std::move(id)};
        u.too_long = true;
        u.request = request;
        u.stuck = stuck;
        return describe(AgentEvent(u)) + "\n";
    };
    // A request or a reply without its id may wait for ever: the turn ends.
    const std::string stuck = owed(false, nullptr, false, true);
    // A request is known by its id even if its method lies past the cut, as with 52. A method
    // known to be a notification needs no answer and leaves a note. A line with no usable id, be
    // it missing, an array or not JSON at all, counts as stuck, because whoever waits for it
    // cannot be told.
    const struct {
        const char* what;
        std::string line;
        std::string events;
        std::string written;  // after the request of ours the table starts with
    } cases[] = {
        {"a tool call with a number id", R"({"id":50,"method":"item/tool/call","params":{"arguments":")" + big,
         owed(false, 50), error_line(50)},
        {"an approval with a text id", R"({"id":"s-51","method":"execCommandApproval","params":{"command":")" + big,
         owed(true, "s-51"), error_line("s-51")},
        {"a request whose method lies past the cut", R"({"id":52,"params":{"x":")" + big, owed(false, 52),
         error_line(52)},
        {"a notification", R"({"method":"item/agentMessage/delta","params":{"delta":")" + big,
         owed(false, nullptr, false), ""},
        {"an id past the cut", R"({"method":"item/tool/call","params":{"arguments":")" + big, stuck, ""},
        {"an id that is no id", R"({"id":[1],"method":"item/tool/call","params":")" + big, stuck, ""},
        {"no JSON at all", big, stuck, ""},
        {"a reply to ours fails what waited for it", R"({"id":1,"result":{"thread":")" + big,
         describe(AgentEvent(event::TurnEnded{"Codex couldn't start: " + too_long, {}, 0.0, true})) + "\n", ""},
    };
    for (const auto& c : cases) {
        CodexClientState state;
        CapturedLines out;
        // Each case starts with request 1 awaited, so the reply in the last row has something to
        // fail, and this line comes first in each output.
        codex_send_request(*out.writer, state, "start", "thread/start", json::object());
        // The empty tail limits the reading to the first bytes.
        EXPECT_EQ(described(codex_unreadable_message(c.line, *out.writer, state, "")), c.events) << c.what;
        EXPECT_EQ(out.finish(), R"({"id":1,"method":"thread/start","params":{}})"
                                "\n" +
                                    c.written)
            << c.what;
    }
}

// The same read from both ends: an id Codex wrote after the parameters is
// found in the cut line's last bytes and answered; a request or a reply whose
// id neither end holds ends the turn, a notification leaves a note.
TEST(CodexAppServer, ALineCutAtTheBoundIsReadFromItsFirstAndLastBytes) {
    const std::string big(4096, 'x');
    const std::string too_long(detail::kTooLongText);
    auto error_line = [&](const json& id) {
        return json{{"id", id}, {"error", {{"code", -32600}, {"message", too_long}}}}.dump() + "\n";
    };
    auto owed = [](bool question, json id, bool request = true, bool stuck = false) {
        event::Unreadable u{"", question, std::move(id)};
        u.too_long = true;
        u.request = request;
        u.stuck = stuck;
        return describe(AgentEvent(u)) + "\n";
    };
    // With two ends to read, an id found in just one of them is used. Ids at both ends, 62 and 63,
    // leave it open which is the request's own, so neither is answered and the turn ends as stuck.
    // A method that is not known and has no id is taken as a notification.
    const struct {
        const char* what;
        // The bytes from the start and the end of the line; what lay between them is lost.
        std::string head, tail, events, written;
    } cases[] = {
        {"a tool call whose id comes last", R"({"method":"item/tool/call","params":{"arguments":")" + big,
         big + R"("},"id":60})", owed(false, 60), error_line(60)},
        {"an approval whose id and method come last", R"({"params":{"command":")" + big,
         big + R"("},"method":"execCommandApproval","id":"s-61"})", owed(true, "s-61"), error_line("s-61")},
        {"a tool call whose id lies in the middle", R"({"method":"item/tool/call","params":{"arguments":")" + big,
         big + R"("},"more":")" + big, owed(false, nullptr, false, true), ""},
        {"an id at both ends", R"({"id":62,"method":"item/tool/call","params":{"arguments":")" + big,
         big + R"("},"id":63})", owed(false, nullptr, false, true), ""},
        {"a notification whose method comes last", R"({"params":{"delta":")" + big,
         big + R"("},"method":"item/agentMessage/delta"})", owed(false, nullptr, false), ""},
        {"a method of no kind known, no id", R"({"method":"item/somethingNew","params":{"a":")" + big, big + R"("}})",
         owed(false, nullptr, false), ""},
        {"a reply to ours whose id comes last", R"({"result":{"thread":")" + big, big + R"("},"id":1})",
         describe(AgentEvent(event::TurnEnded{"Codex couldn't start: " + too_long, {}, 0.0, true})) + "\n", ""},
        {"a reply with no id at either end", R"({"result":{"thread":")" + big, big, owed(false, nullptr, false, true),
         ""},
    };
    for (const auto& c : cases) {
        CodexClientState state;
        CapturedLines out;
        // Uses up id 1, which the reply whose id comes last refers to.
        codex_send_request(*out.writer, state, "start", "thread/start", json::object());
        EXPECT_EQ(described(codex_unreadable_message(c.head, *out.writer, state, c.tail)), c.events) << c.what;
        EXPECT_EQ(out.finish(), R"({"id":1,"method":"thread/start","params":{}})"
                                "\n" +
                                    c.written)
            << c.what;
    }
}

TEST(CodexAppServer, AMissingProgramFailsToStart) {
    CodexLaunch launch;
    launch.program = "/nonexistent/codex";
    // A program that cannot be started is reported through the result, so there is no connection
    // and no exception.
    EXPECT_FALSE(codex_app_server(launch, {}));
}

// The fault this guards: a patch approval's files were read with their paths
// sorted, so the question named and showed another file first than Codex did.
TEST(CodexAppServer, AnApprovalShowsTheFilesInTheOrderCodexWroteThem) {
    test::TempDir dir;
    // The file that sorts last comes first. An nlohmann json object sorts its keys, so a request
    // passed through one would put a.py before z/new.py.
    const std::string request =
        R"({"id":8,"method":"applyPatchApproval","params":{"reason":"fix","fileChanges":{"z/new.py":{"type":"add","content":"n"},)"
        R"("a.py":{"update":{"unified_diff":"-o\n+p","move_path":null}}}}})";
    std::ofstream(dir / "line.json") << request << "\n";
    // The script gives no reply for the thread, so the approval is the first event on the channel.
    const auto program = test_support::write_fake_program(dir.path(), "codex",
                                                          "echo '{\"id\":1,\"result\":{}}'\n"
                                                          "cat '" +
                                                              (dir / "line.json").string() + "'\n");
    CodexLaunch launch;
    launch.program = program;
    launch.working_dir = dir / "scripts";
    std::filesystem::create_directories(launch.working_dir);
    auto connection = codex_app_server(launch, {});
    ASSERT_TRUE(connection) << connection.error();
    std::optional<AgentEvent> e;
    ASSERT_EQ(connection->events.recv_for(test::kHangDeadline, e), base::RecvStatus::Value);
    AgentState state;
    test_support::FakeHost host;
    Chat& chat = test_support::add_chat(state, 1, AgentKind::Codex);
    // The event goes through the chat's own handling, so the check is made on what the question in
    // the chat holds.
    apply_agent_event(state, host, chat, std::move(*e));
    ASSERT_EQ(chat.items.size(), 1u);
    const auto& ask = std::get<item::Ask>(chat.items.back());
    EXPECT_EQ(ask.request, "cx-8");
    // The path is that of the first file, and the diff lists each file's lines under its bare name
    // in the order received. Only the outer keys, diff and file_path, are sorted.
    EXPECT_EQ(ask.input.dump(), R"({"diff":"  new.py\n+ n\n  a.py\n- o\n+ p","file_path":"z/new.py"})");
}

}  // namespace
}  // namespace orv::agent
