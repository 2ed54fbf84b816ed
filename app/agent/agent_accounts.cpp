/*
 * Lists the config folders that can serve as an agent's accounts and works out what a new choice
 * means for the open chat. config_dir_candidates starts with a default entry whose path is empty,
 * then passes what it finds through push_config_dir_candidate, which drops empty and repeated
 * paths. account_change only reports the step to take and alters nothing.
 */
#include "app/agent/agent_accounts.hpp"

#include "agent/agent_folders.hpp"
#include "agent/chats.hpp"
#include "app/widgets/list_helpers.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <filesystem>

namespace orv::app {

namespace {

std::string_view folder_name(agent::AgentKind agent) { return agent == agent::AgentKind::Codex ? ".codex" : ".claude"; }

}  // namespace

void push_config_dir_candidate(std::vector<ConfigDirCandidate>& list, agent::AgentKind agent, std::string_view path) {
    if (path.empty() || std::ranges::any_of(list, [&](const ConfigDirCandidate& c) { return c.path == path; })) return;
    // The last part, a trailing separator aside.
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    // A path such as "/" has no last part, so the whole path stands in as the name.
    std::string name = std::filesystem::path(std::string(trimmed)).filename().string();
    if (name.empty() || !base::is_valid_utf8(name)) name = std::string(path);
    const std::string prefix = std::string(folder_name(agent)) + "-";
    std::string label;
    // For Claude ".claude-work" is labelled "work", while ".claude" only loses its dot. The min
    // covers a name made of dots alone, where the search finds nothing and substr would throw.
    if (name.starts_with(prefix)) label = name.substr(prefix.size());
    else label = name.substr(std::min(name.find_first_not_of('.'), name.size()));
    list.push_back({std::string(path), std::move(label)});
}

std::vector<ConfigDirCandidate> config_dir_candidates(agent::AgentKind agent, const agent::EnvLookup& env) {
    std::vector<ConfigDirCandidate> out{{"", "Default"}};
    // Added ahead of the scan, so the same path found there is dropped as a repeat.
    push_config_dir_candidate(out, agent, agent::agent_env_config_dir(agent, env).string());
    const auto home_default = agent::agent_home_config_dir(agent, env);
    if (!home_default) return out;
    const AgentKind kind = agent == agent::AgentKind::Codex ? AgentKind::Codex : AgentKind::ClaudeCode;
    for (const auto& dir : agent_config_dirs(home_default->parent_path(), std::string(folder_name(agent)) + "-", kind))
        push_config_dir_candidate(out, agent, agent::normalize_agent_config_dir(agent, dir.string(), env).string());
    return out;
}

std::string agent_account_key(agent::AgentKind agent) {
    return agent == agent::AgentKind::Codex ? "agent_account:Codex" : "agent_account:Claude";
}

std::string agent_account_key_lower(agent::AgentKind agent) { return base::to_lower(agent_account_key(agent)); }

// A chat of another agent, or one already on the chosen account, needs no step. An empty chat can
// take the account in place; one with items calls for a new chat.
AccountChange account_change(agent::AgentKind agent, std::string_view current, std::string_view chosen,
                             const agent::Chat* open) {
    AccountChange out;
    if (chosen == current) return out;
    out.changed = true;
    if (!open || open->agent != agent || (open->account && *open->account == chosen)) return out;
    out.chat = open->items.empty() ? AccountChange::ChatStep::SetAccount : AccountChange::ChatStep::NewChat;
    return out;
}

}  // namespace orv::app
