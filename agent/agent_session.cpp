/*
 * Delivers answers to a running agent, in the framing of whichever alternative AgentSession's
 * variant holds. A Claude session takes control messages; a Codex connection takes a JSON line
 * queued on its writer, while its mutex-guarded shared state moves the call key from pending to
 * answered. codex_tool_response translates a tool server's JSON-RPC reply into the Codex shape,
 * and answer_unreadable replies when the request itself could not be read.
 */
#include "agent/agent_session.hpp"

#include "agent/codex_wire.hpp"
#include "agent/json_fields.hpp"

namespace orv::agent {

using nlohmann::json;

base::Receiver<AgentEvent>& AgentSession::events() {
    // The explicit return type keeps the lambda returning a reference; without it the receiver
    // would be returned by value.
    return std::visit([](auto& s) -> base::Receiver<AgentEvent>& { return s.events; }, kind);
}

json codex_tool_response(const json& codex_id, const json& reply) {
    const json result = reply.is_object() && reply.contains("result") ? reply["result"] : json();
    static const json kNone = json::array();
    // Both arms are const lvalues, so content refers into result or to the static kNone and copies
    // nothing.
    const json& content =
        result.is_object() && result.contains("content") && result["content"].is_array() ? result["content"] : kNone;
    std::string text;
    // A flag rather than a test for empty text, so an empty first item still gets its line break:
    // "" and "a" give "\na".
    bool first = true;
    for (const auto& item : content) {
        if (!item.is_object() || !item.contains("text") || !item["text"].is_string()) continue;
        if (!first) text += '\n';
        text += item["text"].get_ref<const std::string&>();
        first = false;
    }
    json items = json::array({{{"type", "inputText"}, {"text", std::move(text)}}});
    for (const auto& item : content) {
        if (!item.is_object() || item.value("type", json()) != "image") continue;
        const json mime = item.value("mimeType", json());
        const json data = item.value("data", json());
        items.push_back(
            {{"type", "inputImage"},
             {"imageUrl", "data:" + (mime.is_string() ? mime.get<std::string>() : std::string("image/png")) +
                              ";base64," + (data.is_string() ? data.get<std::string>() : std::string())}});
    }
    // Only the JSON value true counts as isError. A reply with neither that nor an error member is
    // a success, even without content.
    bool success = true;
    if (result.is_object() && result.value("isError", json()) == json(true)) success = false;
    else if (reply.is_object() && reply.contains("error")) success = false;
    return {{"id", codex_id}, {"result", {{"contentItems", std::move(items)}, {"success", success}}}};
}

void send_tool_result(AgentSession& session, const std::string& call_key, json reply) {
    if (auto* claude = std::get_if<ClaudeSession>(&session.kind)) {
        control_response_json(*claude, call_key, {{"mcp_response", std::move(reply)}});
        return;
    }
    auto& codex = std::get<CodexConnection>(session.kind);
    // Held from the lookup to the insert, so two callers with one key cannot both send. The answer
    // is built before the erase because it->second holds the request's id.
    std::lock_guard lock(codex.shared->m);
    auto& pending = codex.shared->state.pending_server_requests;
    auto it = pending.find(call_key);
    if (it == pending.end()) return;
    // Only queues the line: the writer thread does the writing.
    codex.writer->send(json_line(codex_tool_response(it->second, reply)));
    pending.erase(it);
    codex.shared->state.answered_server_requests.insert(call_key);
}

bool already_answered(AgentSession& session, const std::string& call_key) {
    if (auto* claude = std::get_if<ClaudeSession>(&session.kind)) return claude->answered.contains(call_key);
    auto& codex = std::get<CodexConnection>(session.kind);
    std::lock_guard lock(codex.shared->m);
    return codex.shared->state.answered_server_requests.contains(call_key);
}

void answer_unreadable(AgentSession& session, const event::Unreadable& dropped) {
    auto* claude = std::get_if<ClaudeSession>(&session.kind);
    if (dropped.stuck) {
        // Nothing can answer what it may wait for: the turn is stopped as the user's Stop does.
        if (claude) control_request_json(*claude, {{"subtype", "interrupt"}});
        else codex_interrupt(std::get<CodexConnection>(session.kind));
        return;
    }
    // Without a call key there is nothing to address an answer to.
    if (!claude || dropped.call_key.empty()) return;
    const std::string_view why = dropped.too_long ? detail::kTooLongText : detail::kTooDeepText;
    if (dropped.question) {
        control_response_json(*claude, dropped.call_key, {{"behavior", "deny"}, {"message", why}});
        return;
    }
    control_response_json(
        *claude, dropped.call_key,
        {{"mcp_response",
          {{"jsonrpc", "2.0"}, {"id", dropped.rpc_id}, {"error", {{"code", -32600}, {"message", why}}}}}});
}

}  // namespace orv::agent
