/*
 * Checks the strategy report from its figures to its clicks. The first tests turn a finished run
 * into rows and tiles of text and compare them with values worked out by hand, mostly from one
 * shared example run. The later ones draw the panel on a recording painter and look for texts at
 * their positions. Clicks in the panel come back as actions, and these tests show that drawing it
 * doesn't change the stored tab or run by itself. Frames must be drawn before a click, because the
 * position of the target is taken from the last drawing.
 */
#include "app/app.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/dialog_openers.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/strategy/report_panel.hpp"
#include "app/strategy/report_rows.hpp"
#include "app/strategy/trade_list.hpp"
#include "engine/strategy_run.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "tests/engine/worked_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using testing_util::text_rect;
using testing_util::texts;

// Built on the first call and then shared by reference, so that row builders, panel frames and
// expected colours use the same values.
const ThemePalette& palette() {
    static const ThemePalette p = theme_by_name("");
    return p;
}

// Stands in a cell whose value doesn't exist, such as a profit factor without losses or a trading
// range without bars.
const std::string kDash = "\xE2\x80\x94";
// The report writes negative amounts with this sign and not with the ASCII hyphen, so expected
// texts have to be built with it.
const std::string kMinus = "\xE2\x88\x92";

// One expected row. Its number of cells is compared too, so an empty cell must be written as "".
struct Expected {
    const char* label;
    std::vector<std::string> cells;
};

void expect_rows(const std::vector<ReportRow>& rows, std::span<const Expected> expected) {
    // Rows are compared by position, and this check keeps expected[i] within range. ASSERT leaves
    // only this helper, so the calling test goes on with its own checks.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(rows[i].label, expected[i].label);
        std::vector<std::string> cells;
        for (const ReportCell& c : rows[i].cells) cells.push_back(c.text);
        EXPECT_EQ(cells, expected[i].cells);
    }
}

TEST(StrategyReportRows, PerformanceOfTheWorkedRun) {
    const engine::test::Worked w;
    const auto rows = performance_rows(w.report, "USD", palette());
    // The cells stand for all, long and short trades. Gross profit 34 less gross loss 4 gives the
    // net 30, which is 3% of 1,000, and 34 / 4 gives the profit factor 8.50. The long trades have
    // no loss to divide by, hence the dash. Outperformance is 30 - 312.50 = -282.50.
    const Expected expected[] = {
        {"Initial capital", {"1,000.00 USD", "", ""}},
        {"Open P&L", {"10.00 USD", "", ""}},
        {"Net P&L", {"30.00 USD", "12.00 USD", "18.00 USD"}},
        {"Net P&L %", {"3.00%", "1.20%", "1.80%"}},
        {"Gross profit", {"34.00 USD", "12.00 USD", "22.00 USD"}},
        {"Gross loss", {"4.00 USD", "0.00 USD", "4.00 USD"}},
        {"Profit factor", {"8.50", kDash, "5.50"}},
        {"Commission paid", {"3.00 USD", "1.00 USD", "2.00 USD"}},
        {"Expected payoff", {"7.50 USD", "6.00 USD", "9.00 USD"}},
        {"Buy & hold return", {"312.50 USD  31.25%", "", ""}},
        {"Strategy outperformance", {kMinus + "282.50 USD", "", ""}},
        {"Max equity run-up", {"44.00 USD  4.46%", "", ""}},
        {"Max equity drawdown", {"26.00 USD  2.57%", "", ""}},
        {"Max contracts held", {"2.00", "2.00", "1.00"}},
    };
    expect_rows(rows, expected);
    // Sign colours where the table asks for them, strong text elsewhere.
    EXPECT_EQ(rows[1].cells[0].colour, palette()[kUp]);
    // These checks address rows by position, so a row added to the table moves the indices. Row 10
    // is the outperformance, the one negative amount here.
    EXPECT_EQ(rows[2].cells[2].colour, palette()[kUp]);
    EXPECT_EQ(rows[3].cells[1].colour, palette()[kUp]);
    EXPECT_EQ(rows[10].cells[0].colour, palette()[kDown]);
    EXPECT_EQ(rows[4].cells[0].colour, palette()[kStrongText]);
    // Cells without text get the strong text colour as well.
    EXPECT_EQ(rows[0].cells[1].colour, palette()[kStrongText]);
}

