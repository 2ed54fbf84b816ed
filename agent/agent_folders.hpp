// Which configuration folder each agent program uses (a choice made in the
// application, else the program's own environment variable, else its default
// under the home folder), and how a usage-limit window is labelled.
#pragma once

#include "agent/programs.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::agent {

// The home folder's ".claude" or ".codex"; none without a home folder (HOME,
// else USERPROFILE).
std::optional<std::filesystem::path> agent_home_config_dir(AgentKind kind,
                                                           const EnvLookup& env = process_environment());

// The text trimmed and without trailing separators; the empty path when it
// names the kind's default folder (compared part by part, '/' and '\' alike).
std::filesystem::path normalize_agent_config_dir(AgentKind kind, std::string_view text,
                                                 const EnvLookup& env = process_environment());

// The application's choice for the kind, kept for the run; an empty path
// chooses the program's own default even when its variable is set.
void set_agent_config_dir(AgentKind kind, std::string_view text);
// The folder handed to the program: the choice, else the variable's; empty
// means the program's default.
std::filesystem::path agent_config_dir(AgentKind kind, const EnvLookup& env = process_environment());
// The kind's variable (CLAUDE_CONFIG_DIR, CODEX_HOME) normalised; empty when
// unset or not valid UTF-8.
std::filesystem::path agent_env_config_dir(AgentKind kind, const EnvLookup& env = process_environment());
// The folder to look in on disk: the configured one, else the default.
std::optional<std::filesystem::path> agent_default_config_dir(AgentKind kind, const std::filesystem::path& configured,
                                                              const EnvLookup& env = process_environment());

// "5-hour limit", "Weekly limit", "90-minute limit", "Weekly (Opus)"... for a
// window id of either program; an unknown id with its underscores as blanks.
std::string limit_window_label(std::string_view id);

}  // namespace orv::agent
