/*
 * Takes a script's calls by name and decides, by the cell's phase, what each may do. At the top
 * level the calls build up a ScriptDeclaration: one indicator or strategy, its levels and its
 * inputs, where an input call also gives back the value the script is to use. During a bar, calls
 * go on to host_dispatch with the HostState the phase points to; an idle cell refuses them. The
 * cell's lock is held from the look at the phase to the end of the call, so the helpers here must
 * not take it again.
 */
#include "script/host.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "script/color.hpp"

namespace orv::script {

// The header fixes the array's size too, so a new name changes both. host_dispatch also answers
// ta.* and print, which are not listed here.
const std::string_view kBarFunctionNames[32] = {"plot",
                                                "bgcolor",
                                                "barcolor",
                                                "alert",
                                                "log",
                                                "na",
                                                "nz",
                                                "open",
                                                "high",
                                                "low",
                                                "close",
                                                "volume",
                                                "time",
                                                "strategy.entry",
                                                "strategy.order",
                                                "strategy.exit",
                                                "strategy.close",
                                                "strategy.close_all",
                                                "strategy.cancel",
                                                "strategy.cancel_all",
                                                "strategy.position_size",
                                                "strategy.position_avg_price",
                                                "strategy.equity",
                                                "strategy.openprofit",
                                                "strategy.netprofit",
                                                "strategy.initial_capital",
                                                "strategy.opentrades",
                                                "strategy.closedtrades",
                                                "strategy.wintrades",
                                                "strategy.losstrades",
                                                "color.new",
                                                "color.rgb"};
// host_call refuses these exact names during a bar, so a name added here can't be used inside
// on_bar.
const std::string_view kTopLevelFunctionNames[9] = {"indicator",    "strategy",     "hline",
                                                    "input.int",    "input.float",  "input.bool",
                                                    "input.string", "input.source", "input.color"};

HostState host_state_new(std::vector<ScriptPlot> plots, const std::optional<engine::StrategyProps>& props,
                         ScriptSymbol symbol) {
    HostState s;
    if (props) s.broker = engine::new_broker(*props);
    // Both vectors run parallel to the plots, and they are sized before `plots` is moved from. NaN
    // shows nothing, and colour 0 leaves the plot its own colour.
    s.plot_values.assign(plots.size(), std::nan(""));
    s.plot_colors.assign(plots.size(), 0);
    s.plots = std::move(plots);
    s.symbol = std::move(symbol);
    return s;
}

namespace {

// Reads an option as yes or no: missing, null, false, 0 and NaN are no. The rest is yes, even an
// empty string or list.
bool truthy_option(const ScriptValue* v) {
    if (!v) return false;
    switch (v->tag()) {
        case ValueTag::Null: return false;
        case ValueTag::Bool: return v->as_bool();
        case ValueTag::Number: return v->as_number() != 0 && !std::isnan(v->as_number());
        default: return true;
    }
}

// Cuts the fraction and keeps the result within int64: 3.9 gives 3, 1e30 gives the largest value
// and NaN gives 0. The limits are tested before the cast, which is undefined for a double out of
// range.
std::int64_t saturate_i64(double d) {
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(d);
}

base::json::Value json_of(const ScriptValue& v) {
    if (v.is_bool()) return base::json::Value(v.as_bool());
    if (v.is_string()) return base::json::Value(v.as_string());
    return base::json::Value(v.as_number());  // non-finite numbers become null
}

HostResult declare(PhaseTopLevel& top, std::string_view name, const ScriptList& args) {
    auto& d = top.declaration;
    // A second call fails before anything is written, so the first declaration stands.
    if (d.declared)
        return std::unexpected(std::string("indicator() or strategy() can only be called once, at the top."));
    d.declared = true;
    d.strategy = name == "strategy";
    const ScriptValue* title = arg(args, 0);
    d.name = title && title->is_string() ? title->as_string() : "My script";
    const ScriptValue* st = arg_member(args, 1, "shorttitle");
    d.short_name = st && st->is_string() ? st->as_string() : d.name;
    const ScriptValue* ov = arg_member(args, 1, "overlay");
    // For a strategy only an explicit false turns the overlay off; an indicator needs a value that
    // counts as yes.
    if (truthy_option(ov)) d.overlay = true;
    else if (d.strategy) d.overlay = ov && ov->is_bool() ? ov->as_bool() : true;
    else d.overlay = false;
    const ScriptValue* pr = arg_member(args, 1, "precision");
    // NaN must be kept out here: clamp would let it through, and casting it to an integer is
    // undefined. Otherwise 3.7 becomes 3 and 20 becomes 12.
    if (pr && (pr->is_bool() || (pr->is_number() && !std::isnan(pr->as_number())))) {
        d.precision_given = true;
        d.precision = std::uint8_t(std::trunc(std::clamp(script_number(pr), 0.0, 12.0)));
    }
    if (d.strategy) {
        d.strategy_options = base::json::Value::object();
        // Options that are lists, maps or null are left out; a strategy without an options map
        // keeps an empty object.
        if (const ScriptValue* o = arg(args, 1); o && o->is_map())
            for (const auto& [k, v] : o->as_map())
                if (v.is_bool() || v.is_string() || v.is_number()) d.strategy_options.set(k, json_of(v));
    }
    return ScriptValue();
}

HostResult add_level(PhaseTopLevel& top, const ScriptList& args) {
    ScriptLevel l;
    const ScriptValue* t = arg(args, 0);
    l.title = t && t->is_string() ? t->as_string() : "Level";
    l.price = script_number(arg(args, 1));
    const ScriptValue* c = arg_member(args, 2, "color");
    std::optional<std::uint32_t> col;
    if (c && c->is_string()) col = parse_script_color(c->as_string());
    l.color = col ? *col : 0x787B86FFu;
    const ScriptValue* s = arg_member(args, 2, "style");
    l.style = 1;
    // A style other than "solid" or "dotted" counts as dashed.
    if (s && s->is_string()) l.style = s->as_string() == "solid" ? 0 : s->as_string() == "dotted" ? 2 : 1;
    top.declaration.levels.push_back(std::move(l));
    return ScriptValue();
}

// Turns an input's title into the key its value is looked up by. Letters and digits are kept in
// lower case, other characters each become an underscore, and underscores at both ends are
// dropped: "RSI (14)" gives "rsi__14". If this rule changes, values stored under the old keys no
// longer match their inputs.
std::string input_key(std::string_view title) {
    std::string out;
    std::int32_t i = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(title.data());
    const std::int32_t n = std::int32_t(title.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // U8_NEXT gives a negative code for ill-formed bytes, which then become an underscore too.
        if (c >= 0 && u_isalnum(c)) {
            c = u_tolower(c);
            char buf[4];
            std::int32_t len = 0;
            U8_APPEND_UNSAFE(buf, len, c);  // a code point from U8_NEXT always fits in 4 bytes
            out.append(buf, std::size_t(len));
        } else {
            out += '_';
        }
    }
    std::size_t a = out.find_first_not_of('_');
    // An empty title, or one without a letter or digit, still needs a key.
    if (a == std::string::npos) return "input";
    std::size_t b = out.find_last_not_of('_');
    return out.substr(a, b - a + 1);
}

HostResult add_input(PhaseTopLevel& top, std::string_view kind, const ScriptList& args) {
    static constexpr std::string_view kinds[] = {"int", "float", "bool", "string", "source", "color"};
    if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds))
        return std::unexpected(
            fmt::format("input.{} doesn't exist; use input.int, float, bool, string, source or color.", kind));
    ScriptInput in;
    const ScriptValue* t = arg(args, 0);
    in.title = t && t->is_string() ? t->as_string() : "Input";
    const ScriptValue* def = arg(args, 1);
    if (kind == "int") {
        in.kind = InputKind::Int;
        in.default_value = double(saturate_i64(script_number(def)));
        // Only a number or a bool can set the default; a string or a list gives 0, whatever
        // script_number made of it.
        if (def && !def->is_number() && !def->is_bool()) in.default_value = 0.0;
        double mn = script_number(arg_member(args, 2, "min")), mx = script_number(arg_member(args, 2, "max"));
        // A bound that reads as NaN counts as not given.
        in.min = std::isnan(mn) ? -1e9 : double(saturate_i64(mn));
        in.max = std::isnan(mx) ? 1e9 : double(saturate_i64(mx));
    } else if (kind == "float") {
        in.kind = InputKind::Float;
        double v = script_number(def);
        in.default_value = std::isnan(v) ? 0.0 : v;
        double mn = script_number(arg_member(args, 2, "min")), mx = script_number(arg_member(args, 2, "max")),
               st = script_number(arg_member(args, 2, "step"));
        in.min = std::isnan(mn) ? -1e15 : mn;
        in.max = std::isnan(mx) ? 1e15 : mx;
        in.step = std::isnan(st) ? 0.1 : st;
    } else if (kind == "bool") {
        in.kind = InputKind::Bool;
        in.default_value = truthy_option(def);
    } else if (kind == "string") {
        in.default_value = def && def->is_string() ? def->as_string() : std::string();
        if (const ScriptValue* o = arg_member(args, 2, "options"); o && o->is_list())
            for (const auto& e : o->as_list())
                if (e.is_string()) in.options.push_back(e.as_string());
        in.kind = in.options.empty() ? InputKind::Text : InputKind::TextOptions;
        // The default must be one of the choices: with the options "a" and "b", a default of "c"
        // becomes "a".
        if (!in.options.empty() &&
            std::find(in.options.begin(), in.options.end(), in.default_value.as_string()) == in.options.end())
            in.default_value = in.options.front();
    } else if (kind == "source") {
        in.kind = InputKind::Source;
        in.default_value = def && def->is_string() ? def->as_string() : std::string("close");
    } else {
        in.kind = InputKind::Color;
        std::optional<std::uint32_t> c;
        if (def && def->is_string()) c = parse_script_color(def->as_string());
        // The colour is parsed and written back as text, so the default has one form whichever
        // notation the script used.
        in.default_value = color_text(c ? *c : 0x2962FFFFu);
    }
    const ScriptValue* g = arg_member(args, 2, "group");
    if (g && g->is_string()) in.group = g->as_string();
    std::string base = input_key(in.title);
    std::string key = base;
    auto taken = [&](const std::string& k) {
        for (const auto& e : top.declaration.inputs)
            if (e.key == k) return true;
        return false;
    };
    // Keys must be unique because values are looked up by them: three inputs titled "Length" get
    // length, length_2 and length_3. The numbers follow the order of the calls, so reordering such
    // inputs in a script swaps their keys.
    for (int n = 2; taken(key); ++n) key = fmt::format("{}_{}", base, n);
    in.key = key;
    // The script gets the value stored for this key, else the default; the first match wins. The
    // default is copied before `in` is moved into the declaration.
    ScriptValue value = in.default_value;
    for (const auto& [k, v] : top.input_values)
        if (k == key) {
            value = v;
            break;
        }
    top.declaration.inputs.push_back(std::move(in));
    return value;
}

}  // namespace

