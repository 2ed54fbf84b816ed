// The agent's screener tool: reads and changes the one setup the Screener tab
// shows, starts a scan and answers with its rows. A call is read whole into a
// new setup first, so a refused one changes nothing.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/result_entries.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/screener/screen_table.hpp"
#include "base/text.hpp"
#include "core/timeframe.hpp"
#include "series/builtins/catalog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// Indexed by the numeric value of ScreenField, so the order must follow that enum. These are the
// keys that answers use, both for filters and for row values.
constexpr std::string_view kFieldKeys[kScreenFieldCount] = {
    "last",       "change", "perf_week", "perf_month", "perf_half", "perf_year", "volume",
    "rel_volume", "rsi",    "sma50",     "sma200",     "atr",       "script"};
// Must stay in the order of kFieldKeys: read_setup_args turns the matching index straight into a
// ScreenField, so an entry out of place would filter on another column.
constexpr std::string_view kFieldNames[kScreenFieldCount] = {"Last",     "Change", "PerfWeek",  "PerfMonth", "PerfHalf",
                                                             "PerfYear", "Volume", "RelVolume", "Rsi",       "Sma50",
                                                             "Sma200",   "Atr",    "Script"};
// The wait given to a run's pending answer; poll has a separate reply for when it runs out.
constexpr auto kScreenerLimit = std::chrono::seconds(180);
// The refusal in read_setup_args spells this number out, so change both together.
constexpr std::size_t kMaxFilters = 64;

// Truncated toward zero; negative and NaN give 0, too large the largest.
std::uint64_t count_of(double v) {
    // Written as a negated comparison because NaN fails every ordering test and so lands here too.
    // 0.5 passes this line and becomes 0 in the cast below.
    if (!(v > 0)) return 0;
    // Casting a double of 2^64 (about 1.845e19) or more to 64 bits is undefined, so the value is
    // capped a little below that point.
    if (v >= 1.8e19) return UINT64_MAX;
    return std::uint64_t(v);
}

// 1.23456 becomes 1.2346.
double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

// Answers both a plain look at the setup and a successful "set". It reads the setup back through
// the context, so after a change it shows what was stored. The preset and watchlist names are
// listed because they are what the "universe" argument is matched against.
json setup_json(core::StoreWrite can_write, AgentToolContext& cx) {
    const ScreenSetup& s = cx.screener_setup(can_write);
    json filters = json::array();
    for (const auto& f : s.filters)
        filters.push_back({{"field", kFieldKeys[std::size_t(f.field)]},
                           {"op", f.op == ScreenOp::Below ? "below" : "above"},
                           {"value", finite_or_null(f.value)}});
    // Stays null when the setup has no script column. The variant holds one alternative at a time,
    // so at most one of the two lines below fills it.
    json script;
    if (const auto* b = std::get_if<ScreenScriptBuiltin>(&s.script)) script = {{"builtin", b->id}, {"plot", b->plot}};
    if (const auto* p = std::get_if<ScreenScriptPine>(&s.script)) script = {{"file", p->file}, {"plot", p->plot}};
    json presets = json::array(), lists = json::array();
    for (const auto& p : lab_symbol_presets()) presets.push_back(p.name);
    for (const auto& l : cx.watchlists.lists) lists.push_back(l.name);
    return {{"fields", kFieldKeys},
            {"filters", std::move(filters)},
            {"presets", std::move(presets)},
            {"script", std::move(script)},
            {"timeframe", s.tf},
            {"universe", cx.screener_universe_name()},
            {"watchlists", std::move(lists)}};
}

