// Whether the agent's active chat waits for the user to answer a permission
// request, in which case the digits 1 to 3 answer it instead of opening the
// symbol search.
#pragma once

#include "app/agent/agent_lists.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::app {

// What the test reads of the agent panel: the kind of each chat item and, for
// a permission request, its answer (0: none given yet; 1 allowed, 2 declined).
struct AgentChatItemState {
    ChatItemKind kind = ChatItemKind::User;
    std::uint8_t answer = 0;
};
struct AgentChatState {
    std::string id;
    std::vector<AgentChatItemState> items;
};

bool active_chat_awaits_answer(bool home_view, const std::optional<std::string>& active_chat,
                               std::span<const AgentChatState> chats);

}  // namespace orv::app
