// The agent's tools over the active chart: what it shows, its bars, its
// interval and its built-in studies. Each changes the chart only through the
// chart's own functions.
#include "app/agent_tools/agents.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/indicator_listing.hpp"
#include "agent/tools/results.hpp"
#include "agent/tools/server.hpp"
#include "app/agent_tools/result_entries.hpp"
#include "app/agent_tools/script_tools.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/chart/mod/chart_type_names.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/mod/chart_lookups.hpp"
#include "base/text.hpp"
#include "series/builtins/catalog.hpp"

#include <cmath>
#include <limits>

namespace orv::app {

using agent::ReplyAddress;
using agent::ToolOutcome;
using nlohmann::json;

namespace {

// Stands in for a start time when a call names none. As the largest 64-bit value, no bar can begin
// after it.
constexpr std::int64_t kAnyBars = std::numeric_limits<std::int64_t>::max();

// Maps each plot's title to its value. Titles are the keys, so if two plots share one, the later
// value replaces the earlier. A study without plot values gives an empty object, which differs
// from the null get_chart_json writes for a failed script.
json latest_values_json(const StudyEntry& study, std::size_t bars, int precision) {
    json out = json::object();
    for (auto& [title, value] : plot_value_entries(study, bars, precision)) out[title] = std::move(value);
    return out;
}

}  // namespace

// Describes the active chart without changing anything. Null marks what doesn't apply, such as the
// script file of a built-in study, so most keys are present in every answer.
json get_chart_json(const AgentToolContext& cx) {
    const Chart& chart = cx.active.chart;
    json out;
    out["symbol"] = chart.symbol.id;
    out["description"] = chart.symbol.description;
    out["currency"] = chart.symbol.currency;
    out["kind"] = asset_kind_name(chart.symbol.kind);
    out["timeframe"] = core::format_timeframe(chart.tf);
    // The exception is chart_type: it is left out altogether when no table entry has the chart's
    // kind.
    for (const auto& n : kChartTypeNames)
        if (n.type == chart.style.kind) out["chart_type"] = n.label;
    out["bars_loaded"] = chart.bars.size();
    // The list of slots can be empty while there is still the active chart, so the count never
    // falls below one.
    out["charts_in_layout"] = std::max<std::size_t>(1, cx.chart_slots.size());
    json last = json::array();
    const int precision = chart_price_decimals(chart);
    // Takes up to three bars, oldest first: with 10 loaded it starts at index 7, with 2 at index
    // 0. The test guards the subtraction, which on an unsigned size would wrap to a huge number
    // for fewer than three bars.
    for (std::size_t i = chart.bars.size() > 3 ? chart.bars.size() - 3 : 0; i < chart.bars.size(); ++i)
        last.push_back(bar_json(chart.bars[i], precision));
    out["last_bars"] = std::move(last);
    json studies = json::array();
    for (const auto& study : chart.studies) {
        // A study belongs to a script when that script's study_id names it; no match means it is a
        // built-in.
        auto script =
            std::ranges::find_if(cx.active.scripts, [&](const ChartScript& s) { return s.study_id == study.id; });
        const bool is_script = script != cx.active.scripts.end();
        // A script stopped by its error has no values to read: only its words.
        const bool failed = is_script && script_stopped_error(*script);
        // The kind is the script's own text if it has one, and "indicator" otherwise.
        studies.push_back(
            {{"title", study_title(study, true)},
             {"visible", study.visible},
             {"kind", is_script && !script->kind_text.empty() ? script->kind_text : std::string("indicator")},
             {"script_file", is_script ? json(script->path) : json()},
             {"error", failed ? json(*script->error) : json()},
             {"latest_values", failed ? json() : latest_values_json(study, chart.bars.size(), precision)}});
    }
    out["studies"] = std::move(studies);
    // The loop above only meets scripts that have a study on the chart. This is given all of the
    // slot's scripts, so those without one can be reported too.
    out["scripts_not_on_chart_because_of_errors"] = script_error_entries(cx.active.scripts);
    const auto& editor = cx.editor;
    // A read-only document is not offered as the file being edited, and neither is an index
    // outside the list.
    const bool editing = editor.active_doc < editor.docs.size() && !editor.docs[editor.active_doc].read_only;
    out["editor_file"] = editing ? json(editor.docs[editor.active_doc].path) : json();
    return out;
}

namespace {

ToolOutcome get_bars(AgentToolContext& cx, agent::AgentState& state, const ReplyAddress& to, const json& args) {
    const auto request = agent::bars_request(args);
    auto host = cx.make_host();
    // A parked call returns no outcome now; its answer comes later. It is parked under its own
    // name and arguments, so the bars asked for aren't lost. Only a call that wasn't parked goes
    // on to read the chart.
    if (agent::park_tool_call(state, *host, to, request.from.value_or(kAnyBars), "get_bars", args)) return std::nullopt;
    const auto& bars = cx.active.chart.bars;
    if (bars.empty()) return agent::tool_error_result("The chart has no bars yet.");
    return agent::tool_text_result(agent::bars_csv(bars, request, chart_price_decimals(cx.active.chart)));
}

ToolOutcome set_timeframe(AgentToolContext& cx, agent::AgentState& state, const ReplyAddress& to, const json& args) {
    const auto text = agent::arg_string(args, "timeframe");
    const auto tf = core::parse_timeframe_text(text);
    if (!tf) return agent::tool_error_result("\"" + text + "\" isn't a timeframe. Try 1m, 15m, 1h, 4h, 1D or 1W.");
    // The interval changes before the call is parked, so any waiting is for the chart in its new
    // state.
    cx.set_interval(tf->count, tf->unit);
    const std::string confirmation = "The chart is on " + core::format_timeframe(*tf) + " now.";
    auto host = cx.make_host();
    // What is parked is the finished sentence under "_say", not "set_timeframe" with its
    // arguments, so answering later doesn't set the interval a second time.
    if (agent::park_tool_call(state, *host, to, kAnyBars, "_say", {{"text", confirmation}})) return std::nullopt;
    return agent::tool_text_result(confirmation);
}

// By id, then by exact name, then by a name holding the text, all without case.
const series::BuiltinEntry* find_indicator(std::string_view wanted) {
    const std::string lower = base::to_lower(wanted);
    const auto& all = series::builtin_catalog();
    // Each step receives what the one before found, which keeps an id ahead of an exact name and
    // an exact name ahead of a partial one.
    const series::BuiltinEntry* found = find_named_entry(series::find_builtin(lower), all, lower);
    return find_named_entry_fuzzy(found, all, lower);
}

ToolOutcome add_indicator(AgentToolContext& cx, const json& args) {
    const auto id = agent::arg_string(args, "id");
    // An empty id skips the search, since an empty text is contained in any name and the partial
    // match could pick an arbitrary entry.
    const auto* entry = id.empty() ? nullptr : find_indicator(id);
    if (!entry) return agent::tool_error_result("There's no built-in called \"" + id + "\". Try list_indicators.");
    cx.add_study(*entry);
    return agent::tool_text_result("Added " + entry->name + " to the chart.");
}

ToolOutcome remove_from_chart(AgentToolContext& cx, const json& args) {
    const auto name = agent::arg_string(args, "name");
    const auto id = find_chart_study(cx.active, name);
    // An empty error means no match and gets its message here; a filled one already explains which
    // studies the name could mean.
    if (!id)
        return agent::tool_error_result(id.error().empty() ? "Nothing called \"" + name + "\" is on the chart."
                                                           : id.error());
    Chart& chart = cx.active.chart;
    // The id can come from a script's record and not from the list of studies, so the study itself
    // is looked up again and may be missing.
    auto* study = find_study(chart, *id);
    if (!study) return agent::tool_error_result("That study just went away.");
    // The title is copied before the removal, after which the study pointer must no longer be
    // used.
    const std::string title = study_title(*study, true);
    remove_study(chart, *id);
    return agent::tool_text_result("Removed " + title + ".");
}

}  // namespace

// Builds the table from tool name to handler. The handlers keep a reference to cx, so it must
// outlive the table; app_agents stores both in the same object.
agent::ToolTable app_agent_tools(AgentToolContext& cx) {
    agent::ToolTable t;
    t["get_chart"] = [&cx](core::StoreWrite, agent::AgentState&, const ReplyAddress&, const json&) -> ToolOutcome {
        return agent::tool_text_result(agent::json_pretty(get_chart_json(cx)));
    };
    t["get_bars"] = [&cx](core::StoreWrite, agent::AgentState& s, const ReplyAddress& to, const json& a) {
        return get_bars(cx, s, to, a);
    };
    t["set_timeframe"] = [&cx](core::StoreWrite, agent::AgentState& s, const ReplyAddress& to, const json& a) {
        return set_timeframe(cx, s, to, a);
    };
    // Needs no context: the list depends on the query alone and not on the chart.
    t["list_indicators"] = [](core::StoreWrite, agent::AgentState&, const ReplyAddress&, const json& a) -> ToolOutcome {
        return agent::tool_text_result(agent::list_indicators_text(agent::arg_str(a, "query")));
    };
    t["add_indicator"] = [&cx](core::StoreWrite, agent::AgentState&, const ReplyAddress&, const json& a) {
        return add_indicator(cx, a);
    };
    t["remove_from_chart"] = [&cx](core::StoreWrite, agent::AgentState&, const ReplyAddress&, const json& a) {
        return remove_from_chart(cx, a);
    };
    // The remaining groups add their tools to this same table and are given the same cx, so it has
    // to stay alive for them as well.
    add_symbol_tools(cx, t);
    add_view_tools(cx, t);
    add_watchlist_tool(cx, t);
    add_alert_tool(cx, t);
    add_screener_tool(cx, t);
    add_panel_tools(cx, t);
    add_drawing_tool(cx, t);
    add_seasonality_tool(cx, t);
    add_strategy_settings_tool(cx, t);
    add_market_tool(cx, t);
    add_chart_view_tool(cx, t);
    add_paper_tool(cx, t);
    add_lab_tool(cx, t);
    add_script_tools(cx, t);
    add_report_tools(cx, t);
    add_custom_index_tool(cx, t);
    return t;
}

}  // namespace orv::app
