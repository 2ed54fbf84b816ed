// Sending a chat's turn to its agent: the session is started when the chat
// has none, and every turn opens with a block the application writes about
// the active chart.
#pragma once

#include "agent/agent_state.hpp"

#include "data/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

// Text from outside made safe inside the context block: line breaks become
// spaces and angle brackets look-alikes, so it can neither close the block
// nor open a forged one.
std::string context_safe(std::string_view text);

// Digits after the point for a last price: the chart's precision when set,
// else the fewest that show the tick size (ten at most).
int price_decimals(std::optional<int> precision, double tick_size);
std::string last_price_text(double close, std::optional<int> precision, double tick_size);

std::string context_block(const ChartContext& chart, const std::string& scripts_shown);
std::string agent_system_prompt(AgentKind kind, const std::string& scripts_shown);

// The media type of an image attachment by its extension, or nothing.
std::optional<std::string> image_media_type(std::string_view path);
// The content items of a turn's attachments: images as base64 image items
// (within a size bound), other files as a text naming them.
std::vector<nlohmann::json> build_user_content(const std::vector<std::string>& attachments);
// The input array of a Codex turn.
nlohmann::json codex_turn_input(const std::string& context, const std::vector<std::string>& attachments,
                                const std::string& text);

// True when the turn reached the chat's session and was recorded in the chat.
bool agent_send_turn(AgentState& state, AgentHost& host, std::uint64_t chat_id, std::string text,
                     std::vector<std::string> attachments);

// Sends the chat's waiting messages as one turn when the chat is free; when
// nothing could be sent they go back to the queue and into the composer.
void send_queued_turn(AgentState& state, AgentHost& host, std::uint64_t chat_id);
// Moves the active chat's waiting messages into the composer.
void merge_queued_messages(AgentState& state, std::uint64_t chat_id);

}  // namespace orv::agent
