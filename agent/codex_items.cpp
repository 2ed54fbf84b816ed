#include "agent/codex_items.hpp"

#include "agent/codex_readers.hpp"
#include "agent/json_fields.hpp"

#include <algorithm>
#include <vector>

namespace orv::agent {

using detail::member;
using detail::text_of;
using nlohmann::json;

namespace {

bool all_added(const json& changes) {
    return changes.is_array() &&
           std::ranges::all_of(changes, [](const json& c) { return member(member(c, "kind"), "type") == "add"; });
}

std::string file_name(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return lines;
}

std::string diff_text(const json& changes) {
    constexpr std::size_t kMaxLines = 40;
    std::vector<std::string> out;
    if (changes.is_array()) {
        for (const auto& change : changes) {
            if (changes.size() >= 2) out.push_back("  " + file_name(text_of(member(change, "path"))));
            const bool added = member(member(change, "kind"), "type") == "add";
            for (const auto& line : split_lines(text_of(member(change, "diff")))) {
                if (added) {
                    out.push_back("+ " + line);
                    continue;
                }
                if (line.starts_with("+++") || line.starts_with("---") || line.starts_with("@@")) continue;
                if (line.starts_with('-')) out.push_back("- " + line.substr(1));
                else if (line.starts_with('+')) out.push_back("+ " + line.substr(1));
                else if (line.starts_with(' ')) out.push_back("  " + line.substr(1));
                else out.push_back("  " + line);
            }
        }
    }
    if (out.size() > kMaxLines) {
        const auto left_out = out.size() - kMaxLines;
        out.resize(kMaxLines);
        out.push_back("  \xE2\x80\xA6 " + std::to_string(left_out) + " more lines");
    }
    std::string joined;
    for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? "\n" : "") + out[i];
    return joined;
}

// The older patch request's "fileChanges" (path -> change) in the form of a
// file-change item's "changes", the files in the order the request names them.
json changes_of_file_map(const nlohmann::ordered_json& files) {
    json changes = json::array();
    if (!files.is_object()) return changes;
    for (const auto& [path, change_in_order] : files.items()) {
        const json change(change_in_order);
        std::string type = text_of(member(change, "type"));
        const json* body = &change;
        // Also the form keyed by the change's kind: {"add": {"content": ...}}.
        if (type.empty() && change.is_object() && change.size() == 1) {
            type = change.begin().key();
            body = &change.begin().value();
        }
        const json& text = type == "update" ? member(*body, "unified_diff") : member(*body, "content");
        changes.push_back({{"path", path}, {"kind", {{"type", type}}}, {"diff", text_of(text)}});
    }
    return changes;
}

}  // namespace

std::optional<ToolEntry> codex_item_tool(const json& item, CodexItemBook& book) {
    const std::string type = text_of(member(item, "type"));
    const std::string id = text_of(member(item, "id"));
    if (type == "commandExecution") {
        std::string shown = shell_command_display(text_of(member(item, "command")));
        book.commands_by_item[id] = shown;
        return ToolEntry{"Bash", {{"command", shown}}};
    }
    if (type == "fileChange") {
        const json& changes = member(item, "changes");
        book.changes_by_item[id] = changes;
        const json& first = changes.is_array() && !changes.empty() ? changes[0] : json();
        return ToolEntry{all_added(changes) ? "Write" : "Edit", {{"file_path", text_of(member(first, "path"))}}};
    }
    if (type == "mcpToolCall")
        return ToolEntry{"mcp__" + text_of(member(item, "server")) + "__" + text_of(member(item, "tool")),
                         member(item, "arguments")};
    if (type == "dynamicToolCall")
        return ToolEntry{"mcp__orvantis__" + text_of(member(item, "tool")), member(item, "arguments")};
    if (type == "webSearch") return ToolEntry{"WebSearch", {{"query", member(item, "query")}}};
    return std::nullopt;
}

std::optional<AgentEvent> codex_item_done(const json& item, CodexItemBook& book) {
    const std::string type = text_of(member(item, "type"));
    std::string id = text_of(member(item, "id"));
    if (type == "agentMessage") {
        if (book.streamed_messages.erase(id)) return std::nullopt;
        return event::TextDelta{text_of(member(item, "text"))};
    }
    const std::string status = text_of(member(item, "status"));
    const bool failed = status == "failed" || status == "declined";
    if (type == "commandExecution") {
        const json& code = member(item, "exitCode");
        const bool nonzero = code.is_number_integer() && !(code.is_number_unsigned() ? code.get<std::uint64_t>() == 0
                                                                                     : code.get<std::int64_t>() == 0);
        return event::ToolFinished{std::move(id), text_of(member(item, "aggregatedOutput")), failed || nonzero};
    }
    if (type == "fileChange") {
        std::string paths;
        const json& changes = member(item, "changes");
        if (changes.is_array())
            for (const auto& c : changes)
                if (const json& p = member(c, "path"); p.is_string())
                    paths += (paths.empty() ? "" : "\n") + p.get<std::string>();
        return event::ToolFinished{std::move(id), std::move(paths), failed};
    }
    if (type == "mcpToolCall") {
        const json& error = member(item, "error");
        if (!error.is_null()) return event::ToolFinished{std::move(id), error.dump(), true};
        return event::ToolFinished{std::move(id), join_text_parts(member(member(item, "result"), "content")), failed};
    }
    if (type == "dynamicToolCall")
        return event::ToolFinished{std::move(id), join_text_parts(member(item, "contentItems")),
                                   failed || member(item, "success") == false};
    if (type == "webSearch") return event::ToolFinished{std::move(id), "", failed};
    return std::nullopt;
}

ToolEntry codex_approval_tool(ApprovalKind kind, const json& params, const CodexItemBook& book,
                              const nlohmann::ordered_json& file_changes) {
    const std::string item = text_of(member(params, "itemId"));
    if (kind == ApprovalKind::FileChange) {
        auto it = book.changes_by_item.find(item);
        const nlohmann::ordered_json files =
            file_changes.is_null() ? nlohmann::ordered_json(member(params, "fileChanges")) : file_changes;
        const json changes = files.is_object()                  ? changes_of_file_map(files)
                             : it == book.changes_by_item.end() ? json()
                                                                : it->second;
        const json path = changes.is_array() && !changes.empty() ? member(changes[0], "path") : json();
        return ToolEntry{all_added(changes) ? "Write" : "Edit", {{"diff", diff_text(changes)}, {"file_path", path}}};
    }
    std::string command;
    if (const json& c = member(params, "command"); c.is_string()) command = shell_command_display(c.get<std::string>());
    else if (c.is_array()) command = argv_command_display(c);
    else if (auto it = book.commands_by_item.find(item); it != book.commands_by_item.end()) command = it->second;
    return ToolEntry{"Bash", {{"command", command}, {"description", text_of(member(params, "reason"))}}};
}

}  // namespace orv::agent
