/*
 * Feeds lines of agent JSON through the decoder and compares the events that come out with
 * expected ones, mostly as described text. Table tests call decode_stream_line for a whole line,
 * or decode_cut_line with the first and last bytes of a cut one; both append to a vector the
 * caller owns. The ClaudeReader tests instead run a shell script as a fake program, and run_reader
 * collects what the reader thread sends over a channel until that channel closes. The last event
 * of such a run is the exit, so expected counts include it.
 */
#include "agent/claude_reader.hpp"
#include "agent/session_pump.hpp"
#include "agent/stream_decoder.hpp"

#include "tests/agent/fake_host.hpp"
#include "tests/agent/fake_program.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orv::agent {
namespace {

using nlohmann::json;

// Each description ends in a newline, so no events give an empty string, and a difference in order
// or number shows up as a text difference.
std::string describe_all(const std::vector<AgentEvent>& events) {
    std::string out;
    for (const auto& e : events) out += describe(e) + "\n";
    return out;
}

TEST(StreamDecoder, RecordedTurnGivesTheGoldenEvents) {
    std::istringstream lines(test::read_all(test_support::fixture_path("claude_turn.jsonl")));
    std::vector<AgentEvent> events;
    for (std::string line; std::getline(lines, line);) decode_stream_line(line, events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(describe_all(events), test::read_all(test_support::fixture_path("claude_turn.events")));
}

// One row of a decoder table. An empty events text means that the line must yield no event at all,
// which is how the tables state that a line is skipped.
struct DecodeCase {
    std::string name;
    std::string line;
    std::string events;  // described, one a line
};

TEST(StreamDecoder, EdgeCasesOfOneLine) {
    // A parent_tool_use_id drops a stream event but not a result. Wrongly typed fields fall back
    // instead of failing the line: is_error given as text reads as not failed, and 1.5 or 1e30
    // tokens read as 0, while 18446744073709551615, the largest unsigned 64-bit value, is kept.
    // For resetsAt the limit is signed, so 9223372036854775808, one past the maximum, becomes 0.
    // Window names come out sorted, v before w, and a window whose value is 7 still gets an entry
    // of zeros.
    const DecodeCase cases[] = {
        {"sub-agent stream event ignored",
         R"({"type":"stream_event","parent_tool_use_id":"x","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"a"}}})",
         ""},
        {"sub-agent result still read", R"({"type":"result","parent_tool_use_id":"x","is_error":false})",
         "TurnEnded "
         "{\"cost\":0.0,\"failed\":false,\"note\":\"\",\"usage\":{\"cache_read\":0,\"cache_write\":0,\"input\":0,"
         "\"output\":0}}\n"},
        {"failed result without result or subtype", R"({"type":"result","is_error":true,"result":""})",
         "TurnEnded "
         "{\"cost\":0.0,\"failed\":true,\"note\":\"\",\"usage\":{\"cache_read\":0,\"cache_write\":0,\"input\":0,"
         "\"output\":0}}\n"},
        {"success keeps no text", R"({"type":"result","is_error":"true","result":"x","subtype":"a_b"})",
         "TurnEnded "
         "{\"cost\":0.0,\"failed\":false,\"note\":\"\",\"usage\":{\"cache_read\":0,\"cache_write\":0,\"input\":0,"
         "\"output\":0}}\n"},
        {"usage counts fractional or too big read as 0",
         R"({"type":"assistant","message":{"usage":{"input_tokens":1.5,"output_tokens":18446744073709551615,"cache_read_input_tokens":1e30}}})",
         "UsageUpdate {\"cache_read\":0,\"cache_write\":0,\"input\":0,\"output\":18446744073709551615}\n"},
        {"reset time above the signed range reads as 0",
         R"({"type":"rate_limit_event","rate_limit_info":{"unifiedWindows":{"w":{"utilization":"x","resetsAt":9223372036854775808}}}})",
         "Limits {\"windows\":[{\"name\":\"w\",\"resets\":0,\"used\":0.0}]}\n"},
        {"negative reset time kept",
         R"({"type":"rate_limit_event","rate_limit_info":{"unifiedWindows":{"w":7,"v":{"resetsAt":-5,"utilization":1}}}})",
         "Limits "
         "{\"windows\":[{\"name\":\"v\",\"resets\":-5,\"used\":1.0},{\"name\":\"w\",\"resets\":0,\"used\":0.0}]}\n"},
        {"cancel without id", R"({"type":"control_cancel_request"})", "AskCancelled {\"call_key\":\"\"}\n"},
        {"request id that is not text",
         R"({"type":"control_request","request_id":5,"request":{"subtype":"mcp_message","server_name":"orvantis"}})",
         "McpRequest {\"call_key\":\"\",\"message\":null}\n"},
        {"unknown request subtype",
         R"({"type":"control_request","request_id":"a","request":{"subtype":"hook_callback"}})", ""},
        {"deep nesting is only a skipped line", std::string(100000, '[') + std::string(100000, ']'), ""},
        {"truncated object", R"({"type":"result","is_error":tr)", ""},
        {"empty line", "", ""},
    };
    for (const auto& c : cases) {
        // The decoder appends, so a vector shared between rows would carry one row's events into
        // the next.
        std::vector<AgentEvent> events;
        decode_stream_line(c.line, events);
        EXPECT_EQ(describe_all(events), c.events) << c.name;
    }
}

