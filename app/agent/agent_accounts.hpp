// The configuration folders ("accounts") an agent program can be started
// with: the ones the agent menu offers, the workspace setting that keeps the
// user's choice, and what a change of folder does to the open chat.
#pragma once

#include "agent/programs.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {
struct Chat;
}

namespace orv::app {

// A folder the agent menu offers: its path ("" is the program's default) and
// the short label of its chip.
struct ConfigDirCandidate {
    std::string path, label;
    friend bool operator==(const ConfigDirCandidate&, const ConfigDirCandidate&) = default;
};

// Appends `path` labelled by its last part ("work" for ".claude-work",
// "claude" for ".claude"); an empty path or one already listed adds nothing.
void push_config_dir_candidate(std::vector<ConfigDirCandidate>& list, agent::AgentKind agent, std::string_view path);

// "Default", the program's own variable's folder, then the home folder's
// ".claude-*" or ".codex-*" folders that hold a sign-in or settings file.
std::vector<ConfigDirCandidate> config_dir_candidates(agent::AgentKind agent,
                                                      const agent::EnvLookup& env = agent::process_environment());

// The workspace setting that keeps the folder chosen for the agent.
std::string agent_account_key(agent::AgentKind agent);
// The same key as some workspaces have it, with the agent's name in lower case.
std::string agent_account_key_lower(agent::AgentKind agent);

// What choosing the folder `chosen` for `agent` does, the folder in effect being `current`.
struct AccountChange {
    bool changed = false;  // false: the folder is already in effect and nothing is written
    enum class ChatStep { Keep, SetAccount, NewChat } chat = ChatStep::Keep;
    friend bool operator==(const AccountChange&, const AccountChange&) = default;
};
// The open chat (none when null) of that agent keeps its folder unless it
// differs: an empty chat takes the new one, a chat with messages gives way to
// a new chat.
AccountChange account_change(agent::AgentKind agent, std::string_view current, std::string_view chosen,
                             const agent::Chat* open);

}  // namespace orv::app
