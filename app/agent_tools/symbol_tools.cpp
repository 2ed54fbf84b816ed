// The agent's symbol searches: sent to the data hub and parked until its
// answer comes, answering with what was found so far when it does not.
#include "app/agent_tools/script_tools.hpp"
#include "core/symbol_text.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/chart/mod/compares.hpp"
#include "app/indices/index_store.hpp"
#include "base/text.hpp"

namespace orv::app {

using nlohmann::json;

namespace {

// Limits only the rows listed for a plain search; opening and comparing choose among everything
// found.
constexpr std::size_t kMaxSearchRows = 25;

// What is done with the results once they are in. Sending and waiting are the same for all three.
enum class SearchPurpose { Search, Open, Compare };

// Turns the finished or timed-out search into the tool's reply, and for Open and Compare changes
// the chart on the way. Partial results that hold at least one symbol are used just like complete
// ones.
json search_answer(core::StoreWrite can_write, AgentToolContext& cx, SearchPurpose purpose, const std::string& query,
                   const std::vector<core::Symbol>& found, bool complete, CompareMode mode) {
    if (found.empty()) {
        // An empty list has two meanings: after a timeout the symbol may still exist, so the agent
        // is told to try again, while a complete answer settles that nothing matches.
        if (!complete)
            return agent::tool_error_result("The symbol search for \"" + query +
                                            "\" found nothing in time. Try again.");
        return agent::tool_error_result("Nothing matches \"" + query + "\".");
    }
    if (purpose == SearchPurpose::Open) {
        // Dereferenced without a check because the choice is empty only for an empty list, which
        // has returned above.
        const core::Symbol symbol = *choose_search_result(query, found);
        cx.set_chart_symbol(can_write, symbol);
        return agent::tool_text_result("The chart shows " + symbol.id + " (" + symbol.description + ") now.");
    }
    if (purpose == SearchPurpose::Compare) {
        const core::Symbol symbol = *choose_search_result(query, found);
        // Adding a compare needs the hub's request channel, and the hub may have gone while the
        // search was waiting.
        if (!cx.hub) return agent::tool_error_result("The data hub isn't running, so the chart can't change now.");
        if (!chart_add_compare(cx.active.chart, symbol, mode, cx.hub->requests))
            return agent::tool_error_result(symbol.id + " is the chart's own symbol or compared already.");
        return agent::tool_text_result("Comparing with " + symbol.id + " (" + symbol.description + ").");
    }
    json rows = json::array();
    for (std::size_t i = 0; i < found.size() && i < kMaxSearchRows; ++i)
        rows.push_back(
            {{"description", found[i].description}, {"id", found[i].id}, {"kind", asset_kind_name(found[i].kind)}});
    return agent::tool_text_result(agent::json_pretty(rows));
}

// Sends the search and parks the call, so even a quick answer arrives through the poll. The mode
// matters only for Compare.
agent::ToolOutcome tool_search_symbols(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                                       std::string query, SearchPurpose purpose,
                                       CompareMode mode = CompareMode::Percent) {
    if (query.empty()) return agent::tool_error_result("Give a symbol or search text.");
    const std::uint64_t number = send_agent_search(cx, query);
    // Query, number and mode are copied because the poll outlives this call. The right to write is
    // the one the poll is given when it runs, as none may be kept from the first call.
    auto poll = [&cx, number, query, purpose, mode](core::StoreWrite can_write, bool timed_out) -> std::optional<json> {
        auto found = take_agent_search(cx, number, timed_out);
        if (!found) return std::nullopt;
        return search_answer(can_write, cx, purpose, query, found->symbols, found->complete, mode);
    };
    auto host = cx.make_host();
    state.pending.push_back({to, host->mono(), agent::DataWait{kAgentSearchLimit, std::move(poll)}});
    return std::nullopt;
}

// "CUSTOM:<ticker>" of one of the user's custom indices, charted; nothing for other symbols.
std::optional<json> open_custom_index_symbol(core::StoreWrite can_write, AgentToolContext& cx,
                                             std::string_view symbol) {
    // Trimmed and in capitals, with the ticker treated alike below, so " custom:tech " finds an
    // index whose ticker is "Tech".
    const std::string id = base::to_upper(base::trim(symbol));
    constexpr std::string_view kCustom = "CUSTOM:";
    if (!id.starts_with(kCustom)) return std::nullopt;
    for (const auto& def : cx.custom_indices.defs) {
        if (base::to_upper(def.ticker) != id.substr(kCustom.size())) continue;
        const core::Symbol chart_symbol = custom_index_symbol(def);
        // A new index is charted once its weighting period is known.
        if (def.segments.empty()) cx.custom_indices.open_when_ready = def.ticker;
        else cx.set_chart_symbol(can_write, chart_symbol);
        return agent::tool_text_result("The chart shows " + chart_symbol.id + " (" + chart_symbol.description +
                                       ") now.");
    }
    // Reached with the prefix but no index of that ticker; the caller then goes on to the ordinary
    // search.
    return std::nullopt;
}

}  // namespace

// The way in for code outside this file, which can't reach the search helper in the unnamed
// namespace.
agent::ToolOutcome tool_compare_symbol(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                                       std::string query, CompareMode mode) {
    return tool_search_symbols(cx, state, to, std::move(query), SearchPurpose::Compare, mode);
}

std::uint64_t send_agent_search(AgentToolContext& cx, const std::string& query) {
    // The counter is raised before it is used, so with 4 searches sent the next one is the base
    // plus 5. It lives outside this function, so later searches get new numbers and can't pick up
    // each other's results.
    const std::uint64_t number = kAgentSearchIdBase + ++cx.search_counter;
    // Without a hub nothing is sent, but a number is still returned, and a call waiting on it ends
    // at its time limit.
    if (cx.hub) cx.hub->requests.send(data::req::SearchSymbols{query, number});
    return number;
}

// Hands over the results of one search and removes them from the hub's state, so a number can be
// collected only once.
std::optional<AgentSearch> take_agent_search(AgentToolContext& cx, std::uint64_t number, bool timed_out) {
    auto& s = cx.hub_state;
    // A complete answer is taken even when the time is up, and the partial rows under the same
    // number are dropped with it so they don't stay behind.
    if (auto it = s.agent_search_results.find(number); it != s.agent_search_results.end()) {
        AgentSearch out{std::move(it->second), true};
        s.agent_search_results.erase(it);
        s.agent_search_partial.erase(number);
        return out;
    }
    if (!timed_out) return std::nullopt;
    // Time is up: whatever came so far is handed over as incomplete, possibly with no symbols at
    // all.
    AgentSearch out{{}, false};
    if (auto it = s.agent_search_partial.find(number); it != s.agent_search_partial.end()) {
        out.symbols = std::move(it->second);
        s.agent_search_partial.erase(it);
    }
    return out;
}

// Tries the whole list for an exact id, then for an exact ticker, and then takes the first entry.
// An id match in third place therefore beats a ticker match in first place.
std::optional<core::Symbol> choose_search_result(std::string_view query, const std::vector<core::Symbol>& found) {
    if (found.empty()) return std::nullopt;
    const std::string q = base::to_upper(base::trim(query));
    for (const auto& s : found)
        if (base::to_upper(s.id) == q) return s;
    for (const auto& s : found)
        if (base::to_upper(core::symbol_ticker(s.id)) == q) return s;
    return found.front();
}

void add_symbol_tools(AgentToolContext& cx, agent::ToolTable& t) {
    t["search_symbols"] = [&cx](core::StoreWrite, agent::AgentState& s, const agent::ReplyAddress& to, const json& a) {
        return tool_search_symbols(cx, s, to, agent::arg_string(a, "query"), SearchPurpose::Search);
    };
    t["open_symbol"] = [&cx](core::StoreWrite can_write, agent::AgentState& s, const agent::ReplyAddress& to,
                             const json& a) {
        // Kept in a variable because the custom index check reads it first; it is moved into the
        // search only when that check found nothing.
        std::string symbol = agent::arg_string(a, "symbol");
        // A custom index lives in this program, not with the data services the search asks.
        if (auto answer = open_custom_index_symbol(can_write, cx, symbol))
            return agent::ToolOutcome(std::move(*answer));
        return tool_search_symbols(cx, s, to, std::move(symbol), SearchPurpose::Open);
    };
}

}  // namespace orv::app