TEST(StderrTail, KeepsTheLastSixNonBlankLines) {
    struct Case {
        std::string in, tail;
    };
    // The first text holds ten non-blank lines, one empty line and one holding a single space. The
    // blank ones take no place in the tail, so the last six are 5 to 10.
    const Case cases[] = {
        {"1\n\n2\n \n3\n4\n5\n6\n7\n8\n9\n10\n", "5\n6\n7\n8\n9\n10"},
        {"  \n\t\n", ""},
        {"", ""},
        // The whole text is trimmed, each kept line is not; a CR before a LF is a separator.
        {"  a\r\n  b  \r\n", "a\n  b"},
    };
    for (const auto& c : cases) EXPECT_EQ(stderr_tail(c.in), c.tail) << c.in;
}

// Runs a fake agent whose output goes through the reader thread, as a turn does.
struct ReaderRun {
    std::vector<AgentEvent> events;
    int repaints = 0;
    // True only when the channel closed before the hang deadline. Tests assert it first, since
    // after a timeout the list of events may stop at any point.
    bool ended = false;
};

// Starts the script as a child, reads its standard output on one thread and its error output on
// another, and gathers events here until the channel closes. Both threads are joined before the
// return, because the reader's callback refers to a local counter.
ReaderRun run_reader(const std::string& script) {
    test::TempDir dir;
    const auto program = test_support::write_fake_program(dir.path(), "claude", script);
    platform::ChildCommand cmd;
    cmd.program = program.string();
    cmd.err = platform::StreamSetting::Pipe;
    auto child = platform::ChildProcess::start(cmd);
    // ASSERT_TRUE would not compile here, since it returns without a value from a function that
    // must give one. The failure is recorded instead, and the caller gets an empty run with ended
    // false.
    EXPECT_TRUE(child);
    ReaderRun run;
    if (!child) return run;
    // The sender is moved into the reader thread, leaving none on this side; that is what lets the
    // channel report Disconnected once the thread has finished with it.
    auto [tx, rx] = base::make_channel<AgentEvent>();
    // Shared by both threads: the drain thread fills it from the error pipe and the reader thread
    // takes the exit event's tail from it.
    auto error_text = std::make_shared<ErrorText>();
    std::atomic<int> repaints{0};
    // The error pipe needs its own reader. A child that writes megabytes there, as the crash test
    // does, would otherwise block on a full pipe and not get to its end.
    std::thread drain(pipe_drain_thread, child->take_stderr(), error_text);
    std::thread reader(
        claude_reader_thread, child->take_stdout(), std::move(tx), [&] { ++repaints; }, error_text);
    const auto until = std::chrono::steady_clock::now() + test::kHangDeadline;
    while (std::chrono::steady_clock::now() < until) {
        std::optional<AgentEvent> e;
        // Waiting at most 100 ms at a time brings the loop back to the deadline check even when
        // the child stays silent; such a timeout leaves e empty and adds nothing.
        const auto status = rx.recv_for(std::chrono::milliseconds(100), e);
        if (status == base::RecvStatus::Disconnected) {
            run.ended = true;
            break;
        }
        if (e) run.events.push_back(std::move(*e));
    }
    if (!run.ended) child->terminate();  // a hang: end the child so the threads end too
    reader.join();
    drain.join();
    run.repaints = repaints;
    return run;
}

