// The agent's symbol searches: sent to the data hub and parked until its
// answer comes, answering with what was found so far when it does not.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/results.hpp"
#include "app/active_symbol.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/app.hpp"

namespace orv::app {

using nlohmann::json;

namespace {

constexpr auto kSearchLimit = std::chrono::seconds(30);
constexpr std::size_t kMaxSearchRows = 25;

enum class SearchPurpose { Search, Open };

json search_answer(App& app, SearchPurpose purpose, const std::string& query, const std::vector<core::Symbol>& found, bool complete) {
    if (found.empty()) {
        if (!complete) return agent::tool_error_result("The symbol search for \"" + query + "\" found nothing in time. Try again.");
        return agent::tool_error_result("Nothing matches \"" + query + "\".");
    }
    if (purpose == SearchPurpose::Open) {
        const core::Symbol symbol = found.front();
        set_chart_symbol(app, symbol);
        return agent::tool_text_result("The chart shows " + symbol.id + " (" + symbol.description + ") now.");
    }
    json rows = json::array();
    for (std::size_t i = 0; i < found.size() && i < kMaxSearchRows; ++i)
        rows.push_back({{"description", found[i].description}, {"id", found[i].id}, {"kind", asset_kind_name(found[i].kind)}});
    return agent::tool_text_result(agent::json_pretty(rows));
}

agent::ToolOutcome tool_search_symbols(App& app, agent::AgentState& state, const agent::ReplyAddress& to, std::string query,
                                       SearchPurpose purpose) {
    if (query.empty()) return agent::tool_error_result("Give a symbol or search text.");
    auto& agents = app_agents(app);
    const std::uint64_t number = kAgentSearchIdBase + ++agents.search_counter;
    if (app.hub) app.hub->requests.send(data::req::SearchSymbols{query, number});
    auto poll = [&app, number, query, purpose](bool timed_out) -> std::optional<json> {
        auto& s = app.hub_state;
        if (auto it = s.agent_search_results.find(number); it != s.agent_search_results.end()) {
            auto found = std::move(it->second);
            s.agent_search_results.erase(it);
            s.agent_search_partial.erase(number);
            return search_answer(app, purpose, query, found, true);
        }
        if (!timed_out) return std::nullopt;
        std::vector<core::Symbol> partial;
        if (auto it = s.agent_search_partial.find(number); it != s.agent_search_partial.end()) {
            partial = std::move(it->second);
            s.agent_search_partial.erase(it);
        }
        return search_answer(app, purpose, query, partial, false);
    };
    auto host = make_agent_host(app, nullptr);
    state.pending.push_back({to, host->mono(), agent::DataWait{kSearchLimit, std::move(poll)}});
    return std::nullopt;
}

}  // namespace

void add_symbol_tools(App& app, agent::ToolTable& t) {
    t["search_symbols"] = [&app](agent::AgentState& s, const agent::ReplyAddress& to, const json& a) {
        return tool_search_symbols(app, s, to, agent::arg_string(a, "query"), SearchPurpose::Search);
    };
    t["open_symbol"] = [&app](agent::AgentState& s, const agent::ReplyAddress& to, const json& a) {
        return tool_search_symbols(app, s, to, agent::arg_string(a, "symbol"), SearchPurpose::Open);
    };
}

}  // namespace orv::app