TEST(StrategyReportRows, TradesAnalysisOfTheWorkedRun) {
    const engine::test::Worked w;
    const auto rows = trades_analysis_rows(w.report, "USD", palette());
    // Even trades count in the total, so 2 wins out of 4 make 50%. The largest win is 22 of 34, or
    // 64.71%. Without long losses the amounts show 0.00, but the ratio shows a dash. Halves in bar
    // counts go to the even number: winners of 1 and 4 bars average 2.5, shown as 2, and all four
    // trades average 1.5, also shown as 2.
    const Expected expected[] = {
        {"Total trades", {"4", "2", "2"}},
        {"Total open trades", {"1", "", ""}},
        {"Winning trades", {"2", "1", "1"}},
        {"Losing trades", {"1", "0", "1"}},
        {"Even trades", {"1", "1", "0"}},
        {"Percent profitable", {"50.00%", "50.00%", "50.00%"}},
        {"Avg P&L", {"7.50 USD", "6.00 USD", "9.00 USD"}},
        {"Avg P&L %", {"3.75%", "3.00%", "4.50%"}},
        {"Avg winning trade", {"17.00 USD", "12.00 USD", "22.00 USD"}},
        {"Avg losing trade", {kMinus + "4.00 USD", "0.00 USD", kMinus + "4.00 USD"}},
        {"Ratio avg win / avg loss", {"4.250", kDash, "5.500"}},
        {"Largest winning trade", {"22.00 USD", "12.00 USD", "22.00 USD"}},
        {"Largest winning trade, % of gross profit", {"64.71%", "100.00%", "100.00%"}},
        {"Largest losing trade", {kMinus + "4.00 USD", "0.00 USD", kMinus + "4.00 USD"}},
        {"Largest losing trade, % of gross loss", {"100.00%", "0.00%", "100.00%"}},
        {"Avg # bars in trades", {"2", "0", "2"}},
        {"Avg # bars in winning trades", {"2", "1", "4"}},
        {"Avg # bars in losing trades", {"1", "0", "1"}},
    };
    expect_rows(rows, expected);
    // Unlike the performance table, this one never colours by sign, not even for negative amounts.
    for (const ReportRow& r : rows)
        for (const ReportCell& c : r.cells) EXPECT_EQ(c.colour, palette()[kStrongText]) << r.label;
}

TEST(StrategyReportRows, RatiosOfTheWorkedRun) {
    const engine::test::Worked w;
    // EUR instead of USD shows that the currency text comes from the argument and isn't fixed in
    // the rows.
    const auto rows = ratio_rows(w.report, "EUR", palette());
    ASSERT_EQ(rows.size(), 17u);
    // Only some of the 17 rows are checked, and they are found by label, so their order is free
    // here. The profit factor has three decimals in this table but two in the performance table.
    const std::pair<const char*, std::string> some[] = {
        {"Sharpe ratio", kDash},  // not defined within one month
        {"Profit factor", "8.500"},
        {"Return on initial capital", "3.00%"},
        {"Account size required", "128.00 EUR"},
        {"Return of max drawdown", "1.50"},
        {"Margin calls", "2"},
    };
    for (const auto& [label, text] : some) {
        const auto it = std::ranges::find_if(rows, [&](const ReportRow& r) { return r.label == label; });
        // ASSERT is needed before the iterator is read, since a label that isn't found gives the
        // end iterator.
        ASSERT_NE(it, rows.end()) << label;
        ASSERT_EQ(it->cells.size(), 1u);
        EXPECT_EQ(it->cells[0].text, text) << label;
    }
}