TEST(ClaudeReader, InvalidBytesAndAHugeLineDoNotEndTheReading) {
    const std::string fixture = test_support::fixture_path("claude_turn.jsonl");
    // The output is a valid event whose text holds the byte 0xFF (octal 377), which cannot occur
    // in UTF-8, then 34,000,000 x on one line, past the 33,554,432 bytes of 32 MiB, then a short
    // line that is not JSON, then the recorded turn. The eight error lines reach the events only
    // through the exit's tail.
    const auto run = run_reader(
        "printf "
        "'{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\","
        "\"text\":\"a\\377b\"}}}\\n'\n"
        "head -c 34000000 /dev/zero | tr '\\0' x; echo\n"
        "printf '\\377\\376 not json\\n'\n"
        "cat '" +
        fixture +
        "'\n"
        "for i in 1 2 3 4 5 6 7 8; do echo \"error line $i\" >&2; done\n");
    ASSERT_TRUE(run.ended);
    ASSERT_FALSE(run.events.empty());
    // The bad byte comes out as U+FFFD, in UTF-8 EF BF BD, with the letters around it kept. The
    // literal is split before b because a hex escape takes in as many hex digits as follow it, and
    // b is one.
    EXPECT_EQ(describe(run.events.front()),
              "TextDelta {\"text\":\"a\xEF\xBF\xBD"
              "b\"}");
    // The huge line (of no kind read: it may have asked something) ends the
    // turn with a note; everything after the bad lines still arrives, then
    // the end with the error tail.
    event::Unreadable cut{"", false, nullptr, true, false, true};
    // Expected middle of the run: the note for the cut line, then the fixture decoded directly.
    // The short line that is not JSON adds nothing, so it has no entry.
    std::vector<AgentEvent> golden{cut};
    std::istringstream lines(test::read_all(fixture));
    for (std::string line; std::getline(lines, line);) decode_stream_line(line, golden);
    // The two extra events are the text delta in front and the exit at the back. Asserting the
    // size first also makes the trimmed range below valid.
    ASSERT_EQ(run.events.size(), golden.size() + 2);
    EXPECT_EQ(describe_all({run.events.begin() + 1, run.events.end() - 1}), describe_all(golden));
    EXPECT_EQ(run.events.back(),
              AgentEvent(
                  event::Exited{"error line 3\nerror line 4\nerror line 5\nerror line 6\nerror line 7\nerror line 8"}));
    EXPECT_GE(run.repaints, 2);
}

TEST(ClaudeReader, ACrashingAgentEndsWithItsErrorTailAndAHugeErrorOutputIsBounded) {
    // The error output is 5,000,000 e on one line and then the fatal line with an invalid byte. In
    // the shell $$ is its own process id, so the script ends by SIGKILL rather than by a normal
    // exit.
    const auto run = run_reader(
        "echo '{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"s\",\"model\":\"m\"}'\n"
        "head -c 5000000 /dev/zero | tr '\\0' e >&2\n"
        "printf '\\nfatal: \\377 out of memory\\n' >&2\n"
        "kill -9 $$\n");
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.events.size(), 2u);
    const auto* exited = std::get_if<event::Exited>(&run.events.back());
    ASSERT_NE(exited, nullptr);
    // Only the ending is compared, since how much of the long e line is kept depends on the bound.
    // A failure prints the size, not the text, which may be very long.
    EXPECT_TRUE(exited->stderr_tail.ends_with("\nfatal: \xEF\xBF\xBD out of memory")) << exited->stderr_tail.size();
    EXPECT_LE(exited->stderr_tail.size(), kMaxErrorText);
}

