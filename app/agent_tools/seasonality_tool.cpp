// The agent's seasonality tool: the monthly table of the active chart's
// symbol from the seasonality module, waiting while its history loads.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// The time limit handed over with a parked call. Once it is reported as used up, the poll below
// answers with an error instead of waiting on.
constexpr auto kSeasonalityLimit = std::chrono::seconds(60);

// Only a JSON integer that is a plausible year counts; anything else is no year.
std::optional<std::int16_t> year_arg(const json& args, const char* key) {
    // The range is checked on the 64-bit value before it is narrowed: 70000 gives no year here,
    // where a bare cast to 16 bits would make it 4464. A text such as "2015" gives no year either.
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number_integer()) return std::nullopt;
    const auto y = it->get<std::int64_t>();
    if (y < 1 || y > 9999) return std::nullopt;
    return std::int16_t(y);
}

// One try at the table: nothing while it is pending, otherwise a finished result, which may be an
// error. The first call and the later polls both go through here, so they answer alike.
std::optional<json> seasonality_answer(AgentToolContext& cx, std::optional<std::int16_t> from,
                                       std::optional<std::int16_t> to) {
    auto out = cx.seasonality_stats(from, to);
    if (out.kind == SeasonalToolResult::Kind::Pending) return std::nullopt;
    if (out.kind == SeasonalToolResult::Kind::Error) return agent::tool_error_result(out.text);
    // Parsed with exceptions off: text that is not JSON comes back discarded and is passed on
    // unchanged.
    const auto doc = json::parse(out.text, nullptr, false);
    return agent::tool_text_result(doc.is_discarded() ? out.text : agent::json_pretty(doc));
}

ToolOutcome tool_seasonality(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                             const json& args) {
    const auto from = year_arg(args, "from_year");
    const auto until = year_arg(args, "to_year");
    if (auto now = seasonality_answer(cx, from, until)) return now;
    // The poll runs after this call has returned, so the years are copied into it. The table is
    // tried before the time limit is looked at, so data that arrives for the last poll is still
    // given.
    auto poll = [&cx, from, until](core::StoreWrite, bool timed_out) -> std::optional<json> {
        if (auto answer = seasonality_answer(cx, from, until)) return answer;
        if (!timed_out) return std::nullopt;
        return agent::tool_error_result("The monthly history is still loading. Try again in a moment.");
    };
    auto host = cx.make_host();
    state.pending.push_back({to, host->mono(), agent::DataWait{kSeasonalityLimit, std::move(poll)}});
    return std::nullopt;
}

}  // namespace

void add_seasonality_tool(AgentToolContext& cx, agent::ToolTable& t) {
    t["seasonality"] = [&cx](core::StoreWrite, agent::AgentState& s, const agent::ReplyAddress& to, const json& a) {
        return tool_seasonality(cx, s, to, a);
    };
}

}  // namespace orv::app
