// The agent side panel: the agent picker, the chat history, and the open
// chat with its header, transcript and composer. The sidebar host calls
// `agent_panel_ui` once a frame while the panel is open.
#pragma once

#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::agent {
class AgentHost;
struct AgentState;
struct ChatBook;
enum class AgentKind;
enum class ChatMode;
}  // namespace orv::agent

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct AgentPanelState;
struct NotesState;
struct PanelEnv;

// What the panel works with besides its own state: the agents' chats and
// sessions, the workspace that keeps the chosen configuration folders, the
// notices, the files dropped onto the window, and two things the window
// answers within the call. The window builds it for each call.
struct AgentContext {
    AgentPanelState& panel;
    agent::AgentState& agents;
    core::Workspace& workspace;
    NotesState& notes;
    std::vector<std::string>& dropped_files;  // onto the window in this frame
    // The scripts folder in use: answers link to its scripts, and the model probes start there.
    std::function<std::filesystem::path()> scripts_folder;
    // The window's side of the agents, for a message sent from the panel.
    std::function<std::unique_ptr<agent::AgentHost>()> make_host;
};

// What the panel asks of the rest of the window, carried out by the caller after drawing.
struct AgentPanelRequests {
    std::optional<std::string> show_script;  // a script an answer names, shown in the editor
};

AgentPanelRequests agent_panel_ui(core::StoreWrite can_write, const AgentContext& cx, PanelEnv& env, Rect area);

// Takes in the store once it has been read (true from then on) and reports
// save failures; every use of the chats waits for it.
bool chat_store_ready(const AgentContext& cx);
// Hands the chats to the store's writer (the session pump calls it).
void save_agent_chats(AgentPanelState& ps, const agent::ChatBook& book);

// Opens a finished sample chat (an answer with a code block and a table, a
// tool line) and a waiting question, for still pictures; false until the
// chats have been read.
bool stage_agent_sample_chat(const AgentContext& cx);

// Makes `model` (an alias such as "opus" made a full id) the Claude default
// once the chats are read; false until then.
bool stage_agent_model(const AgentContext& cx, std::string_view model);
// Makes `agent` the panel's agent once the chats are read; false until then.
bool stage_agent_switch(core::StoreWrite can_write, const AgentContext& cx, agent::AgentKind agent);

// Opens the composer's "mode", "model" or "usage" menu once the panel shows (still pictures).
void stage_agent_menu(AgentPanelState& ps, std::string menu);
// Opens the panel on its list of chats (of Claude, unless an agent is
// chosen) once the chats are read; false until then.
bool stage_agent_history(const AgentContext& cx);
// Adds three answered chats of both agents, changed today, days ago and weeks
// ago, and opens the list of chats once the chats are read; false until then.
bool stage_agent_history_chats(const AgentContext& cx);
// Opens a new chat (or keeps an open one that is still empty) once the chats
// are read; false until then.
bool stage_agent_new_chat(const AgentContext& cx);

// Texts of the panel.
inline constexpr std::string_view kNewChatText = "New chat";
inline constexpr std::string_view kNotInstalledText = "Not installed";
inline constexpr std::string_view kCheckAgainText = "Check again";
// The list of chats when it has nothing to show.
inline constexpr std::string_view kNoChatsText = "No chats yet";
inline constexpr std::string_view kNoChatsNoteText = "Your conversations with your agents show up here.";
inline constexpr std::string_view kNothingFoundText = "Nothing found";
inline constexpr std::string_view kNothingFoundNoteText = "No chat mentions that.";
// Completes "Couldn't save the ..." when the workspace cannot keep the chosen folder.
inline constexpr std::string_view kAgentAccountWhat = "agent's configuration folder";
inline constexpr std::string_view kNoAnswerSent = "The agent did not get your answer: it is no longer running.";

// What the user asked of the panel in one frame, carried out after drawing.
struct AgentPanelActions {
    bool new_chat = false;
    bool open_history = false, close_history = false;
    std::optional<agent::AgentKind> pick_agent;
    std::optional<std::string> pick_account;           // a configuration folder for the panel's agent ("" its default)
    std::optional<std::pair<Rect, Rect>> picked_card;  // the picker's card and its mark, to move into the header
    std::optional<std::uint64_t> open_chat, delete_chat;
    bool start_rename = false;                 // the open chat's, from the header
    std::optional<std::uint64_t> rename_chat;  // a chat of the history list
    std::optional<std::string> rename;         // the text the rename ends with
    bool cancel_rename = false;
    bool send = false, stop = false, check_again = false;
    std::optional<agent::ChatMode> pick_mode;
    std::optional<std::string> pick_model;
    std::optional<std::size_t> remove_attachment;
};
void apply_agent_panel_actions(core::StoreWrite can_write, const AgentContext& cx, const AgentPanelActions& actions);

// A new chat of the panel's agent, opened; an open chat without items is reused.
std::uint64_t new_agent_chat(const AgentContext& cx);
// Sends the composer's text and files on the open chat (opening one when
// none is): queued while a turn runs, sent at once otherwise.
void submit_agent_message(const AgentContext& cx);

}  // namespace orv::app
