// Asking an agent program whether it is signed in and which models it offers.
// Each probe is one child process with a time limit; its output is read while
// it runs and the child is always ended, so a probe never hangs or leaks.
#pragma once

#include "agent/claude_reader.hpp"
#include "agent/events.hpp"
#include "agent/programs.hpp"
#include "base/channel.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

enum class SignInAnswer { SignedIn, SignedOut, Unknown };

struct SignInStatus {
    SignInAnswer answer = SignInAnswer::Unknown;
    std::string message;  // why the answer is unknown, for the user
    bool operator==(const SignInStatus&) const = default;
};

inline constexpr std::chrono::seconds kSignInProbeLimit{15};
inline constexpr std::chrono::seconds kModelProbeLimit{20};

// The status command's arguments: "auth status --json" or "login status".
std::vector<std::string> sign_in_status_args(AgentKind kind);

// What a finished status command said. `exit_code` is nothing when the
// command was ended at its time limit. Only a clear answer counts: anything
// else is unknown, with the reason.
SignInStatus read_sign_in_status(AgentKind kind, std::optional<int> exit_code, std::string_view output);

// Runs the status command (blocking, at most `limit`).
SignInStatus probe_sign_in(AgentKind kind, const std::filesystem::path& program, const std::string& config_dir,
                           std::chrono::milliseconds limit = kSignInProbeLimit);

// The same on a thread named "agent-auth"; the receiver gets one answer.
base::Receiver<SignInStatus> agent_auth_status(AgentKind kind, const std::filesystem::path& program,
                                               const std::string& config_dir, Repaint repaint);

// Claude Code's "models" of its initialise answer: entries with a plain
// alias (not "default", no hyphen) and a resolved model. `name_of` names an
// entry that brings no display name.
std::vector<ModelChoice> parse_claude_models(const nlohmann::json& models,
                                             const std::function<std::string(const std::string&)>& name_of = {});

// The first entry that is not an object marked "hidden": true (an entry that
// is not an object counts as shown); null when there is none.
const nlohmann::json* first_visible_entry(std::span<const nlohmann::json> entries);

// Codex's model entries as pairs, in order: the "id" text (else empty) and
// the "displayName" text (else the id). Nothing is dropped or merged here.
std::vector<ModelChoice> model_choice_list(std::span<const nlohmann::json* const> entries);

// Codex's "model/list" data: hidden entries left out, default entries first.
std::vector<ModelChoice> codex_model_choices(const nlohmann::json& data);

// Starts the program only to list its models; an empty list on any failure.
// `limit` covers the whole probe, silence included.
std::vector<ModelChoice> probe_models(AgentKind kind, const std::filesystem::path& program,
                                      const std::string& config_dir, const std::filesystem::path& working_dir,
                                      std::string_view client_version,
                                      std::chrono::milliseconds limit = kModelProbeLimit);

// The same on a thread named "claude-models" or "codex-models"; the receiver gets one list.
base::Receiver<std::vector<ModelChoice>> start_model_probe(AgentKind kind, const std::filesystem::path& program,
                                                           const std::string& config_dir,
                                                           const std::filesystem::path& working_dir,
                                                           std::string client_version);

}  // namespace orv::agent
