/*
 * Feeds small, hand-checked bar series and order records through the strategy layer and compares
 * the resulting brokers, chart marks and reports with expected values. Orders arrive either as
 * JSON records replayed into a broker or as scripted calls run against one, and both kinds of
 * broker are then turned into marks. Later tests build several runs at once, pick the one whose
 * marks are shown, and check the key that decides when runs are recomputed. The last test checks
 * by clock and session whether the newest bar is still forming.
 */
#include "engine/strategy_run.hpp"

#include "tests/engine/scenario.hpp"

#include <gtest/gtest.h>

namespace orv::engine::test {
namespace {

using base::json::Value;

// Unwraps the parse result directly, so the text passed in has to be valid JSON.
Value J(std::string_view text) { return base::json::parse_value(text).value(); }

// Bars are one minute apart and each price is one above the last, so a price names its bar: four
// bars from 100 give 100, 101, 102 and 103, and a fill at 103 can only come from bar 3.
std::vector<Bar> flat_bars(std::size_t n, double price = 100) {
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < n; ++i) bars.push_back(flat(std::int64_t(i) * 60'000, price + double(i)));
    return bars;
}

struct ReplayCase {
    const char* name;
    Value intents;
    bool forming;
    std::vector<std::string> fill_texts;  // marker texts of the fills, in order
};

// Each text joins the order's comment, or its id when no comment is given, with the signed
// quantity. In the out-of-order case A +1 and B -1 both fill on bar 1 and cancel out, so the
// close_all recorded for bar 1 finds nothing to close and adds no third text. In the exit case the
// entry fills at 101 on bar 1 and the limit of 102 is reached on bar 2.
TEST(PythonReplay, IntentsBecomeOrders) {
    const ReplayCase cases[] = {
        {"entry then close by id",
         J(R"([{"bar":0,"type":"entry","id":"L","qty":2},{"bar":2,"type":"close","id":"L"}])"),
         false,
         {"L +2", "L -2"}},
        {"comment given", J(R"([{"bar":0,"type":"entry","id":"L","qty":1,"comment":"go"}])"), false, {"go +1"}},
        {"records out of output order are taken per bar, in output order",
         J(R"([{"bar":1,"type":"close_all"},{"bar":0,"type":"order","id":"A","qty":1},
                         {"bar":0,"type":"order","id":"B","qty":1,"long":false}])"),
         false,
         {"A +1", "B -1"}},
        {"short entry, then close_all without an id closes everything",
         J(R"([{"bar":0,"type":"entry","id":"S","long":false,"qty":3},{"bar":1,"type":"close_all"}])"),
         false,
         {"S -3", "Close entry(s) order all +3"}},
        {"a close for an id without an open entry is dropped, not kept",
         J(R"([{"bar":0,"type":"close","id":"L"},{"bar":0,"type":"entry","id":"L","qty":1}])"),
         false,
         {"L +1"}},
        {"qty 0 and negative are sized by the defaults",
         J(R"([{"bar":0,"type":"entry","id":"L","qty":0},{"bar":0,"type":"entry","id":"M","qty":-4}])"),
         false,
         {"L +1"}},
        {"records that do not fit are dropped",
         J(R"([{"bar":0,"type":"Entry","id":"A"},{"bar":3.0,"type":"entry","id":"B"},
                         {"bar":-1,"type":"entry","id":"C"},{"type":"entry","id":"D"},"text",
                         {"bar":0,"id":"E"},{"bar":0,"type":7},{"bar":99,"type":"entry","id":"F"}])"),
         false,
         {}},
        {"an exit with a limit from the record",
         J(R"([{"bar":0,"type":"entry","id":"L","qty":1},
                         {"bar":0,"type":"exit","id":"X","from_entry":"L","limit":102,"qty_percent":100}])"),
         false,
         {"L +1", "X -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StrategyProps props = plain_props();
        // With this off, a market order fills on the bar after the one it was recorded for. A
        // close recorded for bar 2 therefore still fills on bar 3, the last of the four, while an
        // order recorded for bar 3 would have no bar left to fill on.
        props.process_orders_on_close = false;
        const Broker b = replay_python_strategy(props, c.intents, flat_bars(4), c.forming);
        const StrategyMarks marks = strategy_marks(b);
        std::vector<std::string> texts;
        for (const auto& m : marks.fill_marks) texts.push_back(m.text);
        EXPECT_EQ(texts, c.fill_texts);
        // Equity gets one value per bar even when every record was dropped, so bad records don't
        // shorten the replay.
        EXPECT_EQ(b.equity.size(), 4u);
    }
}

TEST(PythonReplay, FormingBarRecordsWaitUntilTheBarCloses) {
    StrategyProps props = plain_props();
    // Orders have to fill on their own bar's close here. The record belongs to the last bar, and
    // with next-bar fills the closed replay would have no fill to compare.
    props.process_orders_on_close = true;
    const Value intents = J(R"([{"bar":3,"type":"entry","id":"L","qty":1,"comment":"late"}])");
    const Broker forming = replay_python_strategy(props, intents, flat_bars(4), true);
    EXPECT_TRUE(forming.fills.empty());
    // The record isn't even placed as an order while bar 3 forms; a pending order here would mean
    // it had been read too early.
    EXPECT_TRUE(forming.pending.empty());
    const Broker closed = replay_python_strategy(props, intents, flat_bars(4), false);
    ASSERT_EQ(closed.fills.size(), 1u);
    EXPECT_EQ(closed.fills[0].comment, "late");
    // Once bar 3 counts as closed, the same record fills at that bar's own price, 100 + 3.
    EXPECT_EQ(closed.fills[0].price, 103);
}

TEST(StrategyMarks, FillsTradesAndOpenPosition) {
    StrategyProps p = plain_props();
    // Room for two entries in one direction, so that B can open while A is still held.
    p.pyramiding = 2;
    // Each order fills one bar after it is given: A buys 1 at 100 on bar 1, B buys 2 at 106 on bar
    // 2, and the close of A, given on bar 2, sells 1 at 90 on bar 3. The fifth bar leaves B open.
    const Broker b = run_orders(p, {flat(0, 100), flat(1, 100), flat(2, 106), flat(3, 90), flat(4, 90)},
                                {{0, buy("A").qty(1)}, {1, buy("B").qty(2).comment("more")}, {2, close_order("A")}});
    const StrategyMarks m = strategy_marks(b);
    ASSERT_EQ(m.fill_marks.size(), 3u);
    EXPECT_EQ(m.fill_marks[0].text, "A +1");
    EXPECT_TRUE(m.fill_marks[0].buy);
    // The comment takes the place of the id, so B doesn't appear in the text.
    EXPECT_EQ(m.fill_marks[1].text, "more +2");
    EXPECT_EQ(m.fill_marks[2].text, "Close entry(s) order A -1");
    EXPECT_FALSE(m.fill_marks[2].buy);
    EXPECT_EQ(m.fill_marks[2].bar_index, 3u);
    ASSERT_EQ(m.trade_marks.size(), 1u);
    // A went from 100 to 90, a loss. B is still open and so has no trade mark.
    EXPECT_FALSE(m.trade_marks[0].profitable);
    EXPECT_EQ(m.trade_marks[0].entry_price, 100);
    EXPECT_EQ(m.trade_marks[0].exit_price, 90);
    EXPECT_EQ(m.position_side, kPositionLong);
    // Only B's entry price counts once A is closed. With both open the average would be (1 × 100 +
    // 2 × 106) / 3 = 104.
    EXPECT_EQ(m.position_price, 106);

    const StrategyMarks flat_marks = strategy_marks(new_broker(p));
    EXPECT_EQ(flat_marks.position_side, kPositionFlat);
    EXPECT_TRUE(flat_marks.fill_marks.empty());
}

TEST(StrategyRuns, MarkedRunAndReport) {
    std::vector<StrategyRun> runs;
    // An empty list is the case that gives null, even with an id selected, so callers must check
    // the result before using it.
    EXPECT_EQ(marked_run(runs, 3), nullptr);
    const auto bars = flat_bars(3);
    runs.push_back(make_strategy_run(new_broker(plain_props()), "First", 7, bars));
    runs.push_back(make_strategy_run(new_broker(plain_props()), "Second", 9, bars));
    EXPECT_EQ(marked_run(runs, std::nullopt)->id, 7u);
    EXPECT_EQ(marked_run(runs, 9)->name, "Second");
    // An id that matches no run falls back to the first run, just as having no selection does.
    EXPECT_EQ(marked_run(runs, 42)->id, 7u);
    EXPECT_EQ(runs[0].report.initial_capital, 100'000);
}

TEST(StrategyRuns, RecomputedFromInProcessAndPythonStrategies) {
    const auto bars = flat_bars(4);
    // The committed broker has seen three of the four bars. The buy given on bar 1 fills on bar 2,
    // so its entry is already open before the last bar is processed.
    Broker committed = run_orders(plain_props(), {bars[0], bars[1], bars[2]}, {{1, buy("L").qty(2)}});
    PythonStrategy py;
    // The override replaces the declared capital of 5000 with 7000, while the declared quantity of
    // 3 has no override and stays in force.
    py.declared = J(R"({"initial_capital": 5000, "default_qty_value": 3})");
    py.overrides = J(R"({"initial_capital": 7000})");
    const Value intents = J(R"([{"bar":0,"type":"entry","id":"P","long":false}])");
    // The strategy holds a pointer to the records, so they have to outlive every computation that
    // uses it.
    py.intents = &intents;
    PythonStrategy silent;  // no output yet

    // Two of the four sources give a run. The first has neither a broker nor a Python strategy,
    // and the last has a Python strategy without any records yet.
    std::vector<StrategySource> sources(4);
    sources[0] = {1, "Indicator", true, nullptr, nullptr, nullptr};
    sources[1] = {2, "Pine", true, &committed, nullptr, nullptr};
    sources[2] = {3, "Py", false, nullptr, nullptr, &py};
    sources[3] = {4, "Quiet", true, nullptr, nullptr, &silent};

    const SymbolSizing crypto{0.5, 0, "crypto"};
    StrategyRuns r = compute_strategy_runs(sources, bars, true, crypto, std::nullopt);
    ASSERT_EQ(r.runs.size(), 2u);
    EXPECT_EQ(r.runs[0].id, 2u);
    EXPECT_EQ(r.runs[0].broker.equity.size(), 4u);  // the forming bar processed on the copy
    EXPECT_EQ(r.runs[0].broker.entries.size(), 1u);
    EXPECT_EQ(committed.entries.size(), 1u);
    // Still three values: the forming bar must not be written into the committed broker, or it
    // would be counted again on the next computation.
    EXPECT_EQ(committed.equity.size(), 3u);
    EXPECT_EQ(r.runs[1].name, "Py");
    EXPECT_EQ(r.runs[1].broker.props.initial_capital, 7000);
    // The tick size comes from the symbol's sizing, not from the script's declaration.
    EXPECT_EQ(r.runs[1].broker.props.mintick, 0.5);
    EXPECT_EQ(r.runs[1].report.initial_capital, 7000);
    ASSERT_EQ(r.runs[1].broker.fills.size(), 1u);
    // The record gives no quantity, so the declared default of 3 applies, negative because the
    // entry is short.
    EXPECT_EQ(r.runs[1].broker.fills[0].qty, -3);
    ASSERT_TRUE(r.marks);  // the first run when nothing is selected
    EXPECT_EQ(r.marks->fill_marks.size(), 1u);

    r = compute_strategy_runs(sources, bars, true, crypto, 3);
    EXPECT_FALSE(r.marks);  // the selected study is hidden: no marks, the run stays
    EXPECT_EQ(r.runs.size(), 2u);

    EXPECT_TRUE(compute_strategy_runs({}, bars, false, crypto, std::nullopt).runs.empty());
}

// The update stores the new key and tells whether it differed from the old one. Passing the same
// key twice therefore gives true and then false, and changing the flag alone is enough to give
// true again. A freshly made key equals the default one, so that first comparison reports no
// change.
TEST(StrategyRuns, RunKeyDecidesRecomputation) {
    RunKey stored;
    EXPECT_FALSE(update_run_key(stored, RunKey{}));
    EXPECT_TRUE(update_run_key(stored, RunKey{1, 2, 0, false}));
    EXPECT_FALSE(update_run_key(stored, RunKey{1, 2, 0, false}));
    EXPECT_TRUE(update_run_key(stored, RunKey{1, 2, 0, true}));
    EXPECT_EQ(stored, (RunKey{1, 2, 0, true}));
}

TEST(StrategyRuns, FormingLastBar) {
    using core::TimeUnit;
    constexpr std::int64_t kDay = 86'400'000;
    struct Case {
        const char* name;
        FormingClock clock;
        bool forming;
    };
    // The base clock meets every condition for a forming bar, with the last bar opening at day 10.
    // Cases that change one field afterwards thus show that this field alone stops the bar from
    // forming.
    auto clock = [](std::int64_t now, core::Timeframe tf, std::optional<std::int64_t> close = {}) {
        FormingClock c;
        c.has_bars = true;
        c.session_open = true;
        c.now_ms = now;
        c.last_bar_time = 10 * kDay;
        c.interval = tf;
        c.session_close = close;
        return c;
    };
    // The end of a bar is exclusive: a 5 minute bar lasts 300'000 ms, so it forms at 299'999 and
    // no longer at 300'000. For a day bar, a session close 16 hours after the open replaces the 24
    // hour end, but a close on day 12 lies past the bar's own end on day 11 and changes nothing.
    // The month bar still forms 89 days after its open.
    const Case cases[] = {
        {"inside a 5 minute bar", clock(10 * kDay + 299'999, {5, TimeUnit::Minute}), true},
        {"at its end", clock(10 * kDay + 300'000, {5, TimeUnit::Minute}), false},
        {"no bars",
         [&] {
             auto c = clock(10 * kDay, {1, TimeUnit::Minute});
             c.has_bars = false;
             return c;
         }(),
         false},
        {"replay",
         [&] {
             auto c = clock(10 * kDay, {1, TimeUnit::Minute});
             c.replay_active = true;
             return c;
         }(),
         false},
        {"session closed",
         [&] {
             auto c = clock(10 * kDay, {1, TimeUnit::Minute});
             c.session_open = false;
             return c;
         }(),
         false},
        {"a day bar ends at the session close",
         clock(10 * kDay + 16 * 3'600'000, {1, TimeUnit::Day}, 10 * kDay + 16 * 3'600'000), false},
        {"before the session close", clock(10 * kDay + 15 * 3'600'000, {1, TimeUnit::Day}, 10 * kDay + 16 * 3'600'000),
         true},
        {"a close after the bar's end is ignored", clock(10 * kDay + 23 * 3'600'000, {1, TimeUnit::Day}, 12 * kDay),
         true},
        {"a month bar always forms while the session is open", clock(99 * kDay, {1, TimeUnit::Month}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(last_bar_forming(c.clock), c.forming);
    }
}

}  // namespace
}  // namespace orv::engine::test
