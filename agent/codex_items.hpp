// Codex's items (commands, file changes, tool calls, messages) as transcript
// entries, and the descriptions of its approval requests.
#pragma once

#include "agent/events.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace orv::agent {

// What the connection remembers about items for later approval requests.
struct CodexItemBook {
    std::map<std::string, nlohmann::json> changes_by_item;
    std::map<std::string, std::string> commands_by_item;
    std::set<std::string> streamed_messages;
};

struct ToolEntry {
    std::string name;
    nlohmann::json input;
};

std::optional<ToolEntry> codex_item_tool(const nlohmann::json& item, CodexItemBook& book);
std::optional<AgentEvent> codex_item_done(const nlohmann::json& item, CodexItemBook& book);

enum class ApprovalKind { FileChange, Command };
// `file_changes`: the request's "fileChanges" with the files in the order
// Codex named them, when the caller has the request's text; otherwise they
// are read from `params`, in path order.
ToolEntry codex_approval_tool(ApprovalKind kind, const nlohmann::json& params, const CodexItemBook& book,
                              const nlohmann::ordered_json& file_changes = nullptr);

}  // namespace orv::agent
