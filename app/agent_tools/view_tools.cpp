// The agent's tools that drive what the user sees: bar replay on the active
// chart, one study's inputs and visibility, and a script shown in the editor.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/results.hpp"
#include "agent/tools/server.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/motion.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// A chart whose replay is still waiting for its start to be picked counts as not replaying.
json replay_status_json(const Chart& chart) {
    if (!chart.replay || chart.replay->picking_start) return {{"replaying", false}};
    const auto& r = *chart.replay;
    // Speed and cursor are capped before use: the speed so it can't index past the table, the
    // cursor so the unsigned subtraction can't wrap. With 100 bars and the cursor at 40, 60 are
    // left; at 105 it is 0.
    json out = {{"replaying", true},
                {"playing", r.playing},
                {"speed", kReplaySpeeds[std::min<std::size_t>(r.speed, kReplaySpeeds.size() - 1)].label},
                {"bars_left", r.full_bars.size() - std::min(r.cursor, r.full_bars.size())}};
    if (!chart.bars.empty()) out["current_bar"] = bar_json(chart.bars.back(), chart_price_decimals(chart));
    return out;
}

// Asks for more than the status does: the replay must also hold bars. Step, play and pause depend
// on it before they touch the replay.
bool replay_running(const Chart& chart) {
    return chart.replay && !chart.replay->picking_start && !chart.replay->full_bars.empty();
}

// Start can park the call until bars are there; the other actions answer at once. An unknown or
// missing action falls through to the status at the end.
ToolOutcome replay_tool(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                        const json& args) {
    Chart& chart = cx.active.chart;
    const auto action = agent::arg_str(args, "action");
    if (action == "start") {
        // The key is checked first because indexing a constant JSON object with a missing key is
        // undefined.
        const auto time = args.contains("time") ? agent::parse_tool_time(args["time"]) : std::nullopt;
        if (!time) return agent::tool_error_result("start needs \"time\": the last bar to show before stepping.");
        // An earlier replay is ended before the chart's bars are counted for the new start.
        if (chart.replay) stop_chart_replay(chart);
        auto host = cx.make_host();
        // When the call is parked, the empty outcome means that its answer comes later. The checks
        // below run only when it was not.
        if (agent::park_tool_call(state, *host, to, *time, "replay", args)) return std::nullopt;
        if (chart.bars.empty()) return agent::tool_error_result("The chart has no bars yet.");
        const std::size_t through = agent::count_bars_through(chart.bars, time);
        // Turns the count of bars up to the time into the index of the last one: 40 bars give 39.
        // A time before the first bar gives 0, so the replay starts at that bar.
        const std::size_t k = through == 0 ? 0 : through - 1;
        // With 100 bars, index 99 leaves nothing to step to, so the start is refused; 98 is the
        // last one accepted.
        if (k + 1 >= chart.bars.size()) return agent::tool_error_result("That's the latest bar; start earlier.");
        start_chart_replay_at(chart, k);
        return agent::tool_text_result(agent::json_pretty(replay_status_json(chart)));
    }
    if (action == "stop") {
        stop_chart_replay(chart);
        return agent::tool_text_result("Replay over; the chart is live again.");
    }
    if (action == "step" || action == "play" || action == "pause") {
        if (!replay_running(chart)) return agent::tool_error_result("Start a replay first.");
        if (action == "step") {
            const double want = agent::arg_f64(args, "bars").value_or(1.0);
            // NaN is replaced first, since clamp would let it through and casting it to an integer
            // is undefined. A missing count is 1, 2.7 becomes 2, 0 becomes 1 and 5000 becomes
            // 1000.
            const auto count = std::size_t(std::clamp(std::isnan(want) ? 1.0 : want, 1.0, 1000.0));
            std::size_t stepped = 0;
            while (stepped < count && step_chart_replay(chart)) ++stepped;
            // Taken after the stepping, so it describes the new position. The count beside it can
            // be lower than asked, because the loop ends as soon as a step fails.
            json status = replay_status_json(chart);
            status["stepped"] = stepped;
            return agent::tool_text_result(agent::json_pretty(status));
        }
        // Play and pause differ only in this flag; a speed given with either one is applied.
        chart.replay->playing = action == "play";
        std::string speed(agent::arg_str(args, "speed"));
        while (speed.ends_with(" per bar")) speed.resize(speed.size() - 8);
        // Only an exact label changes the speed. With an unknown or missing one the loop ends
        // without a match and the old speed stays.
        for (std::size_t i = 0; i < kReplaySpeeds.size(); ++i)
            if (speed == kReplaySpeeds[i].label) {
                chart.replay->speed = std::uint8_t(i);
                break;
            }
        return agent::tool_text_result(agent::json_pretty(replay_status_json(chart)));
    }
    return agent::tool_text_result(agent::json_pretty(replay_status_json(chart)));
}