TEST(StrategyReportRows, PropertiesReadTheRunAndTheChart) {
    const engine::test::Worked w;
    struct Case {
        const char* name;
        engine::StrategyProps props;
        // A view into the bars of the worked run, which must therefore outlive the cases. An empty
        // view stands for a chart without bars.
        std::span<const series::Bar> bars;
        const char* order_size;
        const char* pyramiding;
        const char* commission;
        std::string range;
        const char* count;
    };
    // Both variants start as copies of the worked run's properties and change only sizing,
    // pyramiding and commission. The rows for capital, slippage, margins and fills can therefore
    // be the same in every case.
    engine::StrategyProps cash = w.broker.props;
    cash.default_qty_type = engine::QtyType::Cash;
    cash.default_qty_value = 2500;
    cash.pyramiding = 1;
    cash.commission_type = engine::CommissionType::CashPerOrder;
    cash.commission_value = 1.5;
    engine::StrategyProps pct = w.broker.props;
    pct.default_qty_type = engine::QtyType::PercentOfEquity;
    pct.default_qty_value = 12.5;
    pct.pyramiding = 3;
    pct.commission_type = engine::CommissionType::Percent;
    // Commission percentages have four decimals, so this shows as 0.0750%, while the order size of
    // 12.5 shows with two, as 12.50%.
    pct.commission_value = 0.075;
    const Case cases[] = {
        {"the worked run", w.broker.props, w.bars, "1 contract", "1 order", "0.0000%",
         "2024-01-01 00:00 " + kDash + " 2024-01-04 00:00 (UTC)", "4"},
        {"cash sizing, no bars", cash, {}, "2,500.00 USD", "1 order", "1.50 USD per order", kDash, "0"},
        {"percent of equity", pct, w.bars, "12.50% of equity", "3 orders", "0.0750%",
         "2024-01-01 00:00 " + kDash + " 2024-01-04 00:00 (UTC)", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The facts are built anew for each case because the bars differ. Without bars the range
        // is a dash and the count is 0.
        const ReportChartFacts facts{"BINANCE:BTCUSDT", core::Timeframe{1, core::TimeUnit::Day}, c.bars, "UTC"};
        const auto rows = properties_rows(c.props, facts, "USD", palette());
        const Expected expected[] = {
            {"Symbol", {"BINANCE:BTCUSDT"}},
            {"Timeframe", {"1D"}},
            {"Trading range", {c.range}},
            {"Bars", {c.count}},
            {"Initial capital", {"1,000.00 USD"}},
            {"Order size", {c.order_size}},
            {"Pyramiding", {c.pyramiding}},
            {"Commission", {c.commission}},
            {"Slippage", {"0 ticks"}},
            {"Margin for long positions", {"50%"}},
            {"Margin for short positions", {"100%"}},
            {"Fill orders on bar close", {"Off"}},
        };
        expect_rows(rows, expected);
    }
}

// A count of one takes the singular; any other amount, fractions included, the plural.
TEST(StrategyReportRows, PropertyCountsOfOneAreSingular) {
    const engine::test::Worked w;
    const ReportChartFacts facts{"BINANCE:BTCUSDT", core::Timeframe{1, core::TimeUnit::Day}, w.bars, "UTC"};
    // Gives the first cell of the labelled row, or an empty text if there is none, so a lost row
    // fails the comparison instead of crashing.
    const auto cell = [&](const engine::StrategyProps& props, std::string_view label) {
        for (const ReportRow& r : properties_rows(props, facts, "USD", palette()))
            if (r.label == label && !r.cells.empty()) return r.cells[0].text;
        return std::string();
    };
    const struct {
        double size;
        std::uint32_t pyramiding, slippage;
        const char *order_size, *orders, *ticks;
    } cases[] = {
        {1, 1, 1, "1 contract", "1 order", "1 tick"},
        {0.5, 0, 0, "0.5 contracts", "1 order", "0 ticks"},
        {2, 2, 3, "2 contracts", "2 orders", "3 ticks"},
    };
    for (const auto& c : cases) {
        // Each case starts from the worked run's properties again, so no value carries over from
        // the case before.
        engine::StrategyProps props = w.broker.props;
        props.default_qty_type = engine::QtyType::Fixed;
        props.default_qty_value = c.size;
        props.pyramiding = c.pyramiding;
        props.slippage = c.slippage;
        EXPECT_EQ(cell(props, "Order size"), c.order_size);
        // A pyramiding of 0 still reads "1 order", the same as 1.
        EXPECT_EQ(cell(props, "Pyramiding"), c.orders);
        EXPECT_EQ(cell(props, "Slippage"), c.ticks);
    }
}

TEST(StrategyReportRows, OverviewTilesAddOpenPnlOnlyWithOpenTrades) {
    engine::test::Worked w;
    auto tiles = overview_tiles(w.report, "USD", palette());
    // The worked run has one open trade, which adds the sixth tile.
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[0].value, "30.00 USD");
    EXPECT_EQ(tiles[0].note, "3.00%");
    EXPECT_EQ(tiles[0].colour, palette()[kUp]);
    EXPECT_EQ(tiles[1].value, "26.00 USD");  // from bar 1's high of 1,012 to bar 2's low of 986
    EXPECT_EQ(tiles[3].value, "50.00%");
    EXPECT_EQ(tiles[3].note, "2/4");
    EXPECT_EQ(tiles[4].value, "8.500");
    EXPECT_EQ(tiles[5].caption, "Open P&L");
    EXPECT_EQ(tiles[5].value, "10.00 USD");

    // No trades at all: zero trades, 0/0 and a profit factor that does not exist.
    engine::Broker empty;
    // The broker has no trades but needs the capital, which is the base of the percentages.
    empty.props.initial_capital = 1000;
    w.report = engine::compute_strategy_report(empty, w.bars);
    tiles = overview_tiles(w.report, "USD", palette());
    // With no open trade the sixth tile is left out entirely and isn't shown as zero.
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(tiles[2].value, "0");
    EXPECT_EQ(tiles[3].note, "0/0");
    EXPECT_EQ(tiles[4].value, kDash);
}