// The value inside a line, nested 100,000 deep.
std::string deep_value() { return std::string(100000, '[') + std::string(100000, ']'); }

// The fault this guards: a question or a tool call nested deeper than the
// limit was dropped without a word, so the agent waited for an answer that
// never came. What is owed an answer is read from the top of the line.
TEST(StreamDecoder, ARequestTooDeepToReadStillNamesWhatItAsked) {
    const std::string deep = deep_value();
    // Puts message_head between the jsonrpc and method members, so it must be empty or end in a
    // comma. The five closing braces end arguments, params, message, request and the line's own
    // object, so the line is complete JSON that is merely too deep.
    auto call = [&](const std::string& message_head, const std::string& server = "orvantis") {
        return R"({"type":"control_request","request_id":"c7","request":{"subtype":"mcp_message","server_name":")" +
               server + R"(","message":{"jsonrpc":"2.0",)" + message_head +
               R"("method":"tools/call","params":{"name":"get_chart","arguments":{"x":)" + deep + "}}}}}";
    };
    // A permission question carries no JSON-RPC message, so its rpc_id is null. An id counts only
    // as a direct member of the message: the 3 inside the ids array is passed over. Two request
    // ids leave none to answer to, and a line that breaks off after the deep value yields nothing,
    // although its request id and subtype came before it.
    const DecodeCase cases[] = {
        {"a permission question",
         R"({"type":"control_request","request_id":"p1","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":)" +
             deep + "}}}",
         "Unreadable {\"call_key\":\"p1\",\"question\":true,\"rpc_id\":null}\n"},
        {"a tool call with a number id", call(R"("id":12,)"),
         "Unreadable {\"call_key\":\"c7\",\"question\":false,\"rpc_id\":12}\n"},
        {"a tool call with a text id", call(R"("id":"r-1",)"),
         "Unreadable {\"call_key\":\"c7\",\"question\":false,\"rpc_id\":\"r-1\"}\n"},
        // An id that cannot be echoed, or that comes twice, is answered with none.
        {"a tool call with a fractional id", call(R"("id":1.5,)"),
         "Unreadable {\"call_key\":\"c7\",\"question\":false,\"rpc_id\":null}\n"},
        {"a tool call naming its id twice", call(R"("id":1,"id":2,)"),
         "Unreadable {\"call_key\":\"c7\",\"question\":false,\"rpc_id\":null}\n"},
        {"a tool call with an id inside an array", call(R"("ids":[{"id":3}],)"),
         "Unreadable {\"call_key\":\"c7\",\"question\":false,\"rpc_id\":null}\n"},
        {"a message for another server", call(R"("id":12,)", "other"), ""},
        {"a request id given twice",
         R"({"type":"control_request","request_id":"a","request_id":"b","request":{"subtype":"can_use_tool","input":)" +
             deep + "}}",
         ""},
        {"a line that does not end",
         R"({"type":"control_request","request_id":"p","request":{"subtype":"can_use_tool","input":)" + deep, ""},
        {"an assistant message",
         R"({"type":"assistant","message":{"content":[{"type":"tool_use","input":)" + deep + "}]}}", ""},
        {"a deep array alone", deep, ""},
    };
    for (const auto& c : cases) {
        std::vector<AgentEvent> events;
        decode_stream_line(c.line, events);
        EXPECT_EQ(describe_all(events), c.events) << c.name;
    }
}

