// The tool server the agents reach through their own channel: JSON-RPC
// messages in, replies out through the session that asked. It keeps no
// state beyond the calls that wait for data.
#pragma once

#include "agent/agent_state.hpp"

namespace orv::agent {

inline constexpr std::string_view kToolServerVersion = "0.3.4";

// The reply to one message, or nothing when a tool call was parked.
std::optional<nlohmann::json> tool_server_reply(core::StoreWrite can_write, AgentState& state, AgentHost& host,
                                                std::uint64_t chat_id, const std::string& call_key,
                                                const nlohmann::json& message);

// Answers a message now (or parks it), delivering to the chat's session.
void answer_tool_request(core::StoreWrite can_write, AgentState& state, AgentHost& host, std::uint64_t chat_id,
                         const event::McpRequest& request);

// Delivers a finished call; dropped when the chat's session has gone.
void finish_pending_tool_call(AgentState& state, const ReplyAddress& to, nlohmann::json result);

// Finishes the waiting calls whose data came or whose time is up.
void resume_pending_calls(core::StoreWrite can_write, AgentState& state, AgentHost& host);

// Parks a call that needs bars from `needed_ms` on (the largest value: any
// bars); false when the chart can answer now.
bool park_tool_call(AgentState& state, AgentHost& host, const ReplyAddress& to, std::int64_t needed_ms,
                    const std::string& tool, const nlohmann::json& args);

inline constexpr auto kChartHistoryLimit = std::chrono::seconds(45);

}  // namespace orv::agent
