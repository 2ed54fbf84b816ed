#include "agent/stream_decoder.hpp"

#include "agent/codex_readers.hpp"
#include "agent/json_fields.hpp"

#include <algorithm>
#include <optional>

namespace orv::agent {

using detail::member;
using detail::text_of;
using nlohmann::json;

Usage claude_usage_from_json(const json& usage) {
    return Usage{detail::unsigned_of(member(usage, "input_tokens")),
                 detail::unsigned_of(member(usage, "output_tokens")),
                 detail::unsigned_of(member(usage, "cache_read_input_tokens")),
                 detail::unsigned_of(member(usage, "cache_creation_input_tokens"))};
}

namespace {

Window window_of(std::string name, const json& entry) {
    return Window{std::move(name), detail::number_of(member(entry, "utilization")),
                  detail::signed_of(member(entry, "resetsAt"))};
}

int window_rank(const std::string& name) {
    if (name == "five_hour") return 0;
    if (name == "seven_day") return 1;
    return 2;
}

// "content" of a tool result: a text, or the texts of an array's blocks.
std::string tool_result_text(const json& content) {
    if (content.is_string()) return content.get<std::string>();
    return join_text_parts(content);
}

std::string failed_turn_text(const json& line) {
    const std::string subtype = text_of(member(line, "subtype"));
    if (subtype == "error_during_execution") return "Stopped.";
    std::string result = text_of(member(line, "result"));
    if (!result.empty()) return result;
    std::string spaced = subtype;
    std::ranges::replace(spaced, '_', ' ');
    return spaced;
}

void decode_stream_event(const json& e, std::vector<AgentEvent>& out) {
    const std::string type = text_of(member(e, "type"));
    if (type == "content_block_start") {
        const std::string block = text_of(member(member(e, "content_block"), "type"));
        if (block == "thinking") out.emplace_back(event::Thinking{});
        if (block == "text") out.emplace_back(event::MessageStarted{});
    } else if (type == "content_block_delta") {
        const json& delta = member(e, "delta");
        const json& text = member(delta, "text");
        if (text_of(member(delta, "type")) == "text_delta" && text.is_string())
            out.emplace_back(event::TextDelta{text.get<std::string>()});
    }
}

void decode_control_request(const json& line, std::string_view text, std::vector<AgentEvent>& out) {
    const json& r = member(line, "request");
    std::string id = text_of(member(line, "request_id"));
    const std::string subtype = text_of(member(r, "subtype"));
    if (subtype == "mcp_message") {
        if (member(r, "server_name") == "orvantis")
            out.emplace_back(event::McpRequest{std::move(id), member(r, "message")});
    } else if (subtype == "can_use_tool") {
        // The chat keeps the input and suggestions as the agent wrote them;
        // `line` has its object keys sorted, so they are read again from the text.
        const auto in_order = text.empty() ? nlohmann::ordered_json(line) : detail::parse_agent_line_in_order(text);
        const auto& request = member(in_order, "request");
        out.emplace_back(event::PermissionAsk{std::move(id), text_of(member(r, "tool_name")),
                                              text_of(member(r, "description")), member(request, "input"),
                                              member(request, "permission_suggestions")});
    }
}

// A JSON-RPC id as the tool server may echo it: a text or an integer.
json rpc_id_of(json id) { return id.is_string() || id.is_number_integer() ? std::move(id) : json(); }

// A control request too deep to read, or cut at the line bound, is still
// owed its answer: its request id, and a tool message's JSON-RPC id, lie at
// either end of the line. A cut line that asked nothing answerable leaves a
// note; one that may wait for an answer none can be found for ends the turn.
void decode_unreadable_line(std::string_view line, std::optional<std::string_view> tail, std::vector<AgentEvent>& out) {
    static const detail::MemberPath paths[] = {
        {"type"}, {"request_id"}, {"request", "subtype"}, {"request", "server_name"}, {"request", "message", "id"}};
    const bool cut = tail.has_value();
    auto m = cut ? detail::cut_line_members(line, *tail, paths) : detail::shallow_members(line, paths);
    const bool request = m && (*m)[0] == "control_request" && (*m)[1].is_string();
    if (request && (*m)[2] == "can_use_tool") {
        out.emplace_back(event::Unreadable{(*m)[1].get<std::string>(), true, json(), cut});
    } else if (request && (*m)[2] == "mcp_message" && (*m)[3] == "orvantis") {
        out.emplace_back(event::Unreadable{(*m)[1].get<std::string>(), false, rpc_id_of(std::move((*m)[4])), cut});
    } else if (cut) {
        // A control request waits for its answer; a line of no kind read may be one.
        const bool stuck = !m || !(*m)[0].is_string() || (*m)[0] == "control_request";
        out.emplace_back(event::Unreadable{std::string(), false, json(), true, false, stuck});
    }
}

}  // namespace

std::vector<Window> claude_rate_limits(const json& info) {
    std::vector<Window> windows;
    const json& unified = member(info, "unifiedWindows");
    if (unified.is_object() && !unified.empty()) {
        for (const auto& [name, entry] : unified.items()) windows.push_back(window_of(name, entry));
        std::ranges::stable_sort(windows, {}, [](const Window& w) { return window_rank(w.name); });
    } else if (const json& type = member(info, "rateLimitType"); type.is_string()) {
        windows.push_back(window_of(type.get<std::string>(), info));
    }
    return windows;
}

std::vector<AgentEvent> stream_json_decoder(const json& line, std::string_view text) {
    std::vector<AgentEvent> out;
    const json& type_value = member(line, "type");
    if (!type_value.is_string()) return out;
    const std::string& type = type_value.get_ref<const std::string&>();
    const json& parent = member(line, "parent_tool_use_id");
    const bool sub_agent = !parent.is_null();

    if (type == "system") {
        if (member(line, "subtype") == "init")
            out.emplace_back(
                event::SessionStarted{text_of(member(line, "session_id")), text_of(member(line, "model"))});
    } else if (type == "stream_event") {
        if (!sub_agent) decode_stream_event(member(line, "event"), out);
    } else if (type == "assistant") {
        if (sub_agent) return out;
        const json& m = member(line, "message");
        const json& content = member(m, "content");
        if (content.is_array())
            for (const auto& block : content)
                if (member(block, "type") == "tool_use")
                    out.emplace_back(event::ToolStarted{text_of(member(block, "id")), text_of(member(block, "name")),
                                                        member(block, "input")});
        if (m.is_object() && m.contains("usage"))
            out.emplace_back(event::UsageUpdate{claude_usage_from_json(m["usage"])});
    } else if (type == "user") {
        if (sub_agent) return out;
        const json& content = member(member(line, "message"), "content");
        if (content.is_array())
            for (const auto& block : content)
                if (member(block, "type") == "tool_result")
                    out.emplace_back(event::ToolFinished{text_of(member(block, "tool_use_id")),
                                                         tool_result_text(member(block, "content")),
                                                         member(block, "is_error") == true});
    } else if (type == "result") {
        const bool failed = member(line, "is_error") == true;
        out.emplace_back(event::TurnEnded{failed ? failed_turn_text(line) : std::string(),
                                          claude_usage_from_json(member(line, "usage")),
                                          detail::number_of(member(line, "total_cost_usd")), failed});
    } else if (type == "control_request") {
        decode_control_request(line, text, out);
    } else if (type == "rate_limit_event") {
        out.emplace_back(event::Limits{claude_rate_limits(member(line, "rate_limit_info"))});
    } else if (type == "control_cancel_request") {
        out.emplace_back(event::AskCancelled{text_of(member(line, "request_id"))});
    }
    return out;
}

void decode_cut_line(std::string_view first_bytes, std::string_view last_bytes, std::vector<AgentEvent>& out) {
    decode_unreadable_line(first_bytes, last_bytes, out);
}

void decode_stream_line(std::string_view line, std::vector<AgentEvent>& out) {
    json value = detail::parse_agent_line(line);
    if (value.is_discarded()) return decode_unreadable_line(line, std::nullopt, out);
    if (!value.is_object()) return;
    auto events = stream_json_decoder(value, line);
    for (auto& e : events) out.push_back(std::move(e));
}

}  // namespace orv::agent
