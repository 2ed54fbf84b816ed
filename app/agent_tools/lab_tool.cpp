// The agent's strategy-lab tool: reads and changes the lab's one setup,
// starts and stops runs and answers with the lab's own summary. A call is
// read whole into a copy of the setup first, so a refused one changes nothing.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/window_actions.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_presets.hpp"
#include "engine/lab/lab_csv.hpp"
#include "engine/lab/param_range.hpp"
#include "engine/lab/param_rows.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// Limits how long a "run" call waits for its answer, not the run itself, which goes on after the
// limit.
constexpr auto kLabLimit = std::chrono::seconds(600);
// The position in this list is cast to LabMode, so the order must match the enumerators.
constexpr std::string_view kLabModeLabels[] = {"Optimize", "Walk-forward", "Monte Carlo", "Portfolio"};

// A JSON number as a count, its fraction dropped; the form's bounds are put
// on the whole setup afterwards.
std::optional<std::uint64_t> count_arg(const json& args, const char* key) {
    // Text is not accepted, even if it spells a number. NaN and negatives give 0, 2.9 gives 2, and
    // the upper clamp keeps the cast within 64 bits.
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (std::isnan(v)) return std::uint64_t(0);
    return std::uint64_t(std::clamp(v, 0.0, 1e18));
}

// Each range is an object keyed by its kind, except the last case, a bare "Bool", which has no
// figures to report. Float bounds that aren't finite become null.
json range_json(const engine::Range& r) {
    if (const auto* i = std::get_if<engine::IntRange>(&r))
        return {{"Int", {{"from", i->from}, {"step", i->step}, {"to", i->to}}}};
    if (const auto* f = std::get_if<engine::FloatRange>(&r))
        return {
            {"Float",
             {{"from", finite_or_null(f->from)}, {"step", finite_or_null(f->step)}, {"to", finite_or_null(f->to)}}}};
    if (const auto* c = std::get_if<engine::ChoiceRange>(&r)) return {{"Choice", c->values}};
    return "Bool";
}

