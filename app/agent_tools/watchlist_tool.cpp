// The agent's watchlist tool: reads and changes the user's watchlists through
// the watchlists' own edits. Adding symbols looks each one up first and
// answers once every search has answered or the wait ran out.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/agent_tools/result_entries.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "base/text.hpp"

#include <cmath>
#include <memory>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// An agent may name at most this many symbols in one call.
constexpr std::size_t kMaxToolSymbols = 200;

// index must be below the number of lists; it isn't checked here. A symbol without a live quote
// keeps its row with last and change_pct both null, so a missing price can't be mistaken for a
// price of 0.
json watchlist_json(const AgentToolContext& cx, std::size_t index) {
    const Watchlist& list = cx.watchlists.lists[index];
    const auto& quotes = cx.hub_state.live_quotes;
    json items = json::array();
    for (const auto& item : list.items) {
        if (const auto* sec = std::get_if<WatchlistSection>(&item)) {
            items.push_back({{"section", sec->title}});
            continue;
        }
        const auto& sym = std::get<core::Symbol>(item);
        json last, change;
        if (auto q = quotes.find(sym.id); q != quotes.end()) {
            last = agent::json_price(q->second.last, sym.tick_size);
            const double prev = q->second.prev_close;
            // A previous close of 0 or NaN gives no base for a percentage, so change stays null.
            if (prev != 0.0 && !std::isnan(prev)) {
                // Percent at two decimals: 101.237 against a previous close of 100 gives 0.01237,
                // times 10000 is 123.7, rounded 124, and divided by 100 that is 1.24.
                const double pct = std::round((q->second.last / prev - 1.0) * 10000.0) / 100.0;
                if (std::isfinite(pct)) change = pct;
            }
        }
        items.push_back({{"change_pct", change}, {"last", last}, {"symbol", sym.id}});
    }
    return {{"active", index == cx.watchlists.active}, {"items", std::move(items)}, {"name", list.name}};
}

// An empty name means the open list. Otherwise the case-blind pass runs over the whole set before
// the loose one, so a list that really has the name wins over an earlier one that only shares its
// loose key. Within a pass the first match is taken.
std::optional<std::size_t> find_watchlist(const AgentToolContext& cx, std::string_view name) {
    const auto& lists = cx.watchlists.lists;
    if (name.empty()) return cx.watchlists.active < lists.size() ? std::optional(cx.watchlists.active) : std::nullopt;
    const std::string upper = base::ascii_upper(name);
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (base::ascii_upper(lists[i].name) == upper) return i;
    const std::string loose = agent::loose_key(name);
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (agent::loose_key(lists[i].name) == loose) return i;
    return std::nullopt;
}

// The symbols of one watchlist import, looked up one by one; the answer
// waits for the last of them.
struct WatchlistImport {
    // The id and not the index, since an index could point at another list if one is deleted while
    // the searches are out.
    std::int64_t list_id = 0;
    std::vector<std::pair<std::string, std::uint64_t>> searches;  // query, search number
    // Runs parallel to searches: answers[i] belongs to searches[i] and stays empty until that
    // search has answered.
    std::vector<std::optional<AgentSearch>> answers;
};

// Sends one search per symbol up front and parks a poll in state.pending. The nullopt at the end
// means there is no answer yet; the poll gives it later. Only an empty symbol list is answered
// straight away.
ToolOutcome resolve_tool_symbols(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                                 const std::vector<std::string>& symbols, std::int64_t list_id) {
    if (symbols.empty()) return agent::tool_error_result("add needs \"symbols\", e.g. [\"BTCUSDT\", \"NASDAQ:AAPL\"].");
    auto import = std::make_shared<WatchlistImport>();
    import->list_id = list_id;
    for (const auto& q : symbols) import->searches.emplace_back(q, send_agent_search(cx, q));
    import->answers.resize(symbols.size());
    // Runs after this function has returned. import is shared so that it lives as long as the
    // poll, while cx is held by reference and must outlive the pending entry. can_write comes in
    // with each call and is not captured.
    auto poll = [&cx, import](core::StoreWrite can_write, bool timed_out) -> std::optional<json> {
        bool all = true;
        // Answers already taken are kept, so later rounds only ask for the searches still open.
        // The loop doesn't stop at the first gap, so one slow search doesn't keep the others from
        // being collected.
        for (std::size_t i = 0; i < import->searches.size(); ++i)
            if (!import->answers[i]) {
                import->answers[i] = take_agent_search(cx, import->searches[i].second, timed_out);
                all = all && import->answers[i].has_value();
            }
        if (!all) return std::nullopt;
        std::vector<std::string> found, unmatched;
        std::vector<core::Symbol> chosen;
        // No symbol has been added before this point, so they go in together, in the order the
        // agent named them.
        for (std::size_t i = 0; i < import->searches.size(); ++i) {
            const auto& query = import->searches[i].first;
            if (auto pick = choose_search_result(query, import->answers[i]->symbols)) {
                // The id is copied before pick is moved from; the other way round it could come
                // out empty.
                found.push_back(pick->id);
                chosen.push_back(std::move(*pick));
            } else {
                unmatched.push_back(query);
            }
        }
        cx.add_watchlist_symbols(can_write, import->list_id, chosen);
        std::string name;
        for (const auto& l : cx.watchlists.lists)
            if (l.id == import->list_id) name = l.name;
        // A partly matched call is a success whose text also names the misses; it is an error only
        // when no query matched. One hit and one miss read like "Added to Main: BTCUSDT. No match
        // for: XYZ."
        std::string text =
            found.empty() ? "Nothing was added to " + name + "." : "Added to " + name + ": " + comma_list(found) + ".";
        if (!unmatched.empty()) text += " No match for: " + comma_list(unmatched) + ".";
        return found.empty() ? agent::tool_error_result(text) : agent::tool_text_result(text);
    };
    auto host = cx.make_host();
    state.pending.push_back({to, host->mono(), agent::DataWait{kAgentSearchLimit, std::move(poll)}});
    return std::nullopt;
}

}  // namespace

