// The agent's alerts tool: lists the user's alerts and creates, deletes,
// pauses and resumes them through the alerts' own store, answering with what
// the store did. A price alert on another symbol waits for that symbol to be
// found, so that a mistyped one is refused instead of never firing.
#include "app/agent_tools/script_tools.hpp"
#include "core/symbol_text.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/chart/mod/studies.hpp"
#include "base/text.hpp"
#include "core/timeframe.hpp"
#include "engine/alerts/alert_check.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_trigger.hpp"

#include <cmath>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// The spellings are compared after loose_key has reduced the text, so a new one must be added here
// in that reduced form. Whatever matches no list, a missing "op" included, becomes a plain
// Crossing instead of an error.
engine::AlertOp alert_op_arg(const json& args) {
    const auto k = agent::loose_key(agent::arg_str(args, "op"));
    if (k == "up" || k == "crossesup" || k == "crossingup") return engine::AlertOp::CrossingUp;
    if (k == "down" || k == "crossesdown" || k == "crossingdown") return engine::AlertOp::CrossingDown;
    if (k == "gt" || k == "above" || k == "greaterthan") return engine::AlertOp::GreaterThan;
    if (k == "lt" || k == "below" || k == "lessthan") return engine::AlertOp::LessThan;
    return engine::AlertOp::Crossing;
}

// Once has no spelling of its own: it is the fallback, so an unknown word gives the alert that
// fires least, not one that repeats.
engine::AlertFreq alert_freq_arg(const json& args) {
    const auto k = agent::loose_key(agent::arg_str(args, "freq"));
    if (k == "onceperbar") return engine::AlertFreq::OncePerBar;
    if (k == "onceperbarclose") return engine::AlertFreq::OncePerBarClose;
    if (k == "everytime") return engine::AlertFreq::EveryTime;
    return engine::AlertFreq::Once;
}

// A whole, non-negative id: 7 and "7" mean alert 7; 7.9, -3 and true mean none.
std::optional<std::int64_t> whole_id_arg(const json& args, std::string_view key) {
    const auto v = agent::arg_f64(args, key);
    // The checks come before the cast because converting a NaN, an infinity or a number too large
    // for std::int64_t is undefined. 9.0e15 lies just under 2^53, up to which a double holds every
    // whole number exactly, so an id that passes is converted without rounding. 7.9 fails because
    // its floor is 7.
    if (!v || !std::isfinite(*v) || *v < 0 || *v != std::floor(*v) || *v > 9.0e15) return std::nullopt;
    return std::int64_t(*v);
}

json alerts_list_json(const AgentToolContext& cx) {
    json out = json::array();
    for (const auto& e : cx.alerts.runtime.alerts) {
        const auto& a = e.alert;
        // Stays JSON null for an alert that has not fired, and also when its time formats to an
        // empty text, so the key is present in every entry.
        json last;
        if (a.last_fired) {
            const auto t = agent::fmt_iso_time_ms(*a.last_fired);
            if (!t.empty()) last = t;
        }
        out.push_back({{"active", a.active},
                       {"condition", engine::alert_condition_text(a.condition)},
                       {"fired", a.fired},
                       {"id", a.id},
                       {"last_fired", last},
                       {"name", a.name},
                       {"symbol", a.symbol}});
    }
    return out;
}

// Stores the new alert and answers with what the store did.
json store_new_alert(core::StoreWrite can_write, AgentToolContext& cx, engine::Alert alert) {
    cx.refresh_alert_spec(alert);
    // Built before the save, since the alert is moved into the store call and its symbol and
    // condition can't be read afterwards. The text is only sent once the save has succeeded.
    const std::string text = "Alert on " + alert.symbol + ": " + engine::alert_condition_text(alert.condition) + ".";
    if (auto saved = engine::alert_to_json(can_write, cx.alerts.runtime, cx.workspace, std::move(alert)); !saved)
        return agent::tool_error_result("Couldn't save the alert: " + saved.error().message);
    return agent::tool_text_result(text);
}