// An agent's value for one input, converted by the input's kind; nothing
// when it cannot be used.
std::optional<series::InputValue> input_value(const series::InputSpec& spec, const json& value) {
    // A string is used as it is and anything else as its JSON text, so 14 becomes "14" and true
    // becomes "true". Choices and free text can then be given as either type.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    // Also takes numbers sent as text, by wrapping the text in a small object that the shared
    // argument reader understands.
    auto number = [&]() -> std::optional<double> {
        if (value.is_number()) return value.get<double>();
        return agent::arg_f64(json{{"v", text}}, "v");
    };
    switch (spec.kind) {
        case series::InputKind::Int: {
            const auto n = number();
            if (!n) return std::nullopt;
            double r = std::isnan(*n) ? 0.0 : std::round(*n);
            // Keeps the value within what 64 bits can hold, as casting a larger double is
            // undefined. The input's own range comes after it: 14.6 rounds to 15 and ends as 10
            // when the maximum is 10.
            r = std::clamp(r, -9.2e18, 9.2e18);
            return std::clamp(std::int64_t(r), spec.int_min, std::max(spec.int_min, spec.int_max));
        }
        case series::InputKind::Float: {
            const auto n = number();
            if (!n) return std::nullopt;
            // clamp needs its upper limit to be no lower than its lower one, so an input whose
            // maximum lies below its minimum is held at the minimum.
            return std::clamp(*n, spec.float_min, std::max(spec.float_min, spec.float_max));
        }
        case series::InputKind::Bool:
            if (value.is_boolean()) return value.get<bool>();
            // Only these exact spellings count; 1, "yes" or "True" can't be used.
            if (text == "true" || text == "false") return text == "true";
            return std::nullopt;
        // Compared without regard to ASCII case, but the option's own spelling is returned, so the
        // study gets a value from its list.
        case series::InputKind::Choice:
            for (const auto& option : spec.options)
                if (base::ascii_upper(option) == base::ascii_upper(text)) return option;
            return std::nullopt;
        // Passed on as text without a check of what it says.
        case series::InputKind::Source:
        case series::InputKind::Text:
        case series::InputKind::Color: return text;
    }
    return std::nullopt;
}

// Applies the inputs that can be used and collects the rest with a reason, so one bad input does
// not hold back the good ones.
ToolOutcome set_study_inputs(Chart& chart, StudyEntry& study, const json& args) {
    const auto it = args.find("inputs");
    if (it == args.end() || !it->is_object())
        return agent::tool_error_result("set needs \"inputs\": an object of input id or title → value.");
    const auto* entry = study.instance.entry;
    // The changes are gathered in a copy, and the study is rebuilt once with the full set instead
    // of once per input.
    series::Inputs values = study.instance.inputs;
    std::vector<std::string> skipped;
    for (const auto& [key, value] : it->items()) {
        // An input matches by exact id, by title in either case, or by the loose form of its
        // title; the first in the entry's order wins. A study without an entry has no inputs to
        // match, so everything sent is skipped.
        const series::InputSpec* spec = nullptr;
        if (entry)
            for (const auto& i : entry->inputs)
                if (!spec && (i.key == key || base::ascii_upper(i.title) == base::ascii_upper(key) ||
                              agent::loose_key(i.title) == agent::loose_key(key)))
                    spec = &i;
        if (!spec) {
            skipped.push_back("no input \"" + key + "\"");
            continue;
        }
        auto converted = input_value(*spec, value);
        if (!converted) {
            skipped.push_back(spec->title + ": can't use " + value.dump());
            continue;
        }
        series::set_study_input(values, spec->key, std::move(*converted));
    }
    // The id is copied and the study looked up again after the rebuild, so the reply does not rely
    // on the old reference and shows the title with the new inputs.
    const auto id = study.id;
    rebuild_study_inputs(chart, id, values);
    const auto* now = find_study(chart, id);
    const std::string title = now ? study_title(*now, true) : std::string();
    if (skipped.empty()) return agent::tool_text_result("Now " + title + ".");
    std::string items;
    for (const auto& s : skipped) items += (items.empty() ? "" : "; ") + s;
    // Reported as an error so the agent notices what was skipped, though the accepted inputs are
    // already in place.
    return agent::tool_error_result("Now " + title + ". Skipped: " + items + ".");
}

