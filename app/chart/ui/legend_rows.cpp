// The legend's rows of compared symbols and studies: name, value at the shown
// bar, error, and while hovered the eye, gear, code, remove and more buttons.
#include "app/chart/ui/legend_parts.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/mapping.hpp"
#include "app/chart/view/small_painters.hpp"
#include "app/chart/view/study_view.hpp"
#include "app/format.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/menu_popup.hpp"
#include "core/scripts_tree.hpp"
#include "core/symbol_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

namespace {

// Lays out, measures and paints the legend rows of compared symbols and studies, and takes their
// clicks in the same code. Toggling an eye changes the chart at once, while settings, source,
// menus and removal are queued in c.actions. legend_shade_for_fold runs before the panes' rows,
// legend_study_rows folds what has no room into a "+N" row and hands an open one on through
// c.fold, and legend_fold_rows runs last to lay the open list over the panes. Which row is open is
// kept between frames in the toolkit memory as LegendUnfolded.
constexpr std::string_view kLegendLoading = "Loading\u2026";
constexpr std::string_view kLegendHideTip = "Hide";
constexpr std::string_view kLegendShowTip = "Show";
constexpr std::string_view kLegendSettingsTip = "Settings";
constexpr std::string_view kLegendSourceTip = "Source code";
constexpr std::string_view kLegendRemoveTip = "Remove";
constexpr std::string_view kLegendCompareMoreTip = "Scale and more";
constexpr std::string_view kLegendStudyMoreTip = "More";

// Built-in indicators whose script source the program carries (sorted).
constexpr std::array<std::string_view, 87> kLegendSourceIds{"ad",
                                                            "alligator",
                                                            "alma",
                                                            "ao",
                                                            "aroon",
                                                            "atr",
                                                            "bb",
                                                            "bbp",
                                                            "bbpb",
                                                            "bbw",
                                                            "bop",
                                                            "cci",
                                                            "chaikin_osc",
                                                            "chop",
                                                            "chop_zone",
                                                            "ckstop",
                                                            "cmf",
                                                            "cmo",
                                                            "coppock",
                                                            "crsi",
                                                            "dc",
                                                            "dema",
                                                            "dmi",
                                                            "dmi_ta",
                                                            "dpo",
                                                            "efi",
                                                            "ema",
                                                            "ema_cross",
                                                            "env",
                                                            "eom",
                                                            "fisher",
                                                            "fractals",
                                                            "hma",
                                                            "hv",
                                                            "ichimoku",
                                                            "kc",
                                                            "kst",
                                                            "kvo",
                                                            "lsma",
                                                            "ma_cross",
                                                            "ma_ribbon",
                                                            "macd",
                                                            "majority_rule",
                                                            "mass",
                                                            "mcginley",
                                                            "median",
                                                            "mfi",
                                                            "mom",
                                                            "net_volume",
                                                            "obv",
                                                            "obv_var",
                                                            "pivots_hl",
                                                            "ppo",
                                                            "psar",
                                                            "pvt",
                                                            "rci",
                                                            "rci_ribbon",
                                                            "roc",
                                                            "rsi",
                                                            "rsi_v6",
                                                            "rvgi",
                                                            "rvi",
                                                            "sma",
                                                            "smi",
                                                            "smi_ergodic",
                                                            "smi_ergodic_osc",
                                                            "smma",
                                                            "stderr",
                                                            "stdev",
                                                            "stoch",
                                                            "stochrsi",
                                                            "supertrend",
                                                            "tema",
                                                            "trend_strength",
                                                            "trix",
                                                            "tsi",
                                                            "twap",
                                                            "uo",
                                                            "volatility_stop",
                                                            "volume_24h",
                                                            "vortex",
                                                            "vosc",
                                                            "vwap",
                                                            "vwma",
                                                            "willr",
                                                            "wma",
                                                            "woodies_cci"};

// Takes the larger mins and the smaller maxes. Rects that do not meet come out with min past max:
// x 0 to 50 cut to 80 to 200 gives min 80 and max 50.
Rect legend_cut_to(Rect r, Rect clip) {
    r.min.x = std::max(r.min.x, clip.min.x);
    r.min.y = std::max(r.min.y, clip.min.y);
    r.max.x = std::min(r.max.x, clip.max.x);
    r.max.y = std::min(r.max.y, clip.max.y);
    return r;
}

// Builds the id a row's widgets start from: base "chart-legend#3", kind "study" and row 7 give
// "chart-legend#3#study7". The kind keeps a compare, a study and a pane of the same number apart.
std::string legend_row_id(const LegendCtx& c, std::string_view kind, std::uint64_t row) {
    return fmt::format("{}#{}{}", c.id_base, kind, row);
}

// Adds the button's name to the row's id, as in "#study7#eye", so the buttons of one row do not
// share an id.
bool legend_row_btn(LegendCtx& c, float& x, float y, std::string_view glyph, std::string_view tip, std::string_view id,
                    std::string_view name) {
    return legend_row_button(c, x, y, glyph, tip, fmt::format("{}#{}", id, name));
}

// The close a compared symbol shows: at or before the shown bar's time, else its newest.
std::optional<double> legend_compare_close(const ChartCompare& cmp, std::optional<std::int64_t> shown_time) {
    auto end = cmp.bars.end();
    // A cut hides the bars after it but keeps one exactly at it: with bars at 10, 20 and 30 and a
    // cut of 20, `end` stands at 30 and the newest usable bar is 20. The binary search needs the
    // bars in ascending time.
    if (cmp.cut)
        end = std::upper_bound(cmp.bars.begin(), cmp.bars.end(), *cmp.cut,
                               [](std::int64_t t, const Bar& b) { return t < b.time; });
    // No bars, or none up to the cut. This must come first, as the last line steps back from
    // `end`.
    if (end == cmp.bars.begin()) return std::nullopt;
    if (shown_time) {
        const auto at = std::upper_bound(cmp.bars.begin(), end, *shown_time,
                                         [](std::int64_t t, const Bar& b) { return t < b.time; });
        // With bars at 10, 20 and 30 a shown time of 25 finds 30 and steps back to 20. A shown
        // time before the first bar has nothing to step back to and falls through to the newest
        // close.
        if (at != cmp.bars.begin()) return (at - 1)->close;
    }
    return (end - 1)->close;
}

// A plot value's colour: its red, green and blue at full opacity; a fully
// transparent colour shows in the palette's text colour, never as black.
Rgba legend_value_colour(const PlotView& look, const PlotPoint& p, const ThemePalette& palette) {
    // The colour is looked for in order: the point's own, the study's chosen colours, the colours
    // of its spec, then a fixed blue. An index past the end of a list takes that list's first
    // colour.
    series::Color c = 0;
    if (p.is_explicit) c = p.color;
    else if (!look.colors.empty()) c = look.colors[p.color_index < look.colors.size() ? p.color_index : 0];
    else if (look.spec_colors && !look.spec_colors->empty())
        c = (*look.spec_colors)[p.color_index < look.spec_colors->size() ? p.color_index : 0].color;
    else c = 0x2962FFFF;
    // Alpha is the low byte of the word. The test has to come before the opacity is forced, since
    // 0x00000000 | 0xFF would be an opaque black.
    if ((c & 0xFF) == 0) return palette[kStrongText];
    return color_from_rgba_word(c | 0xFF);
}

}  // namespace

