// The model each agent program uses when none is chosen, as its own settings
// name it: Claude Code's settings.json (or ANTHROPIC_MODEL), Codex's config.toml.
#pragma once

#include "agent/programs.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// Settings files larger than this are not the programs' own: they are not read.
inline constexpr std::size_t kAgentSettingsMaxBytes = 1 << 20;

// The folder the program keeps its settings in: `chosen` when not empty, else
// the program's own variable (CLAUDE_CONFIG_DIR, CODEX_HOME), else ".claude"
// or ".codex" in the home folder; empty when there is no home folder.
std::filesystem::path agent_settings_folder(agent::AgentKind kind, std::string_view chosen,
                                            const agent::EnvLookup& env);

// The "model" member of settings.json text, trimmed and made a full id; nothing
// when the text is no JSON object or the member is missing, not a text or blank.
std::optional<std::string> claude_settings_model(std::string_view json_text);
// The top-level `model` key of config.toml text (keys before the first table),
// its comment and quotes stripped; nothing when missing or blank.
std::optional<std::string> codex_config_model(std::string_view toml_text);

// The agent program's default model. Every missing, unreadable, oversized or
// malformed source gives nothing.
std::optional<std::string> agent_default_model(agent::AgentKind kind, std::string_view chosen,
                                               const agent::EnvLookup& env);

// The default model of the agent program started with the folder in effect
// for it (`agent_config_dir`, the default folder when that is empty).
std::optional<std::string> agent_folder_default_model(agent::AgentKind kind, const agent::EnvLookup& env);

// Both agents' defaults, for the panel to keep.
std::map<agent::AgentKind, std::string> agent_default_models(const agent::EnvLookup& env);

}  // namespace orv::app