// Works on its own copy `s`, so returning early with a refusal leaves the lab's setup alone. A
// missing key keeps the value the setup already has.
std::expected<LabSetup, std::string> read_lab_args(AgentToolContext& cx, LabSetup s, const json& args) {
    if (const std::string text = agent::arg_string(args, "mode"); !text.empty()) {
        const auto key = agent::loose_key(text);
        // A mode may be given by its label or by its enumerator name. The bound on `i` guards the
        // names, as the two lists are separate.
        const auto names = variant_names(LabMode{});
        std::optional<std::size_t> hit;
        for (std::size_t i = 0; i < std::size(kLabModeLabels) && !hit; ++i)
            if (key == agent::loose_key(kLabModeLabels[i]) || (i < names.size() && key == agent::loose_key(names[i])))
                hit = i;
        if (!hit)
            return std::unexpected("No lab mode \"" + text + "\": optimize, walk_forward, monte_carlo or portfolio.");
        s.mode = LabMode(*hit);
    }
    if (const auto key = agent::loose_key(agent::arg_str(args, "method")); !key.empty()) {
        if (key == "grid") s.method = SearchMethod::Grid;
        else if (key == "random") s.method = SearchMethod::Random;
        else if (key == "bayesian") s.method = SearchMethod::Bayesian;
        else return std::unexpected("No method \"" + key + "\": grid, random or bayesian.");
    }
    if (const std::string text = agent::arg_string(args, "objective"); !text.empty()) {
        const auto key = agent::loose_key(text);
        // Here too the index found is cast to the enum, so the names must stand in enumerator
        // order.
        const auto names = variant_names(Objective{});
        std::optional<std::size_t> hit;
        for (std::size_t i = 0; i < names.size() && !hit; ++i)
            if (key == agent::loose_key(names[i]) || key == agent::loose_key(engine::objective_label(Objective(i))))
                hit = i;
        if (!hit) return std::unexpected("No objective \"" + text + "\".");
        s.objective = Objective(*hit);
    }
    // Pairs each argument with the field it fills. The pointers lead into the local copy, and two
    // names differ from their fields: "mc_runs" goes to mc.runs and "bars" to port_bars.
    const std::pair<const char*, std::uint64_t*> counts[] = {{"trials", &s.trials},       {"min_trades", &s.min_trades},
                                                             {"in_sample", &s.in_sample}, {"out_sample", &s.out_sample},
                                                             {"mc_runs", &s.mc.runs},     {"bars", &s.port_bars}};
    for (const auto& [key, target] : counts)
        if (auto v = count_arg(args, key)) *target = *v;
    if (auto v = agent::arg_flag(args, "anchored")) s.anchored = *v;
    if (const auto key = agent::loose_key(agent::arg_str(args, "mc_method")); !key.empty())
        s.mc.method = key == "bootstrap" ? McMethod::Bootstrap : McMethod::Shuffle;
    // NaN is skipped, so the earlier percentage stays; other numbers are taken as they are and
    // held to the limits at the end.
    if (const auto it = args.find("ruin_pct"); it != args.end() && it->is_number() && !std::isnan(it->get<double>()))
        s.mc.ruin_pct = it->get<double>();
    if (const std::string text = agent::arg_string(args, "universe"); !text.empty()) {
        // Watchlists are searched first, so a user's list with the same name as a preset wins.
        // Within each group the first match counts.
        std::optional<Universe> chosen;
        for (const auto& l : cx.watchlists.lists)
            if (!chosen && agent::loose_key(l.name) == agent::loose_key(text)) chosen = WatchlistUniverse{l.id};
        // Accepts one alternative spelling of a preset's name, exactly as written. The watchlists
        // above were compared with the text as given.
        const std::string key = agent::loose_key(text == "India large caps" ? "Indian large caps" : text);
        for (const auto& p : lab_symbol_presets())
            if (!chosen && agent::loose_key(p.name) == key) chosen = PresetUniverse{p.name};
        if (!chosen) return std::unexpected("No watchlist or preset called \"" + text + "\".");
        s.universe = *chosen;
    }
    if (const auto it = args.find("params"); it != args.end() && it->is_array()) {
        // The parameter rows depend on the strategy's inputs, so without a loaded strategy the
        // whole call is refused, including the settings read above.
        const auto strategy = cx.lab_strategy_source();
        if (!strategy) return std::unexpected(strategy.error());
        if (!strategy->entry) return std::unexpected(std::string(kLabStillLoading));
        // A reference, so that the edits below reach the setup that is returned; a copy of the
        // rows would lose them.
        auto& rows = engine::lab_param_rows(s, *strategy->entry);
        for (const auto& e : *it) {
            // The conditional yields a value, so `p` binds to a temporary that lives as long as
            // the reference. An element that isn't an object ends up with an empty key.
            const json& p = e.is_object() ? e : json::object();
            std::string key;
            if (const auto k = p.find("input"); k != p.end() && k->is_string()) key = k->get<std::string>();
            else if (const auto k2 = p.find("id"); k2 != p.end() && k2->is_string()) key = k2->get<std::string>();
            // An exact id is tried before the looser match on titles, so a title that resembles
            // another row's id can't take its place.
            auto row = std::ranges::find_if(rows, [&](const ParamRow& r) { return r.id == key; });
            if (row == rows.end())
                row = std::ranges::find_if(
                    rows, [&](const ParamRow& r) { return agent::loose_key(r.title) == agent::loose_key(key); });
            if (row == rows.end())
                return std::unexpected("The strategy has no input \"" + key.substr(0, 80) + "\" the lab can vary.");
            // Naming a row switches it on unless the call says "on": false.
            row->on = agent::arg_flag(p, "on").value_or(true);
            // Missing, non-numeric and NaN values all count as not given, so a call can change one
            // end of a range and keep the other. Rows with neither an int nor a float range change
            // only their on state.
            auto number = [&](const char* k) -> std::optional<double> {
                const auto v = p.find(k);
                if (v == p.end() || !v->is_number() || std::isnan(v->get<double>())) return std::nullopt;
                return v->get<double>();
            };
            if (auto* i = std::get_if<engine::IntRange>(&row->range)) {
                // Rounds to the nearest whole number, so 2.5 gives 3. The clamp stays just inside
                // the int64 limits, beyond which the cast would be undefined.
                auto whole = [](double v) { return std::int64_t(std::clamp(std::round(v), -9.2e18, 9.2e18)); };
                if (auto v = number("from")) i->from = whole(*v);
                if (auto v = number("to")) i->to = whole(*v);
                // A step is at least 1: both 0.4, which rounds to 0, and -5 become 1.
                if (auto v = number("step")) i->step = std::max<std::int64_t>(whole(*v), 1);
            } else if (auto* f = std::get_if<engine::FloatRange>(&row->range)) {
                if (auto v = number("from")) f->from = *v;
                if (auto v = number("to")) f->to = *v;
                // Only the sign is dropped, so -0.5 gives 0.5.
                if (auto v = number("step")) f->step = std::abs(*v);
            }
        }
    }
    // The numbers held to the form's own bounds, as its fields hold them.
    return engine::lab_setup_within_limits(std::move(s));
}