// An id that parses as a script's counts without being in the list; the others are looked up there
// by exact match.
bool study_has_source(std::string_view id) {
    if (core::parse_script_study_id(id)) return true;
    return std::find(kLegendSourceIds.begin(), kLegendSourceIds.end(), id) != kLegendSourceIds.end();
}

// Picks the last line that is not blank, trimmed: "Error in script\n  bad input \n" gives "bad
// input". A message of blanks alone gives an empty string.
std::string study_error_line(std::string_view message) {
    auto trim = [](std::string_view s) {
        const auto a = s.find_first_not_of(" \t\r\n");
        // An all-blank line has to leave here, because substr throws when it is given npos as its
        // start.
        if (a == std::string_view::npos) return std::string_view{};
        const auto b = s.find_last_not_of(" \t\r\n");
        return s.substr(a, b - a + 1);
    };
    std::string_view rest = message;
    std::string_view last;
    while (true) {
        const auto nl = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, nl));
        if (!line.empty()) last = line;
        // The last piece has no newline after it. It has been looked at by now, so a message of a
        // single line is handled too.
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return std::string(last.empty() ? trim(message) : last);
}

// Walks all compares of the chart and draws those that belong to this pane, moving y down a row
// for each one drawn; skipped ones take no height.
float legend_compare_rows(LegendCtx& c, const PaneLayout& pane, Vec2 o, float y) {
    Chart& chart = c.chart;
    Painter& p = c.painter;
    std::optional<std::int64_t> shown_time;
    // The bar index is checked against the bars before use. Without a shown time each row gives
    // its newest close.
    if (c.in.bar && *c.in.bar < chart.bars.size()) shown_time = chart.bars[*c.in.bar].time;
    // Compared by address, so `pane` must be the element of c.in.panes itself and not a copy of
    // it.
    const bool main = !c.in.panes.empty() && &pane == &c.in.panes.front();
    // The first pane is left out of the search: a compare that names it counts as not laid out and
    // lands in the main pane anyway.
    const auto laid_out = [&](std::uint64_t id) {
        return std::ranges::any_of(c.in.panes.subspan(1), [&](const PaneLayout& p) { return p.id == id; });
    };
    for (std::size_t k = 0; k < chart.compares.size(); ++k) {
        ChartCompare& cmp = chart.compares[k];
        const bool own_pane = cmp.mode == CompareMode::Pane && laid_out(cmp.pane);
        // A compare in pane 5 is drawn when `pane` is 5, as long as pane 5 is laid out. If it is
        // not, own_pane is false and the row goes to the main pane, so no compare is lost or drawn
        // twice.
        if (own_pane ? cmp.pane != pane.id : !main) continue;
        const Rgba colour = color_from_rgba_word(cmp.color);
        const float fade = cmp.visible ? 1.0f : 0.45f;
        // The hover zone covers three quarters of the pane's width, 600 of 800, so the buttons do
        // not vanish as the pointer moves from the text towards them. It runs from y - 2 to y +
        // 18, so the zones of neighbouring rows meet without overlapping.
        const Rect zone =
            legend_cut_to({{o.x - 4.0f, y - 2.0f}, {o.x - 4.0f + 0.75f * pane.rect.width(), y + 18.0f}}, c.area);
        const std::string id = legend_row_id(c, "compare", k);
        const Response hover{.hovered = legend_row_hovered(c, zone)};

        const std::string_view name = core::symbol_ticker(cmp.symbol.id);
        std::string value;
        // Without a close the row shows the status text of an error or warning, and the loading
        // text when that is empty or the status is of another kind.
        if (const auto close = legend_compare_close(cmp, shown_time))
            value = format_decimals(*close, tick_decimals(cmp.symbol.tick_size));
        else if (cmp.status.kind == ChartStatus::Kind::Error || cmp.status.kind == ChartStatus::Kind::Warning)
            value = cmp.status.text.empty() ? std::string(kLegendLoading) : cmp.status.text;
        else value = std::string(kLegendLoading);
        const float value_x = o.x + p.text_size(kLegendFont, name).x + 8.0f;
        const float value_right = value_x + p.text_size(kLegendFont, value).x;
        // Room for three buttons of 22 each. With value_right at 200 they start at 208, 230 and
        // 252, the last ends at 272, and the pill painted to right + 6 ends at 272 as well.
        const float right = hover.hovered ? value_right + 8.0f + 3.0f * 22.0f - 8.0f : value_right;

        if (o.x < right) paint_legend_pill(c, {{o.x - 6.0f, y - 3.0f}, {right + 6.0f, y + 17.0f}}, hover.hovered);
        p.text(o, kLegendFont, scale_colour(colour, fade), name);
        p.text({value_x, y}, kLegendFont, colour, value);
        // Covers the name and value but stops short of the buttons, so a click on a button is not
        // also a click on the row.
        const Response menu_zone =
            legend_sense(c, {{o.x - 4.0f, y - 2.0f}, {value_right, y + 18.0f}}, id + "#menu", Sense::Click);
        // Compares are named in actions by their index in chart.compares, studies by their id.
        if (menu_zone.secondary_clicked) c.actions.push_back({PaneActionKind::CompareMenu, k, 0.0, {o.x, y + 20.0f}});
        // A still opens the menu a right-click on the row opens.
        if (c.sensing && take_staged_menu(c.ui, "legend-compare"))
            c.actions.push_back({PaneActionKind::CompareMenu, k, 0.0, {o.x, y + 20.0f}});
        if (hover.hovered) {
            float x = value_right + 8.0f;
            if (legend_row_btn(c, x, y, cmp.visible ? legend_glyph::kEye : legend_glyph::kEyeSlash,
                               cmp.visible ? kLegendHideTip : kLegendShowTip, id, "eye")) {
                // Changed in place, with the revision raised alongside. Removal is queued instead,
                // so chart.compares keeps its size while this loop holds a reference into it.
                cmp.visible = !cmp.visible;
                ++chart.revision;
            }
            if (legend_row_btn(c, x, y, legend_glyph::kRemove, kLegendRemoveTip, id, "remove"))
                c.actions.push_back({PaneActionKind::RemoveCompare, k});
            // Taken before the call, which itself moves x on by 22. The menu's anchor is just
            // right of the button: a button from 252 to 272 gives 274.
            const float more_x = x + 22.0f;
            if (legend_row_btn(c, x, y, legend_glyph::kMore, kLegendCompareMoreTip, id, "more"))
                c.actions.push_back({PaneActionKind::CompareMenu, k, 0.0, {more_x, y + 20.0f}});
        }
        y += kLegendRowHeight;
        // The name is painted at o and the rest of the row by y, so o.y has to follow y to keep
        // the next row's name level with its value.
        o.y = y;
    }
    return y;
}

