#include "agent/codex_readers.hpp"

#include "agent/json_fields.hpp"
#include "base/text.hpp"

namespace orv::agent {

using detail::member;

Usage codex_usage(const nlohmann::json& value) {
    if (!value.is_object()) return {};
    const auto input = detail::unsigned_of(member(value, "inputTokens"));
    const auto cached = detail::unsigned_of(member(value, "cachedInputTokens"));
    return Usage{input > cached ? input - cached : 0, detail::unsigned_of(member(value, "outputTokens")), cached, 0};
}

std::vector<Window> codex_rate_limits(const nlohmann::json& value) {
    std::vector<Window> windows;
    for (const char* key : {"primary", "secondary"}) {
        const auto& w = member(value, key);
        if (!w.is_object()) continue;
        windows.push_back({"w" + std::to_string(detail::signed_of(member(w, "windowDurationMins"))),
                           detail::number_of(member(w, "usedPercent")) / 100.0,
                           detail::signed_of(member(w, "resetsAt"))});
    }
    return windows;
}

std::string join_text_parts(const nlohmann::json& parts) {
    std::string text;
    if (!parts.is_array()) return text;
    bool first = true;
    for (const auto& p : parts) {
        const auto& t = member(p, "text");
        if (!t.is_string()) continue;
        if (!first) text += '\n';
        text += t.get_ref<const std::string&>();
        first = false;
    }
    return text;
}

std::string shell_command_display(std::string_view command) {
    const std::string_view trimmed = base::trim(command);
    const auto first_space = trimmed.find(' ');
    if (first_space == std::string_view::npos) return std::string(command);
    const auto second_space = trimmed.find(' ', first_space + 1);
    if (second_space == std::string_view::npos) return std::string(command);
    const std::string_view shell = trimmed.substr(0, first_space);
    const std::string_view flag = trimmed.substr(first_space + 1, second_space - first_space - 1);
    const auto slash = shell.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? shell : shell.substr(slash + 1);
    if (name.size() < 2 || !name.ends_with("sh") || (flag != "-c" && flag != "-lc")) return std::string(command);
    const std::string_view script = base::trim(trimmed.substr(second_space + 1));
    if (script.size() >= 2 && script.front() == '"' && script.back() == '"')
        return detail::replace_all(detail::replace_all(std::string(script.substr(1, script.size() - 2)), "\\\"", "\""),
                                   "\\$", "$");
    if (script.size() >= 2 && script.front() == '\'' && script.back() == '\'')
        return std::string(script.substr(1, script.size() - 2));
    return std::string(script);
}

std::string argv_command_display(const nlohmann::json& words) {
    if (!words.is_array()) return {};
    std::vector<std::string> texts;
    for (const auto& w : words)
        texts.push_back(w.is_string() ? w.get<std::string>()
                                      : w.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (texts.size() == 3) {
        const std::string& shell = texts[0];
        const std::string name =
            shell.substr(shell.find_last_of('/') == std::string::npos ? 0 : shell.find_last_of('/') + 1);
        if (name.size() >= 2 && name.ends_with("sh") && (texts[1] == "-c" || texts[1] == "-lc")) return texts[2];
    }
    std::string out;
    for (const auto& t : texts) {
        if (!out.empty()) out += ' ';
        const bool plain = !t.empty() && t.find_first_of(" \t\n'\"\\$`;&|<>()*?") == std::string::npos;
        out += plain ? t : "'" + detail::replace_all(t, "'", "'\\''") + "'";
    }
    return out;
}

}  // namespace orv::agent
