#include "agent/chats.hpp"

#include "base/text.hpp"

#include <algorithm>

namespace orv::agent {

Chat* ChatBook::find(std::uint64_t id) {
    auto it = std::find_if(chats.begin(), chats.end(), [id](const Chat& c) { return c.id == id; });
    return it == chats.end() ? nullptr : &*it;
}

bool ChatBook::any_busy() const {
    return std::any_of(chats.begin(), chats.end(), [](const Chat& c) { return c.busy; });
}

std::string chat_title_from_text(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::trim(line);
    if (line.empty()) return "New chat";
    std::size_t pos = 0, count = 0;
    while (pos < line.size() && count < 48) {
        base::next_code_point(line, pos);
        ++count;
    }
    std::string title(line.substr(0, pos));
    if (pos < line.size()) title += "…";
    return title;
}

void drop_empty_notes(std::vector<ChatItem>& items) {
    std::erase_if(items, [](const ChatItem& i) {
        const auto* a = std::get_if<item::Assistant>(&i);
        return a && base::trim(a->text).empty();
    });
}

void append_message_text(std::string& text, std::string_view more) {
    // A text past the cap is one that was cut: its note is already there.
    if (text.size() > kMessageTextCap) return;
    if (more.size() <= kMessageTextCap - text.size()) {
        text += more;
        return;
    }
    std::size_t room = kMessageTextCap - text.size();
    // Whole characters only.
    while (room > 0 && (static_cast<unsigned char>(more[room]) & 0xC0) == 0x80) --room;
    text += more.substr(0, room);
    text += kMessageCutNote;
}

void cap_message_text(std::string& text) {
    if (text.size() <= kMessageTextCap) return;
    std::string rest = std::move(text);
    text.clear();
    append_message_text(text, rest);
}

namespace {

struct ToolWords {
    std::string_view name, past, imperative;
};

// The application's own tools, by the words the transcript uses for them.
constexpr ToolWords kOwnTools[] = {
    {"get_chart", "Looked at the chart", "Look at the chart"},
    {"get_bars", "Read the chart's bars", "Read the chart's bars"},
    {"search_symbols", "Searched symbols", "Search symbols"},
    {"open_symbol", "Opened a symbol", "Open a symbol"},
    {"set_timeframe", "Changed the timeframe", "Change the timeframe"},
    {"list_scripts", "Listed the scripts", "List the scripts"},
    {"check_script", "Checked a script", "Check a script"},
    {"add_script_to_chart", "Added a script to the chart", "Add a script to the chart"},
    {"remove_from_chart", "Removed from the chart", "Remove from the chart"},
    {"list_indicators", "Listed the indicators", "List the indicators"},
    {"add_indicator", "Added an indicator", "Add an indicator"},
    {"chart_view", "Changed the chart view", "Change the chart view"},
    {"indicator", "Worked on an indicator", "Work on an indicator"},
    {"replay", "Used bar replay", "Use bar replay"},
    {"snapshot", "Took a picture of the chart", "Take a picture of the chart"},
};

constexpr std::string_view kOwnPrefix = "mcp__orvantis__";

}  // namespace

std::optional<std::string> tool_activity_text(std::string_view name, const nlohmann::json& input, bool imperative) {
    std::string_view bare = name.starts_with(kOwnPrefix) ? name.substr(kOwnPrefix.size()) : name;
    for (const auto& t : kOwnTools)
        if (t.name == bare) return std::string(imperative ? t.imperative : t.past);
    auto text_member = [&](const char* key) -> std::string {
        return input.is_object() && input.contains(key) && input[key].is_string() ? input[key].get<std::string>() : "";
    };
    if (name == "Bash") return std::string(imperative ? "Run " : "Ran ") + text_member("command");
    if (name == "Read") return std::string(imperative ? "Read " : "Read ") + text_member("file_path");
    if (name == "Edit" || name == "Write") return std::string(imperative ? "Edit " : "Edited ") + text_member("file_path");
    if (name.starts_with(kOwnPrefix) || name.starts_with("mcp__")) return std::string(imperative ? "Use " : "Used ") + std::string(bare);
    return std::nullopt;
}

}  // namespace orv::agent
