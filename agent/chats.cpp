/*
 * Looks up chats, walks their queued attachments, bounds and tidies transcript text, and words
 * tool calls for display. A tool call enters at tool_activity_text, which strips the own-tool
 * prefix, then tries fixed_wording, action_wording and finally the bare name. Each of these gives
 * a pair of texts, and the caller's flag picks one. The helpers below them check the type of the
 * agent's JSON before use, so a missing or mistyped argument gives an empty or general text
 * instead of an exception.
 */
#include "agent/chats.hpp"

#include "base/text.hpp"

#include <algorithm>

namespace orv::agent {

// The pointer leads into the chats vector, so adding or removing a chat can leave it dangling;
// look the chat up again after such a change.
Chat* ChatBook::find(std::uint64_t id) {
    auto it = std::find_if(chats.begin(), chats.end(), [id](const Chat& c) { return c.id == id; });
    return it == chats.end() ? nullptr : &*it;
}

bool ChatBook::any_busy() const {
    return std::any_of(chats.begin(), chats.end(), [](const Chat& c) { return c.busy; });
}

// A resumable walk: start with a zeroed `at` and call until null. Attachments [a, b], [] and [c]
// give a, b, c, and the last call leaves `at` at message 3, path 0. The returned pointer leads
// into the queue, which must not change while it is in use.
const std::string* queued_attachments_step(std::span<const QueuedMessage> queue, QueuedAttachmentAt& at) {
    for (; at.message < queue.size(); ++at.message, at.path = 0) {
        const auto& paths = queue[at.message].attachments;
        if (at.path < paths.size()) return &paths[at.path++];
    }
    return nullptr;
}

// Looks at the first line alone: a text that begins with a blank line is titled "New chat"
// whatever follows.
std::string chat_title_from_text(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::trim(line);
    if (line.empty()) return "New chat";
    std::size_t pos = 0, count = 0;
    // Counts code points, not bytes, so 48 accented letters fit whole. A line of 48 or fewer
    // leaves pos at its end, and the test below then adds no ellipsis.
    while (pos < line.size() && count < 48) {
        base::next_code_point(line, pos);
        ++count;
    }
    std::string title(line.substr(0, pos));
    if (pos < line.size()) title += "…";
    return title;
}

// Tests item::Assistant entries only; an item::Note stays even when its text is empty. Erasing
// shifts the later items, so pointers and indexes into the list do not survive this call.
void drop_empty_notes(std::vector<ChatItem>& items) {
    std::erase_if(items, [](const ChatItem& i) {
        const auto* a = std::get_if<item::Assistant>(&i);
        return a && base::trim(a->text).empty();
    });
}

void append_message_text(std::string& text, std::string_view more) {
    // A text past the cap is one that was cut: its note is already there.
    if (text.size() > kMessageTextCap) return;
    // The subtraction cannot wrap, as the size is at most the cap here. A text of 999,990 bytes
    // takes 10 more in full; 11 or more are cut.
    if (more.size() <= kMessageTextCap - text.size()) {
        text += more;
        return;
    }
    // more is longer than room here, so more[room], the first byte left out, exists. If it is a
    // continuation byte (10xxxxxx), cutting there would split a character, and room moves back to
    // that character's first byte, at most three steps in valid UTF-8.
    std::size_t room = kMessageTextCap - text.size();
    // Whole characters only.
    while (room > 0 && (static_cast<unsigned char>(more[room]) & 0xC0) == 0x80) --room;
    text += more.substr(0, room);
    // Longer than the few bytes given up above, the note takes the text past the cap, which is how
    // the check at the top knows a cut text.
    text += kMessageCutNote;
}

void cap_message_text(std::string& text) {
    if (text.size() <= kMessageTextCap) return;
    // Goes through append_message_text so that stored and streamed texts are cut by one rule. The
    // clear() is needed because a moved-from string has unspecified content.
    std::string rest = std::move(text);
    text.clear();
    append_message_text(text, rest);
}

namespace {

using nlohmann::json;

constexpr std::string_view kOwnPrefix = "mcp__orvantis__";

// The text under `key`, or the empty text for anything else.
std::string tool_arg_text(const json& args, std::string_view key) {
    if (!args.is_object()) return {};
    const auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Splits on both separators on every platform: "C:\x\a.txt" gives "a.txt". A path that ends in a
// separator gives the empty text.
std::string path_file_name(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The file name of the first of file, path and file_path that is a text.
std::string tool_file_name(const json& args) {
    if (!args.is_object()) return {};
    for (const char* key : {"file", "path", "file_path"})
        if (const auto it = args.find(key); it != args.end() && it->is_string())
            return path_file_name(it->get_ref<const std::string&>());
    return {};
}

// The first line of a command, at most 80 characters.
std::string command_line(std::string_view command) {
    std::string_view line = command.substr(0, command.find('\n'));
    // A '\r' is dropped only where a '\n' was cut after it; a command without a line break keeps
    // its own.
    if (line.size() < command.size() && line.ends_with('\r')) line.remove_suffix(1);
    std::size_t pos = 0;
    for (int n = 0; n < 80 && pos < line.size(); ++n) base::next_code_point(line, pos);
    return std::string(line.substr(0, pos));
}

std::string drawings_count(const json& args) {
    // One drawing, a missing list and a value that is no list share the singular; an empty list
    // reads "0 drawings".
    const json* d = args.is_object() && args.contains("drawings") ? &args["drawings"] : nullptr;
    if (!d || !d->is_array() || d->size() == 1) return "a drawing";
    return std::to_string(d->size()) + " drawings";
}

std::string quantity(const json& args) {
    const json& q = args.is_object() && args.contains("qty") ? args["qty"] : json();
    // Dumped as JSON, so 2 gives "2" and 0.5 gives "0.5". With the replace handler, text holding
    // invalid UTF-8 does not make dump throw.
    return q.dump(-1, ' ', false, json::error_handler_t::replace);
}

using Forms = std::pair<std::string, std::string>;  // record form, request form

Forms both(std::string text) { return {text, text}; }

// The agent programs' own tools and this program's tools with one wording.
std::optional<Forms> fixed_wording(std::string_view name, const json& args) {
    // An absent argument becomes the empty text and leaves the phrase without its end. A name that
    // matches nothing here returns nullopt, and the caller goes on to action_wording.
    const auto arg = [&](std::string_view key) { return tool_arg_text(args, key); };
    // The record shortens the path to its file name, the request gives it whole: "/a/b.txt" reads
    // "Read b.txt" and "Read /a/b.txt".
    if (name == "Read") return Forms{"Read " + path_file_name(arg("file_path")), "Read " + arg("file_path")};
    if (name == "Write")
        return Forms{"Wrote " + path_file_name(arg("file_path")), "Create " + path_file_name(arg("file_path"))};
    if (name == "Edit" || name == "MultiEdit" || name == "NotebookEdit")
        return Forms{"Edited " + path_file_name(arg("file_path")), "Edit " + path_file_name(arg("file_path"))};
    if (name == "Bash" || name == "PowerShell") {
        // The two forms draw on different arguments: the record on the command's first line, the
        // request on the agent's description or, without one, a stock phrase.
        const std::string description = arg("description");
        return Forms{"Ran " + command_line(arg("command")), description.empty() ? "Run a command" : description};
    }
    if (name == "Glob") return Forms{"Found files: " + arg("pattern"), "Find files: " + arg("pattern")};
    if (name == "Grep") return Forms{"Searched for " + arg("pattern"), "Search for " + arg("pattern")};
    if (name == "Task" || name == "Agent")
        return Forms{"Started a helper: " + arg("description"), "Start a helper: " + arg("description")};
    if (name == "WebFetch") return Forms{"Read " + arg("url"), "Open " + arg("url")};
    if (name == "WebSearch") return Forms{"Searched the web: " + arg("query"), "Search the web: " + arg("query")};
    if (name == "TodoWrite") return Forms{"Updated its plan", "Update its plan"};
    const std::string file = tool_file_name(args);
    if (name == "get_chart") return Forms{"Looked at the chart", "Look at the chart"};
    if (name == "get_bars") return both("Read the chart's bars");
    if (name == "search_symbols") return Forms{"Searched symbols: " + arg("query"), "Search symbols: " + arg("query")};
    if (name == "open_symbol") return Forms{"Opened " + arg("symbol"), "Open " + arg("symbol")};
    if (name == "set_timeframe") return Forms{"Switched to " + arg("timeframe"), "Switch to " + arg("timeframe")};
    if (name == "list_scripts") return Forms{"Listed your scripts", "List your scripts"};
    if (name == "check_script") return Forms{"Checked " + file, "Check " + file};
    if (name == "add_script_to_chart") return Forms{"Added " + file + " to the chart", "Add " + file + " to the chart"};
    if (name == "remove_from_chart") return Forms{"Removed " + arg("name"), "Remove " + arg("name")};
    if (name == "list_indicators") return Forms{"Looked up indicators", "Look up indicators"};
    if (name == "add_indicator") return Forms{"Added " + arg("id"), "Add " + arg("id")};
    if (name == "strategy_report") return both("Read the Strategy Report");
    if (name == "open_in_editor") return Forms{"Opened " + file + " in the editor", "Open " + file + " in the editor"};
    if (name == "snapshot") return Forms{"Took a picture of the chart", "Take a picture of the chart"};
    if (name == "strategy_settings") return Forms{"Strategy settings", "Change the strategy settings"};
    if (name == "open_panel") return Forms{"Opened " + arg("tab"), "Open " + arg("tab")};
    if (name == "seasonality") return both("Read the seasonality");
    if (name == "scripting_guide") return both("Read the scripting guide");
    return std::nullopt;
}

// This program's tools whose wording follows their action.
std::optional<Forms> action_wording(std::string_view name, const json& args) {
    const auto arg = [&](std::string_view key) { return tool_arg_text(args, key); };
    // An absent action is the empty text, which matches no comparison below, so the tool gets its
    // last, general wording.
    const std::string action = arg("action");
    if (name == "chart_view") {
        // One phrase serves both forms: action "compare" with symbol X gives "Changed the X
        // comparison" and "Change the X comparison".
        const std::string what = action == "chart_type" ? "chart type to " + arg("type")
                                 : action == "go_to"    ? "view to " + arg("from")
                                 : action == "compare"  ? arg("symbol") + " comparison"
                                 : action == "layout"   ? std::string("chart layout")
                                                        : std::string("chart view");
        return Forms{"Changed the " + what, "Change the " + what};
    }
    if (name == "indicator") {
        if (action == "set")
            return Forms{"Changed " + arg("name") + "'s inputs", "Change " + arg("name") + "'s inputs"};
        if (action == "get") return Forms{"Looked at " + arg("name"), "Look at " + arg("name")};
        return both(action + " " + arg("name"));
    }
    if (name == "drawings") {
        if (action == "add") return Forms{"Drew " + drawings_count(args), "Draw " + drawings_count(args)};
        if (action == "clear" || action == "remove") return Forms{"Removed drawings", "Remove drawings"};
        return Forms{"Looked at the drawings", "Look at the drawings"};
    }
    if (name == "replay") {
        if (action == "start") return Forms{"Started a replay at " + arg("time"), "Start a replay at " + arg("time")};
        if (action == "step") return Forms{"Stepped the replay", "Step the replay"};
        if (action == "stop") return Forms{"Ended the replay", "End the replay"};
        return both("Replay: " + action);
    }
    if (name == "watchlist") return both("Watchlist: " + action);
    if (name == "screener")
        return action == "run" ? Forms{"Ran the screener", "Run the screener"}
                               : Forms{"Used the screener", "Use the screener"};
    if (name == "strategy_lab") {
        if (action == "apply") return Forms{"Applied a lab result", "Apply a lab result"};
        if (action == "run") return Forms{"Ran the Strategy Lab", "Run the Strategy Lab"};
        return Forms{"Used the Strategy Lab", "Use the Strategy Lab"};
    }
    if (name == "paper_trading") {
        if (action == "account") return Forms{"Looked at the paper account", "Look at the paper account"};
        // Side "buy", qty 2 and symbol X read "Paper buy 2 X" in both forms.
        if (action == "order") return both("Paper " + arg("side") + " " + quantity(args) + " " + arg("symbol"));
        return both("Paper trading: " + action);
    }
    if (name == "alerts") return both("Alerts: " + action);
    if (name == "custom_index") {
        const std::string index = arg("name");
        if (action == "list") return Forms{"Listed the indices", "List the indices"};
        if (action == "compare") return Forms{"Compared the indices", "Compare the indices"};
        if (action == "create") return Forms{"Made the index " + index, "Make the index " + index};
        if (action == "edit") return Forms{"Edited " + index, "Edit " + index};
        if (action == "delete") return Forms{"Deleted " + index, "Delete " + index};
        if (action == "include") return Forms{"Ticked members of " + index, "Tick members of " + index};
        if (action == "exclude") return Forms{"Left members out of " + index, "Leave members out of " + index};
        if (action == "rebalance") return Forms{"Rebalanced " + index, "Rebalance " + index};
        // Must stay after the known actions: any other action that carries a name reads as a look
        // at that index.
        if (!index.empty()) return Forms{"Looked at " + index, "Look at " + index};
        return Forms{"Used the indices", "Use the indices"};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> tool_activity_text(std::string_view name, const nlohmann::json& input, bool imperative) {
    // A name without the prefix passes unchanged, so the agents' own tools and this program's go
    // through the same lookups.
    const std::string_view bare = name.starts_with(kOwnPrefix) ? name.substr(kOwnPrefix.size()) : name;
    // The one case without a transcript line; past this point a text is returned for any name.
    if (bare == "ToolSearch") return std::nullopt;
    auto forms = fixed_wording(bare, input);
    if (!forms) forms = action_wording(bare, input);
    // Any other tool: its name with spaces for underscores.
    if (!forms) {
        std::string spaced(bare);
        std::ranges::replace(spaced, '_', ' ');
        forms = both(std::move(spaced));
    }
    return imperative ? std::move(forms->second) : std::move(forms->first);
}

}  // namespace orv::agent