// The setup the call's arguments make of `s`, or the refusal.
std::expected<ScreenSetup, std::string> read_setup_args(const AgentToolContext& cx, ScreenSetup s, const json& args) {
    // A missing or empty universe keeps the one in `s`. Watchlists are searched before presets and
    // the first match stays, so a watchlist that shares a preset's name wins.
    if (const std::string text = agent::arg_string(args, "universe"); !text.empty()) {
        const auto presets = lab_symbol_presets();
        // One extra spelling of a preset name is accepted. Only the preset search uses this key;
        // watchlists are compared with the text as it was given.
        const std::string key = agent::loose_key(text == "India large caps" ? "Indian large caps" : text);
        std::optional<Universe> chosen;
        for (const auto& l : cx.watchlists.lists)
            if (!chosen && agent::loose_key(l.name) == agent::loose_key(text)) chosen = engine::WatchlistUniverse{l.id};
        for (const auto& p : presets)
            if (!chosen && agent::loose_key(p.name) == key) chosen = engine::PresetUniverse{p.name};
        if (!chosen) {
            std::vector<std::string> names;
            for (const auto& p : presets) names.push_back(p.name);
            return std::unexpected("No watchlist or preset called \"" + text + "\". Presets: " + comma_list(names) +
                                   ".");
        }
        s.universe = *chosen;
    }
    if (const std::string text = agent::arg_string(args, "timeframe"); !text.empty()) {
        const auto tf = core::parse_timeframe_text(text);
        if (!tf) return std::unexpected("\"" + text + "\" isn't a timeframe.");
        // Stores the formatted form of the parsed timeframe rather than the caller's spelling.
        s.tf = core::format_timeframe(*tf);
    }
    // An array replaces the whole filter list, so an empty one clears it; a missing key or another
    // type leaves the old filters. The new list is built on the side and moved in only after each
    // element has been accepted.
    if (const auto it = args.find("filters"); it != args.end() && it->is_array()) {
        if (it->size() > kMaxFilters) return std::unexpected("At most 64 filters.");
        std::vector<Filter> filters;
        for (const auto& e : *it) {
            // An element that is no object is read as one without keys, so the lookups below need
            // no case of their own. The reference keeps the temporary alive for the loop body.
            const json& f = e.is_object() ? e : json::object();
            const std::string field = agent::arg_string(f, "field");
            const auto key = agent::loose_key(field);
            std::optional<std::size_t> hit;
            // Matches either the name in kFieldNames or the column's label, and the index found
            // becomes the field.
            for (std::size_t i = 0; i < kScreenFieldCount && !hit; ++i)
                if (key == agent::loose_key(kFieldNames[i]) ||
                    key == agent::loose_key(screen_field_label(ScreenField(i))))
                    hit = i;
            if (!hit)
                return std::unexpected(
                    "No screener field \"" + field + "\". Fields: " +
                    comma_list(std::vector<std::string>(std::begin(kFieldKeys), std::end(kFieldKeys))) + ".");
            // Only the three "below" spellings tested further down select Below; a missing or
            // different op means Above.
            const auto op = agent::loose_key(agent::arg_str(f, "op"));
            const auto value = agent::arg_f64(f, "value");
            if (!value) return std::unexpected(std::string("Each filter needs a numeric \"value\"."));
            // A level that is no finite number would pass no row and can't be stored.
            if (!std::isfinite(*value))
                return std::unexpected(fmt::format("A filter's \"value\" must be a finite number, not {}.", *value));
            filters.push_back({ScreenField(*hit),
                               op == "lt" || op == "lessthan" || op == "below" ? ScreenOp::Below : ScreenOp::Above,
                               *value});
        }
        s.filters = std::move(filters);
    }
    // Leaving the key out keeps the current script column. A value that is no object, such as
    // null, clears it, and so does an object with neither "file" nor "builtin". When both are
    // given, "file" wins.
    if (const auto it = args.find("script"); it != args.end()) {
        if (!it->is_object()) {
            s.script = ScreenScriptNone{};
        } else {
            // A missing plot means 0; count_of turns 1.7 into 1 and -3 into 0.
            const std::uint64_t plot = count_of(agent::arg_f64(*it, "plot").value_or(0.0));
            const std::string file = agent::arg_string(*it, "file");
            const std::string builtin = agent::arg_string(*it, "builtin");
            if (!file.empty()) {
                s.script = ScreenScriptPine{file, plot};
            } else if (!builtin.empty()) {
                // The lower-cased id is tried first, and the scan over display names counts only
                // if that found nothing. The setup stores the entry's id whichever way it was
                // found.
                const series::BuiltinEntry* entry = series::find_builtin(base::to_lower(builtin));
                for (const auto& e : series::builtin_catalog())
                    if (!entry && agent::loose_key(e.name) == agent::loose_key(builtin)) entry = &e;
                if (!entry) return std::unexpected("There's no built-in called \"" + builtin + "\".");
                s.script = ScreenScriptBuiltin{entry->id, plot};
            } else {
                s.script = ScreenScriptNone{};
            }
        }
    }
    return s;
}

json results_result(AgentToolContext& cx, std::uint64_t top) {
    return agent::tool_text_result(
        agent::json_pretty(screener_results_json(cx.screener, cx.screener_universe_name(), top)));
}

