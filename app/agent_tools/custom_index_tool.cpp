// The agent's custom_index tool: lists, reads and compares the user's custom
// indices, shows one on the Indices tab and the chart, and creates, edits,
// rebalances and deletes them through the indices' own operations. Every
// check runs before the first change, so a refused call changes nothing, and
// an answer says what really happened, a failed save included.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/agent_tools/index_answers.hpp"
#include "app/watchlists/symbol_match.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/indices/custom_indices_store.hpp"
#include "app/indices/index_store.hpp"
#include "app/indices/index_note.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "engine/indices/index_metrics.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace orv::app {

using agent::ToolOutcome;
using engine::indices::IndexDef;
using engine::indices::IndexMetric;
using engine::indices::Weighting;
using nlohmann::json;

namespace {

// An agent may name at most this many symbols in one call.
constexpr std::size_t kMaxIndexSymbols = 200;

constexpr std::string_view kNoIndices = "There are no custom indices yet.";
constexpr std::string_view kUnsaved =
    " It holds for this session only: the custom indices couldn't be saved, and saving is tried again at the next "
    "change.";

// JSON has no NaN or infinity, so a figure that is not finite becomes null.
json whole_or_null(double v) {
    const double r = std::round(v);
    return std::isfinite(r) ? json(r) : json();
}

std::string_view weighting_label(Weighting w) {
    switch (w) {
        case Weighting::MarketCap: return "Full market cap";
        case Weighting::Equal: return "Equal weight";
        default: return "Free-float market cap";
    }
}

std::string index_symbol_id(const IndexDef& def) { return "CUSTOM:" + def.ticker; }

// The pointer leads into the live list and is good only until that list changes. Code that edits
// the list works from the copy that named_index returns.
const IndexDef* index_by_ticker(const AgentToolContext& cx, std::string_view ticker) {
    for (const IndexDef& d : cx.custom_indices.defs)
        if (d.ticker == ticker) return &d;
    return nullptr;
}

// The index a name means: its name, then its ticker, in list order.
std::optional<IndexDef> named_index(const AgentToolContext& cx, std::string_view name) {
    // Both the name and the ticker of one index are tried before the next index, so an earlier
    // index whose ticker matches wins over a later one whose name does.
    const std::string key = agent::loose_key(name);
    if (key.empty()) return std::nullopt;
    for (const IndexDef& d : cx.custom_indices.defs)
        if (agent::loose_key(d.name) == key || agent::loose_key(d.ticker) == key) return d;
    return std::nullopt;
}

// A member matches a text when its id or its ticker reads the same loosely;
// a text with no letter or digit names nothing.
bool member_matches(const core::Symbol& member, std::string_view text) {
    // The empty key is ruled out first, so that a text of punctuation cannot match a member and be
    // removed or toggled by accident.
    const std::string key = agent::loose_key(text);
    return !key.empty() && !symbol_key_differs(key, member.id);
}

// The texts of a list argument that name something: blank ones are dropped.
std::vector<std::string> named_texts(const json& args, std::string_view key) {
    auto texts = agent::arg_text_list(args, key);
    // Blank entries go before callers count the list, so a list of blanks is treated like a
    // missing argument.
    std::erase_if(texts, [](const std::string& t) { return base::trim(t).empty(); });
    return texts;
}

std::string listed_members(std::span<const std::string> ids) {
    return comma_list(std::vector<std::string>(ids.begin(), ids.end()));
}

std::vector<std::string> metric_labels() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < engine::indices::kIndexMetricCount; ++i)
        out.emplace_back(engine::indices::metric_info(IndexMetric(i)).label);
    return out;
}

json board_unready(const IndexDef& def) {
    return agent::tool_error_result(def.name + " has no figures yet; ask again in a moment.");
}

// A wait for one index's board: answered once the data is complete enough,
// at the latest when the wait's limit is up.
struct IndexBoardWait {
    std::string ticker;
    std::string note;  // put in front of the board
    bool rebalance = false;
};

// Puts the note on its own line ahead of the first text block. An answer of another shape is
// returned without the note.
json with_note(json answer, const std::string& note) {
    if (note.empty()) return answer;
    auto& content = answer["content"];
    if (content.is_array() && !content.empty() && content[0].contains("text") && content[0]["text"].is_string())
        content[0]["text"] = note + "\n" + content[0]["text"].get<std::string>();
    return answer;
}