// The fault this guards: a permission question or a tool call whose input
// nests 100,000 deep overflowed the reader thread's stack while it was copied.
TEST(ClaudeReader, ALineNestedTooDeepIsSkippedAndReadingGoesOn) {
    struct Case {
        std::string name, line;
        std::optional<AgentEvent> owed;  // what the line still asked
    };
    const Case cases[] = {
        {"permission question's input",
         R"({"type":"control_request","request_id":"p","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":)" +
             deep_value() + "}}}",
         event::Unreadable{"p", true, nullptr}},
        {"tool call's arguments",
         R"({"type":"control_request","request_id":"c","request":{"subtype":"mcp_message","server_name":"orvantis","message":{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_chart","arguments":{"x":)" +
             deep_value() + "}}}}}",
         event::Unreadable{"c", false, 1}},
        {"tool use block's input",
         R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"Bash","input":)" +
             deep_value() + "}]}}",
         std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto line_file = dir / "line.json";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the script reads it.
        std::ofstream(line_file) << c.line << "\n";
        // The init line after the deep one shows that reading went on: its session start must
        // still arrive.
        const auto run =
            run_reader("cat '" + line_file.string() +
                       "'\n"
                       "echo '{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"s\",\"model\":\"m\"}'\n");
        ASSERT_TRUE(run.ended) << c.name;
        std::vector<AgentEvent> events = run.events;
        if (c.owed) {
            ASSERT_FALSE(events.empty()) << c.name;
            EXPECT_EQ(events.front(), *c.owed) << c.name;
            events.erase(events.begin());
        }
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events.front(), AgentEvent(event::SessionStarted{"s", "m"})) << c.name;
    }
    // Nesting up to the limit still reads.
    std::vector<AgentEvent> events;
    // 125 arrays inside the request object and the line's own object make 127 levels, and the
    // question still decodes to an event.
    decode_stream_line(
        R"({"type":"control_request","request_id":"p","request":{"subtype":"can_use_tool","tool_name":"Bash","input":)" +
            std::string(125, '[') + std::string(125, ']') + "}}",
        events);
    EXPECT_EQ(events.size(), 1u);
}

// The fault this guards: a line longer than the line bound was skipped, so a
// tool call or a question sent in it was never answered and the agent waited
// for ever. Its first bytes name what it asked; a line that asked nothing
// answerable there leaves only a note.
TEST(StreamDecoder, ALineCutAtTheBoundNamesWhatItsFirstBytesAsked) {
    const std::string big(4096, 'x');
    auto call = [&](const std::string& message_head) {
        return R"({"type":"control_request","request_id":"c7","request":{"subtype":"mcp_message","server_name":"orvantis",)"
               R"("message":{"jsonrpc":"2.0",)" +
               message_head + R"("method":"tools/call","params":{"name":"get_chart","arguments":{"x":")" + big;
    };
    const std::string note_only =
        "Unreadable {\"call_key\":\"\",\"question\":false,\"request\":false,\"rpc_id\":null,\"too_long\":true}\n";
    // What may wait for an answer none can be found for ends the turn.
    const std::string stuck =
        "Unreadable {\"call_key\":\"\",\"question\":false,\"request\":false,\"rpc_id\":null,"
        "\"stuck\":true,\"too_long\":true}\n";
    // The fields read before the cut decide the outcome. A tool call missing only its JSON-RPC id
    // is still answerable through its request id, while a control request missing its request id
    // or its subtype is stuck. So is a message for another server, which gives no event when its
    // line is complete, and so is text whose kind cannot be read. The assistant message is known
    // to ask nothing and gets the plain note.
    const DecodeCase cases[] = {
        {"a permission question",
         R"({"type":"control_request","request_id":"p1","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":")" +
             big,
         "Unreadable {\"call_key\":\"p1\",\"question\":true,\"request\":true,\"rpc_id\":null,\"too_long\":true}\n"},
        {"a tool call with a number id", call(R"("id":12,)"),
         "Unreadable {\"call_key\":\"c7\",\"question\":false,\"request\":true,\"rpc_id\":12,\"too_long\":true}\n"},
        {"a tool call with a text id", call(R"("id":"r-1",)"),
         "Unreadable {\"call_key\":\"c7\",\"question\":false,\"request\":true,\"rpc_id\":\"r-1\",\"too_long\":true}\n"},
        // The control request is still answered, with no JSON-RPC id to echo.
        {"a tool call whose id lies past the cut", call(""),
         "Unreadable {\"call_key\":\"c7\",\"question\":false,\"request\":true,\"rpc_id\":null,\"too_long\":true}\n"},
        {"a request whose request id lies past the cut",
         R"({"type":"control_request","request":{"subtype":"can_use_tool","input":{"command":")" + big, stuck},
        {"a request whose kind lies past the cut",
         R"({"type":"control_request","request_id":"q","request":{"input":")" + big, stuck},
        {"a message for another server",
         R"({"type":"control_request","request_id":"c","request":{"subtype":"mcp_message","server_name":"other","message":")" +
             big,
         stuck},
        {"an assistant message", R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + big,
         note_only},
        {"a request id that is a number",
         R"({"type":"control_request","request_id":5,"request":{"subtype":"can_use_tool","input":")" + big, stuck},
        {"no JSON at all", big, stuck},
        {"deep nesting in the first bytes", std::string(100000, '['), stuck},
    };
    for (const auto& c : cases) {
        std::vector<AgentEvent> events;
        decode_cut_line(c.line, "", events);
        EXPECT_EQ(describe_all(events), c.events) << c.name;
    }
}