// "results" reads the rows already there, "set" stores a setup, "run" stores it and scans, and any
// other action, or none, just shows the setup. A run returns either its rows at once or nothing,
// leaving the answer to the pending entry queued at the end.
ToolOutcome tool_screener(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                          const agent::ReplyAddress& to, const json& args) {
    const auto action = agent::arg_str(args, "action");
    const ScreenSetup& current = cx.screener_setup(can_write);
    // Starts no scan, so it can be called while one is loading. A missing or non-numeric "top"
    // means 50 rows.
    if (action == "results")
        return results_result(
            cx, args.contains("top") && agent::arg_f64(args, "top") ? count_of(*agent::arg_f64(args, "top")) : 50);
    if (action != "set" && action != "run")
        return agent::tool_text_result(agent::json_pretty(setup_json(can_write, cx)));
    // The setup is passed by value, so `current` stays as it was until set_screener_setup takes
    // the finished copy.
    auto setup = read_setup_args(cx, current, args);
    if (!setup) return agent::tool_error_result(setup.error());
    // A setup that fails to save ends the call here, before a scan could start.
    if (auto saved = cx.set_screener_setup(can_write, std::move(*setup)); !saved)
        return agent::tool_error_result(saved.error().message);
    if (action == "set") return agent::tool_text_result(agent::json_pretty(setup_json(can_write, cx)));
    if (!cx.start_screener_run(can_write))
        return agent::tool_error_result("\"" + cx.screener_setup(can_write).tf + "\" isn't a timeframe.");
    cx.open_bottom_tab(BottomTab::Screener);
    // With no symbol left to wait for, the rows go back in this call and nothing is queued.
    if (cx.screener.pending == 0) return results_result(cx, 50);
    // Runs after this function has returned, so it captures only the context, by reference, and
    // none of the locals; the context must outlive the pending entry. An empty result means keep
    // waiting. Finished rows are tested before the timeout, so a scan that ends just at the limit
    // still answers with its rows.
    auto poll = [&cx](core::StoreWrite, bool timed_out) -> std::optional<json> {
        if (cx.screener.pending == 0) return results_result(cx, 50);
        if (!timed_out) return std::nullopt;
        return agent::tool_error_result("The screener is still loading (" + cx.screener.status +
                                        "). Call screener with action results later.");
    };
    auto host = cx.make_host();
    // Queues the reply address with the start time and the limit; the empty return below means
    // there is no answer yet.
    state.pending.push_back({to, host->mono(), agent::DataWait{kScreenerLimit, std::move(poll)}});
    return std::nullopt;
}

}  // namespace

// Filters, sorts, then cuts to `top`, while the counts and errors cover more than the rows shown.
// With 120 rows scanned, 30 passing and a top of 10, "symbols" is 120, "passing_filters" is 30 and
// "rows" has 10 entries.
json screener_results_json(const ScreenerState& s, const std::string& universe, std::uint64_t top) {
    // Points into s.rows to avoid copying rows, which holds because `s` isn't changed while this
    // runs.
    std::vector<const ScreenRow*> passing;
    passing.reserve(s.rows.size());
    for (const auto& r : s.rows)
        if (row_passes_filters(r, s.setup.filters)) passing.push_back(&r);
    // Stable, so rows that compare equal keep their order from the scan.
    std::stable_sort(passing.begin(), passing.end(),
                     [](const ScreenRow* a, const ScreenRow* b) { return cmp_screener_change(*a, *b); });
    json rows = json::array();
    for (std::size_t i = 0; i < passing.size() && i < top; ++i) {
        json row = {{"symbol", passing[i]->symbol.id}};
        // A value that isn't finite is left out, so a missing key in a row means there is no
        // number. The range test guards the index into kFieldKeys.
        for (const auto& [field, v] : passing[i]->values)
            if (std::isfinite(v) && std::size_t(field) < kScreenFieldCount)
                row[std::string(kFieldKeys[std::size_t(field)])] =
                    field == ScreenField::Last ? agent::json_price(v, passing[i]->symbol.tick_size) : json(round4(v));
        rows.push_back(std::move(row));
    }
    return {{"errors", screener_error_entries(s.rows)},
            {"fields",
             "change, perf_week, perf_month, sma50, sma200 and atr are percentages; rsi is RSI(14); script is the "
             "script column"},
            {"passing_filters", passing.size()},
            {"rows", std::move(rows)},
            {"status", s.status},
            {"symbols", s.rows.size()},
            {"timeframe", s.setup.tf},
            {"universe", universe}};
}

// The stored function refers to the context, which therefore has to outlive the table.
void add_screener_tool(AgentToolContext& cx, agent::ToolTable& t) {
    t["screener"] = [&cx](core::StoreWrite can_write, agent::AgentState& s, const agent::ReplyAddress& to,
                          const json& a) { return tool_screener(can_write, cx, s, to, a); };
}

}  // namespace orv::app
