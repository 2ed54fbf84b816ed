// The agent program's own sign-in command, run as a child: its output is
// read for the browser link, and a code the user pastes goes to its input.
#pragma once

#include "agent/claude_reader.hpp"
#include "agent/line_writer.hpp"
#include "agent/programs.hpp"
#include "base/channel.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

std::vector<std::string> sign_in_args(AgentKind kind);  // "auth login" or "login"

// The first "https://" link of a line, up to the white space after it.
std::optional<std::string> find_sign_in_link(std::string_view line);

struct LoginSession {
    platform::ChildProcess child;
    std::shared_ptr<LineWriter> input;
    base::Receiver<std::string> lines;
    std::string code;
    std::optional<std::string> link;
    bool code_sent = false;
};

// Starts the sign-in command with readers named "agent-login" on its output
// and error output (invalid bytes replaced, so no line stops them).
std::expected<LoginSession, std::string> start_sign_in(AgentKind kind, const std::filesystem::path& program,
                                                       const std::string& config_dir, Repaint repaint);

// Takes the waiting lines without blocking (keeping the first link) and says
// whether the child has ended.
bool poll_sign_in(LoginSession& session);

// Sends the trimmed code and a line feed. The code counts as sent only when
// it was handed to the child; an empty code sends nothing.
bool submit_login_code(LoginSession& session);

}  // namespace orv::agent
