/*
 * Turns JSON-RPC messages into replies and keeps tool calls that can't be answered yet until they
 * can. A request is dispatched at once; an empty outcome means that the call was parked in
 * `state.pending`, and no reply is sent for the moment. `resume_pending_calls` has to be run
 * repeatedly, since it alone moves parked calls on, by polling them or running the tool again.
 * Late replies find their way through the `ReplyAddress` stored with the call.
 */
#include "agent/tools/server.hpp"

#include "agent/json_fields.hpp"
#include "agent/tool_result.hpp"
#include "agent/tools/catalogue.hpp"
#include "agent/tools/dispatch.hpp"
#include "agent/tools/results.hpp"

#include <limits>

namespace orv::agent {

using nlohmann::json;

using detail::member;

// A method other than the three handled here, or one that isn't text, gets an empty object as its
// result; "ping", for instance, is answered with {}.
std::optional<json> tool_server_reply(core::StoreWrite can_write, AgentState& state, AgentHost& host,
                                      std::uint64_t chat_id, const std::string& call_key, const json& message) {
    const json id = member(message, "id");
    const json& method_value = member(message, "method");
    const std::string method = method_value.is_string() ? method_value.get<std::string>() : std::string();
    const json& params = member(message, "params");
    json result = json::object();
    if (method_value.is_string() && method == "initialize") {
        const json& version = member(params, "protocolVersion");
        // The client's protocol version is echoed when it is text; the fixed one is used only when
        // it is missing or of another type.
        result = {{"protocolVersion", version.is_string() ? version : json("2025-06-18")},
                  {"capabilities", {{"tools", json::object()}}},
                  {"serverInfo", {{"name", "orvantis"}, {"version", kToolServerVersion}}}};
    } else if (method_value.is_string() && method == "tools/list") {
        result = {{"tools", tool_catalogue()}};
    } else if (method_value.is_string() && method == "tools/call") {
        const json& name_value = member(params, "name");
        const std::string name = name_value.is_string() ? name_value.get<std::string>() : std::string();
        // The address carries chat, call key and request id, all that is needed to answer later if
        // the handler parks the call.
        auto outcome = agent_tool_dispatch(can_write, state, host, ReplyAddress{chat_id, call_key, id}, name,
                                           member(params, "arguments"));
        if (!outcome) return std::nullopt;
        result = std::move(*outcome);
    }
    return jsonrpc_result(id, std::move(result));
}

// The session is looked up at delivery, not kept with the call, because it can end while the call
// waits.
void finish_pending_tool_call(AgentState& state, const ReplyAddress& to, json result) {
    auto it = state.sessions.find(to.chat_id);
    if (it == state.sessions.end()) return;
    send_tool_result(it->second, to.call_key, jsonrpc_result(to.id, std::move(result)));
}

void answer_tool_request(core::StoreWrite can_write, AgentState& state, AgentHost& host, std::uint64_t chat_id,
                         const event::McpRequest& request) {
    auto reply = tool_server_reply(can_write, state, host, chat_id, request.call_key, request.message);
    if (!reply) return;
    // Looked up only after the tool has run: handlers receive `state` and can change it, so an
    // iterator taken earlier might no longer be valid.
    auto it = state.sessions.find(chat_id);
    if (it == state.sessions.end()) return;
    send_tool_result(it->second, request.call_key, std::move(*reply));
}

bool park_tool_call(AgentState& state, AgentHost& host, const ReplyAddress& to, std::int64_t needed_ms,
                    const std::string& tool, const json& args) {
    // `resume_pending_calls` sets this mark on a rerun. Refusing to park again keeps a call from
    // waiting for history over and over.
    if (args.is_object() && args.contains("_waited")) return false;
    const auto chart = host.chart_history();
    // With bars from 1000 on, a need of 2000 is met and a need of 500 parks the call, unless the
    // whole history is loaded or a replay is running. Without bars it always parks.
    if (chart.has_bars && (chart.whole_history || chart.replaying || chart.first_time <= needed_ms)) return false;
    // The empty bar count makes the first pass that finds bars, but not enough of them, ask for
    // older history.
    state.pending.push_back({to, host.mono(), ChartHistoryWait{tool, args, needed_ms, std::nullopt}});
    return true;
}

void resume_pending_calls(core::StoreWrite can_write, AgentState& state, AgentHost& host) {
    // The list is taken out first, so calls parked by a rerun go into a fresh `state.pending` and
    // don't disturb this loop.
    auto entries = std::exchange(state.pending, {});
    std::vector<PendingToolCall> kept;
    const auto now = host.mono();
    for (auto& entry : entries) {
        const auto waited = now > entry.stored ? now - entry.stored : std::chrono::steady_clock::duration::zero();
        if (auto* wait = std::get_if<DataWait>(&entry.kind)) {
            const bool timed_out = waited > wait->limit;
            // The wait is told when its limit has passed, so that it can give a final answer of
            // its own.
            auto answer = wait->poll(can_write, timed_out);
            if (answer) finish_pending_tool_call(state, entry.to, std::move(*answer));
            else if (!timed_out) kept.push_back(std::move(entry));
            else  // a wait must answer at its limit; one that doesn't still gets an answer
                finish_pending_tool_call(state, entry.to, tool_error_result("That took too long; try again."));
            continue;
        }
        // Any entry that isn't a `DataWait` must be a `ChartHistoryWait`; std::get throws for
        // another kind, so a new kind needs its own branch above.
        auto& history = std::get<ChartHistoryWait>(entry.kind);
        const auto chart = host.chart_history();
        const bool timed_out = waited > kChartHistoryLimit;
        // The same test as in `park_tool_call`; a change to when the chart can answer belongs in
        // both.
        const bool ready =
            chart.has_bars && (chart.whole_history || chart.replaying || chart.first_time <= history.needed_ms);
        if (!ready && !timed_out) {
            // Asks once per bar count: at 500 bars one request goes out, later passes at 500 only
            // wait, and if 1500 arrive and still fall short, the next request follows.
            if (chart.has_bars && !chart.replaying && !chart.whole_history && history.bar_count != chart.bar_count) {
                history.bar_count = chart.bar_count;
                host.request_older_history();
            }
            kept.push_back(std::move(entry));
            continue;
        }
        // Reached on timeout too, so the tool then runs with whatever the chart has. The mark goes
        // into a copy of the arguments.
        json args = history.args.is_object() ? history.args : json::object();
        args["_waited"] = true;
        // The rerun either answers or parks the call afresh (it is never parked
        // for history again); anything else would leave the agent waiting.
        const auto parked_before = state.pending.size();
        auto outcome = agent_tool_dispatch(can_write, state, host, entry.to, history.tool, args);
        if (outcome) finish_pending_tool_call(state, entry.to, std::move(*outcome));
        else if (state.pending.size() == parked_before)
            finish_pending_tool_call(state, entry.to,
                                     tool_error_result("Orvantis couldn't finish " + history.tool + "; try again."));
    }
    // Calls parked during the loop join those still waiting; without this step the assignment
    // below would drop them.
    for (auto& e : state.pending) kept.push_back(std::move(e));
    state.pending = std::move(kept);
    // Asks for another repaint only while something waits, so an empty list causes no further
    // wake-ups from here.
    if (!state.pending.empty()) host.repaint_after(std::chrono::milliseconds(100));
}

}  // namespace orv::agent
