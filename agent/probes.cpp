#include "agent/probes.hpp"

#include "agent/codex_wire.hpp"
#include "agent/json_fields.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"

#include <algorithm>

namespace orv::agent {

using detail::member;
using detail::text_of;
using nlohmann::json;

namespace {

// Enough for any honest status answer; the rest is read and dropped.
constexpr std::size_t kStatusOutputLimit = 1u << 20;

SignInStatus unknown(AgentKind kind, std::string_view why) {
    return {SignInAnswer::Unknown, std::string(display_name(kind)) + " " + std::string(why)};
}

}  // namespace

std::vector<std::string> sign_in_status_args(AgentKind kind) {
    if (kind == AgentKind::Claude) return {"auth", "status", "--json"};
    return {"login", "status"};
}

SignInStatus read_sign_in_status(AgentKind kind, std::optional<int> exit_code, std::string_view output) {
    if (!exit_code) return unknown(kind, "did not say in time whether it is signed in.");
    if (kind == AgentKind::Claude) {
        const auto brace = output.find('{');
        const json status = detail::parse_agent_line(
            platform::repair_utf8(brace == std::string_view::npos ? output : output.substr(brace)));
        const json& logged_in = member(status, "loggedIn");
        if (logged_in.is_boolean())
            return {logged_in.get<bool>() ? SignInAnswer::SignedIn : SignInAnswer::SignedOut, {}};
        return unknown(kind, "gave no usable sign-in status.");
    }
    if (*exit_code == 0) return {SignInAnswer::SignedIn, {}};
    if (base::to_lower(platform::repair_utf8(output)).find("not logged in") != std::string::npos)
        return {SignInAnswer::SignedOut, {}};
    return unknown(kind, "gave no usable sign-in status.");
}

SignInStatus probe_sign_in(AgentKind kind, const std::filesystem::path& program, const std::string& config_dir,
                           std::chrono::milliseconds limit) {
    auto cmd = agent_cli_command(kind, program, config_dir);
    cmd.args = sign_in_status_args(kind);
    const auto run = platform::run_with_limit(std::move(cmd), "", limit, kStatusOutputLimit);
    if (!run) return unknown(kind, "could not be started: " + run.error());
    // Claude Code answers on its output; a warning on its error output must
    // not spoil that answer, but an answer there is still taken.
    if (kind == AgentKind::Claude) {
        auto status = read_sign_in_status(kind, run->exit_code, run->out);
        if (status.answer != SignInAnswer::Unknown) return status;
    }
    return read_sign_in_status(kind, run->exit_code, run->out + run->err);
}

base::Receiver<SignInStatus> agent_auth_status(AgentKind kind, const std::filesystem::path& program,
                                               const std::string& config_dir, Repaint repaint) {
    auto [tx, rx] = base::make_channel<SignInStatus>();
    base::NamedThread("agent-auth", [kind, program, config_dir, tx = std::move(tx), repaint = std::move(repaint)] {
        tx.send(probe_sign_in(kind, program, config_dir));
        if (repaint) repaint();
    }).detach();
    return std::move(rx);
}

std::vector<ModelChoice> parse_claude_models(const json& models,
                                             const std::function<std::string(const std::string&)>& name_of) {
    std::vector<ModelChoice> out;
    if (!models.is_array()) return out;
    for (const auto& m : models) {
        const json& value = member(m, "value");
        if (!value.is_string()) continue;
        const auto& alias = value.get_ref<const std::string&>();
        if (alias == "default" || alias.find('-') != std::string::npos) continue;
        const std::string resolved = text_of(member(m, "resolvedModel"));
        if (resolved.empty()) continue;
        const json& label = member(m, "displayName");
        out.push_back({resolved, label.is_string() ? label.get<std::string>()
                                 : name_of         ? name_of(resolved)
                                                   : resolved});
    }
    return out;
}

const json* first_visible_entry(std::span<const json> entries) {
    for (const json& m : entries)
        if (member(m, "hidden") != true) return &m;
    return nullptr;
}

std::vector<ModelChoice> model_choice_list(std::span<const json* const> entries) {
    std::vector<ModelChoice> out;
    out.reserve(entries.size());
    for (const json* m : entries) {
        std::string id = text_of(member(*m, "id"));
        const json& label = member(*m, "displayName");
        out.push_back({id, label.is_string() ? label.get<std::string>() : id});
    }
    return out;
}

std::vector<ModelChoice> codex_model_choices(const json& data) {
    std::vector<const json*> kept;
    if (data.is_array()) {
        std::span<const json> rest = data.get_ref<const json::array_t&>();
        while (const json* m = first_visible_entry(rest)) {
            kept.push_back(m);
            rest = rest.subspan(std::size_t(m - rest.data()) + 1);
        }
    }
    std::stable_partition(kept.begin(), kept.end(), [](const json* m) { return member(*m, "isDefault") == true; });
    return model_choice_list(kept);
}

std::vector<ModelChoice> probe_models(AgentKind kind, const std::filesystem::path& program,
                                      const std::string& config_dir, const std::filesystem::path& working_dir,
                                      std::string_view client_version, std::chrono::milliseconds limit) {
    // The scripts folder the agent works in: a root the user named, made by its path.
    (void)base::make_named_folder(working_dir);
    auto cmd = agent_cli_command(kind, program, config_dir);
    if (kind == AgentKind::Claude)
        cmd.args = {"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose"};
    else cmd.args = {"app-server"};
    cmd.working_dir = working_dir.string();
    cmd.in = platform::StreamSetting::Pipe;
    cmd.out = platform::StreamSetting::Pipe;
    auto child = platform::ChildProcess::start(cmd);
    if (!child) return {};
    platform::UniqueFd in = child->take_stdin();
    platform::UniqueFd out = child->take_stdout();
    const json request =
        kind == AgentKind::Claude
            ? json{{"type", "control_request"}, {"request_id", "models"}, {"request", {{"subtype", "initialize"}}}}
            : codex_initialize_request(1, client_version);
    platform::write_all(in.get(), json_line(request));

    const auto deadline = std::chrono::steady_clock::now() + limit;
    platform::LineReader reader(out.get(), kMaxAgentLine);
    std::vector<ModelChoice> found;
    std::string line;
    for (;;) {
        const auto r = reader.next(line, deadline);
        if (r.status != platform::LineReader::Status::Line) break;
        if (r.cut) continue;
        const json message = detail::parse_agent_line(line);
        if (message.is_discarded()) continue;
        if (kind == AgentKind::Claude) {
            const json& response = member(message, "response");
            if (member(message, "type") == "control_response" && member(response, "request_id") == "models") {
                found = parse_claude_models(member(member(response, "response"), "models"));
                break;
            }
        } else if (is_reply_to(message, 1)) {
            platform::write_all(in.get(), json_line({{"method", "initialized"}}));
            platform::write_all(in.get(), json_line({{"id", 2}, {"method", "model/list"}, {"params", json::object()}}));
        } else if (is_reply_to(message, 2)) {
            found = codex_model_choices(member(member(message, "result"), "data"));
            break;
        }
    }
    child->terminate();
    return found;
}

base::Receiver<std::vector<ModelChoice>> start_model_probe(AgentKind kind, const std::filesystem::path& program,
                                                           const std::string& config_dir,
                                                           const std::filesystem::path& working_dir,
                                                           std::string client_version) {
    auto [tx, rx] = base::make_channel<std::vector<ModelChoice>>();
    base::NamedThread(kind == AgentKind::Codex ? "codex-models" : "claude-models", [=, tx = std::move(tx)] {
        tx.send(probe_models(kind, program, config_dir, working_dir, client_version));
    }).detach();
    return std::move(rx);
}

}  // namespace orv::agent
