/*
 * Carries a user's decision to a chat's running agent and records it in the chat. Each function
 * finds the session by chat id and branches on its kind: control messages for Claude, the
 * connection's writer or shared state for Codex. A delivered permission answer or a new mode sets
 * book.changed.
 */
#include "agent/chat_actions.hpp"

#include "agent/turns.hpp"

namespace orv::agent {

bool answer_permission(AgentState& state, std::uint64_t chat_id, const std::string& request, bool allow,
                       bool for_chat) {
    Chat* chat = state.book.find(chat_id);
    if (!chat) return false;
    item::Ask* ask = nullptr;
    // Runs to the end of the list: if several waiting questions share the id, the last is taken.
    // One already answered no longer matches, so a second click returns false.
    for (auto& i : chat->items)
        if (auto* a = std::get_if<item::Ask>(&i); a && a->request == request && a->state == AskState::Waiting) ask = a;
    if (!ask) return false;
    auto session = state.sessions.find(chat_id);
    if (session == state.sessions.end()) return false;
    bool sent = false;
    if (auto* claude = std::get_if<ClaudeSession>(&session->second.kind))
        sent =
            control_response_json(*claude, request, permission_response(allow, for_chat, ask->input, ask->suggestions));
    else {
        auto& codex = std::get<CodexConnection>(session->second.kind);
        // A denial is passed on without for_chat, whatever the caller gave.
        sent = codex_answer_approval(*codex.writer, *codex.shared, request, allow, allow && for_chat);
    }
    if (!sent) return false;
    ask->state = allow ? AskState::Allowed : AskState::Denied;
    state.book.changed = true;
    return true;
}

void stop_chat_turn(AgentState& state, std::uint64_t chat_id) {
    // Comes before the session lookup, so queued messages are merged even when no agent runs.
    merge_queued_messages(state, chat_id);
    auto session = state.sessions.find(chat_id);
    if (session == state.sessions.end()) return;
    if (auto* claude = std::get_if<ClaudeSession>(&session->second.kind))
        control_request_json(*claude, {{"subtype", "interrupt"}});
    else codex_interrupt(std::get<CodexConnection>(session->second.kind));
}

void set_chat_mode(AgentState& state, std::uint64_t chat_id, ChatMode mode) {
    Chat* chat = state.book.find(chat_id);
    if (!chat) return;
    // Stored first, so the mode is kept for a chat without a session too.
    chat->mode = mode;
    state.book.changed = true;
    auto session = state.sessions.find(chat_id);
    if (session == state.sessions.end()) return;
    if (auto* claude = std::get_if<ClaudeSession>(&session->second.kind)) {
        control_request_json(
            *claude, {{"subtype", "set_permission_mode"}, {"mode", mode == ChatMode::Auto ? "auto" : "manual"}});
        return;
    }
    auto& codex = std::get<CodexConnection>(session->second.kind);
    // auto_approve lies in the state shared with the connection, hence the mutex.
    std::lock_guard lock(codex.shared->m);
    codex.shared->state.auto_approve = mode == ChatMode::Auto;
}

}  // namespace orv::agent
