// The agent's chart_view tool: it scrolls, zooms and scales the active chart,
// changes its type, the layout and the compared symbols, the way the user
// would with the mouse and the chart menus. Every check comes before the
// first change, so a refused call leaves the chart as it was.
#include "app/agent_tools/script_tools.hpp"
#include "core/symbol_text.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/server.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/chart_type_names.hpp"
#include "app/chart/mod/compares.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/ui/navigation.hpp"
#include "app/format.hpp"
#include "app/layout_ops.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// Pixel width assumed when the main pane's rectangle is missing or too narrow to use. With a bar
// spacing of 9 it stands for 100 bars in view.
constexpr float kViewFallbackWidth = 900.0f;

// Fixed-point with the tick size's decimals; an em dash for no number.
std::string view_price(double v, int decimals) { return format_decimals(v, std::uint64_t(std::max(decimals, 0))); }

// Milliseconds from a bar count that may be huge: truncated, capped.
std::int64_t saturated_ms(double ms) {
    // Converting a double beyond the 64-bit range is undefined, so the cap sits just below 2^63
    // (about 9.22e18). The test is written as a negated "less than" so that NaN, which fails every
    // comparison, also ends at the cap instead of reaching the cast.
    if (!(ms < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(ms);
}

json chart_no_bars() { return agent::tool_error_result("The chart has no bars yet."); }

// Moves the right edge by a number of bars and keeps the zoom. When the new left edge falls before
// bar 0, the call may be parked until older history is there; an empty outcome then means that the
// answer comes later.
ToolOutcome view_pan(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to, const json& args) {
    const auto bars = agent::arg_f64(args, "bars");
    // A NaN or infinite distance would end up in right_bar and spoil later view sums, so it is
    // refused together with zero, which would move nothing.
    if (!bars || !std::isfinite(*bars) || *bars == 0.0)
        return agent::tool_error_result(
            "pan needs \"bars\": how many bars to move (negative = back in time, positive = towards the latest).");
    Chart& chart = cx.active.chart;
    if (chart.bars.empty()) return chart_no_bars();
    const double n = double(chart.bars.size());
    // Plot pixels divided by pixels per bar give the bars that fit. Positions here are fractional
    // bar indices, with 0 at the oldest loaded bar.
    const double visible = double(chart_plot_width(cx.active)) / double(chart.bar_spacing);
    const double target = chart.right_bar + *bars;
    const double left = target - visible;
    // A negative left edge counts the bars missing before the first one. With right_bar 120, 100
    // bars visible and bars = -50, the target is 70 and the left edge -30, so on an hourly chart
    // history is wanted from 30 x 3,600,000 = 108,000,000 ms before the first bar.
    if (left < 0.0) {
        const std::int64_t back = saturated_ms(-left * chart_bar_ms(chart));
        const std::int64_t first = chart.bars.front().time;
        // The subtraction could run below the smallest 64-bit value when back is capped. Comparing
        // against min + back tests for that without overflowing itself, since back is not negative
        // here.
        const std::int64_t needed = first < std::numeric_limits<std::int64_t>::min() + back
                                        ? std::numeric_limits<std::int64_t>::min()
                                        : first - back;
        auto host = cx.make_host();
        // Parking happens before right_bar is written, so a later run with the same arguments does
        // not add the distance to a view that has already moved.
        if (agent::park_tool_call(state, *host, to, needed, "chart_view", args)) return std::nullopt;
    }
    // At the far left a tenth of the view still overlaps the bars; at the right the edge may stand
    // up to 24 bars past the last one. The min with n keeps the lower bound under the upper, which
    // std::clamp requires: with 5 bars and 400 visible, 0.1 x 400 = 40 would exceed 4 + 24 = 28.
    chart.right_bar = std::clamp(target, std::min(0.1 * visible, n), (n - 1.0) + 24.0);
    return agent::tool_text_result(chart_view_text(cx.active));
}

// Changes the bar spacing around the middle of the view. Unlike panning, it does not ask for older
// history, so its answer is immediate.
ToolOutcome view_zoom(AgentToolContext& cx, const json& args) {
    Chart& chart = cx.active.chart;
    if (chart.bars.empty()) return chart_no_bars();
    const double width = double(chart_plot_width(cx.active));
    const double visible = width / double(chart.bar_spacing);
    double wanted = 0.0;
    const auto bars = agent::arg_f64(args, "bars");
    const auto factor = agent::arg_f64(args, "factor");
    // A usable "bars" wins over "factor". A count below 2 is ignored here and falls through to the
    // factor, and if neither value is usable the call is refused before the chart changes.
    if (bars && std::isfinite(*bars) && *bars >= 2.0) wanted = *bars;
    else if (factor && std::isfinite(*factor) && *factor > 0.0) wanted = visible / *factor;
    else
        return agent::tool_error_result(
            "zoom needs \"bars\" (how many bars to show) or \"factor\" (2 = zoom in twice as close, 0.5 = out).");
    const float spacing = clamp_spacing(float(width / wanted));
    // The spacing may have been clamped, so the bars that really fit are worked out again from it.
    // Using wanted below would shift the centre whenever the clamp took effect.
    const double fits = width / double(spacing);
    const double n = double(chart.bars.size());
    chart.bar_spacing = spacing;
    // Half the old span is taken off and half the new one added, which holds the centre still.
    // With right_bar 400 and 100 bars visible the centre is 350; zooming to 50 bars gives 400 - 50
    // + 25 = 375, again centred on 350. The upper bound keeps about a tenth of the view over the
    // bars.
    chart.right_bar = std::min(chart.right_bar - visible / 2.0 + fits / 2.0, (n - 1.0) + 0.9 * fits);
    return agent::tool_text_result(chart_view_text(cx.active));
}

// Frames the bars between two times. The bars are searched by binary search, so they must be in
// ascending time order.
ToolOutcome view_go_to(AgentToolContext& cx, agent::AgentState& state, const agent::ReplyAddress& to,
                       const json& args) {
    const auto from = args.contains("from") ? agent::parse_tool_time(args["from"]) : std::nullopt;
    if (!from) return agent::tool_error_result("go_to needs \"from\" (a date like 2024-03-15, or a UTC time).");
    const auto until = args.contains("to") ? agent::parse_tool_time(args["to"]) : std::nullopt;
    auto host = cx.make_host();
    // History is asked for before the empty check, so a chart without bars can still wait for its
    // data. The bars are looked at after this point, once no parking is needed.
    if (agent::park_tool_call(state, *host, to, *from, "chart_view", args)) return std::nullopt;
    Chart& chart = cx.active.chart;
    if (chart.bars.empty()) return chart_no_bars();
    const auto& bars = chart.bars;
    const std::size_t n = bars.size();
    const auto at_or_after = std::lower_bound(bars.begin(), bars.end(), *from,
                                              [](const series::Bar& b, std::int64_t t) { return b.time < t; });
    // A date after the last bar makes lower_bound return the end; the min turns that into the last
    // bar, so the index stays valid.
    const std::size_t first = std::min(std::size_t(at_or_after - bars.begin()), n - 1);
    // Without a usable "to", the view takes the first bar and up to 60 after it.
    std::size_t last = std::min(first + 60, n - 1);
    if (until) {
        // upper_bound finds the first bar later than "to", so the one before it is the last bar at
        // or before that time. With bars at 10, 20 and 30, from 15 and to 25 give first = 1 and
        // last = 1. If no bar is that early the index is set to 0, because subtracting 1 would
        // wrap.
        const auto after = std::upper_bound(bars.begin(), bars.end(), *until,
                                            [](std::int64_t t, const series::Bar& b) { return t < b.time; });
        last = after == bars.begin() ? 0 : std::size_t(after - bars.begin()) - 1;
        // A "to" that lies before "from" would put last below first and make the unsigned span
        // below wrap; it shows the single bar at first instead.
        last = std::max(last, first);
    }
    // The six extra bars are room at the sides. Bars 100 to 149 count 50, so the spacing is chosen
    // for 56, and the right edge goes to 152, three bars past the last one shown.
    chart.bar_spacing = clamp_spacing(float(double(chart_plot_width(cx.active)) / (double(last - first + 1) + 6.0)));
    chart.right_bar = double(last) + 3.0;
    // A price range fixed for the old place could leave the newly shown bars outside the pane, so
    // the panes go back to fitting their bars.
    for (Pane& pane : chart.panes) pane.scale.autoscale = true;
    const std::string note = *from < bars.front().time ? " (that's as far back as this symbol's history goes)" : "";
    return agent::tool_text_result("Showing " + agent::fmt_iso_time_ms(bars[first].time) + " to " +
                                   agent::fmt_iso_time_ms(bars[last].time) + note + ".");
}

// Applies just the flags that are present, so a call without flags reports the current scale. Log
// and percent exclude each other: switching one on clears the other. Percent is handled second, so
// it wins when both are sent as true.
json view_scale(AgentToolContext& cx, const json& args) {
    Chart& chart = cx.active.chart;
    if (const auto log = agent::arg_flag(args, "log")) {
        chart.log = *log;
        if (*log) chart.percent = false;
    }
    if (const auto percent = agent::arg_flag(args, "percent")) {
        chart.percent = *percent;
        if (*percent) chart.log = false;
    }
    if (const auto automatic = agent::arg_flag(args, "auto"); automatic && !chart.panes.empty())
        chart.panes.front().scale.autoscale = *automatic;
    ++chart.revision;
    const std::string mode = chart.log ? "log" : chart.percent ? "percent" : "linear";
    const bool fits = !chart.panes.empty() && chart.panes.front().scale.autoscale;
    return agent::tool_text_result("Scale: " + mode + (fits ? ", auto" : "") + ".");
}

// Fixes the first pane's price range, or hands it back to autoscale when neither bound is given.
// One bound alone is refused, since the range would be half old and half new.
json view_price_range(AgentToolContext& cx, const json& args) {
    Chart& chart = cx.active.chart;
    if (chart.panes.empty()) return agent::tool_error_result("The chart has no price pane.");
    const auto low = agent::arg_f64(args, "low");
    const auto high = agent::arg_f64(args, "high");
    PaneScale& scale = chart.panes.front().scale;
    if (!low && !high) {
        scale.autoscale = true;
    } else {
        if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || !(*high > *low))
            return agent::tool_error_result(
                "price_range needs \"low\" < \"high\" (or neither, to fit the bars again).");
        // Testing low is enough for a log scale, because high has already been found to be greater
        // than low.
        if (chart.log && *low <= 0.0) return agent::tool_error_result("A log scale needs a low above 0.");
        scale.lo = *low;
        scale.hi = *high;
        scale.autoscale = false;
    }
    ++chart.revision;
    return agent::tool_text_result(chart_view_text(cx.active));
}

// A whole number from an agent's number ("charts", "chart"): rounded, 1 when
// absent; a negative one reads as 0 and is refused by the caller.
std::uint64_t whole_arg_or_one(const json& args, std::string_view key) {
    const auto v = agent::arg_f64(args, key);
    return v ? agent::whole_number(*v) : 1;
}

// Picks a grid by name, or else by chart count. With neither argument the count defaults to 1,
// which gives the single-chart layout.
json view_layout(core::StoreWrite can_write, AgentToolContext& cx, const json& args) {
    const std::uint64_t charts = whole_arg_or_one(args, "charts");
    const auto grids = variant_names(LayoutGrid{});
    std::optional<LayoutGrid> grid;
    // The position in the name list is cast straight to the enum, so variant_names must list the
    // grids in enum order. Loose keys on both sides let spelling variants match.
    if (const std::string key = agent::loose_key(agent::arg_str(args, "grid")); !key.empty())
        for (std::size_t i = 0; i < grids.size() && !grid; ++i)
            if (agent::loose_key(grids[i]) == key) grid = LayoutGrid(i);
    if (!grid) {
        // Counts 1 to 3 have a fixed choice. For the rest the first grid in the list with that
        // many charts is taken, so the order of the list decides between grids of equal size.
        if (charts == 1) grid = LayoutGrid::One;
        else if (charts == 2) grid = LayoutGrid::TwoCols;
        else if (charts == 3) grid = LayoutGrid::ThreeCols;
        else
            for (LayoutGrid g : {LayoutGrid::BigLeftTwo, LayoutGrid::BigTopTwo, LayoutGrid::Four, LayoutGrid::FourCols,
                                 LayoutGrid::BigLeftThree, LayoutGrid::Five, LayoutGrid::Six, LayoutGrid::SixRows,
                                 LayoutGrid::Seven, LayoutGrid::Eight})
                if (!grid && grid_chart_count(g) == charts) grid = g;
    }
    if (!grid) return agent::tool_error_result("Layouts hold 1 to 8 charts.");
    cx.set_layout_grid(can_write, *grid);
    // Counted from the chosen grid and not from "charts", which may be absent or differ when the
    // grid was named.
    const std::size_t k = grid_chart_count(*grid);
    return agent::tool_text_result(std::to_string(k) + " chart" + (k == 1 ? "" : "s") +
                                   " in the layout. Tools act on the active chart (number " +
                                   std::to_string(cx.active_chart_index + 1) + ").");
}

// Charts are numbered from 1 for the agent and from 0 inside. An empty slot list still counts as
// one chart, so chart 1 can be picked then.
json view_activate(AgentToolContext& cx, const json& args) {
    const std::uint64_t chart = whole_arg_or_one(args, "chart");
    const std::uint64_t count = std::max<std::uint64_t>(1, cx.chart_slots.size());
    if (chart == 0 || chart > count) {
        const std::string c = std::to_string(count);
        return agent::tool_error_result("There are " + c + " charts; pick 1 to " + c + ".");
    }
    // The switch comes before cx.active is read, so that the reply describes the newly active
    // chart.
    cx.set_active_chart(chart - 1);
    const Chart& active = cx.active.chart;
    return agent::tool_text_result("Chart " + std::to_string(chart) + " (" + active.symbol.id + " " +
                                   core::format_timeframe(active.tf) + ") is active.");
}

// Matches the full id or the bare ticker, ignoring case. The first match in the list is removed
// and the function returns at once, so the loop does not go on over a list that has just changed.
json view_remove_compare(AgentToolContext& cx, const json& args) {
    const std::string target = base::to_upper(agent::arg_str(args, "symbol"));
    Chart& chart = cx.active.chart;
    for (std::size_t i = 0; i < chart.compares.size(); ++i) {
        // The upper-cased id is kept in a named variable because the ticker below is a view and
        // must not outlive the text it points into.
        const std::string id = base::to_upper(chart.compares[i].symbol.id);
        const std::string_view ticker = core::symbol_ticker(id);
        if (id != target && ticker != target) continue;
        if (!cx.hub) return agent::tool_error_result("The data hub isn't running, so the chart can't change now.");
        remove_compare(chart, i, cx.hub->requests);
        return agent::tool_text_result("Removed " + target + " from the chart.");
    }
    return agent::tool_error_result(target + " isn't compared on this chart.");
}

// Accepts either the label shown to the user or the type's own name. The labels gathered on the
// way are complete only when nothing matched, which is when the error lists them.
json view_chart_type(AgentToolContext& cx, const json& args) {
    const std::string typed(agent::arg_str(args, "type"));
    const std::string key = agent::loose_key(typed);
    const auto ids = variant_names(ChartType{});
    std::vector<std::string> labels;
    for (const auto& name : kChartTypeNames) {
        labels.emplace_back(name.label);
        // The enum value indexes the names, so the bounds check below guards a type that has no
        // entry there. An empty key matches nothing and leads to the list of choices.
        const std::size_t i = std::size_t(name.type);
        if (key.empty() ||
            (key != agent::loose_key(name.label) && (i >= ids.size() || key != agent::loose_key(ids[i]))))
            continue;
        // The present style is copied and only its kind replaced, so the other style settings
        // carry over.
        ChartStyle style = cx.active.chart.style;
        style.kind = name.type;
        set_chart_style(cx.active.chart, std::move(style));
        return agent::tool_text_result("The chart shows " + std::string(name.label) + " now.");
    }
    return agent::tool_error_result("No chart type \"" + typed + "\". Use one of: " + comma_list(labels) + ".");
}

// Names are compared whole, with ASCII case ignored. A missing or unknown name is answered with
// the list of templates.
json view_indicator_template(AgentToolContext& cx, const json& args) {
    const auto kind = cx.workspace.templates.find("indicators");
    if (kind == cx.workspace.templates.end() || kind->second.empty())
        return agent::tool_error_result("There are no indicator templates yet.");
    const std::string wanted = base::ascii_upper(agent::arg_str(args, "name"));
    std::vector<std::string> names;
    for (const core::TemplateEntry& t : kind->second) {
        names.push_back(t.name);
        if (base::ascii_upper(t.name) != wanted) continue;
        if (!apply_study_template(cx.active.chart, t.json))
            return agent::tool_error_result("The " + t.name + " template couldn't be read, so the chart is as it was.");
        return agent::tool_text_result("Applied the " + t.name + " template.");
    }
    return agent::tool_error_result("Templates: " + comma_list(names) + ".");
}

ToolOutcome tool_chart_view(core::StoreWrite can_write, AgentToolContext& cx, agent::AgentState& state,
                            const agent::ReplyAddress& to, const json& args) {
    const std::string action(agent::arg_str(args, "action"));
    if (action == "view") return agent::tool_text_result(chart_view_text(cx.active));
    if (action == "pan") return view_pan(cx, state, to, args);
    if (action == "zoom") return view_zoom(cx, args);
    if (action == "go_to") return view_go_to(cx, state, to, args);
    if (action == "reset") {
        reset_view(cx.active.chart);
        return agent::tool_text_result("Back to the latest bars.");
    }
    if (action == "scale") return view_scale(cx, args);
    if (action == "price_range") return view_price_range(cx, args);
    if (action == "layout") return view_layout(can_write, cx, args);
    if (action == "activate") return view_activate(cx, args);
    // A mode that is missing or not recognised falls back to percent placement.
    if (action == "compare") {
        const std::string mode = agent::loose_key(agent::arg_str(args, "mode"));
        const CompareMode placement = mode == "pane"                         ? CompareMode::Pane
                                      : mode == "scale" || mode == "overlay" ? CompareMode::Scale
                                                                             : CompareMode::Percent;
        return tool_compare_symbol(cx, state, to, agent::arg_string(args, "symbol"), placement);
    }
    if (action == "remove_compare") return view_remove_compare(cx, args);
    if (action == "chart_type") return view_chart_type(cx, args);
    if (action == "indicator_template") return view_indicator_template(cx, args);
    return agent::tool_error_result("chart_view has no action \"" + action +
                                    "\". Use chart_type, go_to, view, pan, zoom, price_range, reset, scale, layout, "
                                    "activate, compare, remove_compare or indicator_template.");
}

}  // namespace

