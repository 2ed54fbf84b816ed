// What an agent's reader thread tells the interface: one event per thing the
// agent did, in the order it did them.
#pragma once

#include "data/json.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orv::agent {

// Token counts of a model call, a turn or a chat.
struct Usage {
    std::uint64_t input = 0, output = 0, cache_read = 0, cache_write = 0;
    bool operator==(const Usage&) const = default;
};

// One rate-limit window of the account: used is the share used (1.0 = all).
struct Window {
    std::string name;
    double used = 0.0;
    std::int64_t resets = 0;
    bool operator==(const Window&) const = default;
};

struct ModelChoice {
    std::string model_id;
    std::string display_name;
    bool operator==(const ModelChoice&) const = default;
};

namespace event {
struct SessionStarted {
    std::string session_id, model;
    bool operator==(const SessionStarted&) const = default;
};
struct MessageStarted {
    bool operator==(const MessageStarted&) const = default;
};
struct TextDelta {
    std::string text;
    bool operator==(const TextDelta&) const = default;
};
struct Thinking {
    bool operator==(const Thinking&) const = default;
};
struct ToolStarted {
    std::string id, name;
    nlohmann::json input;
    bool operator==(const ToolStarted&) const = default;
};
struct ToolFinished {
    std::string id, text;
    bool is_error = false;
    bool operator==(const ToolFinished&) const = default;
};
struct UsageUpdate {
    Usage usage;
    bool operator==(const UsageUpdate&) const = default;
};
struct TurnEnded {
    std::string note;
    Usage usage;
    double cost = 0.0;
    bool failed = false;
    bool operator==(const TurnEnded&) const = default;
};
struct Limits {
    std::vector<Window> windows;
    bool operator==(const Limits&) const = default;
};
struct Models {
    std::vector<ModelChoice> models;
    bool operator==(const Models&) const = default;
};
struct PermissionAsk {
    std::string call_key, tool, reason;
    // In the agent's key order, as the chat keeps them.
    nlohmann::ordered_json input, suggestions;
    bool operator==(const PermissionAsk&) const = default;
};
struct McpRequest {
    std::string call_key;
    nlohmann::json message;
    bool operator==(const McpRequest&) const = default;
};
struct AskCancelled {
    std::string call_key;
    bool operator==(const AskCancelled&) const = default;
};
// A line of the agent's too deep to read, or longer than a line may be.
// When it asked something, `call_key` names the request still owed an
// answer: a permission question, or a message for the tool server with the
// JSON-RPC id it carried (null when none could be read). Empty when the
// reader answered it itself, or when nothing could be answered (`request`
// false: a message that asked nothing, or a long line whose ids were found
// at neither end). `stuck`: it may have asked something no answer can be
// found for, so the agent could wait for ever: the turn is ended.
struct Unreadable {
    std::string call_key;
    bool question = false;
    nlohmann::json rpc_id;
    bool too_long = false;
    bool request = true;
    bool stuck = false;
    bool operator==(const Unreadable&) const = default;
};
struct Exited {
    std::string stderr_tail;
    bool operator==(const Exited&) const = default;
};
}  // namespace event

using AgentEvent =
    std::variant<event::SessionStarted, event::MessageStarted, event::TextDelta, event::Thinking, event::ToolStarted,
                 event::ToolFinished, event::UsageUpdate, event::TurnEnded, event::Limits, event::Models,
                 event::PermissionAsk, event::McpRequest, event::AskCancelled, event::Unreadable, event::Exited>;

// One line of text per event, for logs and golden files.
std::string describe(const AgentEvent& e);

}  // namespace orv::agent
