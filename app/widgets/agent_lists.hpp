// Lists the AI-agent features build from their inputs: model choices from the
// coding agent's model list, the chats a chat search shows, the ids of drawings
// a tool call added, symbols in upper case, and the JSON pieces of tool answers
// (scripts and screener rows that failed, a study's values at one bar).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::base::json {
class Value;
}

namespace orv::app {

struct Drawing;

struct ModelChoice {
    std::string id;
    std::string name;  // the display name, or the id when the entry has none
    friend bool operator==(const ModelChoice&, const ModelChoice&) = default;
};

// The model pairs of the entries of a model-list reply (hidden entries are
// already gone), in the reply's order. An entry that is not an object, or has
// no text id, is left out: an empty id would be offered and then refused.
std::vector<ModelChoice> model_choice_list(const std::vector<base::json::Value>& entries);

// What the chat search reads of a chat.
enum class ChatItemKind : std::uint8_t { User, Assistant, Attached, Tool, Ask, Note };
struct ChatItemView {
    ChatItemKind kind = ChatItemKind::User;
    std::string_view text;
};
struct ChatView {
    std::string_view title;
    std::vector<ChatItemView> items;
};

// Whether the chat list shows `chat` for `query` (already lower case): chats
// with an empty transcript never; otherwise an empty query, a title or a
// user or assistant message containing the query.
bool chat_matches(const ChatView& chat, std::string_view query);
// The positions in `chats` of the chats shown, in stored order.
std::vector<std::size_t> filter_chats(const std::vector<ChatView>& chats, std::string_view query);

std::vector<std::uint64_t> added_drawing_ids(const std::vector<Drawing>& added);
std::vector<std::string> uppercase_symbol_list(const std::vector<std::string>& symbols);

// What the tool answers read of a chart script and of a screener row.
struct ScriptRunView {
    bool runs_on_chart = false;
    std::string_view file;
    std::optional<std::string_view> error;
};
struct ScreenerRowView {
    std::string_view symbol;
    std::optional<std::string_view> error;
};

// {"script_file", "error"} for every script that is not on the chart and has an error.
std::vector<base::json::Value> script_error_entries(const std::vector<ScriptRunView>& scripts);
// {"symbol", "error"} for every row that failed.
std::vector<base::json::Value> screener_error_entries(const std::vector<ScreenerRowView>& rows);
// (plot title, value) at 1-based bar `bar` for every plot whose series reaches
// that bar: a text with max(decimals, 2) decimals, or null when not finite.
std::vector<std::pair<std::string, base::json::Value>> plot_value_entries(
    const std::vector<std::string>& titles, const std::vector<std::vector<double>>& series, std::int64_t bar,
    int decimals);

}  // namespace orv::app
