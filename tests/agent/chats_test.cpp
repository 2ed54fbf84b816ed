#include "agent/chats.hpp"

#include <gtest/gtest.h>

namespace orv::agent {
namespace {

using nlohmann::json;

TEST(QueuedMessages, TheAttachmentsOfEachQueuedMessageComeInTurn) {
    struct Case {
        std::vector<std::vector<std::string>> attachments;  // per message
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
        QueuedAttachmentAt at;
        while (const std::string* a = queued_attachments_step(queue, at)) walked.push_back(*a);
        EXPECT_EQ(walked, c.walked) << c.attachments.size();
        EXPECT_EQ(queued_attachments_step(queue, at), nullptr);  // stays at the end
    }
}

TEST(ToolActivityText, EveryToolHasItsRecordAndRequestWording) {
    struct Case {
        std::string name;
        json args;
        std::optional<std::string> record, request;
    };
    const std::string long_line(100, 'x');
    const Case cases[] = {
        {"get_chart", json::object(), "Looked at the chart", "Look at the chart"},
        {"mcp__orvantis__get_chart", json::object(), "Looked at the chart", "Look at the chart"},
        {"mcp__orvantis__", json::object(), "", ""},
        {"mcp__orvantis_", json::object(), "mcp  orvantis ", "mcp  orvantis "},
        {"ToolSearch", json::object(), std::nullopt, std::nullopt},
        {"toolsearch", json::object(), "toolsearch", "toolsearch"},
        {"Read", {{"file_path", "C:\\a\\b.txt"}}, "Read b.txt", "Read C:\\a\\b.txt"},
        {"mcp__orvantis__Read", {{"file_path", "a/"}}, "Read ", "Read a/"},
        {"Write", {{"file_path", "/s/rsi.pine"}}, "Wrote rsi.pine", "Create rsi.pine"},
        {"MultiEdit", {{"file_path", "/s/x.py"}}, "Edited x.py", "Edit x.py"},
        {"Bash", {{"command", "ls -la\r\necho hi"}}, "Ran ls -la", "Run a command"},
        {"Bash", {{"command", "make"}, {"description", "Build it"}}, "Ran make", "Build it"},
        {"PowerShell",
         {{"command", long_line}, {"description", ""}},
         "Ran " + long_line.substr(0, 80),
         "Run a command"},
        {"Glob", {{"pattern", "*.pine"}}, "Found files: *.pine", "Find files: *.pine"},
        {"Grep", {{"pattern", "rsi"}}, "Searched for rsi", "Search for rsi"},
        {"Task", {{"description", "look"}}, "Started a helper: look", "Start a helper: look"},
        {"WebFetch", {{"url", "https://x.test"}}, "Read https://x.test", "Open https://x.test"},
        {"WebSearch", {{"query", "btc"}}, "Searched the web: btc", "Search the web: btc"},
        {"TodoWrite", json::object(), "Updated its plan", "Update its plan"},
        {"open_symbol", json::object(), "Opened ", "Open "},
        {"set_timeframe", {{"timeframe", 5}}, "Switched to ", "Switch to "},
        {"check_script", {{"file", 3}, {"path", "a/b.pine"}}, "Checked b.pine", "Check b.pine"},
        {"add_script_to_chart", {{"file", "x/rsi.pine"}}, "Added rsi.pine to the chart", "Add rsi.pine to the chart"},
        {"list_scripts", json::object(), "Listed your scripts", "List your scripts"},
        {"strategy_settings", json::object(), "Strategy settings", "Change the strategy settings"},
        {"market_overview", json::object(), "market overview", "market overview"},
        {"mcp__other__do_it", json::object(), "mcp  other  do it", "mcp  other  do it"},
        {"chart_view",
         {{"action", "chart_type"}, {"type", "Renko"}},
         "Changed the chart type to Renko",
         "Change the chart type to Renko"},
        {"chart_view",
         {{"action", "compare"}, {"symbol", "ETH"}},
         "Changed the ETH comparison",
         "Change the ETH comparison"},
        {"chart_view", {{"action", "remove_compare"}}, "Changed the chart view", "Change the chart view"},
        {"indicator", {{"action", "set"}, {"name", "RSI"}}, "Changed RSI's inputs", "Change RSI's inputs"},
        {"indicator", {{"action", "reset"}, {"name", "RSI"}}, "reset RSI", "reset RSI"},
        {"drawings", {{"action", "add"}, {"drawings", json::array({1, 2, 3})}}, "Drew 3 drawings", "Draw 3 drawings"},
        {"drawings", {{"action", "add"}, {"drawings", json::array({1})}}, "Drew a drawing", "Draw a drawing"},
        {"drawings", {{"action", "add"}}, "Drew a drawing", "Draw a drawing"},
        {"drawings", {{"action", "add"}, {"drawings", json::array()}}, "Drew 0 drawings", "Draw 0 drawings"},
        {"drawings", {{"action", "clear"}}, "Removed drawings", "Remove drawings"},
        {"drawings", {{"action", "list"}}, "Looked at the drawings", "Look at the drawings"},
        {"replay",
         {{"action", "start"}, {"time", "2024-03-01"}},
         "Started a replay at 2024-03-01",
         "Start a replay at 2024-03-01"},
        {"replay", {{"action", "play"}}, "Replay: play", "Replay: play"},
        {"watchlist", json::object(), "Watchlist: ", "Watchlist: "},
        {"screener", {{"action", "run"}}, "Ran the screener", "Run the screener"},
        {"strategy_lab", {{"action", "apply"}}, "Applied a lab result", "Apply a lab result"},
        {"paper_trading",
         {{"action", "order"}, {"side", "buy"}, {"qty", "2"}, {"symbol", "BTC"}},
         "Paper buy \"2\" BTC",
         "Paper buy \"2\" BTC"},
        {"paper_trading", {{"action", "order"}, {"qty", 1.5}}, "Paper  1.5 ", "Paper  1.5 "},
        {"paper_trading", {{"action", "order"}}, "Paper  null ", "Paper  null "},
        {"paper_trading", {{"action", "account"}}, "Looked at the paper account", "Look at the paper account"},
        {"alerts", {{"action", "list"}}, "Alerts: list", "Alerts: list"},
        {"custom_index", {{"action", "create"}, {"name", "Big"}}, "Made the index Big", "Make the index Big"},
        {"custom_index", {{"action", "what"}, {"name", "Big"}}, "Looked at Big", "Look at Big"},
        {"custom_index", {{"action", "what"}}, "Used the indices", "Use the indices"},
        {"get_bars", json::array(), "Read the chart's bars", "Read the chart's bars"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool_activity_text(c.name, c.args, false), c.record) << c.name << " " << c.args.dump();
        EXPECT_EQ(tool_activity_text(c.name, c.args, true), c.request) << c.name << " " << c.args.dump();
    }
}

}  // namespace
}  // namespace orv::agent
