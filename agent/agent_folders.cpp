/*
 * Resolves an agent's configuration folder and words its usage-limit windows. A folder given as
 * text or by the environment passes through normalize_agent_config_dir, which turns the kind's
 * default into an empty path. agent_config_dir asks the process-wide override map first, then the
 * variable, and agent_default_config_dir turns an empty result back into a real folder. The map is
 * shared between threads and is read and written under its shared mutex.
 */
#include "agent/agent_folders.hpp"

#include "base/text.hpp"

#include <charconv>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace orv::agent {

namespace {

struct ConfigOverrides {
    std::shared_mutex lock;
    std::map<AgentKind, std::filesystem::path> folders;
};

// Read by the session threads, written by the interface.
ConfigOverrides& config_overrides() {
    static ConfigOverrides overrides;
    return overrides;
}

std::string strip_trailing_separators(std::string_view text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    return std::string(text);
}

// The parts of a path with either separator; a leading separator is a part
// of its own so that "/a" and "a" differ.
std::vector<std::string_view> path_parts(std::string_view p) {
    // "/home/u//.claude/" gives "/", "home", "u", ".claude": empty parts are dropped. The views
    // point into p, so the caller's text must outlive the result.
    std::vector<std::string_view> out;
    if (!p.empty() && (p[0] == '/' || p[0] == '\\')) out.emplace_back("/");
    std::size_t start = 0;
    // Runs one past the end so that the last part, which no separator closes, is pushed too.
    for (std::size_t i = 0; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/' && p[i] != '\\') continue;
        if (i > start) out.push_back(p.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

}  // namespace

std::optional<std::filesystem::path> agent_home_config_dir(AgentKind kind, const EnvLookup& env) {
    auto home = env("HOME");
    if (!home || home->empty()) home = env("USERPROFILE");
    if (!home || home->empty()) return std::nullopt;
    return std::filesystem::path(*home) / (kind == AgentKind::Claude ? ".claude" : ".codex");
}

// With HOME "/home/u", the text " /home/u/.codex/ " for Codex becomes the empty path, while
// "/srv/agent/" becomes "/srv/agent". Only text is compared: case counts, and ".." and symbolic
// links are not resolved.
std::filesystem::path normalize_agent_config_dir(AgentKind kind, std::string_view text, const EnvLookup& env) {
    const std::string cut = strip_trailing_separators(base::trim(text));
    if (const auto fallback = agent_home_config_dir(kind, env)) {
        const std::string d = fallback->string();
        if (!cut.empty() && path_parts(cut) == path_parts(d)) return {};
    }
    return std::filesystem::path(cut);
}

void set_agent_config_dir(AgentKind kind, std::string_view text) {
    auto folder = normalize_agent_config_dir(kind, text);
    auto& o = config_overrides();
    std::unique_lock guard(o.lock);
    // An empty path is stored as an entry too, so agent_config_dir finds it and does not go on to
    // the variable.
    o.folders[kind] = std::move(folder);
}

std::filesystem::path agent_config_dir(AgentKind kind, const EnvLookup& env) {
    {
        auto& o = config_overrides();
        std::shared_lock guard(o.lock);
        // The copy is made while the lock is held, so a later write cannot change it under the
        // caller.
        if (auto it = o.folders.find(kind); it != o.folders.end()) return it->second;
    }
    return agent_env_config_dir(kind, env);
}

std::filesystem::path agent_env_config_dir(AgentKind kind, const EnvLookup& env) {
    const auto value = env(config_variable(kind));
    if (!value || !base::is_valid_utf8(*value)) return {};
    return normalize_agent_config_dir(kind, *value, env);
}

std::optional<std::filesystem::path> agent_default_config_dir(AgentKind kind, const std::filesystem::path& configured,
                                                              const EnvLookup& env) {
    if (!configured.empty()) return configured;
    return agent_home_config_dir(kind, env);
}

std::string limit_window_label(std::string_view id) {
    // Codex names its windows by their length in minutes: "w300".
    if (id.size() > 1 && id[0] == 'w') {
        const std::string_view digits = id.substr(1);
        std::int64_t n = 0;
        // Parsing stops at the first non-digit, so end must reach the end of the text: "w300x"
        // falls through to the names below.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // "w0" or an overflowing count is no window length: shown as named.
        if (ec == std::errc() && end == digits.data() + digits.size() && n > 0) {
            // The fixed names come first because 10080 and 43200 are whole days too and would read
            // "7-day" and "30-day". After them the largest exact unit wins: 2880 gives "2-day",
            // 120 "2-hour", 90 "90-minute".
            if (n == 300) return "5-hour limit";
            if (n == 10080) return "Weekly limit";
            if (n == 43200) return "Monthly limit";
            if (n % 1440 == 0) return std::to_string(n / 1440) + "-day limit";
            if (n % 60 != 0) return std::to_string(n) + "-minute limit";
            return std::to_string(n / 60) + "-hour limit";
        }
    }
    if (id == "five_hour") return "5-hour limit";
    if (id == "seven_day") return "Weekly limit";
    if (id == "seven_day_opus") return "Weekly (Opus)";
    if (id == "seven_day_sonnet") return "Weekly (Sonnet)";
    std::string out(id);
    for (char& c : out)
        if (c == '_') c = ' ';
    return out;
}

}  // namespace orv::agent