// Takes one of three ways: a price alert on the chart's own symbol is stored at once, one on
// another symbol is parked until its search ends, and an alert on a study's plot is stored at
// once. "symbol" is read for price alerts only; a plot alert takes the chart's symbol.
ToolOutcome create_alert(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                         const agent::ReplyAddress& to, const json& args) {
    Chart& chart = cx.active.chart;
    engine::Alert alert;
    alert.name = agent::arg_string(args, "name");
    alert.message = agent::arg_string(args, "message");
    if (auto refused = text_over_limit("The name", alert.name)) return *refused;
    if (auto refused = text_over_limit("The message", alert.message)) return *refused;
    // Taken from the chart at the time of the call, also for an alert on another symbol. A parked
    // alert keeps it even if the chart changes timeframe during the search.
    alert.tf = core::format_timeframe(chart.tf);
    alert.freq = alert_freq_arg(args);
    const auto op = alert_op_arg(args);
    const std::string indicator = agent::arg_string(args, "indicator");
    if (indicator.empty()) {
        const auto value = agent::arg_f64(args, "value");
        if (!value) return agent::tool_error_result("A price alert needs \"value\".");
        alert.condition = engine::condition::Price{op, *value};
        // Checked ahead of the symbol, so a bad condition is refused at once and no search is sent
        // for it.
        if (auto ok = engine::check_alert_condition(alert.condition); !ok)
            return agent::tool_error_result(ok.error().message);
        const std::string symbol = agent::arg_string(args, "symbol");
        // This comparison respects case. The chart's own id typed in another case goes through the
        // search, where case is ignored.
        if (symbol.empty() || symbol == chart.symbol.id) {
            alert.symbol = chart.symbol.id;
            alert.sym = chart.symbol;
            return store_new_alert(can_write, cx, std::move(alert));
        }
        // Only a result whose id or ticker is the text counts: the first of a
        // loose search would put the alert on some other symbol.
        const std::uint64_t number = send_agent_search(cx, symbol);
        // The poll owns the half-made alert and is mutable so that it can move it into the store.
        // It does so at most once, as the answer it then returns ends the wait. The right to write
        // is the one passed to each poll, not the one from the call that parked it. `cx` is held
        // by reference and must outlive the pending entry.
        auto poll = [&cx, number, symbol, alert = std::move(alert)](core::StoreWrite can_write,
                                                                    bool timed_out) mutable -> std::optional<json> {
            auto found = take_agent_search(cx, number, timed_out);
            if (!found) return std::nullopt;
            auto pick = choose_search_result(symbol, found->symbols);
            const std::string upper = base::to_upper(symbol);
            // choose_search_result falls back to the first result, so its pick is tested again
            // here. If "ABC" finds only a symbol with the ticker "ABCD", that one is picked but
            // not exact, and the call is refused. With no results, `pick` is empty and the test
            // stops there.
            const bool exact =
                pick && (base::to_upper(pick->id) == upper || base::to_upper(core::symbol_ticker(pick->id)) == upper);
            if (!exact) {
                // An unfinished search proves nothing about the symbol, so the agent is told to
                // try again, not that the symbol doesn't exist.
                if (!found->complete)
                    return agent::tool_error_result("The symbol search for \"" + symbol +
                                                    "\" found nothing in time. Try again.");
                return agent::tool_error_result("There's no symbol \"" + symbol + "\"; search_symbols lists the ids.");
            }
            alert.symbol = pick->id;
            alert.sym = *pick;
            return store_new_alert(can_write, cx, std::move(alert));
        };
        auto host = cx.make_host();
        state.pending.push_back({to, host->mono(), agent::DataWait{kAgentSearchLimit, std::move(poll)}});
        // No outcome yet: the entry in `state.pending` answers to the address `to` later.
        return std::nullopt;
    }
    const auto uid = find_chart_study(cx.active, indicator);
    if (!uid)
        return agent::tool_error_result(uid.error().empty() ? "\"" + indicator + "\" isn't on the chart."
                                                            : uid.error());
    // The uid is looked up again for the study itself, and both the pointer and its entry are
    // tested before the dereference below.
    const StudyEntry* study = find_study(chart, *uid);
    if (!study || !study->instance.entry) return agent::tool_error_result("That study just went away.");
    const auto& entry = *study->instance.entry;
    // Plot 0 is the fallback below, so the list must hold at least one.
    if (entry.plots.empty()) return agent::tool_error_result(entry.short_name + " has no plots to alert on.");
    const std::string plot_key = agent::loose_key(agent::arg_str(args, "plot"));
    // A "plot" that is missing or matches no title leaves the first plot chosen. Of two equal
    // titles the earlier wins.
    std::size_t plot = 0;
    for (std::size_t i = 0; i < entry.plots.size(); ++i)
        if (agent::loose_key(entry.plots[i].title) == plot_key) {
            plot = i;
            break;
        }
    // Named by the study's saved key, as the dialog's alerts are; the running id is not stored.
    engine::condition::Plot cond{0,  entry.short_name, plot,       entry.short_name + " " + entry.plots[plot].title,
                                 op, std::nullopt,     study->key, entry.source_digest};
    // A "value" that is given but no finite number is refused, as in the dialog,
    // never taken as "compare with the close".
    if (args.is_object() && args.contains("value") && !args["value"].is_null()) {
        const auto v = agent::arg_f64(args, "value");
        if (!v) return agent::tool_error_result(std::string(engine::kEnterValue));
        cond.value = *v;
    }
    alert.condition = std::move(cond);
    if (auto ok = engine::check_alert_condition(alert.condition); !ok)
        return agent::tool_error_result(ok.error().message);
    alert.symbol = chart.symbol.id;
    alert.sym = chart.symbol;
    return store_new_alert(can_write, cx, std::move(alert));
}