// What every answer that changed the list adds when the change could not be stored.
json index_change_answer(const AgentToolContext& cx, std::string text) {
    // The change is already in force in memory at this point. It is reported as an error so that
    // the agent does not take it for stored.
    if (cx.custom_indices_save_failing()) return agent::tool_error_result(text + std::string(kUnsaved));
    return agent::tool_text_result(std::move(text));
}

// The texts to look up for an index's members, with what each found.
struct IndexImport {
    std::string name;
    std::vector<core::Symbol> members{};
    std::optional<std::string> ticker{};  // the index being changed; none for a new one
    Weighting weighting = Weighting::FreeFloat;
    // searches and answers run in parallel: answers[i] belongs to searches[i] and stays empty
    // until that search has ended.
    std::vector<std::pair<std::string, std::uint64_t>> searches{};  // query, search number (0: not sent)
    std::vector<std::optional<AgentSearch>> answers{};
    std::chrono::steady_clock::time_point started{};
    std::optional<IndexBoardWait> board{};  // once saved: the wait for its data
    std::chrono::steady_clock::time_point saved_at{};
};

}  // namespace

// Reads the spellings an agent may use, after loose_key has evened them out. Unknown and empty
// texts give no value, so callers test for an absent argument first and keep their default then.
std::optional<Weighting> parse_index_weighting(std::string_view text) {
    const std::string k = agent::loose_key(text);
    if (k == "float" || k == "freefloat" || k == "freefloatmarketcap") return Weighting::FreeFloat;
    if (k == "cap" || k == "marketcap" || k == "fullmarketcap") return Weighting::MarketCap;
    if (k == "equal" || k == "equalweight") return Weighting::Equal;
    return std::nullopt;
}

json no_custom_indices_text(const AgentToolContext& cx, std::string_view name) {
    const auto& defs = cx.custom_indices.defs;
    if (defs.empty()) return agent::tool_error_result("There are no custom indices yet. Make one with action create.");
    std::vector<std::string> names;
    for (const IndexDef& d : defs) names.push_back(d.name);
    return agent::tool_error_result("No index called \"" + std::string(name) + "\". Indices: " + comma_list(names) +
                                    ".");
}

// Lists the metrics under their labels in enum order. One without a finite value is kept as null,
// so the set of keys is the same for different indices.
json index_metrics_json(const engine::indices::MetricMap& values) {
    json out = json::object();
    for (std::size_t i = 0; i < engine::indices::kIndexMetricCount; ++i) {
        const auto m = IndexMetric(i);
        const double v = values[m];
        out[std::string(engine::indices::metric_info(m).label)] =
            std::isfinite(v) ? json(engine::indices::format_signed_change(m, v)) : json();
    }
    return out;
}

// Tells whether the board can be answered now. It also requests the members' history, so polling
// it keeps the data coming; it is not a plain query.
bool index_data_ready(AgentToolContext& cx, std::string_view ticker, bool rebalance) {
    cx.request_index_member_history();
    const IndexDef* def = index_by_ticker(cx, ticker);
    if (!def) return true;  // the board then says it was deleted
    if (rebalance && cx.shown_index_data_ready(*def)) return false;
    // The figures must have been computed from the list as it is now, or the
    // board would describe the index before the change.
    const IndexStore& store = cx.custom_indices.store;
    // A running job or an older computed revision means that the figures belong to an earlier
    // state of the list. An edit followed straight away by a board would otherwise show the old
    // weights.
    if (store.job || store.computed_revision != cx.custom_indices.data_revision) return false;
    const auto series = cx.custom_index_series(ticker);
    if (!series || series->summary.loading != 0) return false;
    // Needs a weighting period as well, except for an index without members, which would otherwise
    // be waited for until the limit.
    return !def->pending && (!def->segments.empty() || def->members.empty());
}