// Kept in the toolkit memory while a "+N" row of the chart stands open: one
// at a time, so that no list lies over another; with where its list stood.
struct LegendUnfolded {
    // The id of the pane whose "+N" row is open.
    std::uint64_t pane = 0;
    // Empty from the click that opens the row until legend_fold_rows has laid the list out while
    // sensing.
    std::optional<Rect> list;
};
// The open list stands this far right of the legend's left edge, clear of
// every pane's "+N" pill, which stay in reach while it is open.
constexpr float kFoldListIndent = 36.0f;

// One id for the whole chart, with no pane in it: opening another pane's row overwrites the entry,
// which is what keeps a single list open.
WidgetId legend_unfolded_id(const LegendCtx& c) { return widget_id(c.id_base + "#unfolded"); }

// One study's row at `y`: its title, the buttons it offers under the
// pointer, its values or error; the height under it.
float legend_study_row(LegendCtx& c, const PaneLayout& pane, StudyEntry& study, Vec2 o, float y, bool has_bar,
                       std::vector<std::pair<std::string, Rgba>>& values) {
    // Works in two passes over x: the first measures title, buttons, values and error, so the pill
    // can be painted behind them, and the second paints them at the same steps. Rows in a pane and
    // rows of the open "+N" list both come through here, so a change of width must suit both.
    Chart& chart = c.chart;
    Painter& p = c.painter;
    const ChartStyle& style = chart.style;
    const series::BuiltinEntry* entry = study.instance.entry;
    const float fade = study.visible ? 1.0f : 0.45f;

    std::string title;
    float title_w = 0.0f, title_h = 0.0f;
    if (style.show_study_titles) {
        title = study_title(study, style.show_study_inputs);
        // Leaves room right of the title for the gap of 8 and five buttons of 22, 118 in all. With
        // o.x at 10 and the pane ending at 500 the title gets 364; in a narrow pane it still gets
        // 60.
        const float max_w = std::max(60.0f, pane.rect.max.x - o.x - 126.0f);
        title = ellipsize_text(PainterTextMeasure(p, kLegendFont), max_w, title);
        const Vec2 size = p.text_size(kLegendFont, title);
        title_w = size.x;
        title_h = size.y;
    }
    // The zone starts at o.x - 4, so title_w + 122 ends it at o.x + title_w + 118, exactly where
    // the fifth button's slot ends. A smaller zone would drop the hover, and the buttons with it,
    // while the pointer is on them.
    const float zone_w = style.show_study_titles ? std::max(title_w + 122.0f, 0.75f * pane.rect.width()) : 122.0f;
    const std::string id = legend_row_id(c, "study", study.id);
    const Response hover{.hovered = legend_row_hovered(
                             c, legend_cut_to({{o.x - 4.0f, y - 2.0f}, {o.x - 4.0f + zone_w, y + 18.0f}}, c.area))};

    // Values and error, measured before anything of the row is painted.
    values.clear();
    // has_bar guards the reads of *c.in.bar below, so callers must pass true for a valid bar index
    // only. A hidden study keeps its row but shows no values.
    if (style.show_study_values && has_bar && study.visible) {
        const std::uint8_t kind = entry ? std::uint8_t(entry->value_format) : 0;
        const PaneValueFormat fmt_of = price_decimals_for(chart, kind, entry ? entry->decimals : 0);
        for (std::size_t plot = 0; plot < plot_count(study); ++plot) {
            const PlotView look = plot_view(study, plot);
            if (!look.visible) continue;
            // First and last bar are the same, so this yields the shown bar's point or nothing.
            PlotPoints points(study, plot, *c.in.bar, *c.in.bar);
            PlotPoint point;
            // A plot with no value here still adds an entry, formatted from NaN, so the values
            // after it keep their order in the row.
            double v = std::nan("");
            if (points.next(point)) v = point.value;
            else point = PlotPoint{};  // no value: the first colour
            values.emplace_back(format_pane_value(fmt_of, v), legend_value_colour(look, point, c.palette));
        }
    }
    std::string error;
    if (const auto it = chart.script_errors.find(study.id); it != chart.script_errors.end())
        error = fmt::format("{}  {}", legend_glyph::kWarningCircle, study_error_line(it->second));

    const bool source = entry && study_has_source(entry->id);
    float x = (style.show_study_titles ? o.x + title_w : o.x) + 8.0f;
    // Kept for the second pass, which starts again from here.
    const float buttons_x = x;
    // The values move right to make way for the buttons: with o.x at 10 and a title 100 wide they
    // start at 118, and at 228 while a row with source is hovered.
    if (hover.hovered) x += 22.0f * (source ? 5.0f : 4.0f);
    // In a narrow pane the values that would not fit whole are left out, an ellipsis standing for them.
    const float ellipsis_w = p.text_size(kLegendFont, kLegendEllipsis).x + 8.0f;
    const float limit = std::min(pane.rect.max.x, c.area.max.x) - 8.0f;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const float w = p.text_size(kLegendFont, values[k].first).x + 8.0f;
        const bool last = k + 1 == values.size();
        // A value that is not the last must also leave room for the ellipsis, so that one fits if
        // the next value does not. With a limit of 300, an ellipsis step of 18 and two values 40
        // wide from x 230, the first ends at 270, within 282, and stays; the second would end at
        // 318 and is replaced by the ellipsis.
        if (x + w - 8.0f > limit - (last ? 0.0f : ellipsis_w)) {
            values.resize(k);
            values.emplace_back(std::string(kLegendEllipsis), c.colors.text_weak);
            x += ellipsis_w;
            break;
        }
        x += w;
    }
    if (!error.empty()) x += p.text_size(kLegendFont, error).x + 8.0f;
    const float right = x - 8.0f;

    // With titles off, no values, no error and no hover, x is still o.x + 8 and right equals o.x,
    // so no empty pill is painted.
    if (o.x < right) paint_legend_pill(c, {{o.x - 6.0f, y - 3.0f}, {right + 6.0f, y + 17.0f}}, hover.hovered);
    if (!title.empty()) p.text({o.x, y}, kLegendFont, scale_colour(c.colors.text_strong, fade), title);
    x = buttons_x;
    // The buttons drawn here must match the four or five slots reserved above, or the values would
    // overlap them or stand off from them.
    if (hover.hovered) {
        const bool was_visible = study.visible;
        if (legend_row_btn(c, x, y, was_visible ? legend_glyph::kEye : legend_glyph::kEyeSlash,
                           was_visible ? kLegendHideTip : kLegendShowTip, id, "eye")) {
            study.visible = !study.visible;
            ++chart.revision;
        }
        if (legend_row_btn(c, x, y, legend_glyph::kGear, kLegendSettingsTip, id, "gear"))
            c.actions.push_back({PaneActionKind::OpenStudySettings, study.id});
        // Without source the call is skipped altogether, so x does not move and the next button
        // closes the gap.
        if (source && legend_row_btn(c, x, y, legend_glyph::kCode, kLegendSourceTip, id, "code"))
            c.actions.push_back({PaneActionKind::OpenStudySource, study.id});
        if (legend_row_btn(c, x, y, legend_glyph::kRemove, kLegendRemoveTip, id, "remove"))
            c.actions.push_back({PaneActionKind::RemoveStudy, study.id});
        const float more_x = x + 22.0f;
        if (legend_row_btn(c, x, y, legend_glyph::kMore, kLegendStudyMoreTip, id, "more"))
            c.actions.push_back({PaneActionKind::StudyMenu, study.id, 0.0, {more_x, y + 20.0f}});
    }
    // Each value starts 8 past the right edge of the one before, the same step the measuring used.
    for (const auto& [text, colour] : values) x = legend_text(c, {x, y}, kLegendFont, colour, text) + 8.0f;
    if (!error.empty()) legend_text(c, {x, y}, kLegendFont, c.palette[kDown], error);

    if (!title.empty()) {
        const Response t = legend_sense(c, {{o.x, y}, {o.x + title_w, y + title_h}}, id + "#title", Sense::Click);
        if (t.double_clicked && c.sensing) c.actions.push_back({PaneActionKind::OpenStudySettings, study.id});
        if (t.secondary_clicked) c.actions.push_back({PaneActionKind::StudyMenu, study.id, 0.0, {o.x, y + title_h}});
    }
    if (c.sensing && take_staged_menu(c.ui, "legend-study"))
        c.actions.push_back({PaneActionKind::StudyMenu, study.id, 0.0, {o.x, y + kLegendRowHeight}});
    return y + kLegendRowHeight;
}

