// The one place where an agent's tool call is carried out: the name is
// matched exactly, and the handler the application registered runs it.
#pragma once

#include "agent/agent_state.hpp"

namespace orv::agent {

ToolOutcome agent_tool_dispatch(core::StoreWrite can_write, AgentState& state, AgentHost& host, const ReplyAddress& to,
                                const std::string& name, const nlohmann::json& args);

}  // namespace orv::agent
