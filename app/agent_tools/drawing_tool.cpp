// The agent's drawings tool: lists, adds, removes and clears the active
// chart's drawings as the user's own drawing tools do, one undo step per
// change. An add is built whole before anything changes, so a refused
// drawing leaves the chart as it was.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/results.hpp"
#include "agent/tools/server.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/result_entries.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/chart/view/drawing_delete.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/view/anchors.hpp"
#include "app/widgets/text_field.hpp"
#include "app/chart/mod/chart_lookups.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

using DT = DrawTool;

// An add may carry at most this many drawings, and a drawing this many points.
constexpr std::size_t kMaxAgentDrawings = 200;
// Checked in place_drawing_points before anything is reserved. The refusals there and in
// add_drawings spell out 5000 and 200 as plain text, so change a limit and its message together.
constexpr std::size_t kMaxAgentPoints = 5000;

// The tools an agent may not add. find_draw_tool and agent_draw_tool_names both skip them, so the
// names a refusal offers are the ones the lookup accepts.
bool pointer_tool(DT t) { return t == DT::Cross || t == DT::Eraser || t == DT::Zoom || t == DT::Measure; }

// "TrendLine" → "trend_line".
std::string snake_case(std::string_view name) {
    // Only ASCII capitals are changed, and a run of them is split letter by letter: "ABCd" gives
    // "a_b_cd".
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) out += '_';
            out += char(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// Both sides go through loose_key, so the caller need not match the tool's own spelling exactly.
// The first match in draw_tool_order wins.
std::optional<DT> find_draw_tool(std::string_view text) {
    const std::string key = agent::loose_key(text);
    for (DT t : draw_tool_order())
        if (!pointer_tool(t) && agent::loose_key(draw_tool_name(t)) == key) return t;
    return std::nullopt;
}

std::string agent_draw_tool_names() {
    std::vector<std::string> names;
    for (DT t : draw_tool_order())
        if (!pointer_tool(t)) names.push_back(snake_case(draw_tool_name(t)));
    return comma_list(names);
}

// A price that isn't finite goes out as null, since JSON has no number for it. The style isn't
// reported.
json drawing_json(const Drawing& d) {
    json pts = json::array();
    for (const auto& a : d.pts) pts.push_back({{"price", finite_or_null(a.p)}, {"time", agent::fmt_iso_time_ms(a.t)}});
    return {{"hidden", d.hidden},
            {"id", d.id},
            {"points", std::move(pts)},
            {"text", d.text},
            {"tool", snake_case(draw_tool_name(d.tool))}};
}

// NaN counts as absent: std::clamp would let it through, and casting it to the byte the style
// stores is undefined. An infinity passes here and ends up at one of the caller's bounds.
std::optional<double> style_number(const json& e, std::string_view key) {
    const auto v = agent::arg_f64(e, key);
    if (!v || std::isnan(*v)) return std::nullopt;
    return v;
}

// Reads the chart without changing it and returns either a finished drawing or the sentence to
// refuse with. The id is stored as given; add_drawings passes 0 and sets the real one once the
// whole list has been built.
std::expected<Drawing, std::string> build_agent_drawing(const json& element, std::uint64_t id, const Chart& chart,
                                                        const DrawStyleDefaults& defaults) {
    // An element that isn't an object is read as an empty one, so it meets the ordinary refusal
    // for a missing tool. The object is static because `e` is a reference and must outlive this
    // statement.
    static const json kEmpty = json::object();
    const json& e = element.is_object() ? element : kEmpty;
    const std::string tool_text = agent::arg_string(e, "tool");
    const auto tool = find_draw_tool(tool_text);
    if (!tool)
        return std::unexpected("No drawing tool \"" + tool_text + "\". Use one of: " + agent_draw_tool_names() + ".");
    const auto points = e.find("points");
    if (points == e.end() || !points->is_array()) return std::unexpected(std::string("Each drawing needs \"points\"."));
    // Places the points before counting them, so a bad time or price is reported ahead of a wrong
    // number of points.
    auto anchors = place_drawing_points(chart.bars, *points);
    if (!anchors) return std::unexpected(anchors.error());
    // Only a polyline can be closed; for other tools the flag is ignored.
    const bool closed = *tool == DT::Polyline && agent::arg_flag(e, "closed").value_or(false);
    const std::size_t c = anchors->size();
    const std::string label(drawing_tool_label(*tool));
    if (*tool == DT::Polyline || *tool == DT::Path || *tool == DT::Brush || *tool == DT::Highlighter) {
        // These tools take an open-ended number of points, so this is a minimum. A closed polyline
        // needs 3, because 2 points enclose nothing.
        const std::size_t need = closed ? 3 : 2;
        if (c < need) return std::unexpected(label + " takes " + std::to_string(need) + " or more points.");
    } else if (*tool == DT::LongPosition || *tool == DT::ShortPosition) {
        if (c != 3)
            return std::unexpected(label +
                                   " takes 3 points: entry, then target and stop (both at the time the box ends).");
    } else {
        // The floor at 0 comes before the cast, since a negative count would wrap to a huge
        // unsigned one: -1 becomes 0 here.
        const auto need = std::size_t(std::max<std::int64_t>(drawing_tool_points(*tool), 0));
        if (c != need)
            return std::unexpected(label + " takes " + std::to_string(need) + " point" + (need == 1 ? "" : "s") + ".");
    }
    // Compares the times after placing, so two different times that fall within the same bar are
    // refused as well. The point count was checked just above, which is what makes indexing the
    // anchors possible.
    if (*tool == DT::GannFan && (*anchors)[0].t == (*anchors)[1].t)
        return std::unexpected(std::string("A Gann fan needs two different bars to set its slope."));
    // Starts from the user's defaults for this tool; each option below overwrites its own field
    // only when the call gives it.
    DrawStyle style = new_drawing_style(defaults, *tool);
    if (const auto color = agent::arg_str(e, "color"); !color.empty()) {
        style.color = parse_color_name(color);
        // The fill follows the colour, with its lowest byte replaced: 0x112233FF gives 0x11223333.
        style.fill = (style.color & 0xFFFFFF00u) | 0x33u;
    }
    // Must come after the colour, so that an explicit fill replaces the derived one.
    if (const auto fill = agent::arg_str(e, "fill"); !fill.empty()) style.fill = parse_color_name(fill);
    // Clamped while still a double, because casting an out-of-range value to a byte is undefined.
    // The fraction is then dropped: 2.7 gives 2, 9 gives 4 and 0 gives 1.
    if (const auto w = style_number(e, "width")) style.width = std::uint8_t(std::clamp(*w, 1.0, 4.0));
    if (const auto f = style_number(e, "font_size")) style.font = std::uint8_t(std::clamp(*f, 8.0, 40.0));
    // Text that matches none of the three leaves the default line style in place, without a
    // refusal.
    const auto line = agent::loose_key(agent::arg_str(e, "line_style"));
    if (line == "solid") style.line = LineStyle::Solid;
    if (line == "dashed") style.line = LineStyle::Dashed;
    if (line == "dotted") style.line = LineStyle::Dotted;
    // The flag is optional, so an explicit false turns off a default that is on, while a missing
    // key keeps it.
    if (const auto f = agent::arg_flag(e, "extend_left")) style.extend_left = *f;
    if (const auto f = agent::arg_flag(e, "extend_right")) style.extend_right = *f;
    Drawing d;
    d.id = id;
    d.tool = *tool;
    d.pts = std::move(*anchors);
    d.style = style;
    d.text = agent::arg_string(e, "text");
    // The limit is in bytes, so text outside ASCII reaches it with fewer characters. Longer text
    // is refused, not cut.
    if (d.text.size() > kTextFieldMaxBytes)
        return std::unexpected("A drawing's text is too long: at most " + std::to_string(kTextFieldMaxBytes) +
                               " bytes.");
    d.closed = closed;
    // Both points of a signpost share one time, so the second keeps its own price but takes the
    // first one's time.
    if (*tool == DT::Signpost && d.pts.size() >= 2) d.pts[1].t = d.pts[0].t;
    if (*tool == DT::Table) d.table = new_chart_table();
    // Needs d.pts to be set already, as the pattern is captured from the loaded bars into the
    // drawing itself.
    if (*tool == DT::BarsPattern && !capture_bars_pattern(d, chart.bars))
        return std::unexpected(std::string("A bars pattern needs a range containing loaded candles."));
    return d;
}

// An empty outcome means the call was parked and no answer is given yet. Every other path returns
// a result at once.
ToolOutcome add_drawings(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                         const json& args) {
    // Points either into `args` or at `single`, which is declared out here so that it outlives the
    // branch filling it. A call with "tool" at its top level is treated as a list of one.
    const json* elements = nullptr;
    json single;
    if (const auto it = args.find("drawings"); it != args.end() && it->is_array()) {
        elements = &*it;
    } else if (args.contains("tool")) {
        single = json::array({args});
        elements = &single;
    } else {
        return agent::tool_error_result("add needs \"drawings\": a list of {tool, points, …}.");
    }
    if (elements->size() > kMaxAgentDrawings) return agent::tool_error_result("At most 200 drawings in one call.");
    // The oldest time any point names. It stays at the maximum when no point gives a readable one;
    // unreadable times are passed over here and refused later by place_drawing_points.
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const auto& e : *elements) {
        // The checks must come first: operator[] on a const json object is undefined for a missing
        // key.
        if (!e.is_object() || !e.contains("points") || !e["points"].is_array()) continue;
        for (const auto& p : e["points"])
            if (p.is_object() && p.contains("time"))
                if (const auto t = agent::parse_tool_time(p["time"])) earliest = std::min(earliest, *t);
    }
    auto host = cx.make_host();
    // Nothing has changed yet at this point, so parking leaves the chart untouched. The name
    // passed along is the key add_drawing_tool registers, so rename both together.
    if (agent::park_tool_call(state, *host, to, earliest, "drawings", args)) return std::nullopt;
    Chart& chart = cx.active.chart;
    std::vector<Drawing> made;
    for (std::size_t k = 0; k < elements->size(); ++k) {
        // Each gets its id as it goes on the list, by the chart's one rule.
        auto d = build_agent_drawing((*elements)[k], 0, chart, cx.drawing_styles);
        if (!d)
            return agent::tool_error_result("Drawing " + std::to_string(k + 1) +
                                            " wasn't added (nor any after it in this call): " + d.error());
        made.push_back(std::move(*d));
    }
    // Comes after the last possible refusal and before the first append, so one undo step takes
    // back the whole call.
    push_drawings_undo(chart);
    for (auto& d : made) {
        // Taking an id and appending alternate, so each call to new_drawing_id sees the drawings
        // appended before it.
        d.id = new_drawing_id(chart);
        chart.drawings.push_back(std::move(d));
    }
    // Moving the elements out left the size of `made` unchanged, so it still counts the new
    // drawings at the end of the list.
    const auto ids = added_drawing_ids(std::span<const Drawing>(chart.drawings).last(made.size()));
    ++chart.drawings_revision;
    ++chart.revision;
    // Shows drawings again if they were hidden; otherwise the new ones would be added out of
    // sight.
    cx.arrangement.hide_drawings = false;
    return agent::tool_text_result(agent::json_pretty({{"added", ids}, {"note", "The user can undo with Ctrl+Z."}}));
}

