// The agent's strategy-settings tool: shows a chart strategy's properties
// and lays the agent's changes over the user's overrides through the
// properties dialog's own store. Only the properties a strategy reads are
// taken, each of its own kind, so nothing else reaches the stored overrides.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/scripting/props_cache.hpp"
#include "base/json_value.hpp"
#include "engine/props.hpp"

#include <fmt/format.h>

#include <cmath>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

using PropKind = engine::StrategyPropKind;
using PropKey = engine::StrategyPropKey;

// The properties the strategy reads; a text value is at most 40 bytes.
constexpr const auto& kPropKeys = engine::kStrategyPropKeys;

// Crosses from the program's own JSON type to the library's by way of compact text. Text that does
// not parse becomes an empty object, so a caller gets a value in either case.
json settings_value_to_json(const base::json::Value& v) {
    const auto doc = json::parse(base::json::to_compact(v), nullptr, false);
    return doc.is_discarded() ? json::object() : doc;
}

// The way back, again through text, with the same empty object when parsing fails.
base::json::Value to_value(const json& v) {
    auto parsed = base::json::parse_value(v.dump());
    return parsed ? std::move(*parsed) : base::json::Value::object();
}

// The checked "set": every key one the strategy reads, every value of its kind.
std::expected<json, std::string> checked_props(const json& set) {
    // Collected before the check so that a refusal can name the valid settings, and the agent can
    // correct itself after one wrong key.
    std::string keys;
    for (const auto& k : kPropKeys) keys += (keys.empty() ? "" : ", ") + std::string(k.key);
    // The first entry that does not pass ends the check. The caller stores nothing until the whole
    // set has passed, so one good and one bad setting together change nothing.
    for (const auto& [key, value] : set.items()) {
        // A structured binding is captured by name: clang 14 (the fuzz build) cannot capture it otherwise.
        const auto* known = std::ranges::find_if(kPropKeys, [&key = key](const PropKey& k) { return k.key == key; });
        if (known == std::end(kPropKeys))
            return std::unexpected("\"" + key.substr(0, 40) + "\" isn't a strategy setting. Settings: " + keys + ".");
        bool fits = false;
        // The JSON type is tested before the value is read, as reading the wrong type would throw.
        // 2.0 fits Number but not Whole, since JSON holds it as a float.
        switch (known->kind) {
            case PropKind::Number:
                fits = value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
                break;
            case PropKind::Whole:
                fits = value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
                       value.get<std::int64_t>() <= 1'000'000;
                break;
            // The size counts bytes, so a text of fewer than 40 characters can be too long when
            // some of them are not ASCII.
            case PropKind::Text: fits = value.is_string() && value.get_ref<const std::string&>().size() <= 40; break;
            case PropKind::Flag: fits = value.is_boolean(); break;
        }
        if (!fits) {
            // Indexed by the kind's numeric value, so these texts must stay in the order of the
            // enum's values, and a new kind needs its own text here.
            static constexpr std::string_view kKinds[] = {"a number, 0 or more", "a whole number, 0 or more", "a text",
                                                          "true or false"};
            return std::unexpected(key + " takes " + std::string(kKinds[std::size_t(known->kind)]) + ".");
        }
        // The same ranges as the properties dialog.
        if (known->kind == PropKind::Number || known->kind == PropKind::Whole) {
            const engine::PropBounds b = engine::strategy_prop_bounds(key);
            const double v = value.get<double>();
            // A maximum not above the minimum means the setting has no range, and the kind check
            // alone decides. Otherwise both ends are allowed: with 1 to 100, 100 passes and 101 is
            // refused.
            if (b.max > b.min && (v < b.min || v > b.max))
                return std::unexpected(fmt::format("{} takes {} from {} to {}.", key,
                                                   known->kind == PropKind::Whole ? "a whole number" : "a number",
                                                   b.min, b.max));
        }
    }
    return set;
}

