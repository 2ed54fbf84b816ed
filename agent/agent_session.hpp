// The running agent of a chat, of either kind, and the delivery of tool
// results to it in its own framing. Dropping a session ends its program.
#pragma once

#include "agent/claude_session.hpp"
#include "agent/codex_client.hpp"

#include "data/json.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace orv::agent {

struct AgentSession {
    std::variant<ClaudeSession, CodexConnection> kind;

    base::Receiver<AgentEvent>& events();
};

using SessionTable = std::map<std::uint64_t, AgentSession>;

// Sends a JSON-RPC reply of the tool server to the agent that asked. Silent
// when the program has gone or (Codex) the call was already answered.
void send_tool_result(AgentSession& session, const std::string& call_key, nlohmann::json reply);

// Answers a request the agent sent in a line too deep to read: a permission
// question is declined, a tool-server message gets a JSON-RPC error. Only
// Claude Code's need it; the Codex reader answers its own. A line that may
// wait for an answer none can be found for stops the agent's turn, either kind.
void answer_unreadable(AgentSession& session, const event::Unreadable& dropped);

// Whether the agent's request of this call key was answered already.
bool already_answered(AgentSession& session, const std::string& call_key);

// The Codex answer to an `item/tool/call`: the texts joined as one input
// text, then the images, and whether the tool succeeded.
nlohmann::json codex_tool_response(const nlohmann::json& codex_id, const nlohmann::json& reply);

}  // namespace orv::agent
