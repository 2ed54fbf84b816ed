// What the agent side panel keeps between frames, beside the chats (held by
// the agents, app/agent_tools): the store's files and choices, which view
// shows, the chat being renamed, and the programs looked up.
#pragma once

#include "agent/probes.hpp"
#include "agent/programs.hpp"
#include "agent/sign_in.hpp"
#include "app/agent/agent_accounts.hpp"
#include "app/agent/chat_store.hpp"
#include "app/agent/message_layout.hpp"

#include "app/ui/geometry.hpp"
#include "base/channel.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orv::app {

// A card of the agent picker as last drawn, for the move into the header.
struct PickerCard {
    Rect card, mark;
    agent::AgentKind agent = agent::AgentKind::Claude;
};

struct PanelTransition {
    enum class Kind { Idle, Fade, FromPicker } kind = Kind::Idle;
    double start = 0.0;
    Rect card, mark;
    agent::AgentKind agent = agent::AgentKind::Claude;
};
inline constexpr double kPanelTransitionSeconds = 0.6;
// How far the transition has run at `now`, 0..1; ends it (Idle) at 1.
float panel_transition_progress(PanelTransition& t, double now);

struct AgentPanelState {
    std::unique_ptr<ChatStoreFiles> files;  // made by the first frame that needs the chats
    ChatChoices choices;
    std::optional<std::string> store_notice;  // the store could not be read, or not saved
    bool history_open = false;
    std::string search_text;
    std::optional<std::uint64_t> renaming;
    std::string rename_text;
    std::set<std::pair<std::uint64_t, std::size_t>> unfolded_results;
    std::map<std::pair<std::uint64_t, std::size_t>, bool> group_expansion;
    // Looked up once per agent; "Check again" forgets.
    std::map<agent::AgentKind, std::optional<std::filesystem::path>> cli_locations;
    std::map<agent::AgentKind, agent::SignInStatus> sign_in;
    std::map<agent::AgentKind, base::Receiver<agent::SignInStatus>> sign_in_rx;
    std::unique_ptr<agent::LoginSession> login;  // the program's own sign-in, while it runs
    std::optional<std::string> login_error;
    std::optional<std::string> pending_menu;  // "agent", "mode", "model" or "usage": open once (still pictures)
    std::optional<std::string>
        open_menu;  // the header's "agent" menu or the composer's "mode", "model" or "usage" menu
    // The folders the open agent menu offers, and for which agent.
    std::optional<std::pair<agent::AgentKind, std::vector<ConfigDirCandidate>>> menu_folders;
    bool focus_composer = false;
    std::optional<std::string> restore_clipboard;  // put back after a paste of files
    MessageLayoutCache layouts;
    // The model each agent program names in its own settings, read with the store.
    std::map<agent::AgentKind, std::string> agent_models;
    // The default model read again off this thread after the agent's folder changed.
    std::map<agent::AgentKind, base::Receiver<std::optional<std::string>>> agent_model_rx;
    // The "Add files" dialog's paths (none when closed) or why it could not open, while it is open.
    std::optional<base::Receiver<std::expected<std::vector<std::string>, std::string>>> files_rx;
    // A pasted clipboard image saved as a file, or why there was none.
    std::optional<base::Receiver<std::expected<std::string, std::string>>> clipboard_rx;
    // The model probes: whether one was started for an agent, and their answers while awaited.
    std::map<agent::AgentKind, bool> models_probed;
    std::optional<base::Receiver<std::vector<agent::ModelChoice>>> claude_models_rx, codex_models_rx;
    // A short line above the composer, and when it was set (seconds).
    std::optional<std::pair<std::string, double>> composer_notice;
    // The panel's fade after an agent switch, and the picked card moving into the header.
    PanelTransition transition;
    std::optional<double> picker_started;
    std::vector<PickerCard> picker_cards;
    std::optional<Rect> header_mark_rect;
    // The scripts folder's files, which an answer's script names link to: listed
    // off this thread, again a few seconds after the last listing came.
    std::vector<std::string> script_names;
    std::optional<base::Receiver<std::vector<std::string>>> script_names_rx;
    double script_names_at = -1.0e9;
};

// The agent's default model: what its program's settings name, else what its
// program last reported, else (Codex) the first model it offers.
std::optional<std::string> agent_panel_lookup(const AgentPanelState& ps, const agent::ChatBook& book,
                                              agent::AgentKind agent);

}  // namespace orv::app
