// What the agent side panel keeps between frames, beside the chats (held by
// the agents, app/agent_tools): the store's files and choices, which view
// shows, the chat being renamed or deleted, and the programs looked up.
#pragma once

#include "agent/probes.hpp"
#include "agent/programs.hpp"
#include "agent/sign_in.hpp"
#include "app/agent/chat_store.hpp"
#include "app/agent/message_layout.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace orv::app {

struct AgentPanelState {
    std::unique_ptr<ChatStoreFiles> files;  // made by the first frame that needs the chats
    ChatChoices choices;
    std::optional<std::string> store_notice;  // the store could not be read, or not saved
    bool history_open = false;
    std::string search_text;
    std::optional<std::uint64_t> renaming;
    std::string rename_text;
    std::optional<std::uint64_t> confirm_delete;
    std::set<std::pair<std::uint64_t, std::size_t>> unfolded_results;
    std::map<std::pair<std::uint64_t, std::size_t>, bool> group_expansion;
    // Looked up once per agent; "Check again" forgets.
    std::map<agent::AgentKind, std::optional<std::filesystem::path>> cli_locations;
    std::map<agent::AgentKind, agent::SignInStatus> sign_in;
    std::map<agent::AgentKind, base::Receiver<agent::SignInStatus>> sign_in_rx;
    std::unique_ptr<agent::LoginSession> login;  // the program's own sign-in, while it runs
    std::optional<std::string> login_error;
    std::optional<std::string> pending_menu;  // "mode", "model" or "usage": open once (still pictures)
    std::optional<std::string> open_menu;     // the composer's "mode", "model" or "usage" menu
    bool focus_composer = false;
    std::optional<std::string> restore_clipboard;  // put back after a paste of files
    MessageLayoutCache layouts;
};

class App;
// The panel's state, made on first use.
AgentPanelState& agent_panel(App& app);

}  // namespace orv::app