// The same read from both ends: what a request wrote after its long argument
// (its request id, its tool message's id, its kind) is found in the cut line's
// last bytes, and only what neither end names is left unanswered.
TEST(StreamDecoder, ALineCutAtTheBoundIsReadFromItsFirstAndLastBytes) {
    const std::string big(4096, 'x');
    const auto owed = [](std::string key, bool question, json rpc_id) {
        event::Unreadable u{std::move(key), question, std::move(rpc_id)};
        u.too_long = true;
        return describe(AgentEvent(u)) + "\n";
    };
    const std::string stuck =
        "Unreadable {\"call_key\":\"\",\"question\":false,\"request\":false,\"rpc_id\":null,"
        "\"stuck\":true,\"too_long\":true}\n";
    const std::string note_only =
        "Unreadable {\"call_key\":\"\",\"question\":false,\"request\":false,\"rpc_id\":null,\"too_long\":true}\n";
    // head and tail are the two ends of one line with its middle gone; the first stops and the
    // second starts inside a long string. In the first row the tail's quote ends that string and
    // its four braces end arguments, params, message and request, which puts request_id c7 at the
    // top level, while the tool message's id 3 comes from the head. Request ids at both ends, a
    // and b, leave no single one to answer, so that row is stuck.
    const struct {
        const char* name;
        std::string head, tail, events;
    } cases[] = {
        {"the request id after the argument",
         R"({"type":"control_request","request":{"subtype":"mcp_message","server_name":"orvantis","message":{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"x","arguments":{"a":")" +
             big,
         big + R"("}}}},"request_id":"c7"})", owed("c7", false, 3)},
        {"the tool message's id after the argument",
         R"({"type":"control_request","request_id":"c8","request":{"subtype":"mcp_message","server_name":"orvantis","message":{"method":"tools/call","params":{"arguments":{"a":")" +
             big,
         big + R"("}},"jsonrpc":"2.0","id":"r-8"}}})", owed("c8", false, "r-8")},
        {"every id and the kind after the argument", R"({"request":{"message":{"params":{"arguments":{"a":")" + big,
         big +
             R"("}},"id":9,"method":"tools/call"},"subtype":"mcp_message","server_name":"orvantis"},"request_id":"c9","type":"control_request"})",
         owed("c9", false, 9)},
        {"a question whose request id comes last",
         R"({"type":"control_request","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":")" +
             big,
         big + R"("}},"request_id":"p1"})", owed("p1", true, nullptr)},
        {"a request whose ids lie in the middle",
         R"({"type":"control_request","request":{"subtype":"can_use_tool","input":{"command":")" + big,
         big + R"("},"more":")" + big, stuck},
        {"a request id at both ends",
         R"({"type":"control_request","request_id":"a","request":{"subtype":"can_use_tool","x":")" + big,
         big + R"("},"request_id":"b"})", stuck},
        {"an assistant message whose kind comes last", R"({"message":{"content":[{"type":"text","text":")" + big,
         big + R"("}]},"type":"assistant"})", note_only},
        {"a kind at neither end", R"({"message":{"content":[{"type":"text","text":")" + big, big, stuck},
    };
    for (const auto& c : cases) {
        std::vector<AgentEvent> events;
        decode_cut_line(c.head, c.tail, events);
        EXPECT_EQ(describe_all(events), c.events) << c.name;
    }
}