// Anything other than add, clear or remove, a missing action included, lists the drawings and
// changes nothing.
ToolOutcome tool_drawings(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                          const json& args) {
    Chart& chart = cx.active.chart;
    const auto action = agent::arg_str(args, "action");
    if (action == "add") return add_drawings(cx, state, to, args);
    if (action == "clear") {
        const auto n = delete_all_drawings(chart, cx.active.ui);
        return agent::tool_text_result("Removed all " + std::to_string(n) +
                                       " drawings on this symbol (Ctrl+Z brings them back).");
    }
    if (action == "remove") {
        // Keeps only whole numbers from 0 up. Others, such as -1, 2.5 or "7", are skipped, and the
        // call is refused only if none remain.
        std::vector<std::uint64_t> ids;
        if (const auto it = args.find("ids"); it != args.end() && it->is_array())
            for (const auto& v : *it)
                if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0))
                    ids.push_back(v.get<std::uint64_t>());
        if (ids.empty()) return agent::tool_error_result("remove needs \"ids\" (from list or add).");
        const auto n = delete_drawings(chart, cx.active.ui, ids);
        return agent::tool_text_result("Removed " + std::to_string(n) + ".");
    }
    json list = json::array();
    for (const auto& d : chart.drawings) list.push_back(drawing_json(d));
    return agent::tool_text_result(agent::json_pretty({{"drawings", std::move(list)}, {"symbol", chart.symbol.id}}));
}

}  // namespace