// Draws this pane's studies in the chart's order until the room runs out, then gathers the rest
// under one "+N" row. Sets c.fold when that row is the open one, and returns the y below the last
// row.
float legend_study_rows(LegendCtx& c, const PaneLayout& pane, Vec2 o, float y) {
    Chart& chart = c.chart;
    Painter& p = c.painter;
    const ChartStyle& style = chart.style;
    const bool has_bar = c.in.bar && *c.in.bar < chart.bars.size();
    std::vector<std::pair<std::string, Rgba>> values;
    // A short pane keeps most of its height for the chart: the rows past its
    // share fold into one "+N" row, its hover text naming them. The share is
    // at least two rows, but never so much that a row is left no room under
    // it: a pane a little taller than one row folds all its rows, the main
    // pane's and every other pane's alike.
    // A custom index has no volume: "Vol 20 0" would tell of a study with nothing to show.
    const bool volume = core::symbol_has_volume(chart.symbol.id);
    // Used for both the count and the loop; if the two differed, the loop would mistake which
    // study is the last.
    auto in_legend = [&](const StudyEntry& s) { return s.pane == pane.id && (volume || !is_volume_study(s)); };
    const std::size_t in_pane = std::size_t(std::ranges::count_if(chart.studies, in_legend));
    const float height = pane.rect.height();
    // A pane 400 high gives its rows 200. One 60 high gives 40, as half of it would be 30. One 25
    // high gives 12.5, less than a single row, so all of its rows fold.
    const float room = pane.rect.min.y + std::max(kLegendShare * height,
                                                  std::min(2.0f * kLegendRowHeight + 8.0f, height - kLegendRowHeight));
    std::size_t seen = 0;
    std::string folded;
    std::vector<StudyEntry*> folded_rows;
    for (StudyEntry& study : chart.studies) {
        if (!in_legend(study)) continue;
        const bool last = ++seen == in_pane;
        // A study that is not the last also needs a row under it for the "+N". With 30 left the
        // last study, 20 high, is drawn, while an earlier one would need 40 and folds. Once one
        // has folded all later ones do too, even if they would fit.
        if (!folded.empty() || y + kLegendRowHeight * (last ? 1.0f : 2.0f) > room) {
            folded += (folded.empty() ? "" : "\n") + study_title(study, style.show_study_inputs);
            // These pointers live on in c.fold until legend_fold_rows, so no study may be added to
            // or removed from the chart in between.
            folded_rows.push_back(&study);
            continue;
        }
        y = legend_study_row(c, pane, study, o, y, has_bar, values);
    }
    // A click on the "+N" row opens it into the rows it stands for, each with
    // its buttons, beside the pills and over the panes; another click, or a
    // click on another pane's "+N" row, folds them again.
    if (!folded.empty()) {
        const WidgetId unfold_id = legend_unfolded_id(c);
        const LegendUnfolded* was = c.ui.memory().find<LegendUnfolded>(unfold_id);
        const bool unfolded = was && was->pane == pane.id;
        // One name per line, so two newlines make three studies; a title must not hold a newline
        // itself.
        const std::size_t n = std::size_t(std::ranges::count(folded, '\n')) + 1;
        const std::string text = fmt::format("+{}", n);
        // In a pane hardly a row high the row moves up to stay inside it, and
        // off the divider grips at its top and foot, which stay for dragging.
        const float lo = pane.rect.min.y + (pane.id != c.in.panes.front().id ? kDividerGrip : 0.0f);
        const float hi = pane.rect.max.y - (pane.id != c.in.panes.back().id ? kDividerGrip : 0.0f);
        const Vec2 s = p.text_size(kLegendFont, text);
        // With lo 100 and hi 160 a row at 150 moves up to 143, so its pill ends at 160. With hi
        // 118, the pane ending at 122 and text 15 high, a row at 105 moves to 103 instead, just
        // under the top, and the pill is cut to 100 to 118.
        if (y + 17.0f > hi) y = std::max(std::min(lo + 3.0f, pane.rect.max.y - s.y), hi - 17.0f);
        const Rect r{{o.x - 6.0f, std::max(y - 3.0f, lo)}, {o.x + s.x + 6.0f, std::min(y + 17.0f, hi)}};
        const Response fold = legend_sense(c, r, legend_row_id(c, "folded", pane.id), Sense::Click);
        paint_legend_pill(c, r, fold.hovered || unfolded);
        p.text({o.x, y}, kLegendFont, unfolded ? c.colors.text_strong : c.colors.text_weak, text);
        if (fold.hovered) set_cursor(Cursor::PointingHand);
        // The open list already shows these names, so the tooltip is for the closed row.
        if (!unfolded) legend_tip(c, fold, folded);
        if (fold.clicked && c.sensing) {
            if (unfolded) c.ui.memory().forget<LegendUnfolded>(unfold_id);
            else c.ui.memory().put(unfold_id, LegendUnfolded{pane.id, std::nullopt});
        }
        // Looked up again because the click above may have stored or dropped the entry; `was` must
        // not be used after it.
        const LegendUnfolded* now = c.ui.memory().find<LegendUnfolded>(unfold_id);
        // Keeps the address of `pane`, so the caller's pane layout has to stay in place until
        // legend_fold_rows has run.
        if (now && now->pane == pane.id) c.fold = LegendFold{&pane, std::move(folded_rows), r};
        y += kLegendRowHeight;
    }
    return y;
}

