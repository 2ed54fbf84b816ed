// The Codex app server of a chat: one child process spoken to in JSON-RPC,
// one JSON object a line. The client state is shared by the window's thread,
// the reader thread and the permission answer, always under its lock; writes
// to the child only queue lines for the writer thread, so no holder of that
// lock ever waits on the child's pipe.
#pragma once

#include "agent/claude_reader.hpp"
#include "agent/codex_items.hpp"
#include "agent/events.hpp"
#include "agent/line_writer.hpp"
#include "base/channel.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::agent {

struct CodexLaunch {
    std::filesystem::path program;
    std::filesystem::path working_dir;
    std::string developer_instructions;
    std::string config_dir;  // empty: the program's own default
    std::optional<std::string> model;
    std::optional<std::string> resume_thread;
    bool auto_approve = false;
    nlohmann::json dynamic_tools = nlohmann::json::array();
    std::string client_version;
};

struct CodexClientState {
    std::vector<nlohmann::json> queued_inputs;
    std::optional<std::string> thread_id;
    std::optional<std::string> turn_id;
    std::optional<std::string> last_error;
    nlohmann::json thread_params;  // null once there is no thread request
    std::optional<std::string> resume_thread;
    std::map<std::uint64_t, std::string> pending_requests;          // id -> purpose tag
    std::map<std::string, nlohmann::json> pending_server_requests;  // call key -> Codex's id
    // Call keys of the server's requests answered: none is answered twice,
    // nor taken again as a new request.
    std::set<std::string> answered_server_requests;
    std::set<std::string> legacy_approvals;  // call keys of the older approval requests, answered with review decisions
    CodexItemBook items;
    std::uint64_t request_counter = 0;
    Usage usage_totals, usage_at_turn_start;
    bool auto_approve = false;
};

struct CodexShared {
    std::mutex m;
    CodexClientState state;
};

// Takes the next id, records its purpose and queues the request. The caller
// holds the state's lock.
void codex_send_request(LineWriter& writer, CodexClientState& state, const std::string& tag, const std::string& method,
                        nlohmann::json params);

// Handles one message of the server (the caller holds the state's lock) and
// gives the events it produces, in order. `text`, the message as it came,
// lets an approval request name the files in the order Codex wrote them.
std::vector<AgentEvent> codex_handle_message(const nlohmann::json& message, LineWriter& writer, CodexClientState& state,
                                             std::string_view text = {});
// A message too deep to read, or cut at the line bound and read from its
// first bytes and its last (`tail`, given only for a cut line): a request
// with an id is answered with an error (and noted for the chat), a reply ends
// what waited for it as failed; a cut notification leaves only a note, and a
// cut line with no id at either end that may be a request or a reply (its
// method is one of the requests, or was found at neither end) ends the turn.
std::vector<AgentEvent> codex_unreadable_message(std::string_view text, LineWriter& writer, CodexClientState& state,
                                                 std::optional<std::string_view> tail = std::nullopt);

// What Codex is told when the user refuses one of its older approval requests.
inline constexpr std::string_view kCodexRejection = "The user declined this.";
// Answers an approval request once; a key not pending writes nothing. False
// when nothing was sent.
bool codex_answer_approval(LineWriter& writer, CodexShared& shared, const std::string& key, bool allow,
                           bool for_session);

// Reads the server's output to its end, handing each message to the handler;
// ends with `Exited`.
void codex_reader_thread(platform::UniqueFd out, base::Sender<AgentEvent> events, std::shared_ptr<LineWriter> writer,
                         std::shared_ptr<CodexShared> shared, Repaint repaint, std::shared_ptr<ErrorText> error_text);

struct CodexConnection {
    platform::ChildProcess child;
    std::shared_ptr<LineWriter> writer;
    std::shared_ptr<CodexShared> shared;
    base::Receiver<AgentEvent> events;
};

std::expected<CodexConnection, std::string> codex_app_server(const CodexLaunch& launch, Repaint repaint);

// Sends a turn, or queues it until the thread is known. False when the
// server's input is closed: the turn was not sent.
bool codex_send_turn(CodexConnection& connection, nlohmann::json input);

// Stops the running turn; nothing when no turn is known yet.
void codex_interrupt(CodexConnection& connection);

}  // namespace orv::agent
