// A Claude Code process serving one chat: started in stream-JSON mode with
// the application's tool server, it reads user and control lines on its
// standard input for as long as the session lives.
#pragma once

#include "agent/claude_reader.hpp"
#include "agent/events.hpp"
#include "agent/line_writer.hpp"
#include "base/channel.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::agent {

struct ClaudeLaunch {
    std::filesystem::path program;
    std::filesystem::path working_dir;
    std::string system_prompt;
    std::optional<std::filesystem::path> extra_dir;
    std::string config_dir;  // empty: the program's own default
    std::optional<std::string> model;
    std::optional<std::string> resume_id;
    bool auto_mode = false;
};

// The tool server the program is told about: the application itself.
std::string claude_mcp_config();
std::vector<std::string> claude_session_args(const ClaudeLaunch& launch);

struct ClaudeSession {
    platform::ChildProcess child;
    std::shared_ptr<LineWriter> writer;
    base::Receiver<AgentEvent> events;
    std::uint64_t control_counter = 0;
    // The agent's request ids answered: none is answered twice.
    std::set<std::string> answered;
};

std::expected<ClaudeSession, std::string> start_claude_session(const ClaudeLaunch& launch, Repaint repaint);

// Each returns false when the line cannot reach the program (its input is
// closed), so the caller can report the turn or answer as not sent.
bool write_claude_line(ClaudeSession& session, const nlohmann::json& value);
bool control_request_json(ClaudeSession& session, nlohmann::json request);
// False too, sending nothing, for a request id answered before.
bool control_response_json(ClaudeSession& session, const std::string& request_id, nlohmann::json response);

// The user's turn: the context block, the attachments' content items, then
// the text when there is one.
nlohmann::json claude_user_message(const std::string& context_block, const std::vector<nlohmann::json>& attachments,
                                   const std::string& text);

// The answer to a permission question. The suggested rules are granted only
// when the user allowed the question for the whole chat after seeing them.
nlohmann::json permission_response(bool allow, bool for_chat, const nlohmann::json& input,
                                   const nlohmann::json& suggestions);

}  // namespace orv::agent