// Blank entries are dropped and don't count towards the limit. Entries beyond the limit are left
// out without an error, and duplicates stay in.
std::vector<std::string> symbols_arg(const json& args) {
    std::vector<std::string> out;
    for (const auto& text : agent::arg_text_list(args, "symbols")) {
        const auto t = base::trim(text);
        if (!t.empty() && out.size() < kMaxToolSymbols) out.emplace_back(t);
    }
    return out;
}

// Actions with their own rules for the name come first; the rest share one lookup further down.
// The answer is immediate unless there are symbols to add, which wait for their searches.
ToolOutcome tool_watchlist(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                           const agent::ReplyAddress& to, const json& args) {
    const std::string action = agent::arg_string(args, "action");
    const std::string name = agent::arg_string(args, "name");
    auto& lists = cx.watchlists.lists;
    auto missing = [&](const std::string& n) { return agent::tool_error_result("No watchlist called \"" + n + "\"."); };
    if (auto refused = text_over_limit("The name", name)) return *refused;
    if (action == "list") {
        json rows = json::array();
        for (std::size_t i = 0; i < lists.size(); ++i)
            rows.push_back({{"active", i == cx.watchlists.active},
                            {"name", lists[i].name},
                            {"symbols", watchlist_symbols(lists[i].items).size()}});
        json out = {{"lists", std::move(rows)}};
        // null when the active index points past the lists, an index watchlist_json can't take.
        out["open"] = cx.watchlists.active < lists.size() ? watchlist_json(cx, cx.watchlists.active) : json();
        return agent::tool_text_result(agent::json_pretty(out));
    }
    if (action == "create") {
        if (name.empty()) return agent::tool_error_result("create needs a \"name\".");
        // The list is made before its symbols are looked up, so it stays even if none of them
        // matches.
        const auto id = cx.create_watchlist(can_write, name);
        const auto symbols = symbols_arg(args);
        if (symbols.empty()) return agent::tool_text_result("Made the watchlist " + name + "; it's open.");
        return resolve_tool_symbols(cx, state, to, symbols, id);
    }
    if (action == "delete") {
        if (lists.size() < 2) return agent::tool_error_result("That's the only watchlist; it can't go.");
        // find_watchlist would read an empty name as the open list. A deletion has to name its
        // list, so that case is cut off first.
        const auto i = name.empty() ? std::nullopt : find_watchlist(cx, name);
        if (!i) return agent::tool_error_result("delete needs the list's \"name\".");
        // Copied, because the entry is gone by the time the answer needs its name.
        const std::string stored = lists[*i].name;
        cx.delete_watchlist(can_write, *i);
        return agent::tool_text_result("Deleted " + stored + ".");
    }
    if (action == "add_section") {
        // Here name is the section's title, so the watchlist itself comes in "list"; left empty,
        // it means the open one.
        const std::string list = agent::arg_string(args, "list");
        const auto i = find_watchlist(cx, list);
        if (!i) return missing(list);
        if (name.empty()) return agent::tool_error_result("add_section needs the section's \"name\".");
        cx.add_watchlist_section(can_write, *i, name);
        return agent::tool_text_result("Added the section " + name + "; symbols added next go under it.");
    }
    // Checked before the lookup, so that a wrong action is reported as such and not as a missing
    // list. It also lets the last lines of the function treat what is left as remove.
    if (action != "show" && action != "switch" && action != "rename" && action != "add" && action != "remove")
        return agent::tool_error_result(
            "watchlist has no action \"" + action +
            "\". Use list, show, create, switch, rename, delete, add, remove or add_section.");
    const auto i = find_watchlist(cx, name);
    if (!i) return missing(name);
    if (action == "show") return agent::tool_text_result(agent::json_pretty(watchlist_json(cx, *i)));
    if (action == "switch") {
        cx.show_watchlist(can_write, *i);
        return agent::tool_text_result(lists[*i].name + " is open.");
    }
    if (action == "rename") {
        const std::string new_name = agent::arg_string(args, "new_name");
        if (new_name.empty()) return agent::tool_error_result("rename needs \"new_name\".");
        if (auto refused = text_over_limit("The new name", new_name)) return *refused;
        cx.rename_watchlist(can_write, *i, new_name);
        return agent::tool_text_result("Renamed it " + new_name + ".");
    }
    if (action == "add") return resolve_tool_symbols(cx, state, to, symbols_arg(args), lists[*i].id);
    const auto n = cx.remove_watchlist_symbols(can_write, *i, uppercase_symbol_list(symbols_arg(args)));
    return agent::tool_text_result("Removed " + std::to_string(n) + " symbol" + (n == 1 ? "" : "s") + ".");
}

void add_watchlist_tool(AgentToolContext& cx, agent::ToolTable& t) {
    // cx is captured by reference, so it must outlive the table's entry.
    t["watchlist"] = [&cx](core::StoreWrite can_write, agent::AgentState& s, const agent::ReplyAddress& to,
                           const json& a) { return tool_watchlist(can_write, cx, s, to, a); };
}

}  // namespace orv::app
