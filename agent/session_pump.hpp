// Once a frame: finish the tool calls that waited, take every event the
// agents sent, apply each to its chat, answer the tool requests among them,
// close the sessions nobody needs and save the chats. Never waits. The tool
// calls it answers write the workspace, so the frame's step that runs it hands
// it the right to.
#pragma once

#include "agent/agent_state.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::agent {

void agent_session_pump(core::StoreWrite can_write, AgentState& state, AgentHost& host);

// The events drained in one run, each tagged with its chat, handled in order.
void handle_agent_events(core::StoreWrite can_write, AgentState& state, AgentHost& host,
                         std::vector<std::pair<std::uint64_t, AgentEvent>>& events);

// Applies one event of the chat's agent (not the tool requests, limits or
// model lists, which are store-wide).
void apply_agent_event(AgentState& state, AgentHost& host, Chat& chat, AgentEvent event);

// What a permission question shows under its label.
std::string permission_detail(std::string_view tool, const nlohmann::json& input, std::string_view reason);

// The chat's note of a request the agent sent too deep to read, which was
// answered with an error, and of such a permission question, which was declined.
inline constexpr std::string_view kUnreadableCallNote =
    "The agent sent a request nested too deeply to read; Orvantis answered it with an error.";
inline constexpr std::string_view kUnreadableQuestionNote =
    "The agent asked for permission in a message nested too deeply to read; Orvantis declined it.";
// The same of a line longer than 32 MiB, and of such a line that asked nothing
// Orvantis could answer.
inline constexpr std::string_view kTooLongCallNote =
    "The agent sent a request longer than 32 MiB; Orvantis answered it with an error.";
inline constexpr std::string_view kTooLongQuestionNote =
    "The agent asked for permission in a message longer than 32 MiB; Orvantis declined it.";
inline constexpr std::string_view kTooLongMessageNote =
    "The agent sent a message longer than 32 MiB; Orvantis left it out.";
// And of such a line that may have asked something, whose ids were found at
// neither end: the turn is stopped, so that nothing waits for ever.
inline constexpr std::string_view kTooLongUnansweredNote =
    "The agent sent a message longer than 32 MiB that Orvantis couldn't answer; the turn was stopped.";

// The note of an agent that stopped during a turn.
std::string agent_stopped_note(AgentKind kind, std::string_view error_tail);

// True when `word` occurs in `text` with no letter or digit on either side.
bool contains_word(std::string_view text, std::string_view word);

}  // namespace orv::agent