// The tile's maximum drawdown is never less than the deepest bar of the
// drawdown strip under the equity curve: a fall from a peak of open profit
// counts too. A long of 1 from 100 runs to 130 and gives back 25 inside the
// next bar, 20 of it at the close.
TEST(StrategyReportRows, TheMaxDrawdownTileIsNeverLessThanTheCurvesFall) {
    engine::StrategyProps props = engine::test::plain_props();
    props.initial_capital = 1000;
    const std::vector<engine::Bar> bars = {engine::test::flat(0, 100), engine::test::flat(1, 100),
                                           engine::test::bar(2, 100, 130, 100, 130),
                                           engine::test::bar(3, 130, 130, 105, 110)};
    const engine::Broker b = engine::test::run_orders(props, bars, {{0, engine::test::buy("L").qty(1)}});
    const engine::StrategyReport rep = engine::compute_strategy_report(b, bars);
    // The report's own figure goes from close to close: 1,030 down to 1,010.
    EXPECT_EQ(rep.max_drawdown, 20);
    const auto tiles = overview_tiles(rep, "USD", palette());
    ASSERT_EQ(tiles[1].caption, "Max drawdown");
    // The tile goes from the high to the next bar's low: 1,030 down to 1,005 is 25, and 25 / 1,030
    // is 2.43%.
    EXPECT_EQ(tiles[1].value, "25.00 USD");
    EXPECT_EQ(tiles[1].note, "2.43%");
}

TEST(StrategyReportRows, CumulativeProfitsIncludeTheirOwnTrade) {
    const engine::test::Worked w;
    std::vector<double> sums;
    cumulative_profits(w.broker.closed_trades, sums);
    // The four profits are 12, -4, 0 and 22. The even trade repeats the sum before it, and the
    // last sum equals the net profit of 30.
    EXPECT_EQ(sums, (std::vector<double>{12, 8, 8, 30}));
}

