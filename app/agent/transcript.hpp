// The open chat's transcript: user bubbles, the agent's answers laid out as
// rich text, tool lines, notes, the waiting permission card with its answers
// and rules, the working line and the queued messages. Only the items in view
// are painted; the heights of the others come from the layout cache.
#pragma once

#include "agent/chats.hpp"
#include "app/agent/message_layout.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace orv::app {

class UiContext;

struct PermissionAnswer {
    std::size_t item = 0;
    bool allow = false;
    bool for_chat = false;
};

// What the user did in the transcript this frame; a later event of a kind wins.
struct TranscriptActions {
    std::optional<PermissionAnswer> answer;
    std::optional<std::size_t> toggle_result;                  // a tool line's result folded or unfolded
    std::optional<std::pair<std::size_t, bool>> toggle_group;  // a step group's first item, unfolded or not
    std::optional<std::size_t> remove_queued;
    std::optional<std::string> copy;         // text for the clipboard
    std::optional<std::string> reveal;       // an attached file to show in its folder
    std::optional<std::string> open_script;  // a script named in an answer, for the Script Editor
};

struct TranscriptInputs {
    const agent::Chat* chat = nullptr;
    const std::set<std::pair<std::uint64_t, std::size_t>>* unfolded = nullptr;
    // Step groups the user folded or unfolded, by (chat, first item).
    const std::map<std::pair<std::uint64_t, std::size_t>, bool>* groups = nullptr;
    double now = 0.0;
    // The scripts an answer's words may link to, relative to the scripts folder.
    const std::vector<std::string>* scripts = nullptr;
};

// The words of the waiting card.
inline constexpr std::string_view kAllowText = "Allow";
inline constexpr std::string_view kAllowForChatText = "Allow for this chat";
inline constexpr std::string_view kDenyText = "Deny";

// "Allow Claude to do this?"
std::string permission_question(agent::AgentKind agent);
// The rules "Allow for this chat" would grant, one line each, as the agent
// suggested them; empty when it suggested none.
std::vector<std::string> permission_rules_lines(const nlohmann::ordered_json& suggestions);
// Whether the card offers "Allow for this chat".
bool offers_allow_for_chat(agent::AgentKind agent, const nlohmann::ordered_json& suggestions);

// The glyph of a tool's line; the wrench for tools without their own.
inline constexpr char32_t kToolWrench = 0xE5D4;
char32_t tool_icon(std::string_view tool);
// Whether an item is a step of a step group: a tool use or an answered question.
bool is_step_item(const agent::ChatItem& item);

// The agent's colour: Claude's orange, Codex in strong text.
Rgba agent_colour(agent::AgentKind agent, const ThemePalette& palette);
Rgba code_colour(agent::AgentKind agent, bool dark);

// Draws the transcript into `view` (scrolled, sticking to the end).
void transcript_section(UiContext& ui, Painter& painter, const ThemePalette& palette, Rect view,
                        const TranscriptInputs& in, MessageLayoutCache& layouts, TranscriptActions& out);

}  // namespace orv::app
