// Claude Code's stream-JSON output, one JSON object a line, into agent events.
// The decoder keeps nothing between lines: tool calls and their results are
// paired by id on the receiving side.
#pragma once

#include "agent/events.hpp"

#include <string_view>
#include <vector>

namespace orv::agent {

Usage claude_usage_from_json(const nlohmann::json& usage);

// The windows of a "rate_limit_info" object: "five_hour" first, "seven_day"
// second, the others after them in key order; the single window it names when
// it lists none.
std::vector<Window> claude_rate_limits(const nlohmann::json& info);

// The events of one parsed line, in order; none for a kind not read. `text`,
// the line as it came, gives a permission question's input and suggestions
// their keys in the agent's order; without it they come from `line`, sorted.
std::vector<AgentEvent> stream_json_decoder(const nlohmann::json& line, std::string_view text = {});

// Parses one line of output and decodes it; a line that is not a JSON object
// gives no event. Appends to `out` so a reader can reuse one vector.
void decode_stream_line(std::string_view line, std::vector<AgentEvent>& out);
// The events of a line cut at the line bound, from its first bytes and its
// last (what followed the cut, as far as the reader kept it): a request whose
// ids either end holds is owed its error answer; a line that asked nothing
// leaves a note; one that may have asked something no answer can be found
// for (a control request, or a line of no kind read) ends the turn.
void decode_cut_line(std::string_view first_bytes, std::string_view last_bytes, std::vector<AgentEvent>& out);

}  // namespace orv::agent
