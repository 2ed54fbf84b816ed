/*
 * Lays out the results of the Monte Carlo, walk-forward and portfolio modes as one scrolling
 * column of tiles, notes, a chart and a table. lab_results_view opens the scroll area with the
 * height stored by the frame before, lets lab_results_body draw and measure everything, and stores
 * the new height for the next frame. The functions in between turn engine results into tiles,
 * headers and rows of text without painting, and each header function must list its columns in the
 * order its row function fills them. Figures that may be missing are shown as a dash. The
 * optimizer mode draws nothing here.
 */
#include "app/lab/results_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/chart_slot.hpp"
#include "app/lab/lab_state.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/lab/band_view.hpp"
#include "app/strategy/metric_tile.hpp"
#include "app/ui/text_wrap.hpp"
#include "app/strategy/report_rows.hpp"
#include "app/strategy/report_table.hpp"
#include "series/civil_date.hpp"
#include "app/ui/context.hpp"
#include "app/widgets/scroll_area.hpp"
#include "engine/lab/monte_carlo.hpp"
#include "engine/lab/param_range.hpp"
#include "engine/lab/portfolio.hpp"
#include "engine/lab/walk_forward.hpp"
#include "engine/report_format.hpp"
#include "core/markets.hpp"
#include "engine/trade_text.hpp"

