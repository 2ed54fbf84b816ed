/*
 * Checks two helpers behind an agent chat. The first steps through the attachments of the queued
 * messages one at a time, with a cursor the caller keeps between calls. The second turns a tool
 * call's name and JSON arguments into a short line for the user, worded in the past tense for the
 * record or as a request when permission is asked. Both tests are tables, so a new tool or wording
 * needs a row with both forms.
 */
#include "agent/chats.hpp"
#include "tests/support/json_text.hpp"

#include <gtest/gtest.h>

namespace orv::agent {
namespace {

using nlohmann::json;

// The walk goes message by message and skips those without attachments, wherever they stand in the
// queue. The same path in two messages comes twice, since nothing is merged.
TEST(QueuedMessages, TheAttachmentsOfEachQueuedMessageComeInTurn) {
    struct Case {
        std::vector<std::vector<std::string>> attachments;  // per message
        // The paths in the order the steps must return them.
        std::vector<std::string> walked;
    } cases[] = {
        {{}, {}},
        {{{}, {}}, {}},
        {{{"a.png"}}, {"a.png"}},
        {{{}, {"a.png", "b.csv"}, {}, {"c.txt"}}, {"a.png", "b.csv", "c.txt"}},
        {{{"a.png"}, {"a.png"}}, {"a.png", "a.png"}},
    };
    for (const auto& c : cases) {
        std::vector<QueuedMessage> queue;
        for (const auto& paths : c.attachments) queue.push_back({"text", paths});
        std::vector<std::string> walked;
        // A fresh cursor stands before the first attachment. It holds the place between calls, so
        // the queue is not changed during the walk.
        QueuedAttachmentAt at;
        while (const std::string* a = queued_attachments_step(queue, at)) walked.push_back(*a);
        EXPECT_EQ(walked, c.walked) << c.attachments.size();
        // A further step at the end gives null again instead of starting over or running past the
        // queue.
        EXPECT_EQ(queued_attachments_step(queue, at), nullptr);  // stays at the end
    }
}

// Arguments come from an agent and may lack a member or hold the wrong type, so many rows check
// that the wording still comes out and nothing throws. A number where text is expected reads as
// empty: a timeframe of 5 gives "Switched to " with nothing after it. An argument value that is an
// array instead of an object is accepted too.
TEST(ToolActivityText, EveryToolHasItsRecordAndRequestWording) {
    struct Case {
        // The full prefix mcp__orvantis__ is taken off before the name is looked up. A name with
        // one underscore fewer, or with another server's prefix, keeps it and is shown with
        // underscores turned into spaces. The lookup is case-sensitive, so ToolSearch is hidden
        // while toolsearch is shown as an unknown tool.
        std::string name;
        // For paper orders the quantity is written as JSON, so text keeps its quotes, 1.5 stays
        // bare and a missing one reads null.
        json args;
        // Record is the line for a call that was made, request the line for one that waits for
        // permission. They can differ in content as well: Read names the bare file b.txt in the
        // record but the full path in the request. No value means the call is not shown at all,
        // which differs from an empty line.
        std::optional<std::string> record, request;
    };
    // A shell command is recorded by its first line, cut to 80 characters, so these 100 lose their
    // last 20.
    const std::string long_line(100, 'x');
    // A shell request shows the agent's description, or "Run a command" when that is missing or
    // empty; it does not put the command in this line. Drawings are counted from the array: three
    // give "Drew 3 drawings", one or a missing array gives "Drew a drawing", and an empty array
    // gives "Drew 0 drawings". Tools with an action choose their wording by it. An unknown one
    // falls back to a general wording, such as "reset RSI" for an indicator, or "Looked at Big"
    // for an index that has a name.
    const Case cases[] = {
        {"get_chart", json::object(), "Looked at the chart", "Look at the chart"},
        {"mcp__orvantis__get_chart", json::object(), "Looked at the chart", "Look at the chart"},
        {"mcp__orvantis__", json::object(), "", ""},
        {"mcp__orvantis_", json::object(), "mcp  orvantis ", "mcp  orvantis "},
        {"ToolSearch", json::object(), std::nullopt, std::nullopt},
        {"toolsearch", json::object(), "toolsearch", "toolsearch"},
        {"Read", test::json_text(R"({"file_path": "C:\\a\\b.txt"})"), "Read b.txt", "Read C:\\a\\b.txt"},
        {"mcp__orvantis__Read", test::json_text(R"({"file_path": "a/"})"), "Read ", "Read a/"},
        {"Write", test::json_text(R"({"file_path": "/s/rsi.pine"})"), "Wrote rsi.pine", "Create rsi.pine"},
        {"MultiEdit", test::json_text(R"({"file_path": "/s/x.py"})"), "Edited x.py", "Edit x.py"},
        {"Bash", test::json_text(R"({"command": "ls -la\r\necho hi"})"), "Ran ls -la", "Run a command"},
        {"Bash", test::json_text(R"({"command": "make", "description": "Build it"})"), "Ran make", "Build it"},
        {"PowerShell",
         {{"command", long_line}, {"description", ""}},
         "Ran " + long_line.substr(0, 80),
         "Run a command"},
        {"Glob", test::json_text(R"({"pattern": "*.pine"})"), "Found files: *.pine", "Find files: *.pine"},
        {"Grep", test::json_text(R"({"pattern": "rsi"})"), "Searched for rsi", "Search for rsi"},
        {"Task", test::json_text(R"({"description": "look"})"), "Started a helper: look", "Start a helper: look"},
        {"WebFetch", test::json_text(R"({"url": "https://x.test"})"), "Read https://x.test", "Open https://x.test"},
        {"WebSearch", test::json_text(R"({"query": "btc"})"), "Searched the web: btc", "Search the web: btc"},
        {"TodoWrite", json::object(), "Updated its plan", "Update its plan"},
        {"open_symbol", json::object(), "Opened ", "Open "},
        {"set_timeframe", test::json_text(R"({"timeframe": 5})"), "Switched to ", "Switch to "},
        {"check_script", test::json_text(R"({"file": 3, "path": "a/b.pine"})"), "Checked b.pine", "Check b.pine"},
        {"add_script_to_chart", test::json_text(R"({"file": "x/rsi.pine"})"), "Added rsi.pine to the chart",
         "Add rsi.pine to the chart"},
        {"list_scripts", json::object(), "Listed your scripts", "List your scripts"},
        {"strategy_settings", json::object(), "Strategy settings", "Change the strategy settings"},
        {"market_overview", json::object(), "market overview", "market overview"},
        {"mcp__other__do_it", json::object(), "mcp  other  do it", "mcp  other  do it"},
        {"chart_view", test::json_text(R"({"action": "chart_type", "type": "Renko"})"),
         "Changed the chart type to Renko", "Change the chart type to Renko"},
        {"chart_view", test::json_text(R"({"action": "compare", "symbol": "ETH"})"), "Changed the ETH comparison",
         "Change the ETH comparison"},
        {"chart_view", test::json_text(R"({"action": "remove_compare"})"), "Changed the chart view",
         "Change the chart view"},
        {"indicator", test::json_text(R"({"action": "set", "name": "RSI"})"), "Changed RSI's inputs",
         "Change RSI's inputs"},
        {"indicator", test::json_text(R"({"action": "reset", "name": "RSI"})"), "reset RSI", "reset RSI"},
        {"drawings", test::json_text(R"({"action": "add", "drawings": [1, 2, 3]})"), "Drew 3 drawings",
         "Draw 3 drawings"},
        {"drawings", test::json_text(R"({"action": "add", "drawings": [1]})"), "Drew a drawing", "Draw a drawing"},
        {"drawings", test::json_text(R"({"action": "add"})"), "Drew a drawing", "Draw a drawing"},
        {"drawings", test::json_text(R"({"action": "add", "drawings": []})"), "Drew 0 drawings", "Draw 0 drawings"},
        {"drawings", test::json_text(R"({"action": "clear"})"), "Removed drawings", "Remove drawings"},
        {"drawings", test::json_text(R"({"action": "list"})"), "Looked at the drawings", "Look at the drawings"},
        {"replay", test::json_text(R"({"action": "start", "time": "2024-03-01"})"), "Started a replay at 2024-03-01",
         "Start a replay at 2024-03-01"},
        {"replay", test::json_text(R"({"action": "play"})"), "Replay: play", "Replay: play"},
        {"watchlist", json::object(), "Watchlist: ", "Watchlist: "},
        {"screener", test::json_text(R"({"action": "run"})"), "Ran the screener", "Run the screener"},
        {"strategy_lab", test::json_text(R"({"action": "apply"})"), "Applied a lab result", "Apply a lab result"},
        {"paper_trading", test::json_text(R"({"action": "order", "side": "buy", "qty": "2", "symbol": "BTC"})"),
         "Paper buy \"2\" BTC", "Paper buy \"2\" BTC"},
        {"paper_trading", test::json_text(R"({"action": "order", "qty": 1.5})"), "Paper  1.5 ", "Paper  1.5 "},
        {"paper_trading", test::json_text(R"({"action": "order"})"), "Paper  null ", "Paper  null "},
        {"paper_trading", test::json_text(R"({"action": "account"})"), "Looked at the paper account",
         "Look at the paper account"},
        {"alerts", test::json_text(R"({"action": "list"})"), "Alerts: list", "Alerts: list"},
        {"custom_index", test::json_text(R"({"action": "create", "name": "Big"})"), "Made the index Big",
         "Make the index Big"},
        {"custom_index", test::json_text(R"({"action": "what", "name": "Big"})"), "Looked at Big", "Look at Big"},
        {"custom_index", test::json_text(R"({"action": "what"})"), "Used the indices", "Use the indices"},
        {"get_bars", json::array(), "Read the chart's bars", "Read the chart's bars"},
    };
    for (const auto& c : cases) {
        // The last argument picks the wording: false for the record, true for the request.
        EXPECT_EQ(tool_activity_text(c.name, c.args, false), c.record) << c.name << " " << c.args.dump();
        EXPECT_EQ(tool_activity_text(c.name, c.args, true), c.request) << c.name << " " << c.args.dump();
    }
}

}  // namespace
}  // namespace orv::agent
