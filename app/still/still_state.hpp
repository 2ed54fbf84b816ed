// Sample content that ORVANTIS_STILL stages for still pictures and that waits
// for the active chart's history before it is carried out, once each.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv::app {

// The settings pages in a still: scroll to the end, or pin the content a
// number of points down.
struct SettingsStillOptions {
    bool scroll_end = false;
    std::optional<float> scroll_offset;
    friend bool operator==(const SettingsStillOptions&, const SettingsStillOptions&) = default;
};

struct StillStaging {
    std::optional<std::string> prompt;  // "claude:<prompt>": more than 100 bars
    bool replay = false;                // "replay:play": at least 1,201 bars
    bool measure = false;               // "measure": at least 81 bars
    // "script:<path in the scripts folder>", each added in turn: more than 100 bars.
    std::vector<std::string> scripts{};
    bool drawings = false;            // "drawings": at least 120 bars
    bool snapshot = false;            // "snapshot": the chart grid saved as a picture, more than 100 bars
    bool paper = false;               // "paper": the Paper tab with two orders, more than 100 bars
    bool agent_chat = false;          // "claude-chat": the agent panel with a sample chat, once the chats are read
    bool agent_history = false;       // "claude-history": sample chats of both agents in the list of chats
    bool agent_list = false;          // "claude-chats": the list of chats as it is, once the chats are read
    bool agent_new = false;           // "claude-new": a new chat in the agent panel, once the chats are read
    SettingsStillOptions settings{};  // "scroll-end", "scroll:<points>"
    std::optional<std::string> agent_model{};  // "claude-model:<id>": the Claude default, once the chats are read
    // The panel's agent once the chats are read: Codex for "agent:codex", else Claude for any agent word.
    std::optional<bool> agent_codex{};
    // "popup:<name>": the menu of that name, opened once it is drawn, more than 100 bars.
    std::optional<std::string> menu{};
    bool select_drawing = false;  // "select": the staged trend line selected, with its bar
};

}  // namespace orv::app