// The rows under the list take the pointer before the list itself is laid out, so they go by its
// place of the last frame. In the first frame after opening there is none yet, and nothing is
// shaded.
void legend_shade_for_fold(LegendCtx& c) {
    if (const LegendUnfolded* open = c.ui.memory().find<LegendUnfolded>(legend_unfolded_id(c)); open && open->list)
        c.shade = open->list;
}

void legend_fold_rows(LegendCtx& c) {
    const WidgetId unfold_id = legend_unfolded_id(c);
    // Left in memory, the entry would make the list spring open by itself once that pane folds
    // rows again.
    if (!c.fold) {
        // The pane it stood for folds nothing any more (or went).
        if (c.sensing) c.ui.memory().forget<LegendUnfolded>(unfold_id);
        return;
    }
    const LegendFold& f = *c.fold;
    const PaneLayout& pane = *f.pane;
    const ChartStyle& style = c.chart.style;
    Painter& p = c.painter;
    // Beside the pills, level with the open one, and up as far as the chart's
    // foot asks: the lowest pane's list stands inside the chart too.
    const float x = f.pill.min.x + 6.0f + kFoldListIndent;
    const float h = float(f.rows.size()) * kLegendRowHeight;
    // Three rows are 60 high: with the area ending at 500 and the pill at 480, the list starts at
    // 436 rather than 483. The next line lets the top edge win when the list is taller than the
    // area.
    float y = std::min(f.pill.min.y + 3.0f, c.area.max.y - 4.0f - h);
    y = std::max(y, c.area.min.y + 4.0f);
    float w = 0.0f;
    // The list is as wide as the widest hover zone legend_study_row will give these rows. The
    // title limit and the 122 repeat its sums and have to change together with them.
    for (const StudyEntry* study : f.rows) {
        float title_w = 0.0f;
        if (style.show_study_titles) {
            const float max_w = std::max(60.0f, pane.rect.max.x - x - 126.0f);
            title_w = p.text_size(kLegendFont, ellipsize_text(PainterTextMeasure(p, kLegendFont), max_w,
                                                              study_title(*study, style.show_study_inputs)))
                          .x;
        }
        w = std::max(w, style.show_study_titles ? std::max(title_w + 122.0f, 0.75f * pane.rect.width()) : 122.0f);
    }
    // A margin of 4 around the rows' hover zones, which reach from x - 4 and y - 2 to y + h - 2.
    const Rect list = legend_cut_to({{x - 8.0f, y - 6.0f}, {x - 4.0f + w + 4.0f, y + h + 2.0f}}, c.area);
    p.rect_filled(list, c.colors.background, 7.0f);
    p.rect_stroke(list, c.palette[kBorder], 7.0f, 1.0f);
    // Published while sensing: the hits learn what the list covers, and the memory keeps its place
    // as the next frame's shade.
    if (c.sensing) {
        if (c.hits) {
            c.hits->covered.push_back(list);
            c.hits->open_list = list;
        }
        c.ui.memory().put(unfold_id, LegendUnfolded{pane.id, list});
    }
    const bool has_bar = c.in.bar && *c.in.bar < c.chart.bars.size();
    std::vector<std::pair<std::string, Rgba>> values;
    // The list's rows lie inside c.shade themselves and would get no pointer without this. It is
    // cleared right after them, so that it holds for no other widget.
    c.in_fold = true;
    for (StudyEntry* study : f.rows) y = legend_study_row(c, pane, *study, {x, y}, y, has_bar, values);
    c.in_fold = false;
}

}  // namespace orv::app