// Picks the script by file first, then by the tester's run. The pointer leads into the active
// chart's script list, so it holds only while that list stays unchanged.
const ChartScript* find_strategy_script(AgentToolContext& cx, const json& args) {
    const auto& scripts = cx.active.scripts;
    // The end of the path is enough, so a bare file name finds a script in a subfolder. The first
    // match in the chart's order wins.
    if (const std::string file = agent::arg_string(args, "file"); !file.empty())
        for (const auto& s : scripts)
            if (s.path.ends_with(file)) return &s;
    const auto& st = cx.active.strategy_state;
    std::optional<std::uint64_t> study;
    // The selected run counts only while it is still among the runs; after that the first run
    // stands in for it. With no runs there is no study to look for.
    if (st.selected_run &&
        std::ranges::any_of(st.runs, [&](const engine::StrategyRun& r) { return r.id == *st.selected_run; }))
        study = st.selected_run;
    else if (!st.runs.empty()) study = st.runs.front().id;
    if (!study) return nullptr;
    for (const auto& s : scripts)
        if (s.study_id == study) return &s;
    return nullptr;
}

ToolOutcome tool_strategy_settings(core::StoreWrite can_write, AgentToolContext& cx, const json& args) {
    const ChartScript* script = find_strategy_script(cx, args);
    if (!script) return agent::tool_error_result("There's no strategy on the chart. Add a strategy script first.");
    // Path and declaration are copied so that nothing below relies on the script pointer once the
    // new settings have been applied.
    const std::string path = script->path;
    const base::json::Value declared = script->props;
    const auto reset = args.find("reset");
    const auto set = args.find("set");
    // Only a JSON true resets, by storing an empty object, and it takes precedence: a "set" in the
    // same call is then not looked at. With neither argument the tool just reports.
    if (reset != args.end() && reset->is_boolean() && reset->get<bool>()) {
        cx.apply_strategy_props(can_write, path, base::json::Value::object());
    } else if (set != args.end() && set->is_object()) {
        auto checked = checked_props(*set);
        if (!checked) return agent::tool_error_result(checked.error());
        // The changes go over what is stored already, so earlier overrides stay. Stored {a: 1, b:
        // 2} with a set of {b: 3} becomes {a: 1, b: 3}.
        json stored = settings_value_to_json(load_strategy_props(cx.workspace, path));
        if (!stored.is_object()) stored = json::object();
        for (const auto& [key, value] : checked->items()) stored[key] = value;
        cx.apply_strategy_props(can_write, path, to_value(stored));
    }
    // Read from the workspace again, so the reply is built from the stored overrides after a
    // reset, a change or a plain look.
    const base::json::Value overrides = load_strategy_props(cx.workspace, path);
    const core::Symbol& symbol = cx.active.chart.symbol;
    const bool fractional = symbol.kind == core::AssetClass::Forex || symbol.kind == core::AssetClass::Crypto;
    // A positive minimum quantity is the step. Without one, forex and crypto get 0 and other kinds
    // get 1, so a crypto symbol with a minimum of 0.001 steps by 0.001 and a stock without one by
    // whole units.
    const double step = symbol.min_qty > 0 ? symbol.min_qty : (fractional ? 0.0 : 1.0);
    const auto props = engine::strategy_props_from_declaration(engine::effective_strategy_props(declared, overrides),
                                                               symbol.tick_size, step);
    return agent::tool_text_result(agent::json_pretty(
        {{"changed_from_script", settings_value_to_json(overrides)},
         {"file", path},
         {"note", "Changing settings reruns the strategy; call strategy_report for the new results."},
         {"settings", settings_value_to_json(engine::strategy_props_to_json(props))}}));
}

}  // namespace

void add_strategy_settings_tool(AgentToolContext& cx, agent::ToolTable& t) {
    // The right to write comes with each call and is passed straight on, not kept. This tool
    // answers within the call and parks nothing, so it leaves the agent's state and the reply
    // address unused.
    t["strategy_settings"] = [&cx](core::StoreWrite can_write, agent::AgentState&, const agent::ReplyAddress&,
                                   const json& a) { return tool_strategy_settings(can_write, cx, a); };
}

}  // namespace orv::app