// The panel drawn on a recording painter in a window-less frame.
struct ReportPanel : ::testing::Test {
    test::HeadlessFrame frames{{1440, 900}};
    RecordingPainter painter;
    Chart chart = new_chart(0, core::Symbol{}, 1, core::TimeUnit::Day);
    StrategyTesterState tester;
    std::vector<ReportAction> actions;

    // Draws one frame and forgets the one before, so shapes and actions belong to the latest frame
    // only. A test that follows a click over several frames has to collect the actions itself.
    void draw(Rect region) {
        painter.clear();
        actions.clear();
        frames.frame([&] {
            PanelEnv env{frames.ui(), frames.fonts(), painter, palette(), 0.0};
            draw_strategy_report(env, region, chart, tester, actions);
        });
    }
    // The texts of one column of the trade list, top to bottom: a left-aligned
    // column by its left edge, a right-aligned one by its right edge.
    std::vector<std::string> column(float edge, bool right) const {
        // Edges are compared exactly, so the caller must name the column's edge to the point.
        // Sorting by the top edge makes the result independent of the order of drawing.
        std::vector<std::pair<float, std::string>> found;
        for (const auto& s : painter.shapes())
            if (s.kind == RecordingPainter::Kind::Text && (right ? s.rect.max.x : s.rect.min.x) == edge)
                found.emplace_back(s.rect.min.y, s.text);
        std::ranges::stable_sort(found, {}, &std::pair<float, std::string>::first);
        std::vector<std::string> out;
        for (auto& [y, t] : found) out.push_back(std::move(t));
        return out;
    }
    std::size_t count_text(std::string_view t) const {
        const auto all = texts(painter);
        return std::size_t(std::ranges::count(all, std::string(t)));
    }
};

// Makes a run with `n` closed trades of one contract whose direction alternates and whose profits
// repeat as 5, -2, -2. The report isn't computed, so such runs suit tests of the trade list, the
// tabs and the chooser, but not of the figures in the overview.
engine::StrategyRun run_with_trades(std::size_t n, std::string name = "Swing", std::uint64_t id = 1) {
    engine::StrategyRun run;
    run.name = std::move(name);
    run.id = id;
    run.broker.props.initial_capital = 1000;
    for (std::size_t i = 0; i < n; ++i) {
        engine::ClosedTrade t = engine::test::trade(i % 2 == 0, i % 3 == 0 ? 5.0 : -2.0, 0, 0, 0, 1, -1, i, i + 1);
        t.entry_id = "L";
        t.exit_id = "X";
        t.size = 1;
        t.entry_price = 100;
        t.exit_price = 101;
        run.broker.closed_trades.push_back(t);
    }
    return run;
}

TEST_F(ReportPanel, WithoutRunsOnlyThePlaceholderShows) {
    draw({{0, 0}, {1200, 400}});
    EXPECT_EQ(count_text(kNoStrategyText), 1u);
    EXPECT_EQ(count_text("Overview"), 0u);
}

