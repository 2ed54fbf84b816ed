// Rows of the report's tables and the Overview's tiles.
#include "app/strategy/report_rows.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/format.hpp"
#include "engine/broker.hpp"
#include "engine/report.hpp"
#include "engine/report_format.hpp"
#include "engine/trade_text.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <cmath>

namespace orv::app {

namespace {

// Stands for a missing value and also separates the two ends of the trading range.
constexpr std::string_view kReportNoValue = "\xE2\x80\x94";  // U+2014

// NaN and both infinities become the dash, so a ratio divided by zero does not print as a number.
std::string report_grouped_or_dash(double v, int decimals) {
    return std::isfinite(v) ? engine::format_signed_grouped(v, decimals) : std::string(kReportNoValue);
}

// Builds one table's rows; every cell starts in strong text.
struct ReportRowsBuilder {
    // The palette is a reference and the suffix a view, so both must outlive the builder. The text
    // of labels and cells is held in strings of their own.
    const ThemePalette& palette;
    std::string_view suffix;
    std::vector<ReportRow> rows;

    Rgba strong() const { return palette[kStrongText]; }
    std::string money(double v) const { return engine::format_money_with_suffix(v, suffix); }

    // The reference is good only until the next row is added, since the vector may then move its
    // elements. Fill a row's cells before starting another.
    ReportRow& row(std::string_view label) {
        rows.push_back({std::string(label), {}});
        return rows.back();
    }
    void cell(ReportRow& r, std::string text) { r.cells.push_back({std::move(text), strong()}); }
    void cell(ReportRow& r, std::string text, Rgba colour) { r.cells.push_back({std::move(text), colour}); }
    // A row of the three-column tables with only the All cell filled.
    void all_only(std::string_view label, std::string text, Rgba colour) {
        ReportRow& r = row(label);
        cell(r, std::move(text), colour);
        // The two empty cells keep the row at three, matching the All, Long and Short columns.
        cell(r, {});
        cell(r, {});
    }
    // One value of each of the All, Long and Short statistics.
    template <class Text>
    void per_side(std::string_view label, const engine::StrategyReport& rep, Text&& text) {
        // The order here must match the panel's column heads All, Long, Short, since cells are
        // placed by position alone. `text` is given the statistics of one side and returns that
        // cell's text.
        const engine::TradeStats* sides[3]{&rep.all, &rep.long_, &rep.short_};
        const auto cells = report_text_cells([&](int side) { return text(*sides[side]); }, palette);
        row(label).cells.assign(cells.begin(), cells.end());
    }
    // Money, or two grouped decimals, of each of the All, Long and Short statistics.
    void per_side_number(std::string_view label, const engine::StrategyReport& rep, double engine::TradeStats::*field,
                         bool money) {
        // The member pointer reads the same field from the three sides, so a row cannot mix
        // statistics. It takes only double fields; integer counts go through per_side.
        const engine::TradeStats* sides[3]{&rep.all, &rep.long_, &rep.short_};
        const auto cells = report_number_cells([&](int side) { return sides[side]->*field; }, money, suffix, palette);
        row(label).cells.assign(cells.begin(), cells.end());
    }
    // Adds a row with a single cell, for the tables whose only column is Value.
    void value(std::string_view label, std::string text) { cell(row(label), std::move(text)); }
};

}  // namespace

// The result views the caller's text or a literal, so the currency string must live as long as the
// suffix is used.
std::string_view report_currency(std::string_view currency) { return currency.empty() ? "USD" : currency; }

std::vector<ReportRow> performance_rows(const engine::StrategyReport& rep, std::string_view suffix,
                                        const ThemePalette& palette) {
    ReportRowsBuilder b{palette, suffix, {}};
    b.rows.reserve(14);
    // Joins both forms of one figure in a single cell, with two spaces between the amount and the
    // percentage.
    auto amount_and_percent = [&](double amount, double pct) {
        return b.money(amount) + "  " + engine::format_percent(pct);
    };
    b.all_only("Initial capital", b.money(rep.initial_capital), b.strong());
    b.all_only("Open P&L", b.money(rep.open_pnl), sign_colour(palette, rep.open_pnl, kStrongText));
    {
        // Built cell by cell because the colour comes from sign_colour for each side's own net
        // profit.
        ReportRow& r = b.row("Net P&L");
        for (const engine::TradeStats* s : {&rep.all, &rep.long_, &rep.short_})
            b.cell(r, b.money(s->net_profit), sign_colour(palette, s->net_profit, kStrongText));
    }
    {
        ReportRow& r = b.row("Net P&L %");
        // The three sides are divided by the same initial capital, not by a share of it. With
        // 10,000 of capital, 600 from longs and -100 from shorts give 6% and -1%, and 500 overall
        // gives 5%. The colour follows the amount, as in the row above.
        for (const engine::TradeStats* s : {&rep.all, &rep.long_, &rep.short_})
            b.cell(r, engine::format_percent(s->net_profit / rep.initial_capital * 100.0),
                   sign_colour(palette, s->net_profit, kStrongText));
    }
    b.per_side_number("Gross profit", rep, &engine::TradeStats::gross_profit, true);
    b.per_side_number("Gross loss", rep, &engine::TradeStats::gross_loss, true);
    b.per_side_number("Profit factor", rep, &engine::TradeStats::profit_factor, false);
    b.per_side_number("Commission paid", rep, &engine::TradeStats::commission, true);
    // Reads the same field as "Avg P&L" in the trades analysis, so the two rows agree.
    b.per_side_number("Expected payoff", rep, &engine::TradeStats::avg_trade, true);
    b.all_only("Buy & hold return", amount_and_percent(rep.buy_hold_pnl, rep.buy_hold_pct), b.strong());
    // Coloured by its sign, unlike the buy and hold row before it, which stays in strong text.
    b.all_only("Strategy outperformance", b.money(rep.outperformance),
               sign_colour(palette, rep.outperformance, kStrongText));
    b.all_only("Max equity run-up", amount_and_percent(rep.max_runup_intrabar, rep.max_runup_intrabar_pct), b.strong());
    b.all_only("Max equity drawdown", amount_and_percent(rep.max_drawdown_intrabar, rep.max_drawdown_intrabar_pct),
               b.strong());
    b.per_side_number("Max contracts held", rep, &engine::TradeStats::max_contracts, false);
    // The move is needed: `rows` is a member of a local, which a plain return would copy.
    return std::move(b.rows);
}

std::vector<ReportRow> trades_analysis_rows(const engine::StrategyReport& rep, std::string_view suffix,
                                            const ThemePalette& palette) {
    ReportRowsBuilder b{palette, suffix, {}};
    b.rows.reserve(18);
    auto count = [](std::uint64_t n) { return fmt::format("{}", n); };
    // The returned function holds the member pointer by value, because this lambda's parameter is
    // gone by the time per_side calls it.
    auto percent = [](double engine::TradeStats::*field) {
        return [field](const engine::TradeStats& s) { return engine::format_percent(s.*field); };
    };
    // Works like `percent` but with a chosen number of decimals, and shows the dash for a value
    // that is not finite.
    auto grouped = [](double engine::TradeStats::*field, int d) {
        return [field, d](const engine::TradeStats& s) { return report_grouped_or_dash(s.*field, d); };
    };
    b.per_side("Total trades", rep, [&](const engine::TradeStats& s) { return count(s.total_trades); });
    // The report holds a single count of open trades, so the Long and Short cells stay empty.
    b.all_only("Total open trades", count(rep.open_trades), b.strong());
    b.per_side("Winning trades", rep, [&](const engine::TradeStats& s) { return count(s.winners); });
    b.per_side("Losing trades", rep, [&](const engine::TradeStats& s) { return count(s.losers); });
    b.per_side("Even trades", rep, [&](const engine::TradeStats& s) { return count(s.even); });
    b.per_side("Percent profitable", rep, percent(&engine::TradeStats::percent_profitable));
    b.per_side_number("Avg P&L", rep, &engine::TradeStats::avg_trade, true);
    b.per_side("Avg P&L %", rep, percent(&engine::TradeStats::avg_trade_pct));
    b.per_side_number("Avg winning trade", rep, &engine::TradeStats::avg_win, true);
    b.per_side_number("Avg losing trade", rep, &engine::TradeStats::avg_loss, true);
    b.per_side("Ratio avg win / avg loss", rep, grouped(&engine::TradeStats::win_loss_ratio, 3));
    b.per_side_number("Largest winning trade", rep, &engine::TradeStats::largest_win, true);
    b.per_side("Largest winning trade, % of gross profit", rep, percent(&engine::TradeStats::largest_win_pct_of_gross));
    b.per_side_number("Largest losing trade", rep, &engine::TradeStats::largest_loss, true);
    b.per_side("Largest losing trade, % of gross loss", rep, percent(&engine::TradeStats::largest_loss_pct_of_gross));
    // Average bar counts are shown without decimals, so 12.4 bars reads as 12.
    b.per_side("Avg # bars in trades", rep, grouped(&engine::TradeStats::avg_bars, 0));
    b.per_side("Avg # bars in winning trades", rep, grouped(&engine::TradeStats::avg_bars_win, 0));
    b.per_side("Avg # bars in losing trades", rep, grouped(&engine::TradeStats::avg_bars_loss, 0));
    return std::move(b.rows);
}

// These figures describe the run as a whole, so the rows have one cell and go with the Value
// column.
std::vector<ReportRow> ratio_rows(const engine::StrategyReport& rep, std::string_view suffix,
                                  const ThemePalette& palette) {
    ReportRowsBuilder b{palette, suffix, {}};
    b.rows.reserve(17);
    b.value("Sharpe ratio", report_grouped_or_dash(rep.sharpe, 3));
    b.value("Sortino ratio", report_grouped_or_dash(rep.sortino, 3));
    // Taken from the All statistics and shown with three decimals, where the Performance table
    // uses two: 1.2346 reads 1.235 here and 1.23 there.
    b.value("Profit factor", report_grouped_or_dash(rep.all.profit_factor, 3));
    b.value("CAGR", engine::format_percent(rep.cagr));
    b.value("Return on initial capital", engine::format_percent(rep.return_on_capital));
    b.value("Account size required", b.money(rep.account_size_required));
    b.value("Return on account size required", engine::format_percent(rep.return_on_account_size));
    b.value("Net profit as % of largest loss", engine::format_percent(rep.net_profit_pct_of_largest_loss));
    b.value("Return of max drawdown", report_grouped_or_dash(rep.return_of_max_drawdown, 2));
    b.value("Avg equity drawdown", b.money(rep.avg_drawdown));
    // Durations are averages counted in bars, shown without decimals and as the dash when not
    // finite.
    b.value("Avg drawdown duration (bars)", report_grouped_or_dash(rep.avg_drawdown_bars, 0));
    b.value("Avg equity run-up", b.money(rep.avg_runup));
    b.value("Avg run-up duration (bars)", report_grouped_or_dash(rep.avg_runup_bars, 0));
    b.value("Avg margin used", b.money(rep.avg_margin_used));
    b.value("Max margin used", b.money(rep.max_margin_used));
    b.value("Margin efficiency", engine::format_percent(rep.margin_efficiency));
    b.value("Margin calls", fmt::format("{}", rep.margin_calls));
    return std::move(b.rows);
}

// Describes the settings the run was made with, from its own StrategyProps, beside facts of the
// chart as it is now.
std::vector<ReportRow> properties_rows(const engine::StrategyProps& props, const ReportChartFacts& chart,
                                       std::string_view suffix, const ThemePalette& palette) {
    ReportRowsBuilder b{palette, suffix, {}};
    b.rows.reserve(12);
    b.value("Symbol", std::string(chart.symbol_id));
    b.value("Timeframe", core::format_timeframe(chart.interval));
    // The empty case must be caught first, because front() and back() need at least one bar.
    // Otherwise the text runs from the first bar's time to the last bar's, with the zone's place
    // name in brackets.
    b.value("Trading range", chart.bars.empty()
                                 ? std::string(kReportNoValue)
                                 : engine::format_trade_time(chart.bars.front().time, chart.time_zone) + " " +
                                       std::string(kReportNoValue) + " " +
                                       engine::format_trade_time(chart.bars.back().time, chart.time_zone) + " (" +
                                       zone_place_name(chart.time_zone) + ")");
    b.value("Bars", fmt::format("{}", chart.bars.size()));
    b.value("Initial capital", b.money(props.initial_capital));
    // The quantity's unit depends on its type: 10 means ten contracts, an amount of 10 in the
    // currency, or 10 percent of equity.
    const double q = props.default_qty_value;
    switch (props.default_qty_type) {
        case engine::QtyType::Fixed:
            b.value("Order size",
                    fmt::format("{} {}", engine::format_qty(q), noun_for_count(q, "contract", "contracts")));
            break;
        case engine::QtyType::Cash: b.value("Order size", b.money(q)); break;
        case engine::QtyType::PercentOfEquity:
            b.value("Order size", report_grouped_or_dash(q, 2) + "% of equity");
            break;
    }
    // Zero is shown as one order, the same as a setting of 1; larger settings appear unchanged.
    b.value("Pyramiding", count_with_noun(props.pyramiding == 0 ? 1u : props.pyramiding, "order", "orders"));
    // As with the order size, the type gives the number its unit: a percentage, or money per
    // contract or per order. The switch has no default, so a new type needs its own case or the
    // row goes missing.
    const double c = props.commission_value;
    switch (props.commission_type) {
        case engine::CommissionType::Percent: b.value("Commission", report_grouped_or_dash(c, 4) + "%"); break;
        case engine::CommissionType::CashPerContract: b.value("Commission", b.money(c) + " per contract"); break;
        case engine::CommissionType::CashPerOrder: b.value("Commission", b.money(c) + " per order"); break;
    }
    b.value("Slippage", count_with_noun(props.slippage, "tick", "ticks"));
    b.value("Margin for long positions", report_grouped_or_dash(props.margin_long, 0) + "%");
    b.value("Margin for short positions", report_grouped_or_dash(props.margin_short, 0) + "%");
    b.value("Fill orders on bar close", props.process_orders_on_close ? "On" : "Off");
    return std::move(b.rows);
}

// Returns five tiles, or six while trades are open. The Overview tab relies on the list not being
// empty when it works out its columns.
std::vector<OverviewTile> overview_tiles(const engine::StrategyReport& rep, std::string_view suffix,
                                         const ThemePalette& palette) {
    const engine::TradeStats& all = rep.all;
    const Rgba strong = palette[kStrongText];
    std::vector<OverviewTile> tiles;
    tiles.reserve(6);
    // The note gives the profit as a percentage of the initial capital, the same sum as the All
    // cell of "Net P&L %": 500 on 10,000 is 5%.
    tiles.push_back({"Total P&L", engine::format_money_with_suffix(all.net_profit, suffix),
                     engine::format_percent(all.net_profit / rep.initial_capital * 100.0),
                     sign_colour(palette, all.net_profit, kStrongText)});
    // The fall inside the bars, which the report never makes less than the
    // fall at the closes that the drawdown strip below shows.
    tiles.push_back({"Max drawdown", engine::format_money_with_suffix(rep.max_drawdown_intrabar, suffix),
                     engine::format_percent(rep.max_drawdown_intrabar_pct), strong});
    // The empty braces are the note, and metric_tile then neither draws one nor sets a tooltip.
    tiles.push_back({"Total trades", fmt::format("{}", all.total_trades), {}, strong});
    // The note shows the counts behind the percentage: 12 winners in 30 trades gives 12/30.
    tiles.push_back({"Profitable trades", engine::format_percent(all.percent_profitable),
                     fmt::format("{}/{}", all.winners, all.total_trades), strong});
    tiles.push_back({"Profit factor", report_grouped_or_dash(all.profit_factor, 3), {}, strong});
    // Left out when nothing is open, so the other tiles may then spread over fewer columns.
    if (rep.open_trades > 0)
        tiles.push_back({"Open P&L",
                         engine::format_money_with_suffix(rep.open_pnl, suffix),
                         {},
                         sign_colour(palette, rep.open_pnl, kStrongText)});
    return tiles;
}

// Writes the running total after each trade, in the order given: profits of 5, -2 and 4 become 5,
// 3 and 7. No trades give an empty list.
void cumulative_profits(std::span<const engine::ClosedTrade> trades, std::vector<double>& out) {
    // Resizing keeps the buffer's capacity between calls, and the loop overwrites whatever older
    // values remain.
    out.resize(trades.size());
    double sum = 0;
    // The sum is updated first and then stored, so an entry includes its own trade.
    for (std::size_t i = 0; i < trades.size(); ++i) out[i] = sum += trades[i].profit;
}

}  // namespace orv::app