float chart_plot_width(const ChartSlot& active) {
    const auto& r = active.ui.main_pane_rect;
    const float w = r[2] - r[0];
    // A pane that has not been laid out can have zero width, which would make the visible bar
    // count zero and the zoom sums meaningless. Widths of 50 pixels or less use the fallback.
    return w > 50.0f ? w : kViewFallbackWidth;
}

double chart_bar_ms(const Chart& chart) {
    if (chart.tf.unit != core::TimeUnit::Month) return double(chart.tf.length_ms());
    // Months differ in length: the bars' own mean spacing stands in.
    const auto& bars = chart.bars;
    // A mean needs at least one gap between two bars, otherwise the division below would be by
    // zero. Bars on 1 January, 1 February and 1 March 2023 span 59 days over two gaps, so a month
    // counts as 29.5 days.
    if (bars.size() < 2) return double(chart.tf.length_ms());
    return double(bars.back().time - bars.front().time) / double(bars.size() - 1);
}

std::string chart_view_text(const Chart& chart, float plot_width) {
    const auto& bars = chart.bars;
    if (bars.empty()) return "The chart has no bars yet.";
    const double n = double(bars.size());
    const double r = chart.right_bar;
    const double w = plot_width > 50.0f ? double(plot_width) : double(kViewFallbackWidth);
    // The left edge is derived from the right one. With 500 bars, right_bar 502, width 900 and
    // spacing 9, it is 502 - 100 = 402; the bars reported are 402 to 499, which makes 98.
    const double l = r - w / double(chart.bar_spacing);
    if (r < 0.0 || l > n - 1.0) return "No bars are in view (scrolled past the data). Use reset or go_to.";
    // Rounding inwards counts the bar positions that lie between the two edges. The clamp comes
    // before the casts because a negative double cannot be converted to an unsigned index.
    const double first_pos = std::clamp(std::ceil(l), 0.0, n - 1.0);
    const double last_pos = std::clamp(std::floor(r), 0.0, n - 1.0);
    const std::size_t first = std::size_t(first_pos), last = std::size_t(last_pos);
    // A view narrower than one bar holds none: say so rather than invent a range.
    if (first > last) return "No bars are in view (scrolled past the data). Use reset or go_to.";
    double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
    for (std::size_t i = first; i <= last; ++i) {
        // NaN prices are skipped one field at a time, so a bar with a missing low can still supply
        // its high.
        if (!std::isnan(bars[i].low)) low = std::min(low, bars[i].low);
        if (!std::isnan(bars[i].high)) high = std::max(high, bars[i].high);
    }
    const int decimals = tick_decimals(chart.symbol.tick_size);
    std::string scale = "; price scale fits the bars";
    if (!chart.panes.empty() && !chart.panes.front().scale.autoscale)
        scale = "; price scale fixed at " + view_price(chart.panes.front().scale.lo, decimals) + " to " +
                view_price(chart.panes.front().scale.hi, decimals);
    const std::string latest = std::floor(r) >= n - 1.0 ? " (the latest bar)" : "";
    // Offered when bar 0 is in view and the history is not known to be exhausted.
    const std::string older =
        first == 0 && !chart.no_older_history ? "; older history loads when you pan further back" : "";
    return "Showing " + std::to_string(last - first + 1) + " bars, " + agent::fmt_iso_time_ms(bars[first].time) +
           " to " + agent::fmt_iso_time_ms(bars[last].time) + latest + "; their low " + view_price(low, decimals) +
           " and high " + view_price(high, decimals) + scale + older + ". " + std::to_string(bars.size()) +
           " bars loaded in all.";
}

std::string chart_view_text(const ChartSlot& active) { return chart_view_text(active.chart, chart_plot_width(active)); }

void add_chart_view_tool(AgentToolContext& cx, agent::ToolTable& t) {
    // The handler keeps a reference to the context, which must therefore outlive the tool table.
    t["chart_view"] = [&cx](core::StoreWrite can_write, agent::AgentState& s, const agent::ReplyAddress& to,
                            const json& a) { return tool_chart_view(can_write, cx, s, to, a); };
}

}  // namespace orv::app