TEST_F(ReportPanel, TheListOfTradesLaysOutOnlyTheRowsInView) {
    // Far more trades than fit, so laying out every row would show at once in the number of texts.
    tester.runs.push_back(run_with_trades(10'000));
    tester.report_tab = ReportTab::ListOfTrades;
    const Rect region{{0, 0}, {1400, 300}};
    draw(region);
    // The first column holds the trade numbers under its title: newest first, a handful only.
    auto numbers = column(8.0f, false);
    ASSERT_GE(numbers.size(), 3u);
    EXPECT_EQ(numbers[0], "Trade #");
    EXPECT_EQ(numbers[1], "10000");
    EXPECT_EQ(numbers[2], "9999");
    EXPECT_LE(numbers.size(), 1u + 8u);
    // Each row in view has exactly one exit text. Comparing the counts shows that no row is drawn
    // without its number or the other way round.
    EXPECT_EQ(count_text("Exit long") + count_text("Exit short"), numbers.size() - 1);

    // A wheel notch down moves the list by 50 points: the top row is now trade 9,999.
    frames.pointer_at({600, 200});
    draw(region);
    // The pointer was placed over the list and a frame drawn first, since the wheel acts on what
    // lies under the pointer. The next frame then shows the moved list.
    frames.scroll(0, -1);
    draw(region);
    numbers = column(8.0f, false);
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_EQ(numbers[1], "9999");
}

TEST_F(ReportPanel, TradeRowsShowExitAboveEntryWithRunningSums) {
    engine::StrategyRun run = run_with_trades(3);
    // Index 2 is trade 3, the newest, so its texts come first below the title.
    run.broker.closed_trades[2].entry_comment = "Breakout";
    tester.runs.push_back(std::move(run));
    tester.report_tab = ReportTab::ListOfTrades;
    draw({{0, 0}, {1400, 400}});
    EXPECT_EQ(column(8.0f, false), (std::vector<std::string>{"Trade #", "3", "2", "1"}));
    // Signal column: trade 3's exit id, then its entry comment instead of its entry id.
    const auto signals = column(64.0f + 92.0f + 8.0f, false);
    // Entry 0 is the column's title, so the newest trade's exit and entry follow at 1 and 2.
    ASSERT_GE(signals.size(), 3u);
    EXPECT_EQ(signals[1], "X");
    EXPECT_EQ(signals[2], "Breakout");
    // Profits 5, -2, -2 give running sums 5, 3, 1, the newest on top.
    const float cum_right = 64 + 92 + 190 + 136 + 120 + 110 + 190 + 150 - 8;
    // The sums run from the oldest trade to the newest even though the list shows the newest on
    // top, so the last sum, 5 - 2 - 2 = 1, comes first.
    EXPECT_EQ(column(cum_right, true), (std::vector<std::string>{"Cum. profit", "1.00 USD", "3.00 USD", "5.00 USD"}));
}

// A click on a trade in the list brings its bars into the middle of the
// chart, zooming out only when they would not fit.
struct ReportOnTheChart {
    // Draws the panel below the chart. The panel only returns a request for the strategy settings;
    // opening the dialog is left to the caller, as here.
    static void draw(App& app, PanelEnv& env) {
        if (auto settings = strategy_report_panel({app.active_slot, app.strategy_props, app.workspace}, env,
                                                  {{0, 500}, {1400, 880}}))
            open_strategy_settings(app, std::move(*settings));
    }
};
struct ReportListClicks : testing_util::PanelFrame<ReportOnTheChart> {};

TEST_F(ReportListClicks, AClickOnATradeShowsItOnTheChart) {
    ChartSlot& slot = h.app->active_slot;
    Chart& chart = slot.chart;
    std::vector<Bar> bars;
    for (std::int64_t i = 0; i < 2000; ++i) bars.push_back(Bar{i * 3'600'000, 100, 101, 99, 100, 10});
    chart.bars = bars;
    chart.bar_spacing = 8.0f;
    // With 125 bars in view the chart shows bars 1880 to 2005, so both trades start out of sight
    // and only a click can bring them in.
    chart.right_bar = 2005.0;
    slot.ui.main_pane_rect = {0.0f, 40.0f, 1000.0f, 480.0f};  // 125 bars in view
    const struct {
        const char* name;
        // The first trade spans 20 bars and fits at the current zoom. The second spans 400 and
        // doesn't, so the two cover moving alone and moving with zoom.
        std::int64_t entry, exit;  // bar indices
    } trades[] = {{"Early", 300, 320}, {"Long-held", 700, 1100}};
    engine::StrategyRun run = run_with_trades(0);
    for (const auto& t : trades) {
        engine::ClosedTrade c =
            engine::test::trade(true, 5.0, 0, 0, 0, 1, -1, std::uint64_t(t.entry), std::uint64_t(t.exit));
        // The comment takes the place of the entry id in the signal column, which gives each trade
        // its own text to click on.
        c.entry_comment = t.name;
        c.exit_id = "X";
        // The times use the same hourly step as the bars, so the entry and exit times fall exactly
        // on the bars with those indices.
        c.entry_time = t.entry * 3'600'000;
        c.exit_time = t.exit * 3'600'000;
        run.broker.closed_trades.push_back(c);
    }
    slot.strategy_state.runs.push_back(std::move(run));
    slot.strategy_state.report_tab = ReportTab::ListOfTrades;
    for (const auto& t : trades) {
        SCOPED_TRACE(t.name);
        click(t.name);
        // Worked out again after each click, because the zoom may have changed. The chart stores
        // only its right edge, so the left edge is the right one less the bars in view.
        const double visible = 1000.0 / double(chart.bar_spacing);
        const double left = chart.right_bar - visible, right = chart.right_bar;
        EXPECT_LE(left, double(t.entry)) << "the entry is in view";
        EXPECT_GE(right, double(t.exit)) << "the exit is in view";
        // The middle of the view must lie within one bar of the trade's own middle: 310 for the
        // first and 900 for the second.
        EXPECT_NEAR((left + right) * 0.5, (t.entry + t.exit) * 0.5, 1.0) << "in the middle";
    }
    // 411 bars share the 1,000 points, which leaves some room around the 401 bars from 700 to
    // 1100.
    EXPECT_FLOAT_EQ(chart.bar_spacing, 1000.0f / 411.0f) << "the long trade zoomed out to fit";
}

TEST_F(ReportPanel, NoClosedTradesShowsItsLine) {
    tester.runs.push_back(run_with_trades(0));
    tester.report_tab = ReportTab::ListOfTrades;
    draw({{0, 0}, {1400, 400}});
    EXPECT_EQ(count_text(kNoClosedTrades), 1u);
    EXPECT_EQ(count_text("Trade #"), 0u);
}

TEST_F(ReportPanel, NarrowPanelsUseShortLabelsAndTheNameOnlyWhenWide) {
    struct Case {
        float width;
        std::size_t runs;
        bool name_shown;
        const char* trades_pill;
    };
    // 980 points is the first width with the long labels. With two runs the name shows even at
    // 979, because it is then the button that chooses between them.
    const Case cases[] = {{979, 1, false, "Trades"}, {980, 1, true, "Trades analysis"}, {979, 2, true, "Trades"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        tester.runs.clear();
        // Ids start at 1 and differ, as runs are chosen by id and not by name.
        for (std::size_t i = 0; i < c.runs; ++i) tester.runs.push_back(run_with_trades(1, "Swing", i + 1));
        draw({{0, 0}, {c.width, 400}});
        EXPECT_EQ(count_text(c.trades_pill), 1u);
        const bool name =
            std::ranges::any_of(texts(painter), [](const std::string& t) { return t.starts_with("Swing"); });
        EXPECT_EQ(name, c.name_shown);
        EXPECT_EQ(count_text("Strategy settings"), c.width >= 980 ? 1u : 0u);
    }
}

TEST_F(ReportPanel, ClickingATabPillAsksForThatTab) {
    tester.runs.push_back(run_with_trades(2));
    const Rect region{{0, 0}, {1200, 400}};
    // The pill's position isn't written into the test but read from a first drawing.
    draw(region);
    const auto pill = text_rect(painter, "List of trades");
    ASSERT_TRUE(pill);
    EXPECT_EQ(count_text("Export"), 0u);  // only on the List of trades tab
    std::vector<ReportAction> seen;
    testing_util::click_at(frames, pill->center(), [&] {
        // A click takes several frames and each draw clears the actions, so they are gathered
        // here. Exactly one action in total also shows that press and release don't both ask for
        // the tab.
        draw(region);
        seen.insert(seen.end(), actions.begin(), actions.end());
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ReportAction::Kind::SelectTab);
    EXPECT_EQ(seen[0].tab, ReportTab::ListOfTrades);
    // The click only asked for the tab, so the test sets it itself, as the owner of the panel
    // would.
    tester.report_tab = ReportTab::ListOfTrades;
    tester.export_status = "Saved to /tmp/x.csv";
    draw(region);
    EXPECT_EQ(count_text("Export"), 1u);
    EXPECT_EQ(count_text("Saved to /tmp/x.csv"), 1u);
}

TEST_F(ReportPanel, TheChooserListsTheRunsAndPicksOne) {
    tester.runs.push_back(run_with_trades(1, "Alpha", 7));
    tester.runs.push_back(run_with_trades(1, "Beta", 9));
    // No run has this id, so the panel has to fall back without writing to the stored choice.
    tester.selected_run = 42;  // gone: the first run is shown, the stored id stays
    const Rect region{{0, 0}, {1200, 400}};
    draw(region);
    const auto shown = texts(painter);
    const auto button = std::ranges::find_if(shown, [](const std::string& t) { return t.starts_with("Alpha"); });
    ASSERT_NE(button, shown.end());
    // Clicks the button that names the run on show, which opens the list. The texts were copied
    // before this, so the iterator stays valid while the painter is cleared and filled again.
    testing_util::click_at(frames, text_rect(painter, *button)->center(), [&] { draw(region); });
    draw(region);  // the list opens below the 26-point button: 4 points down, 6 of padding, 30 a row
    std::vector<ReportAction> seen;
    // 26 + 4 + 6 + 30 + 15 = 81 is the middle of the second row, which is Beta with id 9.
    testing_util::click_at(frames, {60.0f, 26.0f + 4.0f + 6.0f + 30.0f + 15.0f}, [&] {
        draw(region);
        seen.insert(seen.end(), actions.begin(), actions.end());
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ReportAction::Kind::ChooseRun);
    EXPECT_EQ(seen[0].run_id, 9u);
    // Choosing a run only reports its id; the stored choice still holds the old value.
    EXPECT_EQ(tester.selected_run, 42u);
}

TEST_F(ReportPanel, OverviewLaysTheSixthTileOnASecondRow) {
    engine::test::Worked w;
    engine::StrategyRun run;
    run.name = "Worked";
    run.id = 1;
    run.broker = w.broker;
    // The overview reads the finished report, so it is copied in together with the broker.
    run.report = w.report;
    // The equity chart below the tiles is drawn over the chart's bars, so they must be those of
    // the same run.
    chart.bars = w.bars;
    tester.runs.push_back(std::move(run));
    draw({{0, 0}, {980, 600}});
    const auto first = text_rect(painter, "Total P&L");
    const auto sixth = text_rect(painter, "Open P&L");
    ASSERT_TRUE(first && sixth);
    EXPECT_GT(sixth->min.y, first->min.y + 50.0f);
    // The same left edge and a lower top mean that the sixth tile starts a new row instead of
    // being squeezed into the first.
    EXPECT_FLOAT_EQ(sixth->min.x, first->min.x);
    EXPECT_EQ(count_text("Equity"), 1u);  // the chart's legend

    // A low panel has no room for the chart.
    draw({{0, 0}, {980, 150}});
    EXPECT_EQ(count_text(kPanelTooLowText), 1u);
}

// A strategy just put on the chart says its first run is under way, not
// that there is no strategy.
TEST(StrategyReportPanel, AStrategyWorkingOutItsFirstRunSaysSo) {
    testing_util::AppHarness h;
    App& app = *h.app;
    RecordingPainter painter;
    // Draws the panel for the active chart as it is at that moment, so one helper serves both
    // before and after the strategy is added. The result is dropped, since no settings are asked
    // for here.
    const auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            (void)strategy_report_panel({app.active_slot, app.strategy_props, app.workspace}, env,
                                        {{0, 500}, {1400, 880}});
        });
    };
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, kNoStrategyText));
    ASSERT_TRUE(add_lab_sample_strategy(app));
    // Takes away any results but leaves the strategy on the chart, which is the state before a
    // first run has finished.
    app.active_slot.strategy_state.runs.clear();
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, kFirstRunText));
    // The two texts exclude each other: an empty list of runs means "no strategy" only when the
    // chart has none.
    EXPECT_FALSE(testing_util::text_rect(painter, kNoStrategyText));
}

}  // namespace
}  // namespace orv::app
