// What the agent panel's chat search reads of a chat, and whether it shows it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orv::app {

enum class ChatItemKind : std::uint8_t { User, Assistant, Attached, Tool, Ask, Note };
struct ChatItemView {
    ChatItemKind kind = ChatItemKind::User;
    std::string_view text;
};
struct ChatView {
    std::string_view title;
    std::vector<ChatItemView> items;
};

// Whether the chat list shows `chat` for `query` (already lower case): chats
// with an empty transcript never; otherwise an empty query, a title or a
// user or assistant message containing the query.
bool chat_matches(const ChatView& chat, std::string_view query);

}  // namespace orv::app
