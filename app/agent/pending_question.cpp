/*
 * Finds the active chat by its id and reports whether it holds a permission request without an
 * answer; the home view, no active chat or an unknown id give false.
 */
#include "app/agent/pending_question.hpp"

#include <algorithm>

namespace orv::app {

bool active_chat_awaits_answer(bool home_view, const std::optional<std::string>& active_chat,
                               std::span<const AgentChatState> chats) {
    if (home_view || !active_chat || chats.empty()) return false;
    const auto chat = std::ranges::find(chats, *active_chat, &AgentChatState::id);
    if (chat == chats.end()) return false;
    return std::ranges::any_of(
        chat->items, [](const AgentChatItemState& item) { return item.kind == ChatItemKind::Ask && item.answer == 0; });
}

}  // namespace orv::app