// Describes the setup as it stands after a fresh read, so "set" can answer with what was actually
// stored, limits applied, instead of echoing the call.
json lab_setup_answer(core::StoreWrite can_write, AgentToolContext& cx) {
    cx.read_lab_setup(can_write);
    const LabSetup& s = cx.lab;
    const auto strategy = cx.lab_strategy_source();
    // Becomes a list of rows, or a plain text saying why there are none: the strategy is still
    // loading or couldn't be had.
    json params;
    if (strategy && strategy->entry) {
        // lab_param_rows takes a setup it can modify, so it gets a copy; answering a question
        // mustn't alter the lab.
        LabSetup copy = s;
        params = json::array();
        for (const auto& r : engine::lab_param_rows(copy, *strategy->entry))
            params.push_back({{"id", r.id}, {"on", r.on}, {"range", range_json(r.range)}, {"title", r.title}});
    } else {
        params = strategy ? std::string(kLabStillLoading) : strategy.error();
    }
    // The else branch relies on Universe having just these two kinds; with a third, std::get would
    // throw.
    std::string universe;
    if (const auto* w = std::get_if<WatchlistUniverse>(&s.universe))
        universe = "Watchlist(" + std::to_string(w->id) + ")";
    else universe = "Preset(\"" + std::get<PresetUniverse>(s.universe).name + "\")";
    // The enum values index their name lists directly, so those lists must follow the enumerators'
    // order. The strategy is null when there is none.
    return {{"anchored", s.anchored},
            {"in_sample", s.in_sample},
            {"method", variant_names(SearchMethod{})[std::size_t(s.method)]},
            {"min_trades", s.min_trades},
            {"mode", variant_names(LabMode{})[std::size_t(s.mode)]},
            {"monte_carlo",
             {{"method", variant_names(McMethod{})[std::size_t(s.mc.method)]},
              {"ruin_pct", finite_or_null(s.mc.ruin_pct)},
              {"runs", s.mc.runs},
              {"seed", s.mc.seed}}},
            {"objective", variant_names(Objective{})[std::size_t(s.objective)]},
            {"out_sample", s.out_sample},
            {"params", std::move(params)},
            {"portfolio_bars", s.port_bars},
            {"portfolio_universe", universe},
            {"status", cx.lab_state.status},
            {"strategy", strategy ? json(strategy->name) : json()},
            {"trials", s.trials}};
}

// Goes through text because the summary is built with a different JSON type. Parsing runs with
// exceptions off, so bad text gives a discarded value, which becomes an error result.
json lab_results(const AgentToolContext& cx) {
    const auto text = base::json::to_compact(cx.lab_summary());
    const auto doc = json::parse(text, nullptr, false);
    return doc.is_discarded() ? agent::tool_error_result("The lab's summary didn't read.") : doc;
}

