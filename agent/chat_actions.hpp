// What the user does to a chat's running agent: answer its permission
// questions, stop its turn, change its permission mode.
#pragma once

#include "agent/agent_state.hpp"

namespace orv::agent {

// Answers the chat's waiting question `request`. The question is marked
// answered only when the answer reached the agent; false otherwise.
bool answer_permission(AgentState& state, std::uint64_t chat_id, const std::string& request, bool allow, bool for_chat);

// Waiting messages go back to the composer, then the running turn stops.
void stop_chat_turn(AgentState& state, std::uint64_t chat_id);

// The chat's new mode, told to a running Claude Code; Codex takes it for
// its next approvals.
void set_chat_mode(AgentState& state, std::uint64_t chat_id, ChatMode mode);

}  // namespace orv::agent
