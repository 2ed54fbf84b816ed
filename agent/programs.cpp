#include "agent/programs.hpp"

#include "base/text.hpp"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::agent {

std::string_view program_name(AgentKind kind) { return kind == AgentKind::Claude ? "claude" : "codex"; }
std::string_view override_variable(AgentKind kind) {
    return kind == AgentKind::Claude ? "ORVANTIS_CLAUDE" : "ORVANTIS_CODEX";
}
std::string_view config_variable(AgentKind kind) {
    return kind == AgentKind::Claude ? "CLAUDE_CONFIG_DIR" : "CODEX_HOME";
}
std::string_view display_name(AgentKind kind) { return kind == AgentKind::Claude ? "Claude Code" : "Codex"; }

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* v = std::getenv(std::string(name).c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

namespace {

// A file (links followed), not a folder; any error reading it means no.
bool is_file(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable_file(const std::filesystem::path& p) { return is_file(p) && ::access(p.c_str(), X_OK) == 0; }

}  // namespace

std::vector<std::filesystem::path> agent_search_folders(const EnvLookup& env) {
    std::vector<std::filesystem::path> folders;
    if (auto path = env("PATH")) {
        std::string current;
        bool quoted = false;
        auto flush = [&] {
            if (!current.empty()) folders.emplace_back(current);
            current.clear();
        };
        for (char c : *path) {
            if (c == '"') quoted = !quoted;
            else if (c == ':' && !quoted) flush();
            else current += c;
        }
        flush();
    }
    auto home = env("HOME");
    if (!home || home->empty()) home = env("USERPROFILE");
    if (home && !home->empty()) {
        const std::filesystem::path h(*home);
        folders.push_back(h / ".local" / "bin");
        folders.push_back(h / ".claude" / "local");
        folders.push_back(h / ".npm-global" / "bin");
        folders.push_back(h / ".cargo" / "bin");
    }
    folders.emplace_back("/usr/local/bin");
    folders.emplace_back("/opt/homebrew/bin");
    return folders;
}

std::optional<std::filesystem::path> find_agent_cli(AgentKind kind, const EnvLookup& env) {
    if (auto forced = env(override_variable(kind))) {
        std::filesystem::path p(*forced);
        if (is_file(p)) return p;
        return std::nullopt;
    }
    for (const auto& folder : agent_search_folders(env)) {
        auto candidate = folder / program_name(kind);
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

bool is_claude_session_variable(std::string_view name) {
    // A name that is not valid UTF-8 is no variable Claude Code sets.
    return (name == "CLAUDECODE" || name.starts_with("CLAUDE_CODE_")) && base::is_valid_utf8(name);
}

platform::ChildCommand agent_cli_command(AgentKind kind, const std::filesystem::path& program,
                                         const std::string& config_dir) {
    platform::ChildCommand cmd;
    cmd.program = program.string();
    const std::string var(config_variable(kind));
    if (config_dir.empty()) cmd.unset_env.push_back(var);
    else cmd.set_env.emplace_back(var, config_dir);
    cmd.drop_env = [](std::string_view name) { return is_claude_session_variable(name); };
    return cmd;
}

}  // namespace orv::agent
