/*
 * Decides whether a chat passes the panel's search, trying the title before the messages and
 * stopping at the first hit.
 */
#include "app/agent/agent_lists.hpp"

#include "base/text.hpp"

namespace orv::app {

bool chat_matches(const ChatView& chat, std::string_view query) {
    if (chat.items.empty()) return false;
    if (query.empty()) return true;
    if (base::to_lower(chat.title).find(query) != std::string::npos) return true;
    for (const auto& item : chat.items) {
        // Tool results, notes and permission cards are not searched.
        if (item.kind != ChatItemKind::User && item.kind != ChatItemKind::Assistant) continue;
        if (base::to_lower(item.text).find(query) != std::string::npos) return true;
    }
    return false;
}

}  // namespace orv::app
