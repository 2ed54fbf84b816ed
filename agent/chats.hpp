// The agent chats the user keeps: their transcripts, the messages waiting to
// be sent and the store-wide values (limits, default models) beside them.
#pragma once

#include "agent/events.hpp"
#include "agent/programs.hpp"

#include "data/json.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::agent {

enum class ChatMode { Manual, Auto };
enum class AskState { Waiting, Allowed, Denied, Expired };

namespace item {
struct User {
    std::string text;
};
struct Attached {
    std::vector<std::string> paths;
};
struct Assistant {
    std::string text;
};
struct Tool {
    std::string id, tool, label;
    std::optional<std::string> result;
    bool error = false;
};
struct Ask {
    std::string request, tool, label, detail;
    // Kept in the order the agent wrote them, so the chat file holds them as they came.
    nlohmann::ordered_json input, suggestions;
    AskState state = AskState::Waiting;
};
struct Note {
    std::string text;
    bool error = false;
};
}  // namespace item

using ChatItem = std::variant<item::User, item::Attached, item::Assistant, item::Tool, item::Ask, item::Note>;

struct QueuedMessage {
    std::string text;
    std::vector<std::string> attachments;
};

// A place in the queue's attachments: the message, and the path within it.
struct QueuedAttachmentAt {
    std::size_t message = 0;
    std::size_t path = 0;
};
// Every attachment path of each queued message in turn, moving `at` past
// it; null after the last.
const std::string* queued_attachments_step(std::span<const QueuedMessage> queue, QueuedAttachmentAt& at);

struct Chat {
    std::uint64_t id = 0;
    AgentKind agent = AgentKind::Claude;
    ChatMode mode = ChatMode::Manual;
    std::string model, model_name;
    std::optional<std::string> session;
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> account;
    std::string title;
    std::int64_t created = 0, updated = 0;
    Usage usage;
    double cost = 0.0;
    std::uint64_t context = 0;
    std::vector<ChatItem> items;
    // Runtime only.
    bool busy = false;
    std::vector<QueuedMessage> queue;
};

// The active chat's composer.
struct Composer {
    std::string text;
    std::vector<std::string> attachments;
};

struct ChatBook {
    std::vector<Chat> chats;
    std::optional<std::uint64_t> active;
    std::map<AgentKind, std::string> default_model;
    std::vector<Window> limits, codex_limits;
    std::int64_t limits_at = 0;
    std::vector<ModelChoice> codex_models;
    Composer composer;
    bool changed = false;

    Chat* find(std::uint64_t id);
    bool any_busy() const;
};

// A new chat's title: the first line, trimmed, at most 48 characters with
// "…" after a longer one; "New chat" when nothing is left.
std::string chat_title_from_text(std::string_view text);

// Removes the assistant items that hold only white space.
void drop_empty_notes(std::vector<ChatItem>& items);

// What one message keeps: an answer that streams on beyond this (or a stored
// one that holds more) is cut there, with a line that says so.
inline constexpr std::size_t kMessageTextCap = 1'000'000;
inline constexpr std::string_view kMessageCutNote =
    "\n\n[This message was cut here: a message keeps at most 1 MB of text.]";
// Appends `more` to a message's text up to the cap; past it, nothing.
void append_message_text(std::string& text, std::string_view more);
// Cuts a message's text (a stored one) to the cap.
void cap_message_text(std::string& text);

// The transcript line of a tool: past tense for a call made, imperative for a
// question; nothing for tools that get no line.
std::optional<std::string> tool_activity_text(std::string_view name, const nlohmann::json& input, bool imperative);

}  // namespace orv::agent