// Builds the board from what is there now, whether or not loading has finished. Callers decide
// when to ask: on readiness, or when the time is up.
json index_history_answer(AgentToolContext& cx, std::string_view ticker) {
    const IndexDef* def = index_by_ticker(cx, ticker);
    if (!def) return agent::tool_error_result("That index was deleted.");
    const auto series = cx.custom_index_series(ticker);
    if (!series) return board_unready(*def);
    const auto& summary = series->summary;
    // A live quote supplies both the value and the day's change; without one both come from the
    // summary. The two figures are thus taken from the same source.
    const auto quote = cx.symbol_quote_change(*def);
    IndexNoteInput note{static_cast<std::uint8_t>(def->weighting), def->base, def->equal_fallback,
                        !def->segments.empty(), std::nullopt};
    // The first segment can start at a marker instead of a real time. Leaving last_made_ms empty
    // then keeps the marker from being shown as a date.
    if (!def->segments.empty() && def->segments.back().from != engine::indices::from_the_start)
        note.last_made_ms = def->segments.back().from;
    json members = json::array();
    for (const auto& row : summary.rows) {
        json m = {{"symbol", row.symbol.id},
                  {"name", row.symbol.description},
                  {"weight_pct", agent::json_cents(row.weight)},
                  {"price", agent::json_cents(row.last)},
                  {"day_change_pct", agent::json_cents(row.change)},
                  {"market_cap", whole_or_null(row.market_cap)},
                  {"metrics", index_metrics_json(row.metrics)}};
        if (row.note) m["problem"] = *row.note;
        if (!row.counts) m["left_out"] = true;
        // Two things are read from long_history: that it is set at all, which adds the dates, and
        // its value, which says that older prices were not fetched.
        if (row.long_history) {
            m["prices_since"] = day_month_year(row.first_time);
            // Milliseconds become days and then years of 365.25 days: 157,788,000,000 ms is
            // 1826.25 days, or 5 years.
            m["history_years"] = agent::json_cents(double(row.last_time - row.first_time) / 86'400'000.0 / 365.25);
            if (*row.long_history) m["older_prices_not_fetched"] = true;
        }
        members.push_back(std::move(m));
    }
    json board = {{"name", def->name},
                  {"symbol", index_symbol_id(*def)},
                  {"method", index_weighting_note(note, base::system_clock().now_ms())},
                  {"value", agent::json_cents(quote ? quote->first : summary.value)},
                  {"day_change_pct", agent::json_cents(quote ? quote->second : summary.day_change)},
                  {"metrics", index_metrics_json(summary.metrics)},
                  {"members", std::move(members)}};
    // The first point exists only in a series that is not empty, so the start date is left out
    // until there is one.
    if (!series->series.empty()) board["starts"] = day_month_year(series->series.front().time);
    // A board sent at the time limit may be incomplete, and this field tells the agent so. It also
    // appears when the loading count is zero but the index is pending or has no weighting period
    // yet.
    if (summary.loading != 0 || def->pending || def->segments.empty())
        board["still_loading"] = std::to_string(summary.loading) + " of " + std::to_string(def->members.size()) +
                                 " members' data is still coming in; weights and numbers may change.";
    return agent::tool_text_result(agent::json_pretty(board));
}

