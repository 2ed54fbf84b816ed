/*
 * Starts a Claude Code process with all three standard streams piped, and builds the JSON lines
 * that go to its input. Output and error pipes go to two detached threads, whose events come back
 * through the session's receiver, while outgoing lines pass through write_claude_line to a shared
 * LineWriter. The session keeps a counter that gives control requests their ids, and a set of the
 * agent's request ids already answered. The message builders touch no session state: their results
 * are passed to the write functions.
 */
#include "agent/claude_session.hpp"

#include "agent/codex_wire.hpp"
#include "agent/programs.hpp"
#include "base/thread.hpp"

namespace orv::agent {

using nlohmann::json;

std::string claude_mcp_config() {
    return json{{"mcpServers", {{"orvantis", {{"type", "sdk"}, {"name", "orvantis"}}}}}}.dump();
}

// The name after `mcp__` has to match the server name in claude_mcp_config, since Claude Code
// builds its tool names from it; with another name the application's tools would no longer be
// covered by the allowed list.
std::vector<std::string> claude_session_args(const ClaudeLaunch& launch) {
    std::vector<std::string> args = {"-p",
                                     "--input-format",
                                     "stream-json",
                                     "--output-format",
                                     "stream-json",
                                     "--verbose",
                                     "--include-partial-messages",
                                     "--permission-prompt-tool",
                                     "stdio",
                                     "--permission-mode",
                                     launch.auto_mode ? "auto" : "manual",
                                     "--mcp-config",
                                     claude_mcp_config(),
                                     "--allowedTools",
                                     "mcp__orvantis",
                                     "--append-system-prompt",
                                     launch.system_prompt};
    if (launch.model) args.insert(args.end(), {"--model", *launch.model});
    if (launch.resume_id) args.insert(args.end(), {"--resume", *launch.resume_id});
    if (launch.extra_dir) args.insert(args.end(), {"--add-dir", launch.extra_dir->string()});
    return args;
}

std::expected<ClaudeSession, std::string> start_claude_session(const ClaudeLaunch& launch, Repaint repaint) {
    auto cmd = agent_cli_command(AgentKind::Claude, launch.program, launch.config_dir);
    cmd.args = claude_session_args(launch);
    cmd.working_dir = launch.working_dir.string();
    cmd.in = cmd.out = cmd.err = platform::StreamSetting::Pipe;
    auto child = platform::ChildProcess::start(cmd);
    // Nothing else has been set up at this point, so a failed start leaves no thread or channel
    // behind.
    if (!child) return std::unexpected(child.error());
    auto writer = std::make_shared<LineWriter>(child->take_stdin(), "claude-in");
    auto [tx, rx] = base::make_channel<AgentEvent>();
    auto error_text = std::make_shared<ErrorText>();
    // Both threads are detached and own what they use: each holds its pipe, and they share the
    // ErrorText by shared_ptr. They may therefore outlive the returned session.
    base::NamedThread("claude-err", [pipe = child->take_stderr(), error_text]() mutable {
        pipe_drain_thread(std::move(pipe), error_text);
    }).detach();
    base::NamedThread("claude", [out = child->take_stdout(), tx = std::move(tx), repaint = std::move(repaint),
                                 error_text]() mutable {
        claude_reader_thread(std::move(out), std::move(tx), std::move(repaint), std::move(error_text));
    }).detach();
    // The child is moved only now, after its three pipe ends have been taken out of it above.
    return ClaudeSession{std::move(*child), std::move(writer), std::move(rx), 0, {}};
}

bool write_claude_line(ClaudeSession& session, const json& value) {
    // A program that already ended cannot take the line; one that ends while
    // it is queued shows up as the session's end.
    if (session.writer->failed() || session.child.try_wait()) return false;
    // True means the writer accepted the line, not that the program has read it.
    return session.writer->send(json_line(value));
}

bool control_request_json(ClaudeSession& session, json request) {
    // The counter moves even when the write then fails, so an id is not used twice: a failed
    // `ot-4` is followed by `ot-5`.
    ++session.control_counter;
    return write_claude_line(session, {{"type", "control_request"},
                                       {"request_id", "ot-" + std::to_string(session.control_counter)},
                                       {"request", std::move(request)}});
}

bool control_response_json(ClaudeSession& session, const std::string& request_id, json response) {
    if (session.answered.contains(request_id)) return false;
    const bool sent = write_claude_line(
        session,
        {{"type", "control_response"},
         {"response", {{"subtype", "success"}, {"request_id", request_id}, {"response", std::move(response)}}}});
    // The id is recorded only after the line was accepted, so an answer that could not be sent may
    // be tried again.
    if (sent) session.answered.insert(request_id);
    return sent;
}

json claude_user_message(const std::string& context_block, const std::vector<json>& attachments,
                         const std::string& text) {
    json content = json::array({{{"type", "text"}, {"text", context_block}}});
    for (const auto& item : attachments) content.push_back(item);
    // Empty text adds no item, so a turn of attachments alone ends with the last attachment.
    if (!text.empty()) content.push_back({{"type", "text"}, {"text", text}});
    return {{"type", "user"}, {"message", {{"role", "user"}, {"content", std::move(content)}}}};
}

json permission_response(bool allow, bool for_chat, const json& input, const json& suggestions) {
    if (!allow) return {{"behavior", "deny"}, {"message", "The user declined this in Orvantis."}};
    // An allowed call is given back its input, which the agent takes as the input to run with.
    json r = {{"behavior", "allow"}, {"updatedInput", input}};
    // Suggestions that are missing, not an array or empty add no field, and the answer then covers
    // this one call.
    if (for_chat && suggestions.is_array() && !suggestions.empty()) r["updatedPermissions"] = suggestions;
    return r;
}

}  // namespace orv::agent
