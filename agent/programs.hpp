// Finding the agent programs the user installed (Claude Code and Codex) and
// preparing the commands that start them.
#pragma once

#include "platform/child_process.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

enum class AgentKind { Claude, Codex };

std::string_view program_name(AgentKind kind);       // "claude", "codex"
std::string_view override_variable(AgentKind kind);  // ORVANTIS_CLAUDE, ORVANTIS_CODEX
std::string_view config_variable(AgentKind kind);    // CLAUDE_CONFIG_DIR, CODEX_HOME
std::string_view display_name(AgentKind kind);       // "Claude Code", "Codex"

// Reads one environment variable; nothing when it is unset. Tests give their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

// The folders searched, in order: PATH (split at ':' outside double quotes,
// the quotes removed), the per-user install folders under the home folder,
// /usr/local/bin and /opt/homebrew/bin.
std::vector<std::filesystem::path> agent_search_folders(const EnvLookup& env);

// The program's path, or nothing. The override variable, when set, is the
// only place looked at; otherwise the first executable file of the program's
// name in the search folders.
std::optional<std::filesystem::path> find_agent_cli(AgentKind kind, const EnvLookup& env);

// True for the variables an agent started from inside another agent would
// mistake for its own session (CLAUDECODE and CLAUDE_CODE_*).
bool is_claude_session_variable(std::string_view name);

// The command for `program` with no arguments: the configuration variable set
// to `config_dir` (removed when it is empty) and the Claude session variables
// removed. Streams and arguments are the caller's.
platform::ChildCommand agent_cli_command(AgentKind kind, const std::filesystem::path& program,
                                         const std::string& config_dir);

}  // namespace orv::agent