namespace {

// No value means keep waiting. Once the time is up the readiness test is skipped and the board
// goes out as it stands.
std::optional<json> poll_index_board(AgentToolContext& cx, const IndexBoardWait& wait, bool timed_out) {
    if (!timed_out && !index_data_ready(cx, wait.ticker, wait.rebalance)) return std::nullopt;
    return with_note(index_history_answer(cx, wait.ticker), wait.note);
}

// Answers at once when the figures are ready; otherwise it queues a poll and returns empty, so the
// reply comes later through the pending list.
ToolOutcome index_answer_or_park(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                                 IndexBoardWait wait) {
    if (index_data_ready(cx, wait.ticker, wait.rebalance))
        return with_note(index_history_answer(cx, wait.ticker), wait.note);
    // The wait is moved into the poll because this function returns before the poll runs. The
    // context is held by reference and has to outlive the pending call.
    auto poll = [&cx, wait = std::move(wait)](core::StoreWrite, bool timed_out) {
        return poll_index_board(cx, wait, timed_out);
    };
    auto host = cx.make_host();
    state.pending.push_back({to, host->mono(), agent::DataWait{kIndexDataLimit, std::move(poll)}});
    return std::nullopt;
}

// The searches are in (or out of time): the index is saved with what they
// found and the answer waits for its data.
std::optional<json> finish_index_import(core::StoreWrite can_write, AgentToolContext& cx, IndexImport& import) {
    // Each search must have its answer by now, since answers[i] is read without a test;
    // poll_index_import calls this once the last one is in. A returned value is the final answer,
    // while an empty one means that the index was saved and the board is awaited.
    std::vector<std::string> unmatched;
    for (std::size_t i = 0; i < import.searches.size(); ++i) {
        const auto& query = import.searches[i].first;
        const auto pick = choose_search_result(query, import.answers[i]->symbols);
        if (!pick) {
            unmatched.push_back(query);
            continue;
        }
        // Two texts can lead to the same symbol, and an edit may add one that is already a member.
        // Comparing ids keeps it in the list once.
        if (std::ranges::none_of(import.members, [&](const core::Symbol& m) { return m.id == pick->id; }))
            import.members.push_back(*pick);
    }
    const std::string suffix = unmatched.empty() ? "" : " No match for: " + comma_list(unmatched) + ".";
    // Texts without a match are tolerated as long as one member remains. With none, the call ends
    // before anything is saved.
    if (import.members.empty()) return agent::tool_error_result("No members found, so nothing was saved." + suffix);
    // The ticker tells the two uses apart: empty for a new index, set for one being edited.
    auto saved = cx.upsert_custom_index(can_write, import.ticker, import.name, import.members, import.weighting);
    if (!saved) return agent::tool_error_result("Nothing was saved: " + saved.error().message);
    // The index exists in memory but could not be stored, so the agent is told straight away
    // instead of after the wait for figures.
    if (cx.custom_indices_save_failing())
        return agent::tool_error_result(import.name + " is made." + std::string(kUnsaved) + suffix);
    import.board = IndexBoardWait{*saved, "Saved." + suffix, false};
    import.saved_at = std::chrono::steady_clock::now();
    return std::nullopt;
}

std::optional<json> poll_index_import(core::StoreWrite can_write, AgentToolContext& cx, IndexImport& import,
                                      bool timed_out) {
    const auto now = std::chrono::steady_clock::now();
    // An empty board marks the search phase. Saving fills it, so later polls skip this block and
    // the index is saved once.
    if (!import.board) {
        const bool searches_out = timed_out || now - import.started > kAgentSearchLimit;
        bool all = true;
        for (std::size_t i = 0; i < import.searches.size(); ++i) {
            // Answers already taken are kept, so a finished search is not asked for again while
            // slower ones are still running.
            if (import.answers[i]) continue;
            // Number 0 means that the query was not sent. It gets an empty finished result, or the
            // import would wait for it until the limit.
            if (import.searches[i].second == 0) import.answers[i] = AgentSearch{{}, true};
            else import.answers[i] = take_agent_search(cx, import.searches[i].second, searches_out);
            all = all && import.answers[i].has_value();
        }
        if (!all) return std::nullopt;
        if (auto refused = finish_index_import(can_write, cx, import)) return refused;
    }
    // The wait for figures has its own limit, counted from the save. In the poll that saves,
    // saved_at is later than now; the difference is then negative and does not pass the limit.
    return poll_index_board(cx, *import.board, timed_out || now - import.saved_at > kIndexDataLimit);
}

// Looks the texts up and saves the index with what they found; the call
// waits for the searches and then for the index's data.
ToolOutcome resolve_index_symbols(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                                  const std::vector<std::string>& texts, IndexImport draft) {
    // The draft is shared because the poll changes it from one run to the next and may be copied
    // along with its wait. Progress would be lost if each copy had its own.
    auto import = std::make_shared<IndexImport>(std::move(draft));
    for (const auto& text : texts) {
        const std::string query(base::trim(text));
        // A blank text finds nothing; it is not sent.
        import->searches.emplace_back(query, query.empty() ? 0 : send_agent_search(cx, query));
    }
    import->answers.resize(texts.size());
    auto host = cx.make_host();
    import->started = host->mono();
    auto poll = [&cx, import](core::StoreWrite can_write, bool timed_out) {
        return poll_index_import(can_write, cx, *import, timed_out);
    };
    // The two limits are added so that slow searches do not use up the time meant for the index's
    // data.
    state.pending.push_back({to, host->mono(), agent::DataWait{kAgentSearchLimit + kIndexDataLimit, std::move(poll)}});
    return std::nullopt;
}

// Reads the list as it stands and does not wait. An index without a quote shows null for its value
// and change.
json index_list_answer(const AgentToolContext& cx) {
    const auto& defs = cx.custom_indices.defs;
    if (defs.empty()) return agent::tool_text_result(std::string(kNoIndices));
    json rows = json::array();
    for (const IndexDef& d : defs) {
        json members = json::array();
        for (const auto& m : d.members) members.push_back(m.id);
        const auto quote = cx.symbol_quote_change(d);
        rows.push_back({{"name", d.name},
                        {"symbol", index_symbol_id(d)},
                        {"weighting", weighting_label(d.weighting)},
                        {"members", std::move(members)},
                        {"left_out", d.off},
                        {"value", quote ? agent::json_cents(quote->first) : json()},
                        {"day_change_pct", quote ? agent::json_cents(quote->second) : json()}});
    }
    return agent::tool_text_result(agent::json_pretty(rows));
}

json index_compare_answer(AgentToolContext& cx) {
    cx.request_index_member_history();
    json rows = json::array();
    for (const IndexDef& d : cx.custom_indices.defs) {
        const auto series = cx.custom_index_series(d.ticker);
        // An index whose series has not been computed has no figures to compare and is left out of
        // the rows.
        if (!series) continue;
        const auto& s = series->summary;
        const auto quote = cx.symbol_quote_change(d);
        const double cap = s.total_market_cap;
        rows.push_back({{"name", d.name},
                        {"symbol", index_symbol_id(d)},
                        {"members", d.members.size()},
                        {"value", agent::json_cents(quote ? quote->first : s.value)},
                        {"day_change_pct", agent::json_cents(quote ? quote->second : s.day_change)},
                        {"total_market_cap", std::isfinite(cap) && cap > 0.0 ? whole_or_null(cap) : json()},
                        {"metrics", index_metrics_json(s.metrics)},
                        {"still_loading", s.loading != 0}});
    }
    if (rows.empty()) return agent::tool_text_result(std::string(kNoIndices));
    return agent::tool_text_result(agent::json_pretty(rows));
}

// Shows an index, or every index side by side, on the Indices tab. The whole
// call is checked first: a refusal leaves the view, the metric and the tab.
json index_open(core::StoreWrite can_write, AgentToolContext& cx, const json& args, const std::string& name,
                const std::optional<IndexDef>& found) {
    std::optional<std::uint8_t> style;
    // The first character decides: m gives style 1, another ASCII character 0. An empty text or a
    // non-ASCII first byte leaves the style unset, and the view keeps its own. The cast matters
    // because a plain char may be signed, which would make high bytes negative and let them pass
    // the test.
    if (const auto view = agent::arg_str_raw(args, "view"); !view.empty() && static_cast<unsigned char>(view[0]) < 0x80)
        style = view[0] == 'm' ? 1 : 0;
    std::optional<IndexMetric> metric;
    const std::string metric_text = agent::arg_str_raw(args, "metric");
    if (const std::string key = agent::loose_key(metric_text); !key.empty()) {
        // A prefix is enough, and the first metric in enum order that starts with it is taken. An
        // ambiguous short text therefore depends on the order of the enum.
        for (std::size_t i = 0; i < engine::indices::kIndexMetricCount && !metric; ++i)
            if (agent::loose_key(engine::indices::metric_info(IndexMetric(i)).label).starts_with(key))
                metric = IndexMetric(i);
        if (!metric)
            return agent::tool_error_result("No metric \"" + metric_text +
                                            "\". Metrics: " + comma_list(metric_labels()) + ".");
    }
    const std::string key = agent::loose_key(name);
    const bool side_by_side = key.empty() || key == "compare";
    if (side_by_side && cx.custom_indices.defs.size() < 2)
        return agent::tool_error_result("Compare needs two indices or more.");
    if (!side_by_side && !found) return no_custom_indices_text(cx, name);

    // The checks end here and the changes begin. A refusal added below this point would leave the
    // tab half switched.
    IndicesView& view = cx.custom_indices.view;
    if (style) view.style = *style;
    if (metric) view.metric = *metric;
    cx.open_bottom_tab(BottomTab::Indices);
    if (side_by_side) {
        view.compare_on = true;
        return agent::tool_text_result("The Indices tab shows every index side by side.");
    }
    view.compare_on = false;
    cx.show_custom_index(found->ticker);
    // Without a weighting period there is nothing to draw yet. The ticker is noted so that the
    // chart can follow later, while the board is shown right away.
    if (found->segments.empty())
        cx.custom_indices.open_when_ready = found->ticker;  // charted once it has a weighting period
    else cx.set_symbol_in_layout(can_write, custom_index_symbol(*found));
    return agent::tool_text_result(found->name + " is on the board and the chart (" + index_symbol_id(*found) + ").");
}

// Checks the name, the symbols and the weighting, then leaves the saving to the import. Nothing
// exists until its searches are done, so the answer comes later.
ToolOutcome index_create(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                         const json& args, const std::string& name, const std::optional<IndexDef>& found) {
    const std::string trimmed(base::trim(name));
    if (trimmed.empty()) return agent::tool_error_result("create needs a \"name\".");
    if (found)
        return agent::tool_error_result("There's already an index called \"" + name +
                                        "\". Use action edit to change it.");
    const auto symbols = named_texts(args, "symbols");
    if (symbols.empty())
        return agent::tool_error_result("create needs \"symbols\", e.g. [\"NSE:MARUTI\", \"NSE:M&M\"].");
    // The limit is tested before the lookups because each text sends its own search.
    if (symbols.size() > kMaxIndexSymbols)
        return agent::tool_error_result("An index takes at most " + std::to_string(kMaxIndexSymbols) +
                                        " symbols at once.");
    Weighting weighting = Weighting::FreeFloat;
    if (const auto text = agent::arg_str_raw(args, "weighting"); !text.empty()) {
        const auto parsed = parse_index_weighting(text);
        if (!parsed) return agent::tool_error_result("weighting is free_float, market_cap or equal.");
        weighting = *parsed;
    }
    return resolve_index_symbols(cx, state, to, symbols, IndexImport{.name = trimmed, .weighting = weighting});
}

// Changes members, name and weighting in one save. def refers to the caller's copy, so it stays
// valid while the list itself is rewritten.
ToolOutcome index_edit(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                       const agent::ReplyAddress& to, const json& args, const IndexDef& def) {
    Weighting weighting = def.weighting;
    if (const auto text = agent::arg_str_raw(args, "weighting"); !text.empty()) {
        const auto parsed = parse_index_weighting(text);
        if (!parsed) return agent::tool_error_result("weighting is free_float, market_cap or equal.");
        weighting = *parsed;
    }
    const auto symbols = named_texts(args, "symbols");
    const auto add = named_texts(args, "add");
    // The limit covers the texts to be looked up, not the members the index already has.
    if (symbols.size() + add.size() > kMaxIndexSymbols)
        return agent::tool_error_result("An index takes at most " + std::to_string(kMaxIndexSymbols) +
                                        " symbols at once.");
    // "symbols" replaces the whole list, so the members start empty; without it they start from
    // the present ones and "add" and "remove" adjust them.
    std::vector<core::Symbol> members = symbols.empty() ? def.members : std::vector<core::Symbol>{};
    std::vector<std::string> not_members;
    for (const auto& text : named_texts(args, "remove"))
        if (std::erase_if(members, [&](const core::Symbol& m) { return member_matches(m, text); }) == 0)
            not_members.push_back(text);
    std::string new_name(base::trim(agent::arg_str_raw(args, "new_name")));
    if (auto refused = text_over_limit("The new name", new_name)) return *refused;
    // A blank new name keeps the present one, so a call can change members or weighting alone.
    if (new_name.empty()) new_name = def.name;
    std::vector<std::string> lookups = symbols;
    lookups.insert(lookups.end(), add.begin(), add.end());
    // Texts to look up make this an asynchronous edit: the remaining members go along in the draft
    // and the import saves them with what it finds. Without lookups the save happens right here.
    if (!lookups.empty())
        return resolve_index_symbols(
            cx, state, to, lookups,
            IndexImport{.name = new_name, .members = std::move(members), .ticker = def.ticker, .weighting = weighting});
    // Removing the last member without adding another is refused here, ahead of the save.
    if (members.empty()) return agent::tool_error_result("An index needs at least one member.");
    auto saved = cx.upsert_custom_index(can_write, def.ticker, new_name, std::move(members), weighting);
    if (!saved) return agent::tool_error_result("Nothing was saved: " + saved.error().message);
    std::string text = new_name + " is saved; the weights update once the data is in.";
    if (!not_members.empty()) text += " Not a member: " + comma_list(not_members) + ".";
    if (cx.custom_indices_save_failing())
        return agent::tool_error_result(new_name + " is changed." + std::string(kUnsaved));
    return agent::tool_text_result(text);
}

// include and exclude: every text must name a member and at least one member
// must stay counted, or nothing is toggled.
ToolOutcome index_toggle(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                         const agent::ReplyAddress& to, const json& args, const IndexDef& def, bool include) {
    std::vector<std::string> not_members, ids;
    for (const auto& text : named_texts(args, "symbols")) {
        const auto member =
            std::ranges::find_if(def.members, [&](const core::Symbol& m) { return member_matches(m, text); });
        if (member == def.members.end()) {
            not_members.push_back(text);
            continue;
        }
        const bool counted = std::ranges::find(def.off, member->id) == def.off.end();
        // Toggling flips the state, so members already in the wanted state are passed over. A
        // member named twice is listed once, because a second flip would undo the first.
        if (counted != include && std::ranges::find(ids, member->id) == ids.end()) ids.push_back(member->id);
    }
    if (!not_members.empty()) return agent::tool_error_result("Not a member: " + comma_list(not_members) + ".");
    if (!include) {
        // Counts the members that are in now and are not about to leave. With members A, B and C,
        // C already left out, excluding A and B leaves 0 and is refused, although C is still on
        // the list.
        const auto stays = std::ranges::count_if(def.members, [&](const core::Symbol& m) {
            return std::ranges::find(def.off, m.id) == def.off.end() && std::ranges::find(ids, m.id) == ids.end();
        });
        if (stays == 0) return agent::tool_error_result("At least one member has to stay in the index.");
    }
    for (const auto& id : ids) cx.toggle_custom_index_member(can_write, def.ticker, id);
    // The save state matters only if something was toggled. A call that changes nothing goes on to
    // the board.
    if (!ids.empty() && cx.custom_indices_save_failing())
        return agent::tool_error_result((include ? "Counted " : "Left out ") + listed_members(ids) + "." +
                                        std::string(kUnsaved));
    return index_answer_or_park(cx, state, to, IndexBoardWait{def.ticker, "", false});
}

ToolOutcome tool_custom_index(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                              const agent::ReplyAddress& to, const json& args) {
    const std::string action = agent::loose_key(agent::arg_str_raw(args, "action"));
    std::string name = agent::arg_str_raw(args, "name");
    if (auto refused = text_over_limit("The name", name)) return *refused;
    // Drops the seven characters that index_symbol_id puts in front, so the symbol from an earlier
    // answer works as a name.
    if (name.size() >= 7 && name.starts_with("CUSTOM:")) name.erase(0, 7);
    // This is a copy, so the name and ticker used in later replies survive an edit or a deletion
    // of the entry.
    const auto found = named_index(cx, name);
    if (action == "list") return index_list_answer(cx);
    if (action == "compare") return index_compare_answer(cx);
    if (action == "open" || action == "show") return index_open(can_write, cx, args, name, found);
    if (action == "create") return index_create(cx, state, to, args, name, found);
    const bool known = action == "get" || action == "edit" || action == "include" || action == "exclude" ||
                       action == "rebalance" || action == "delete";
    // Tested before the index is looked for, so a mistyped action is answered with the valid
    // actions and not with a missing index.
    if (!known)
        return agent::tool_error_result("action is list, get, compare, create, edit, rebalance, delete or open.");
    if (!found) return no_custom_indices_text(cx, name);
    if (action == "get") return index_answer_or_park(cx, state, to, IndexBoardWait{found->ticker, "", false});
    if (action == "edit") return index_edit(can_write, cx, state, to, args, *found);
    if (action == "include" || action == "exclude")
        return index_toggle(can_write, cx, state, to, args, *found, action == "include");
    if (action == "rebalance") {
        cx.rebalance_custom_index(found->ticker);
        return index_answer_or_park(cx, state, to, IndexBoardWait{found->ticker, "", true});
    }
    // Delete is the one action left here: known admits six, and the other five have returned
    // above. An action added to that list needs its own branch before this line, or it would
    // delete the index.
    cx.delete_custom_index(can_write, found->ticker);
    return index_change_answer(cx, "Deleted " + found->name + ".");
}

}  // namespace

void add_custom_index_tool(AgentToolContext& cx, agent::ToolTable& t) {
    // The context is captured by reference and has to outlive both the table and the polls that
    // the handler starts.
    t["custom_index"] = [&cx](core::StoreWrite can_write, agent::AgentState& s, const agent::ReplyAddress& to,
                              const json& a) { return tool_custom_index(can_write, cx, s, to, a); };
}

}  // namespace orv::app