// Puts one scored optimizer result's inputs on the chart's strategy, by its
// rank in the lab's order (1 is the best).
json apply_lab_result(AgentToolContext& cx, const json& args) {
    // Holds the last optimizer run that gave an outcome; without one there is nothing to rank.
    const auto& done = cx.lab_state.optimizer;
    if (!done) return agent::tool_error_result("Run the optimizer first.");
    // A missing rank, or one of 1 or less, means the best result. Otherwise rank 3 gives index 2
    // and 2.9 gives index 1. A rank from 1e15 up becomes SIZE_MAX instead of being cast, and the
    // bounds check below refuses it.
    std::size_t index = 0;
    if (const auto rank = agent::arg_f64(args, "rank"); rank && *rank > 1)
        index = *rank >= 1e15 ? SIZE_MAX : std::size_t(*rank) - 1;
    const auto& results = done->outcome.results;
    // A NaN score marks a result that has none, so its inputs are not applied.
    if (index >= results.size() || std::isnan(results[index].score))
        return agent::tool_error_result("There's no scored result at that rank.");
    const auto& result = results[index];
    // Taken from the setup stored with the run, not from cx.lab, which may have been edited since.
    // The values pair with these parameters by position.
    const auto& params = done->setup.params;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < params.size() && i < result.values.size(); ++i)
        parts.push_back(params[i].title + " " + engine::lab_value_text(result.values[i]));
    const auto values = result.values;
    cx.apply_lab_inputs(params, values);
    // apply_lab_inputs reports through the status text: anything but kLabApplied is the reason it
    // failed, and is passed on as the error.
    if (cx.lab_state.status != kLabApplied) return agent::tool_error_result(cx.lab_state.status);
    return agent::tool_text_result("Applied " + comma_list(parts) + " to the strategy on the chart.");
}

// Handles every action. Only a started run returns an empty outcome, its answer following from the
// pending list; the rest answer at once.
ToolOutcome tool_strategy_lab(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                              const agent::ReplyAddress& to, const json& args) {
    const auto action = agent::arg_str(args, "action");
    // Read before any action is looked at, so that changes are laid over the current setup.
    cx.read_lab_setup(can_write);
    if (action == "results") return lab_results(cx);
    if (action == "stop") {
        cx.stop_lab_run();
        return agent::tool_text_result("Stopped.");
    }
    if (action == "apply") return apply_lab_result(cx, args);
    // An empty or unknown action only shows the setup.
    if (action != "set" && action != "run")
        return agent::tool_text_result(agent::json_pretty(lab_setup_answer(can_write, cx)));
    // Both "set" and "run" read the arguments, so a run can carry its own changes and needs no
    // "set" beforehand.
    auto setup = read_lab_args(cx, cx.lab, args);
    if (!setup) return agent::tool_error_result(setup.error());
    if (auto saved = cx.set_lab_setup(can_write, std::move(*setup)); !saved)
        return agent::tool_error_result(saved.error().message);
    if (action == "set") return agent::tool_text_result(agent::json_pretty(lab_setup_answer(can_write, cx)));
    if (cx.lab_busy()) return agent::tool_error_result("The lab is already running.");
    cx.start_lab_run(can_write);
    cx.open_bottom_tab(BottomTab::Lab);
    // If the lab isn't busy right after the start, no run is under way, and the status says why.
    if (!cx.lab_busy()) return agent::tool_error_result(cx.lab_state.status);
    // Returning nothing keeps the call waiting. Whether the run has ended is checked before the
    // timeout, so one that finishes right at the limit still delivers its results. `cx` is held by
    // reference and must outlive the wait.
    auto poll = [&cx](core::StoreWrite, bool timed_out) -> std::optional<json> {
        if (!cx.lab_busy()) return lab_results(cx);
        if (!timed_out) return std::nullopt;
        return agent::tool_text_result(
            "The Strategy Lab is still running. Call strategy_lab with action results later.");
    };
    auto host = cx.make_host();
    // The current monotonic time is stored with the limit as the start of the wait, and `to` says
    // where the late answer goes.
    state.pending.push_back({to, host->mono(), agent::DataWait{kLabLimit, std::move(poll)}});
    return std::nullopt;
}

}  // namespace

void add_lab_tool(AgentToolContext& cx, agent::ToolTable& t) {
    // Captures `cx` by reference, so the context must live as long as the table.
    t["strategy_lab"] = [&cx](core::StoreWrite can_write, agent::AgentState& s, const agent::ReplyAddress& to,
                              const json& a) { return tool_strategy_lab(can_write, cx, s, to, a); };
}

}  // namespace orv::app