// Turns the agent's points into anchors, one per point in the given order, and stops at the first
// bad one. The bars must be sorted by ascending time, as both lookups are binary searches.
std::expected<std::vector<Anchor>, std::string> place_drawing_points(std::span<const series::Bar> bars,
                                                                     const json& points) {
    std::vector<Anchor> out;
    if (!points.is_array()) return out;
    if (points.size() > kMaxAgentPoints) return std::unexpected(std::string("A drawing takes at most 5000 points."));
    out.reserve(points.size());
    // Finds the bar that starts exactly at `t`, or null. Only a point with such a bar can use
    // open, high, low or close as its price.
    auto bar_at = [&](std::int64_t t) -> const series::Bar* {
        auto it = std::lower_bound(bars.begin(), bars.end(), t,
                                   [](const series::Bar& b, std::int64_t v) { return b.time < v; });
        return it != bars.end() && it->time == t ? &*it : nullptr;
    };
    for (const auto& p : points) {
        // Checked inside the loop, so an empty list of points passes even without bars. The next
        // line needs at least one bar.
        if (bars.empty()) return std::unexpected(std::string("The chart has no bars yet."));
        // The latest bar is used when a point gives neither a numeric bars_ago nor a time. With
        // both, bars_ago wins.
        std::int64_t t = bars.back().time;
        if (p.is_object() && p.contains("bars_ago") && p["bars_ago"].is_number()) {
            const double n = std::round(p["bars_ago"].get<double>());
            // Written as a negation so that NaN is refused too.
            if (!(n >= 0)) return std::unexpected(std::string("bars_ago counts back from the latest bar: 0 or more."));
            // Compared as doubles, before any cast, so a huge count can't overflow. The message
            // casts only below 9.2e18, which fits in an int64.
            if (n >= double(bars.size()))
                return std::unexpected(
                    "bars_ago " + (n < 9.2e18 ? std::to_string(std::int64_t(n)) : std::string("9223372036854775807")) +
                    " is before the first loaded bar.");
            // With 100 bars, 0 gives index 99 and 99 gives index 0.
            t = bars[bars.size() - 1 - std::size_t(n)].time;
        } else if (p.is_object() && p.contains("time")) {
            const auto parsed = agent::parse_tool_time(p["time"]);
            if (!parsed)
                return std::unexpected(std::string("A point's \"time\" must be a date, a UTC time or ms since 1970."));
            const auto after = std::upper_bound(bars.begin(), bars.end(), *parsed,
                                                [](std::int64_t v, const series::Bar& b) { return v < b.time; });
            // Counts the bars that start at or before the time, so k - 1 is the bar containing it.
            // With bars at 09:00 and 10:00, 09:40 becomes 09:00. A time before the first bar or
            // after the last is kept as given, and such a point then needs a numeric price.
            const auto k = std::size_t(after - bars.begin());
            t = k > 0 && *parsed <= bars.back().time ? bars[k - 1].time : *parsed;
        }
        const series::Bar* bar = bar_at(t);
        if (!p.is_object() || !p.contains("price"))
            return std::unexpected(std::string("Each point needs a \"price\"."));
        const json& price = p["price"];
        constexpr std::string_view kPriceKinds = "A point's price must be a number, or open/high/low/close of its bar.";
        double value = 0;
        if (price.is_number()) {
            value = price.get<double>();
        } else if (price.is_string()) {
            const std::string& text = price.get_ref<const std::string&>();
            const std::string key = agent::loose_key(text);
            // Each bar word needs a bar, so "high" at a time without one drops through to the
            // number parser and is refused there. Numeric text such as "101.5" works either way.
            if (bar && key == "open") value = bar->open;
            else if (bar && key == "high") value = bar->high;
            else if (bar && key == "low") value = bar->low;
            else if (bar && key == "close") value = bar->close;
            else if (const auto n = agent::arg_f64(json{{"v", text}}, "v")) value = *n;
            else if (bar) return std::unexpected("\"" + text.substr(0, 64) + "\" isn't a price.");
            else return std::unexpected(std::string(kPriceKinds));
        } else {
            return std::unexpected(std::string(kPriceKinds));
        }
        out.push_back({t, value});
    }
    // Judges the points together, once each has passed by itself.
    if (auto problem = drawing_points_problem(out)) return std::unexpected(std::move(*problem));
    return out;
}

void add_drawing_tool(AgentToolContext& cx, agent::ToolTable& t) {
    // The handler keeps a reference to `cx`, which must outlive the table.
    t["drawings"] = [&cx](core::StoreWrite, agent::AgentState& s, const agent::ReplyAddress& to, const json& a) {
        return tool_drawings(cx, s, to, a);
    };
}

}  // namespace orv::app