HostResult host_call(HostCell& cell, std::string_view name, const ScriptList& args) {
    auto lock = cell.lock();
    HostPhase& phase = cell.phase();
    if (std::holds_alternative<PhaseIdle>(phase))
        return std::unexpected(std::string("The script called a function after it finished."));
    if (auto* bar = std::get_if<PhaseBar>(&phase)) {
        // The comparison is exact, so "strategy" is refused here while "strategy.entry" goes on to
        // host_dispatch.
        for (auto top : kTopLevelFunctionNames)
            if (top == name)
                return std::unexpected(fmt::format("{}() goes at the top of the script, not inside on_bar.", name));
        return host_dispatch(*bar->state, name, args);
    }
    auto& top = std::get<PhaseTopLevel>(phase);
    // Colour helpers need no bar, so they work in both phases.
    if (name.size() >= 6 && name.starts_with("color.")) return color_function(name.substr(6), args);
    if (name == "hline") return add_level(top, args);
    if (name == "indicator" || name == "strategy") return declare(top, name, args);
    if (name == "plot") return std::unexpected(std::string("plot() goes inside on_bar, called on every bar."));
    if (name.starts_with("input.")) return add_input(top, name.substr(6), args);
    // Bar functions such as close or alert end here, and so do unknown names.
    return std::unexpected(fmt::format("{}() can't be called at the top of the script; call it inside on_bar.", name));
}

}  // namespace orv::script