ToolOutcome indicator_tool(AgentToolContext& cx, const json& args) {
    Chart& chart = cx.active.chart;
    const auto name = agent::arg_string(args, "name");
    // A failed lookup with a text of its own passes that text on; an empty one means that nothing
    // on the chart has the name.
    const auto id = find_chart_study(cx.active, name);
    if (!id)
        return agent::tool_error_result(id.error().empty() ? "Nothing called \"" + name +
                                                                 "\" is on the chart. get_chart lists what is."
                                                           : id.error());
    StudyEntry* study = find_study(chart, *id);
    if (!study) return agent::tool_error_result("That study just went away.");
    const auto action = agent::arg_str(args, "action");
    const auto* entry = study->instance.entry;
    // A study may have no entry, and its title then stands in for the short name.
    const std::string short_name = entry ? entry->short_name : study_title(*study, false);
    if (action == "show" || action == "hide") {
        study->visible = action == "show";
        // Raised by hand because the flag is set directly on the study, without a chart function
        // in between.
        ++chart.revision;
        return agent::tool_text_result(short_name + (action == "show" ? " shown." : " hidden."));
    }
    if (action == "set") return set_study_inputs(chart, *study, args);
    // Any other action describes the study. The ids and titles listed here are the names that
    // "set" accepts.
    json plots = json::array(), inputs = json::array();
    if (entry) {
        for (const auto& p : entry->plots) plots.push_back(p.title);
        for (const auto& i : entry->inputs) inputs.push_back({{"id", i.key}, {"title", i.title}});
    }
    return agent::tool_text_result(agent::json_pretty({{"title", study_title(*study, true)},
                                                       {"visible", study->visible},
                                                       {"plots", std::move(plots)},
                                                       {"inputs", std::move(inputs)}}));
}

ToolOutcome open_in_editor_tool(AgentToolContext& cx, const json& args) {
    const auto folder = cx.scripts_folder();
    const auto file = resolve_script_arg(folder, args);
    // The path comes from the agent, so it must be a script the folder lists before the editor is
    // asked to show it.
    if (!script_in_folder(folder, file))
        return agent::tool_error_result("There's no " + file + " in the scripts folder.");
    cx.show_script_in_editor(file);
    return agent::tool_text_result(file + " is open in the Script Editor.");
}

}  // namespace

void add_view_tools(AgentToolContext& cx, agent::ToolTable& t) {
    // Only replay is handed the agent's state and the reply address, as it alone among these three
    // can park a call.
    t["replay"] = [&cx](core::StoreWrite, agent::AgentState& s, const agent::ReplyAddress& to, const json& a) {
        return replay_tool(cx, s, to, a);
    };
    t["indicator"] = [&cx](core::StoreWrite, agent::AgentState&, const agent::ReplyAddress&, const json& a) {
        return indicator_tool(cx, a);
    };
    t["open_in_editor"] = [&cx](core::StoreWrite, agent::AgentState&, const agent::ReplyAddress&, const json& a) {
        return open_in_editor_tool(cx, a);
    };
}

}  // namespace orv::app