ToolOutcome tool_alerts(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                        const agent::ReplyAddress& to, const json& args) {
    const auto action = agent::arg_str(args, "action");
    if (action == "create") return create_alert(can_write, cx, state, to, args);
    // An unknown or missing action ends in the list, so a misspelt one changes nothing.
    if (action != "delete" && action != "pause" && action != "resume")
        return agent::tool_text_result(agent::json_pretty(alerts_list_json(cx)));
    const auto id = whole_id_arg(args, "id");
    const auto& list = cx.alerts.runtime.alerts;
    // `!id` is tested first, as the lambda dereferences it. A malformed id and an unknown one get
    // the same answer, and neither reaches the store.
    if (!id || std::ranges::none_of(list, [&](const engine::AlertEntry& e) { return e.alert.id == *id; }))
        return agent::tool_error_result("No alert with that id.");
    if (action == "delete") {
        if (auto gone = engine::delete_alert(can_write, cx.alerts.runtime, cx.workspace, *id); !gone)
            return agent::tool_error_result("Couldn't delete the alert: " + gone.error().message);
        return agent::tool_text_result("Deleted.");
    }
    // Only "pause" and "resume" get this far, so anything but "resume" means pause.
    const bool resume = action == "resume";
    if (auto saved = cx.set_alert_active(can_write, *id, resume); !saved)
        return agent::tool_error_result("Couldn't save the alert: " + saved.error().message);
    return agent::tool_text_result(resume ? "Resumed." : "Paused.");
}

}  // namespace

// The stored function keeps a reference to `cx`, which must live as long as the table can be
// called.
void add_alert_tool(AgentToolContext& cx, agent::ToolTable& t) {
    t["alerts"] = [&cx](core::StoreWrite can_write, agent::AgentState& s, const agent::ReplyAddress& to,
                        const json& a) { return tool_alerts(can_write, cx, s, to, a); };
}

}  // namespace orv::app
