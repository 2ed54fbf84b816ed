/*
 * Runs a conversation with a Codex app server over JSON lines, as a state machine driven by the
 * messages it sends. The handshake goes initialize, then thread/resume or thread/start, and turns
 * given before a thread id is known wait in a queue. Incoming messages are sorted into replies,
 * requests and notifications, which update one CodexClientState and produce events; lines that
 * cannot be parsed are answered from the few members still found. The reader thread and the
 * callers that send turns, answers or interrupts share that state, so each holds the CodexShared
 * mutex while using it.
 */
#include "agent/codex_client.hpp"

#include "agent/codex_readers.hpp"
#include "agent/codex_wire.hpp"
#include "agent/json_fields.hpp"
#include "agent/probes.hpp"
#include "agent/programs.hpp"
#include "base/thread.hpp"

#include <chrono>

namespace orv::agent {

using detail::member;
using detail::text_of;
using nlohmann::json;

namespace {

// Two naming styles are accepted for each kind of approval. Those without a slash are the older
// form and need differently worded answers, so handle_request notes their keys in
// `legacy_approvals`.
bool is_approval(std::string_view method) {
    return method == "item/fileChange/requestApproval" || method == "applyPatchApproval" ||
           method == "item/commandExecution/requestApproval" || method == "execCommandApproval";
}

// The methods Codex asks (and waits for an answer to), of those the client takes.
bool is_server_request(std::string_view method) {
    return method == "item/tool/call" || method == "currentTime/read" || is_approval(method);
}

const char* approval_policy(bool auto_approve) { return auto_approve ? "on-request" : "untrusted"; }

// Called with `resume` true after the handshake, and with false once a resume has failed. The
// parameters are copied, not moved, because that second call needs them whole, with `dynamicTools`
// still present.
void send_thread_request(LineWriter& writer, CodexClientState& state, bool resume) {
    if (state.thread_params.is_null()) return;
    json params = state.thread_params;
    // Without a stored thread to resume, this falls through to a new thread even when `resume` is
    // true.
    if (resume && state.resume_thread) {
        params.erase("dynamicTools");
        params["threadId"] = *state.resume_thread;
        codex_send_request(writer, state, "resume", "thread/resume", std::move(params));
    } else {
        codex_send_request(writer, state, "start", "thread/start", std::move(params));
    }
}

// Both callers make sure a thread id is set first: codex_send_turn queues the input otherwise, and
// handle_reply stores the id before it empties the queue.
void send_turn(LineWriter& writer, CodexClientState& state, json input) {
    codex_send_request(writer, state, "turn", "turn/start",
                       {{"approvalPolicy", approval_policy(state.auto_approve)},
                        {"input", std::move(input)},
                        {"threadId", state.thread_id.value_or("")}});
}

event::TurnEnded failed_turn(std::string note) { return event::TurnEnded{std::move(note), {}, 0.0, true}; }

// Unsigned subtraction would wrap to a huge count if a total went down: 500 and 300 give 200,
// while 300 and 500 give 0.
std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// A reply carries no method, so the tag stored with its id tells what it answers. The entry is
// removed at once, and a second reply with the same id is then ignored.
void handle_reply(const json& message, LineWriter& writer, CodexClientState& state, std::vector<AgentEvent>& out) {
    const json& id = member(message, "id");
    // The pending map is keyed by unsigned numbers. Strings, fractions and negative ids cannot be
    // ours, and a negative one must not be converted into a large valid-looking key.
    if (!(id.is_number_unsigned() || (id.is_number_integer() && id.get<std::int64_t>() >= 0))) return;
    const auto it = state.pending_requests.find(detail::unsigned_of(id));
    if (it == state.pending_requests.end()) return;
    // The tag is copied because erasing the entry destroys the string it refers to.
    const std::string tag = it->second;
    state.pending_requests.erase(it);
    if (message.contains("error")) {
        const json& text = member(message["error"], "message");
        const std::string error = text.is_string() ? text.get<std::string>() : "error";
        // After any of these failures no queued turn is kept, and the one TurnEnded event tells
        // the user. A failed `models` or `interrupt` request produces no event, as the
        // conversation can go on without it.
        if (tag == "init" || tag == "start" || tag == "turn") {
            state.queued_inputs.clear();
            out.emplace_back(failed_turn("Codex couldn't start: " + error));
        } else if (tag == "resume") {
            // The queue is left alone here: the turns waiting for the resumed thread are sent once
            // the new thread's reply arrives.
            send_thread_request(writer, state, false);
        }
        return;
    }
    const json& result = member(message, "result");
    if (tag == "init") {
        // The protocol wants `initialized` after the initialize reply and before other requests,
        // so this line is queued first. The model list and the thread are then asked for without
        // waiting for each other.
        writer.send(json_line({{"method", "initialized"}}));
        codex_send_request(writer, state, "models", "model/list", json::object());
        send_thread_request(writer, state, true);
    } else if (tag == "start" || tag == "resume") {
        // The id is stored before the queue is emptied, as send_turn reads it. The reader holds
        // the mutex throughout, so a turn sent from another thread cannot overtake the queued
        // ones.
        state.thread_id = text_of(member(member(result, "thread"), "id"));
        out.emplace_back(event::SessionStarted{*state.thread_id, text_of(member(result, "model"))});
        auto queued = std::move(state.queued_inputs);
        // A moved-from vector has no promised content, so it is cleared before it is used again.
        state.queued_inputs.clear();
        for (auto& input : queued) send_turn(writer, state, std::move(input));
    } else if (tag == "models") {
        auto models = codex_model_choices(member(result, "data"));
        if (!models.empty()) out.emplace_back(event::Models{std::move(models)});
    }
}

// Dumping the id keeps its JSON type in the key: the number 7 becomes `cx-7`, while the string "7"
// keeps its quotes and becomes another key.
std::string request_key(const json& id) { return "cx-" + id.dump(); }

// Whether a request of the server's with this key waits for the user or was answered.
bool request_known(const CodexClientState& state, const std::string& key) {
    return state.pending_server_requests.contains(key) || state.answered_server_requests.contains(key);
}

// Requests leave here in one of two states. Tool calls and approvals are pending until an answer
// comes from elsewhere; the others are answered on the spot and noted as answered. The pending map
// holds the original id, because the reply must repeat it exactly, while events carry only the
// string key.
void handle_request(const json& message, std::string_view text, const std::string& method, LineWriter& writer,
                    CodexClientState& state, std::vector<AgentEvent>& out) {
    const json& id = message["id"];
    const std::string key = request_key(id);
    // An id given again is not a new request: the one it names is answered, or waits for its answer.
    if (request_known(state, key)) return;
    const json& params = member(message, "params");
    if (method == "item/tool/call") {
        // The call is reshaped into an MCP `tools/call` request whose id is our key, so that its
        // answer can be matched to the pending entry.
        state.pending_server_requests[key] = id;
        out.emplace_back(event::McpRequest{
            key,
            {{"jsonrpc", "2.0"},
             {"id", key},
             {"method", "tools/call"},
             {"params", {{"name", member(params, "tool")}, {"arguments", member(params, "arguments")}}}}});
    } else if (method == "currentTime/read") {
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        writer.send(json_line({{"id", id}, {"result", {{"currentTimeAt", std::int64_t(now)}}}}));
        state.answered_server_requests.insert(key);
    } else if (is_approval(method)) {
        state.pending_server_requests[key] = id;
        if (method == "applyPatchApproval" || method == "execCommandApproval") state.legacy_approvals.insert(key);
        // This picks the approval kind, and also whether the line is parsed a second time; command
        // approvals have no file list and skip that cost.
        const bool file = method == "item/fileChange/requestApproval" || method == "applyPatchApproval";
        // `message` has its object keys sorted; the files are shown in the
        // order Codex wrote them, so they are read again from the text.
        const nlohmann::ordered_json files =
            file && !text.empty() ? member(member(detail::parse_agent_line_in_order(text), "params"), "fileChanges")
                                  : nlohmann::ordered_json();
        auto tool =
            codex_approval_tool(file ? ApprovalKind::FileChange : ApprovalKind::Command, params, state.items, files);
        out.emplace_back(event::PermissionAsk{key, tool.name, text_of(member(params, "reason")), std::move(tool.input),
                                              json::array({"session"})});
    } else {
        // Codex waits for an answer to what it asks, so an unknown method is refused with
        // JSON-RPC's "method not found" code instead of being dropped.
        writer.send(
            json_line({{"id", id}, {"error", {{"code", -32601}, {"message", "Orvantis doesn't support this."}}}}));
        state.answered_server_requests.insert(key);
    }
}

void handle_notification(const std::string& method, const json& params, CodexClientState& state,
                         std::vector<AgentEvent>& out) {
    if (method == "error") {
        // A missing `willRetry` does not equal true, so such an error is kept. It is not shown at
        // once: it serves as the note if the turn later fails without a message of its own.
        if (member(params, "willRetry") == true) return;
        const json& text = member(member(params, "error"), "message");
        state.last_error = text.is_string() ? std::optional(text.get<std::string>()) : std::nullopt;
    } else if (method == "turn/started") {
        const json& id = member(member(params, "turn"), "id");
        state.turn_id = id.is_string() ? std::optional(id.get<std::string>()) : std::nullopt;
        // Codex reports running totals for the thread, so the value at the start is saved to find
        // the turn's own share. With 1000 input tokens here and 1400 at the end, the turn is
        // charged 400.
        state.usage_at_turn_start = state.usage_totals;
        // An error left from an earlier turn must not explain a failure of this one.
        state.last_error.reset();
    } else if (method == "item/started") {
        const json& item = member(params, "item");
        const std::string type = text_of(member(item, "type"));
        // Reasoning and message items are tested first, so only other types reach codex_item_tool;
        // an item it does not take for a tool gives no event.
        if (type == "reasoning") out.emplace_back(event::Thinking{});
        else if (type == "agentMessage") out.emplace_back(event::MessageStarted{});
        else if (auto tool = codex_item_tool(item, state.items))
            out.emplace_back(
                event::ToolStarted{text_of(member(item, "id")), std::move(tool->name), std::move(tool->input)});
    } else if (method == "item/completed") {
        if (auto e = codex_item_done(member(params, "item"), state.items)) out.push_back(std::move(*e));
    } else if (method == "item/agentMessage/delta") {
        // The item's id is noted in the same `items` state that codex_item_done is given when the
        // item completes.
        state.items.streamed_messages.insert(text_of(member(params, "itemId")));
        out.emplace_back(event::TextDelta{text_of(member(params, "delta"))});
    } else if (method == "turn/completed") {
        // With the turn id gone, a late codex_interrupt sends nothing.
        state.turn_id.reset();
        const json& turn = member(params, "turn");
        const std::string status = text_of(member(turn, "status"));
        event::TurnEnded ended;
        if (status == "interrupted") {
            ended.note = "Stopped.";
            ended.failed = true;
        } else if (status == "failed") {
            const json& text = member(member(turn, "error"), "message");
            // The note comes from the turn's own error first, then the last error notification,
            // then a fixed sentence.
            ended.note =
                text.is_string() ? text.get<std::string>() : state.last_error.value_or("Codex couldn't finish.");
            ended.failed = true;
        }
        if (status == "failed") state.last_error.reset();
        const Usage& now = state.usage_totals;
        const Usage& then = state.usage_at_turn_start;
        ended.usage = Usage{minus_or_zero(now.input, then.input), minus_or_zero(now.output, then.output),
                            minus_or_zero(now.cache_read, then.cache_read), 0};
        out.emplace_back(std::move(ended));
    } else if (method == "thread/tokenUsage/updated") {
        const json& usage = member(params, "tokenUsage");
        // `total` replaces the running sum used for the turn's difference, while `last` goes
        // straight to the event; swapping them would spoil the figures at turn/completed.
        state.usage_totals = codex_usage(member(usage, "total"));
        out.emplace_back(event::UsageUpdate{codex_usage(member(usage, "last"))});
    } else if (method == "account/rateLimits/updated") {
        auto windows = codex_rate_limits(member(params, "rateLimits"));
        if (!windows.empty()) out.emplace_back(event::Limits{std::move(windows)});
    }
}

}  // namespace

// Handles a line that was cut for length or could not be parsed whole, where `tail` is present
// only for a cut one. Just the id and method are looked for. The outcome is then one of three:
// nothing can be answered, a request of ours is failed, or a request of Codex's is refused.
std::vector<AgentEvent> codex_unreadable_message(std::string_view text, LineWriter& writer, CodexClientState& state,
                                                 std::optional<std::string_view> tail) {
    static const detail::MemberPath paths[] = {{"id"}, {"method"}};
    const bool cut = tail.has_value();
    auto m = cut ? detail::cut_line_members(text, *tail, paths) : detail::shallow_members(text, paths);
    const json id = m ? (*m)[0] : json();
    if (!id.is_string() && !id.is_number_integer()) {
        // Nothing to answer: a notification, or ids found at neither end. A
        // request or a reply then may wait for ever: the turn is ended.
        if (!cut) return {};
        const json method = m ? (*m)[1] : json();
        // A cut line without an id counts as stuck when its method is unknown or is one Codex
        // waits on. A method such as `item/completed` is a plain notification, and the turn goes
        // on.
        const bool stuck = !method.is_string() || is_server_request(method.get<std::string>());
        return {event::Unreadable{std::string(), false, json(), true, false, stuck}};
    }
    // This one error object serves both directions: as the reply made up for a request of ours,
    // and as the refusal sent to Codex.
    const json error = {{"code", -32600}, {"message", cut ? detail::kTooLongText : detail::kTooDeepText}};
    const std::string method = text_of((*m)[1]);
    // A cut line's method may lie past its first bytes: an id that none of
    // ours carries is taken for a request of the agent's.
    const bool ours = id.is_number_unsigned() && state.pending_requests.contains(id.get<std::uint64_t>());
    // In a whole line, a missing method is proof of a reply. In a cut line it is not, so the id
    // must also be pending: if 3 is waiting under the tag `turn`, a cut line with id 3 ends that
    // turn with the error text, through the error path of handle_reply.
    if (method.empty() && (!cut || ours)) {
        // A reply to one of ours: what waits for it hears it failed.
        return codex_handle_message({{"id", id}, {"error", error}}, writer, state, {});
    }
    // Read from a cut line, the id may be another request's: never one that
    // waits for the user's answer, nor one answered before.
    const std::string key = request_key(id);
    // Nothing is sent here and the event carries a null id; further down, the refused request's
    // own id is passed on.
    if (request_known(state, key)) return {event::Unreadable{std::string(), is_approval(method), json(), cut}};
    writer.send(json_line({{"id", id}, {"error", error}}));
    // Noting the refusal keeps a later message with the same id from being answered again.
    state.answered_server_requests.insert(key);
    return {event::Unreadable{std::string(), is_approval(method), id, cut}};
}

// The tag is stored before the line is queued, so a reply always finds its entry. Callers hold the
// state's mutex, which also keeps the counter from giving one id to two requests.
void codex_send_request(LineWriter& writer, CodexClientState& state, const std::string& tag, const std::string& method,
                        json params) {
    const std::uint64_t id = ++state.request_counter;
    state.pending_requests[id] = tag;
    writer.send(json_line({{"id", id}, {"method", method}, {"params", std::move(params)}}));
}

// A message without a method is a reply, one with a method and an id is a request, and one with a
// method alone is a notification. `text` is the raw line, needed only for the order of changed
// files; an empty one leaves that list null.
std::vector<AgentEvent> codex_handle_message(const json& message, LineWriter& writer, CodexClientState& state,
                                             std::string_view text) {
    std::vector<AgentEvent> out;
    const json& method_value = member(message, "method");
    const std::string method = text_of(method_value);
    if (method.empty()) {
        handle_reply(message, writer, state, out);
        return out;
    }
    const json& id = member(message, "id");
    if (!id.is_null()) handle_request(message, text, method, writer, state, out);
    else handle_notification(method, member(message, "params"), state, out);
    return out;
}

bool codex_answer_approval(LineWriter& writer, CodexShared& shared, const std::string& key, bool allow,
                           bool for_session) {
    std::lock_guard lock(shared.m);
    // The key is found only while the request is waiting, so a second click or an unknown key
    // returns false and sends nothing.
    auto it = shared.state.pending_server_requests.find(key);
    if (it == shared.state.pending_server_requests.end()) return false;
    // The older requests take Codex's review decision, whose refusal carries a
    // reason the agent reads and goes on from; the item requests their own words.
    const bool legacy = shared.state.legacy_approvals.contains(key);
    const json decision = legacy ? (!allow        ? json{{"denied", {{"rejection", kCodexRejection}}}}
                                    : for_session ? json("approved_for_session")
                                                  : json("approved"))
                                 : json(!allow        ? "decline"
                                        : for_session ? "acceptForSession"
                                                      : "accept");
    // The stored id is sent, not the key, so Codex gets back the type it used. The bookkeeping
    // below runs only after a successful send; until then the request stays pending.
    if (!writer.send(json_line({{"id", it->second}, {"result", {{"decision", decision}}}}))) return false;
    shared.state.pending_server_requests.erase(it);
    shared.state.legacy_approvals.erase(key);
    shared.state.answered_server_requests.insert(key);
    return true;
}

void codex_reader_thread(platform::UniqueFd out, base::Sender<AgentEvent> events, std::shared_ptr<LineWriter> writer,
                         std::shared_ptr<CodexShared> shared, Repaint repaint, std::shared_ptr<ErrorText> error_text) {
    platform::LineReader reader(out.get(), kMaxAgentLine, kCutLineTail);
    std::string line;
    for (;;) {
        const auto r = reader.next(line);
        // Leaving the loop on any other status leads to finish_reader, so Exited is sent however
        // the output ends.
        if (r.status != platform::LineReader::Status::Line) break;
        // A cut line is no whole JSON object: only its first and last bytes are read.
        const json message = r.cut ? json(json::value_t::discarded) : detail::parse_agent_line(line);
        // The events are collected outside the locked block and delivered after it. A repaint
        // callback that takes the same mutex, for example to send a turn, therefore cannot
        // deadlock with this thread.
        std::vector<AgentEvent> produced;
        {
            // Held only while the message is handled; writes just queue.
            std::lock_guard lock(shared->m);
            produced = !message.is_discarded() ? codex_handle_message(message, *writer, shared->state, line)
                       : r.cut ? codex_unreadable_message(line, *writer, shared->state, reader.cut_tail())
                               : codex_unreadable_message(line, *writer, shared->state);
        }
        deliver_events(produced, events, repaint);
    }
    finish_reader(out, events, repaint, error_text);
}

std::expected<CodexConnection, std::string> codex_app_server(const CodexLaunch& launch, Repaint repaint) {
    auto cmd = agent_cli_command(AgentKind::Codex, launch.program, launch.config_dir);
    cmd.args = {"app-server"};
    cmd.working_dir = launch.working_dir.string();
    cmd.in = cmd.out = cmd.err = platform::StreamSetting::Pipe;
    auto child = platform::ChildProcess::start(cmd);
    if (!child) return std::unexpected(child.error());

    // These parameters are only stored for now: handle_reply sends them once the initialize reply
    // has come.
    json params = {{"approvalPolicy", approval_policy(launch.auto_approve)},
                   {"cwd", launch.working_dir.string()},
                   {"developerInstructions", launch.developer_instructions},
                   {"dynamicTools", launch.dynamic_tools},
                   {"sandbox", "workspace-write"}};
    if (launch.model) params["model"] = *launch.model;

    auto shared = std::make_shared<CodexShared>();
    shared->state.thread_params = std::move(params);
    shared->state.resume_thread = launch.resume_thread;
    shared->state.auto_approve = launch.auto_approve;
    auto writer = std::make_shared<LineWriter>(child->take_stdin(), "codex-in");
    {
        std::lock_guard lock(shared->m);
        // Only the `params` part is used. The id 0 passed here is dropped, as codex_send_request
        // assigns its own.
        json init = codex_initialize_request(0, launch.client_version)["params"];
        init["capabilities"] = {{"experimentalApi", true}};
        // This runs before the reader thread is started, so the `init` tag is in place when the
        // first reply is read.
        codex_send_request(*writer, shared->state, "init", "initialize", std::move(init));
    }
    auto [tx, rx] = base::make_channel<AgentEvent>();
    auto error_text = std::make_shared<ErrorText>();
    base::NamedThread("codex-err", [pipe = child->take_stderr(), error_text]() mutable {
        pipe_drain_thread(std::move(pipe), error_text);
    }).detach();
    // `writer` and `shared` are copied into the thread because the returned connection uses the
    // same two objects; the output pipe and the sender belong to the thread alone.
    base::NamedThread("codex", [out = child->take_stdout(), tx = std::move(tx), writer, shared,
                                repaint = std::move(repaint), error_text]() mutable {
        codex_reader_thread(std::move(out), std::move(tx), std::move(writer), std::move(shared), std::move(repaint),
                            std::move(error_text));
    }).detach();
    return CodexConnection{std::move(*child), std::move(writer), std::move(shared), std::move(rx)};
}

// True can also mean that the turn is only queued. If the thread then fails to start, the caller
// learns it from a failed TurnEnded event, not from this result.
bool codex_send_turn(CodexConnection& connection, json input) {
    if (connection.writer->failed()) return false;
    std::lock_guard lock(connection.shared->m);
    auto& state = connection.shared->state;
    if (!state.thread_id) state.queued_inputs.push_back(std::move(input));
    else send_turn(*connection.writer, state, std::move(input));
    // The writer is asked again because sending the turn may itself have met a closed input.
    return !connection.writer->failed();
}

void codex_interrupt(CodexConnection& connection) {
    std::lock_guard lock(connection.shared->m);
    auto& state = connection.shared->state;
    // The request must name both thread and turn, and the turn's id is known only between
    // turn/started and turn/completed; at other times nothing is sent. The stop itself is reported
    // by turn/completed with the status `interrupted`.
    if (!state.thread_id || !state.turn_id) return;
    codex_send_request(*connection.writer, state, "interrupt", "turn/interrupt",
                       {{"threadId", *state.thread_id}, {"turnId", *state.turn_id}});
}

}  // namespace orv::agent