namespace orv::app {

namespace {

constexpr FontSpec kResultsNoteFont{FontFamily::Proportional, 11.5f};
constexpr std::string_view kDash = "\u2014";

std::string lab_money(double v, std::string_view currency) { return engine::format_money_with_suffix(v, currency); }

std::string lab_whole_or_dash(double v) {
    return std::isfinite(v) ? engine::format_signed_grouped(v, 0) : std::string(kDash);
}

// Rows of tiles across the width, each row followed by 4.8125 points; the height used.
float lab_tile_grid(PanelEnv& env, Rect area, std::span<const LabTile> tiles) {
    // cols.columns is at least 1, so the outer loop advances even in a very narrow area. An empty
    // list draws nothing and returns 0.
    const LabTileColumns cols = lab_tile_columns(area.width(), tiles.size());
    float y = area.min.y;
    for (std::size_t i = 0; i < tiles.size(); i += cols.columns) {
        for (std::size_t k = 0; k < cols.columns && i + k < tiles.size(); ++k) {
            const LabTile& t = tiles[i + k];
            // The id comes from the tile's place in the whole list, not in its row, so it stays
            // the same when a resize moves the tile to another row.
            metric_tile(env.painter, env.palette, widget_id("lab-tile", int(i + k)),
                        {area.min.x + float(k) * (cols.width + 8.0f), y}, cols.width, false, t.caption, t.value, {},
                        t.colour);
        }
        y += kMetricTileTwoLineHeight + 4.8125f;
    }
    return y - area.min.y;
}

// One chart of the view; the pointer reaches it only while it is over it.
void lab_chart(PanelEnv& env, Rect rect, std::string_view id, BandSeries series,
               const std::function<std::string(double)>& label) {
    if (interact(rect, widget_id(id), Sense::Hover).hovered) series.pointer = pointer_position();
    lab_band_view(env.painter, env.palette, rect, series, label);
}

// An equity curve over bar times, with the starting capital as its reference line.
void lab_equity_chart(PanelEnv& env, Rect rect, std::string_view id,
                      std::span<const std::pair<std::int64_t, double>> equity, double start, std::string zone) {
    // Times become doubles for the chart's axis. A double holds whole numbers exactly up to 2^53,
    // far above present-day times in milliseconds, so no bar shifts.
    std::vector<double> xs, eq;
    xs.reserve(equity.size());
    eq.reserve(equity.size());
    for (const auto& [t, e] : equity) {
        xs.push_back(double(t));
        eq.push_back(e);
    }
    // The label function takes the zone's name by move and owns it, so it does not lean on the
    // caller's string.
    lab_chart(env, rect, id, {xs, eq, env.palette[kAccent], {}, {}, start},
              [zone = std::move(zone)](double x) { return lab_time_label(x, zone); });
}

// A note under the tiles, wrapped to the width of the results (a narrow
// window keeps every word of it in view); its height.
float lab_note(PanelEnv& env, Vec2 at, float width, std::string_view text) {
    std::vector<std::string> lines;
    wrap_text_lines(env.painter, kResultsNoteFont, text, width, lines);
    // "Ag" has both a tall letter and a descender, so each line gets the same step whatever
    // letters it holds.
    const float line_h = env.painter.text_size(kResultsNoteFont, "Ag").y;
    for (std::size_t i = 0; i < lines.size(); ++i)
        env.painter.text({at.x, at.y + float(i) * line_h}, kResultsNoteFont, env.palette[kFaintText], lines[i]);
    return float(lines.size()) * line_h;
}

}  // namespace

LabTileColumns lab_tile_columns(float width, std::size_t count) {
    // Each column needs 150 points plus an 8-point gap; the extra 8 stands for the gap the last
    // column does not need. In 640 points, 648 / 158 gives 4 columns of (640 - 24) / 4 = 154
    // points.
    const float fit = std::floor((width + 8.0f) / 158.0f);
    // A negative or NaN fit becomes 0 before the cast, which would be undefined for it, and then
    // one column.
    std::size_t columns = fit > 0.0f ? std::size_t(fit) : 0;
    // Capped at the tile count, so a few tiles stretch over the width: 5 tiles in 1200 points take
    // 5 columns of 233.6, although 7 would fit.
    columns = columns == 0 ? 1 : std::min(columns, std::max<std::size_t>(count, 1));
    return {columns, (width - 8.0f * float(columns - 1)) / float(columns)};
}

std::string lab_date_format(std::int64_t ms, const date::time_zone* zone) {
    // A time outside the calendar's range, or one that cannot be put in the zone, gives an empty
    // string, so the walk-forward table shows a blank date.
    if (!series::has_civil_date(ms)) return {};
    const auto t = zoned_time_of(zone, ms);
    return t ? format_zoned_time(t, "%Y-%m-%d") : std::string();
}

std::string mc_trade_label(double x) {
    // The pointer's place on the axis can be fractional, negative or NaN. The cap of 1.8e19 lies
    // just under 2^64, beyond which the cast is undefined; the cast drops the fraction, so 12.7
    // reads "After trade 12".
    const double v = std::isnan(x) || x < 0 ? 0.0 : std::min(x, 1.8e19);
    return fmt::format("After trade {}", std::uint64_t(v));
}

std::string lab_time_label(double x, std::string_view zone) {
    // Just under 2^63 (about 9.22e18), the limit for a defined cast to std::int64_t.
    constexpr double kMax = 9.2e18;
    // NaN is handled on its own because std::clamp lets it through.
    const std::int64_t ms = std::isnan(x) ? 0 : std::int64_t(std::clamp(x, -kMax, kMax));
    const std::string time = engine::format_trade_time(ms, zone);
    // The zone offset is added just when there is a time, so a failed format does not leave a lone
    // offset.
    return time.empty() ? time : time + " " + zone_offset_at(core::find_zone(zone), ms);
}

// At least 220 points: in a short panel (1280x720, or a screen at 150 %) the
// view scrolls to a chart that can be read, not a strip of 150 points.
float lab_chart_height(float content_h) { return std::clamp(0.55f * content_h, 220.0f, 340.0f); }

// From 700 points of width the table stands beside the chart at the same height: 800 points give
// it 360 and the chart 428, while 1000 points hold it at 380 and leave the chart 608. Narrower
// areas stack the table below the chart at a fixed height, so the caller takes the lower of the
// two bottoms as the end.
LabMcLayout lab_mc_layout(Rect area, float chart_h) {
    const float w = area.width();
    const Vec2 o = area.min;
    if (w >= 700.0f) {
        const float table_w = std::min(0.45f * w, 380.0f);
        const float chart_w = w - table_w - 12.0f;
        return {{o, {o.x + chart_w, o.y + chart_h}}, {{o.x + chart_w + 12.0f, o.y}, {o.x + w, o.y + chart_h}}};
    }
    const Rect chart{o, {o.x + w, o.y + chart_h}};
    return {chart, {{o.x, chart.max.y + 6.0f}, {o.x + w, chart.max.y + 6.0f + 144.0f}}};
}

// "Worst 5%" reads opposite ends of the spread: the 5th percentile for profit, where low is bad,
// and the 95th for drawdowns and losing streaks, where high is bad.
std::vector<LabTile> lab_mc_tiles(const engine::McResults& r, McMethod method, std::string_view currency,
                                  const ThemePalette& p) {
    const Rgba strong = p[kStrongText];
    // Drawdowns in money, as the P&L beside them: a percent of a large starting
    // capital reads 0.00% next to a real loss. The percents stay in the table.
    const std::string median_dd = lab_money(r.max_drawdown.p50, currency);
    const std::string worst_dd = lab_money(r.max_drawdown.p95, currency);
    const std::string ruin = engine::format_percent(r.prob_ruin);
    // Bootstrap runs differ in their final profit, so its median and bad end each get a tile. For
    // the other method one net figure stands for every run, and the backtest's own drawdown takes
    // the second place for comparison.
    if (method == McMethod::Bootstrap)
        return {{lab_money(r.net_profit.p50, currency), "Median P&L", sign_colour(p, r.net_profit.p50, kStrongText)},
                {lab_money(r.net_profit.p5, currency), "P&L, worst 5%", sign_colour(p, r.net_profit.p5, kStrongText)},
                {median_dd, "Median max drawdown", strong},
                {worst_dd, "Max drawdown, worst 5%", strong},
                {engine::format_percent(r.prob_loss), "Chance of a loss", strong},
                {ruin, "Chance of ruin", strong}};
    return {
        {lab_money(r.net_profit.p50, currency), "Net P&L (every run)", sign_colour(p, r.net_profit.p50, kStrongText)},
        {lab_money(r.actual_max_drawdown, currency), "Backtest's max drawdown", strong},
        {median_dd, "Median max drawdown", strong},
        {worst_dd, "Max drawdown, worst 5%", strong},
        {lab_whole_or_dash(r.longest_losing_streak.p95), "Losing streak, worst 5%", strong},
        {ruin, "Chance of ruin", strong}};
}

std::optional<std::string> lab_wf_failed_text(const engine::WfResults& r) {
    // The stitched curve starts with the first out-of-sample run that went
    // through: without one, every in-sample or out-of-sample run failed.
    if (r.failures.count == 0 || !r.equity.empty()) return std::nullopt;
    // fmt::runtime moves the check of the text to run time, so kLabAllRunsFailed must have
    // placeholders that suit the count and then the first failure; a mismatch throws when the note
    // is drawn.
    return fmt::format(fmt::runtime(kLabAllRunsFailed), r.failures.count, r.failures.first);
}

std::vector<LabTile> lab_wf_tiles(const engine::WfResults& r, std::string_view currency, const ThemePalette& p) {
    const auto& s = r.summary;
    const Rgba strong = p[kStrongText];
    std::vector<LabTile> tiles{
        {lab_money(s.out_net, currency), "Out-of-sample P&L", sign_colour(p, s.out_net, kStrongText)},
        {engine::format_percent(s.efficiency), "Efficiency", strong},
        {engine::format_percent(s.profitable_windows), "Profitable windows", strong},
        {fmt::format("{}", s.out_trades), "Trades", strong},
        {lab_money(s.out_max_drawdown, currency), "Max drawdown", strong}};
    // The sixth tile appears just when windows failed, as in "2 of 8". It also raises the count
    // given to lab_tile_columns, so the other tiles may become narrower.
    if (s.failed_windows != 0)
        tiles.push_back({fmt::format("{} of {}", s.failed_windows, r.windows.size()), kLabFailedWindows, p[kDown]});
    return tiles;
}

std::vector<LabTile> lab_portfolio_tiles(const engine::PortfolioResult& r, std::string_view currency,
                                         const ThemePalette& p) {
    const Rgba strong = p[kStrongText];
    return {
        {lab_money(r.net_profit, currency), "Total P&L", sign_colour(p, r.net_profit, kStrongText)},
        {engine::format_percent(r.net_profit_pct), "Return", sign_colour(p, r.net_profit_pct, kStrongText)},
        {engine::format_percent(r.max_drawdown_pct), "Max drawdown", strong},
        {fmt::format("{}", r.total_trades), "Trades", strong},
        {std::isfinite(r.sharpe) ? engine::format_signed_grouped(r.sharpe, 3) : std::string(kDash), "Sharpe", strong},
        {engine::format_percent(r.buy_hold_pct), "Buy & hold", sign_colour(p, r.buy_hold_pct, kStrongText)}};
}

// Compares the printed amounts and not the doubles, so rounding that the user cannot see raises no
// note: 0.1 + 0.2 and 0.3 differ as doubles but print alike. An empty list of legs sums to 0.
bool lab_portfolio_counts_differ(const engine::PortfolioResult& r, std::string_view currency) {
    double rows = 0;
    for (const auto& leg : r.legs) rows += leg.summary.net_profit;
    return lab_money(r.net_profit, currency) != lab_money(rows, currency);
}

std::vector<ReportRow> lab_mc_rows(const engine::McResults& r, const ThemePalette& p) {
    const Rgba strong = p[kStrongText];
    // The cells follow the order 5th, median, 95th, which must match kHeads in lab_results_body.
    // The formatter is a parameter, so money, percents and streaks share one row builder.
    auto row = [&](std::string label, const engine::Percentiles& q, auto&& text) {
        return ReportRow{std::move(label), {{text(q.p5), strong}, {text(q.p50), strong}, {text(q.p95), strong}}};
    };
    // Takes its value as it comes, while the losing streak row goes through lab_whole_or_dash to
    // show a non-finite figure as a dash.
    auto whole = [](double v) { return engine::format_signed_grouped(v, 0); };
    auto percent = [](double v) { return engine::format_percent(v); };
    return {row("Net profit", r.net_profit, whole), row("Max drawdown", r.max_drawdown, whole),
            row("Max drawdown %", r.max_drawdown_pct, percent),
            row("Losing streak", r.longest_losing_streak, lab_whole_or_dash)};
}

// One period column, one per varied input and three figures: two inputs give 6 columns, the number
// of cells lab_wf_rows must put in each row.
std::vector<std::string> lab_wf_headers(const engine::WfResults& r) {
    std::vector<std::string> out{"Out of sample"};
    for (const auto& q : r.setup.params) out.push_back(q.title);
    for (const char* t : {"In-sample P&L", "Out-of-sample P&L", "Trades"}) out.emplace_back(t);
    return out;
}

std::vector<LabTableRow> lab_wf_rows(const engine::WfResults& r, std::string_view currency, const date::time_zone* zone,
                                     const ThemePalette& p) {
    const std::size_t inputs = r.setup.params.size();
    std::vector<LabTableRow> rows;
    rows.reserve(r.windows.size());
    for (const auto& w : r.windows) {
        LabTableRow row;
        row.push_back({fmt::format("{} \u2014 {}", lab_date_format(w.out_time.first, zone),
                                   lab_date_format(w.out_time.second, zone)),
                       p[kWeakText]});
        // A window may have no chosen inputs or too few. All its input cells then show a dash, so
        // the row keeps its full length and the later figures stay under their headers.
        const bool valued = w.values && w.values->size() >= inputs;
        for (std::size_t k = 0; k < inputs; ++k)
            row.push_back({valued ? engine::lab_value_text((*w.values)[k]) : std::string(kDash), p[kStrongText]});
        row.push_back(
            {lab_money(w.in_sample.net_profit, currency), sign_colour(p, w.in_sample.net_profit, kStrongText)});
        // The failure text takes the place of the out-of-sample profit, as a printed amount there
        // would read as a real result.
        if (w.failed) row.push_back({std::string(kLabWindowFailed), p[kDown]});
        else row.push_back({lab_money(w.out_net, currency), sign_colour(p, w.out_net, kStrongText)});
        row.push_back({fmt::format("{}", w.out_trades), p[kStrongText]});
        rows.push_back(std::move(row));
    }
    return rows;
}

// Seven titles, in the order lab_portfolio_rows fills its cells; a change to one needs the same
// change in the other.
std::vector<std::string> lab_portfolio_headers() {
    return {"Symbol", "Net profit", "Return", "Trades", "Profitable", "Max drawdown", "Buy & hold"};
}

std::vector<LabTableRow> lab_portfolio_rows(const engine::PortfolioResult& r, std::string_view currency,
                                            const ThemePalette& p) {
    std::vector<LabTableRow> rows;
    rows.reserve(r.legs.size());
    const Rgba strong = p[kStrongText];
    // Each leg is printed in the one currency passed in, whatever its own symbol.
    for (const auto& leg : r.legs) {
        const auto& s = leg.summary;
        rows.push_back({{leg.symbol, strong},
                        {lab_money(s.net_profit, currency), sign_colour(p, s.net_profit, kStrongText)},
                        {engine::format_percent(s.net_profit_pct), sign_colour(p, s.net_profit_pct, kStrongText)},
                        {fmt::format("{}", s.total_trades), strong},
                        {engine::format_percent(s.percent_profitable), strong},
                        {engine::format_percent(s.max_drawdown_pct), strong},
                        {engine::format_percent(leg.buy_hold_pct), sign_colour(p, leg.buy_hold_pct, kStrongText)}});
    }
    return rows;
}

namespace {

// The view laid out from the top of `area` at full length; the height used.
float lab_results_body(const LabResultsContext& cx, PanelEnv& env, Rect area) {
    const LabState& st = cx.state;
    const ThemePalette& p = env.palette;
    const Chart& chart = cx.chart;
    const std::string_view currency = report_currency(chart.symbol.currency);
    const std::string zone(chart_zone_name(chart));
    // Taken from the height of the visible panel and not from the area, whose length follows the
    // content.
    const float chart_h = lab_chart_height(st.view_h);
    const float w = area.width();
    float y = area.min.y;
    // tiles moves y past what it draws, but below just makes a rect at y; after a chart, y has to
    // be set by hand.
    auto tiles = [&](const std::vector<LabTile>& t) { y += lab_tile_grid(env, {{area.min.x, y}, area.max}, t); };
    auto below = [&](float h) { return Rect{{area.min.x, y}, {area.min.x + w, y + h}}; };
    switch (cx.setup.mode) {
        case LabMode::MonteCarlo: {
            // No results yet: nothing is drawn, and the height of 0 leaves nothing to scroll.
            if (!st.monte_carlo) return 0.0f;
            const auto& mc = *st.monte_carlo;
            tiles(lab_mc_tiles(mc, cx.setup.mc.method, currency, p));
            y += 4.0f;
            const LabMcLayout l = lab_mc_layout({{area.min.x, y}, area.max}, chart_h);
            std::vector<double> xs, mid, lo, hi;
            xs.reserve(mc.bands.size());
            // Each band holds low, middle and high in that order, and its index is the number of
            // trades done, so the first point reads "After trade 0".
            for (std::size_t k = 0; k < mc.bands.size(); ++k) {
                xs.push_back(double(k));
                lo.push_back(mc.bands[k][0]);
                mid.push_back(mc.bands[k][1]);
                hi.push_back(mc.bands[k][2]);
            }
            lab_chart(env, l.chart, "lab-mc-chart", {xs, mid, p[kAccent], lo, hi, mc.initial_capital}, mc_trade_label);
            static constexpr std::string_view kHeads[] = {"5th", "Median", "95th"};
            report_table(env.ui, env.painter, p, l.table, "lab-mc", kHeads, lab_mc_rows(mc, p));
            // The table can stand beside the chart or below it, so the lower of the two bottoms
            // ends the view.
            return std::max(l.chart.max.y, l.table.max.y) - area.min.y;
        }
        case LabMode::WalkForward: {
            if (!st.walk_forward) return 0.0f;
            const auto& wf = *st.walk_forward;
            // With no run that went through there are no figures to show, so the note replaces the
            // tiles, the chart and the table.
            if (const auto failed = lab_wf_failed_text(wf)) {
                return lab_note(env, {area.min.x, y}, w, *failed);
            }
            tiles(lab_wf_tiles(wf, currency, p));
            y += lab_note(env, {area.min.x, y}, w, kLabEfficiencyNote) + 4.0f;
            const Rect c = below(chart_h);
            lab_equity_chart(env, c, "lab-wf-chart", wf.equity, wf.summary.initial_capital, zone);
            y = c.max.y + 6.0f;
            const auto heads = lab_wf_headers(wf);
            const auto rows = lab_wf_rows(wf, currency, chart.display_zone, p);
            // The table gets its full height, so its rows need no vertical scroll of their own
            // inside the view that already scrolls.
            const Rect table = below(lab_table_height(w, heads.size(), rows.size()));
            lab_table_view(env, table, "lab-walk", heads, heads.size(), rows);
            return table.max.y - area.min.y;
        }
        case LabMode::Portfolio: {
            if (!st.portfolio) return 0.0f;
            const auto& port = *st.portfolio;
            tiles(lab_portfolio_tiles(port, currency, p));
            // Marks where the notes begin, so the chart's height can be reduced by what they use.
            const float notes_from = y;
            if (!st.portfolio_failed.empty()) {
                // The same failures in two forms: one running text for the view and one failure
                // per line for the hover.
                std::string joined, lines;
                for (const auto& f : st.portfolio_failed) {
                    joined += (joined.empty() ? "" : " \u00b7 ") + f;
                    lines += (lines.empty() ? "" : "\n") + f;
                }
                // The hover area ends with the text when it fits on one line, and takes the full
                // width once it wraps.
                const float wide = std::min(env.painter.text_size(kResultsNoteFont, joined).x, w);
                const float high = lab_note(env, {area.min.x, y}, w, joined);
                hover_text(interact({{area.min.x, y}, {area.min.x + wide, y + high}}, widget_id("lab-port-failed"),
                                    Sense::Hover),
                           lines);
                y += high + 4.0f;
            }
            if (lab_portfolio_counts_differ(port, currency)) {
                y += lab_note(env, {area.min.x, y}, w, kLabPortfolioCounts) + 4.0f;
            }
            y += 4.0f;
            // The notes take their room from the chart, so the table's head
            // stays where it was in a short window.
            const Rect c = below(std::max(160.0f, chart_h - (y - notes_from - 4.0f)));
            lab_equity_chart(env, c, "lab-port-chart", port.equity, port.initial_capital, zone);
            y = c.max.y + 6.0f;
            const auto heads = lab_portfolio_headers();
            const auto rows = lab_portfolio_rows(port, currency, p);
            const Rect table = below(lab_table_height(w, heads.size(), rows.size()));
            lab_table_view(env, table, "lab-port", heads, heads.size(), rows);
            return table.max.y - area.min.y;
        }
        case LabMode::Optimize: break;
    }
    return 0.0f;
}

}  // namespace

void lab_results_view(const LabResultsContext& cx, PanelEnv& env, Rect area) {
    // The view scrolls as a whole; its length is known after a frame's layout.
    const WidgetId id = widget_id("lab-results");
    // On the first frame no length is stored and the area's own height is used, so nothing
    // scrolls. After a change of mode the length is that of the former content for one frame, then
    // it is right.
    const float* length = env.ui.memory().find<float>(id);
    ScrollView scroll = scroll_area(env.ui, id, area, length ? *length : area.height(), ScrollAxis::Vertical);
    ClipScope clip_area(env.painter, area);
    // The top moves up by the offset but the bottom stays. This does no harm because the body uses
    // the area's width and top alone, so the measured height does not change with scrolling. The
    // 10 points on the right are kept free for the handle just when there is something to scroll.
    const Rect shifted{{area.min.x, area.min.y - scroll.offset},
                       {area.max.x - (scroll.max_offset > 0.0f ? 10.0f : 0.0f), area.max.y}};
    const float used = lab_results_body(cx, env, shifted);
    // Stored after the layout and under the scroll area's id, ready for the next frame's call to
    // find.
    env.ui.memory().put(id, used);
    // The clip ends first, so the handle is painted on top of the content and not clipped with it.
    clip_area.end();
    scroll_handle_drag(env.ui, scroll);
    paint_scroll_handle(env.painter, env.palette, scroll);
}

}  // namespace orv::app