// Through the reader: a 40 MB line is cut at 32 MiB, what it asked comes out
// owed its answer, and reading goes on.
TEST(ClaudeReader, ALineLongerThanTheBoundIsReadFromItsFirstBytes) {
    test::TempDir dir;
    const auto line_file = dir / "line.json";
    {
        // The inner block closes the stream, and so flushes the file, before the script reads it.
        std::ofstream out(line_file);
        out << R"({"type":"control_request","request_id":"c9","request":{"subtype":"mcp_message","server_name":"orvantis",)"
               R"("message":{"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"get_chart","arguments":{"x":")";
        // 40 blocks of 1,048,576 bytes are 41,943,040, above the bound of 33,554,432, so the cut
        // falls inside the argument and the closing braces lie beyond it.
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 40; ++i) out << block;
        out << "\"}}}}}\n";
    }
    const auto run =
        run_reader("cat '" + line_file.string() +
                   "'\n"
                   "echo '{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"s\",\"model\":\"m\"}'\n");
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.events.size(), 3u) << describe_all(run.events);
    event::Unreadable owed{"c9", false, 9};
    owed.too_long = true;
    EXPECT_EQ(run.events[0], AgentEvent(owed));
    EXPECT_EQ(run.events[1], AgentEvent(event::SessionStarted{"s", "m"}));
}

// The fault this guards: a question's input and suggestions reached the chat
// with their object keys sorted, not in the order the agent wrote them.
TEST(ClaudeReader, AQuestionsInputReachesTheChatInTheAgentsKeyOrder) {
    // The keys are out of alphabetical order at three depths: sorting would put edits first, alpha
    // before zeta and a before b.
    const std::string input =
        R"({"file_path":"/s/a.pine","old_string":"x","new_string":"y","edits":{"zeta":1,"alpha":[{"b":2,"a":1}]}})";
    const std::string suggestions =
        R"([{"type":"addRules","rules":[{"toolName":"Edit","ruleContent":"a.pine"}],"behavior":"allow","destination":"session"}])";
    const auto run = run_reader(
        R"(echo '{"type":"control_request","request_id":"q","request":{"subtype":"can_use_tool","tool_name":"Edit","input":)" +
        input + R"(,"permission_suggestions":)" + suggestions + "}}'\n");
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.events.size(), 2u) << describe_all(run.events);
    AgentState state;
    test_support::FakeHost host;
    Chat& chat = test_support::add_chat(state, 1);
    apply_agent_event(state, host, chat, run.events.front());
    ASSERT_EQ(chat.items.size(), 1u);
    const auto& ask = std::get<item::Ask>(chat.items.back());
    // Dumped text is compared because it shows key order, which a comparison of sorted objects
    // could not.
    EXPECT_EQ(ask.input.dump(), input);
    EXPECT_EQ(ask.suggestions.dump(), suggestions);
    EXPECT_EQ(ask.request, "q");
}

}  // namespace
}  // namespace orv::agent
