/*
 * Works out the model an agent program falls back on by reading that program's own settings. The
 * folder is settled first, then one file in it is read and handed to the parser for its format.
 * Missing or malformed input ends as an empty optional, so a caller cannot tell an absent file
 * from a broken one.
 */
#include "app/agent/agent_defaults.hpp"

#include "agent/agent_folders.hpp"
#include "app/agent/model_names.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"

#include "data/json.hpp"

namespace orv::app {

std::filesystem::path agent_settings_folder(agent::AgentKind kind, std::string_view chosen,
                                            const agent::EnvLookup& env) {
    if (!chosen.empty()) return std::filesystem::path(std::string(chosen));
    // A chosen folder is taken as it stands, but the variable is trimmed: " /work/cc " gives
    // "/work/cc", and blanks alone count as unset, so the home folder decides.
    if (auto own = env(agent::config_variable(kind)); own && !base::trim(*own).empty())
        return std::filesystem::path(std::string(base::trim(*own)));
    const auto home = env("HOME");
    // The empty path tells agent_default_model that there is nowhere to look.
    if (!home || home->empty()) return {};
    return std::filesystem::path(*home) / (kind == agent::AgentKind::Claude ? ".claude" : ".codex");
}

std::optional<std::string> claude_settings_model(std::string_view json_text) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line tests.
    const auto doc = nlohmann::json::parse(json_text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto it = doc.find("model");
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    const std::string_view model = base::trim(it->get_ref<const std::string&>());
    if (model.empty()) return std::nullopt;
    return match_known_model(model);
}

std::optional<std::string> codex_config_model(std::string_view text) {
    for (std::string_view line : base::text_lines(text)) {
        line = base::trim(line);
        // Only keys before the first table belong to the top level.
        if (line.starts_with('[')) return std::nullopt;
        const auto eq = line.find('=');
        // The whole key is compared, so `model_provider = "x"` is passed over and the scan goes
        // on.
        if (eq == std::string_view::npos || base::trim(line.substr(0, eq)) != "model") continue;
        std::string_view value = line.substr(eq + 1);
        // The comment goes before the quotes: `"abc" # mine` becomes `"abc"`, then abc.
        value = base::trim(value.substr(0, value.find('#')));
        while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
        if (value.empty() || !base::is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> agent_default_model(agent::AgentKind kind, std::string_view chosen,
                                               const agent::EnvLookup& env) {
    if (kind == agent::AgentKind::Claude) {
        // A set variable wins over the file, even when it is blank.
        if (auto var = env("ANTHROPIC_MODEL"); var && base::is_valid_utf8(*var)) {
            // A variable that is not valid UTF-8 never gets here; the settings file decides
            // instead.
            const std::string_view model = base::trim(*var);
            if (model.empty()) return std::nullopt;
            return match_known_model(model);
        }
    }
    const auto folder = agent_settings_folder(kind, chosen, env);
    if (folder.empty()) return std::nullopt;
    const bool claude = kind == agent::AgentKind::Claude;
    const auto text =
        base::read_regular_file(folder / (claude ? "settings.json" : "config.toml"), kAgentSettingsMaxBytes);
    if (!text) return std::nullopt;
    return claude ? claude_settings_model(*text) : codex_config_model(*text);
}

std::optional<std::string> agent_folder_default_model(agent::AgentKind kind, const agent::EnvLookup& env) {
    // The program's variable is part of the folder in effect; an empty folder
    // is the home folder's, whatever the variable says.
    const auto folder = agent::agent_default_config_dir(kind, agent::agent_config_dir(kind, env), env);
    return agent_default_model(kind, folder ? folder->string() : std::string(), env);
}

std::map<agent::AgentKind, std::string> agent_default_models(const agent::EnvLookup& env) {
    std::map<agent::AgentKind, std::string> out;
    // An agent whose default is unknown gets no entry, rather than an empty name.
    for (const auto kind : {agent::AgentKind::Claude, agent::AgentKind::Codex})
        if (auto model = agent_folder_default_model(kind, env)) out[kind] = std::move(*model);
    return out;
}

}  // namespace orv::app
