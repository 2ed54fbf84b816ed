// The agent's tools over the user's watchlists, drawings, alerts, paper
// accounts, screener and window: each call goes through the dispatch an
// agent's call takes, and its answer is checked against the module's state.
#include "agent/session_pump.hpp"
#include "agent/tool_result.hpp"
#include "agent/tools/dispatch.hpp"
#include "agent/turns.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/script_tools.hpp"
#include "app/app.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/lab/lab_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/paper/paper_state.hpp"
#include "app/screener/screen_state.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/view/anchors.hpp"
#include "app/chart_slots.hpp"
#include "app/chart/view/pane_state.hpp"
#include "app/lab/lab_app.hpp"
#include "app/paper/paper_ops.hpp"
#include "engine/lab/lab_setup.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "series/builtins/catalog.hpp"
#include "data/overview/records.hpp"
#include "tests/agent/fake_program.hpp"
#include "tests/app/agent_tool_call.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>

namespace orv::app {
namespace {

using nlohmann::json;

// One day in milliseconds, the unit of the bar times.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kFirst = 1'700'006'400'000;  // 2023-11-15T00:00Z

// Sets the id alone. The tests compare and look up symbols by it, and the other fields keep their
// defaults.
core::Symbol sym(std::string id) {
    core::Symbol s;
    s.id = std::move(id);
    return s;
}

struct AgentToolHandlers : ::testing::Test {
    testing_util::AppHarness harness;
    std::unique_ptr<App>& app = harness.app;

    // Fifty daily bars, where bar i opens at 10 + i and has its high at 12 + i, while the low
    // stays 9 and the close 11. The latest price is therefore 11, which the order tests count on.
    // Main holds a section called AAPL between two AAPL symbols, so removing by ticker can be told
    // apart from removing by text.
    void SetUp() override {
        std::vector<series::Bar> bars;
        for (std::int64_t i = 0; i < 50; ++i)
            bars.push_back({kFirst + i * kDay, 10.0 + double(i), 12.0 + double(i), 9, 11, 100});
        set_chart_bars(app->active_slot.chart, std::move(bars), true);
        // Cleared so that the drawing counts in the tests start at zero, whatever the application
        // came up with.
        app->active_slot.chart.drawings.clear();
        app->watchlists.lists = {
            Watchlist{1,
                      "Main",
                      {WatchlistItem{sym("NASDAQ:AAPL")}, WatchlistItem{WatchlistSection{"AAPL", false}},
                       WatchlistItem{sym("NYSE:AAPL")}, WatchlistItem{sym("BINANCE:BTCUSDT")}}},
            Watchlist{2, "My List", {}}, Watchlist{3, "Crypto", {}}};
        // This is an index into the lists, not a list id: Main has index 0 and id 1.
        app->watchlists.active = 0;
    }

    // Gives nullopt when the call is parked to wait for data. call() below is for tools that must
    // answer at once, and it reports a failure for a parked one.
    agent::ToolOutcome dispatch(const std::string& name, const json& args) {
        return testing_util::dispatch_agent_tool(*app, name, args);
    }
    json call(const std::string& name, const json& args) { return testing_util::call_agent_tool(*app, name, args); }
    static std::string text_of(const json& result) { return testing_util::tool_answer_text(result); }
    // Parked calls stay here until a test polls or clears them. A reference to an element is good
    // only until the list changes.
    std::vector<agent::PendingToolCall>& pending() { return app_agents(*app).state.pending; }
    std::vector<std::string> list_names() const {
        std::vector<std::string> out;
        for (const auto& l : app->watchlists.lists) out.push_back(l.name);
        return out;
    }
};

// One call with the exact answer expected for it. Some tests declare a local Case of their own,
// which hides this one.
struct Case {
    json args;
    json result;
};

TEST_F(AgentToolHandlers, WatchlistActionsChangeTheListsThroughTheirOwnEditsAndRefusalsChangeNothing) {
    const auto ok = agent::tool_text_result;
    const auto err = agent::tool_error_result;
    // Actions are matched with their case: "List" is refused here, while " list " with blanks
    // around it works at the end of the test. In the last case neither the blank text nor the
    // number 5 is a symbol, so the call counts as having none.
    const Case refusals[] = {
        {{{"action", "List"}},
         err("watchlist has no action \"List\". Use list, show, create, switch, rename, delete, add, remove or "
             "add_section.")},
        {{{"action", "show"}, {"name", "Nope"}}, err("No watchlist called \"Nope\".")},
        {{{"action", "create"}}, err("create needs a \"name\".")},
        {{{"action", "rename"}, {"name", "Crypto"}}, err("rename needs \"new_name\".")},
        {{{"action", "delete"}, {"name", ""}}, err("delete needs the list's \"name\".")},
        {{{"action", "add_section"}, {"list", "Gone"}, {"name", "X"}}, err("No watchlist called \"Gone\".")},
        {{{"action", "add_section"}}, err("add_section needs the section's \"name\".")},
        {{{"action", "add"}, {"symbols", json::array({" ", 5})}},
         err("add needs \"symbols\", e.g. [\"BTCUSDT\", \"NASDAQ:AAPL\"].")},
    };
    // The lists are checked after each refusal and not once at the end, so a change that a later
    // call happens to undo would still be found.
    for (const auto& c : refusals) {
        const auto before = app->watchlists.lists.size();
        const auto active = app->watchlists.active;
        EXPECT_EQ(call("watchlist", c.args), c.result) << c.args.dump();
        EXPECT_EQ(app->watchlists.lists.size(), before);
        EXPECT_EQ(app->watchlists.active, active);
        EXPECT_EQ(list_names(), (std::vector<std::string>{"Main", "My List", "Crypto"}));
    }
    EXPECT_TRUE(pending().empty());

    // The loose match finds "My List"; remove matches ids and tickers, never sections.
    EXPECT_EQ(call("watchlist", {{"action", "switch"}, {"name", "my   LIST!"}}), ok("My List is open."));
    // The name was given in another case, with extra spaces and an exclamation mark, and it still
    // has to find "My List" at index 1.
    EXPECT_EQ(app->watchlists.active, 1u);
    // One plain string is taken as well as a list. The ticker matches NASDAQ:AAPL and NYSE:AAPL,
    // and the section with the same text stays, which leaves the section and BINANCE:BTCUSDT.
    EXPECT_EQ(call("watchlist", {{"action", "remove"}, {"name", "main"}, {"symbols", "aapl"}}),
              ok("Removed 2 symbols."));
    ASSERT_EQ(app->watchlists.lists[0].items.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<WatchlistSection>(app->watchlists.lists[0].items[0]));
    // The quote is the last price and the price the change is counted from: (110 - 100) / 100
    // gives 10 percent. The symbol is item 1, because the section before it is listed too.
    app->hub_state.live_quotes["BINANCE:BTCUSDT"] = LiveQuote{110, 100};
    const auto shown = json::parse(text_of(call("watchlist", {{"action", "show"}, {"name", "MAIN"}})));
    EXPECT_EQ(shown["items"][1]["change_pct"], 10.0);
    EXPECT_EQ(shown["items"][1]["last"], 110.0);
    EXPECT_EQ(shown["active"], false);

    // Deleting a list before the open one keeps the open one open.
    EXPECT_EQ(call("watchlist", {{"action", "create"}, {"name", "New"}}), ok("Made the watchlist New; it's open."));
    // A new list goes to the end and is opened. Its id is 4, one above the largest in use, while
    // its index is 3.
    EXPECT_EQ(app->watchlists.active, 3u);
    EXPECT_EQ(app->watchlists.lists[3].id, 4);
    // My List sits at index 1, before the open list. Removing it moves New from index 3 to 2, and
    // the active index has to move along or it would point past the end.
    EXPECT_EQ(call("watchlist", {{"action", "delete"}, {"name", "My List"}}), ok("Deleted My List."));
    EXPECT_EQ(app->watchlists.lists[app->watchlists.active].name, "New");
    // Here the open list itself goes, and it is the last one. The list before it, Crypto, has to
    // become the open one.
    EXPECT_EQ(call("watchlist", {{"action", "delete"}, {"name", "New"}}), ok("Deleted New."));
    EXPECT_EQ(app->watchlists.lists[app->watchlists.active].name, "Crypto");
    // Without a name the open list is meant, so Crypto is renamed. The section that follows goes
    // into the open list in the same way, now at index 1.
    EXPECT_EQ(call("watchlist", {{"action", "rename"}, {"new_name", "Coins"}}), ok("Renamed it Coins."));
    EXPECT_EQ(call("watchlist", {{"action", "add_section"}, {"name", "Majors"}}),
              ok("Added the section Majors; symbols added next go under it."));
    EXPECT_EQ(app->watchlists.lists[1].items.size(), 1u);
    // This leaves Coins alone, so the next delete has to be refused: the application keeps at
    // least one list.
    EXPECT_EQ(call("watchlist", {{"action", "delete"}, {"name", "Main"}}), ok("Deleted Main."));
    EXPECT_EQ(call("watchlist", {{"action", "delete"}}), err("That's the only watchlist; it can't go."));
    const auto listed = json::parse(text_of(call("watchlist", {{"action", " list "}})));
    EXPECT_EQ(listed["lists"].size(), 1u);
    EXPECT_EQ(listed["open"]["name"], "Coins");
}

TEST_F(AgentToolHandlers, AWatchlistImportAnswersOnceEverySearchHasAnsweredOrAtItsLimit) {
    // Each symbol of the import gets its own search, numbered on from this counter in the order
    // the symbols are given, so the answers belong at base + 1 to base + 3. The counter is read
    // before the call because the call moves it.
    const auto base = kAgentSearchIdBase + app_agents(*app).search_counter;
    EXPECT_EQ(dispatch("watchlist", {{"action", "add"}, {"symbols", "AAPL, MSFT, XYZQ"}}), std::nullopt);
    ASSERT_EQ(pending().size(), 1u);
    // The parked call is polled by hand here, in place of the pump. The second argument of poll
    // says whether the time limit has been reached.
    auto& wait = std::get<agent::DataWait>(pending()[0].kind);
    auto& results = app->hub_state.agent_search_results;
    results[base + 1] = {sym("NASDAQ:AAPL")};
    // One of three searches has answered, so the call must go on waiting.
    EXPECT_EQ(wait.poll(store_write_for_tests(), false), std::nullopt);
    // The first result is not the one to take: OTC:MSFTX only begins with the ticker, while
    // NASDAQ:MSFT matches it exactly. The empty list stored next is an answer too, one that found
    // nothing.
    results[base + 2] = {sym("OTC:MSFTX"), sym("NASDAQ:MSFT")};
    results[base + 3] = {};
    EXPECT_EQ(wait.poll(store_write_for_tests(), false),
              agent::tool_text_result("Added to Main: NASDAQ:AAPL, NASDAQ:MSFT. No match for: XYZQ."));
    // Main held three symbols, and NASDAQ:AAPL was one of them. It is reported as added but not
    // stored twice, so only MSFT makes the count four.
    const auto symbols = watchlist_symbols(app->watchlists.lists[0].items);
    ASSERT_EQ(symbols.size(), 4u);
    EXPECT_EQ(symbols.back().id, "NASDAQ:MSFT");

    // A search that never answers: the import answers at its limit with what came.
    pending().clear();
    // Read again, because the first import used up three numbers.
    const auto next = kAgentSearchIdBase + app_agents(*app).search_counter;
    EXPECT_EQ(dispatch("watchlist", {{"action", "create"}, {"name", "Late"}, {"symbols", json::array({"ETH", "SOL"})}}),
              std::nullopt);
    ASSERT_EQ(pending().size(), 1u);
    auto& late = std::get<agent::DataWait>(pending()[0].kind);
    results[next + 1] = {sym("BINANCE:ETHUSDT")};
    EXPECT_EQ(late.poll(store_write_for_tests(), false), std::nullopt);
    // At the limit the call has to answer with what it has. ETH found a symbol, and SOL, whose
    // search never answered, is reported like a search without a match.
    EXPECT_EQ(late.poll(store_write_for_tests(), true),
              agent::tool_text_result("Added to Late: BINANCE:ETHUSDT. No match for: SOL."));
    EXPECT_EQ(watchlist_symbols(app->watchlists.lists.back().items).size(), 1u);
}

TEST_F(AgentToolHandlers, DrawingPointsSnapToBarsAndRefuseWhatLiesOutside) {
    // These bars differ from the fixture's: five days with highs from 20 to 24 and a close of 15,
    // so a price taken from the wrong bar shows.
    std::vector<series::Bar> bars;
    for (std::int64_t i = 0; i < 5; ++i)
        bars.push_back({kFirst + i * kDay, 10.0 + double(i), 20.0 + double(i), 5, 15, 1});
    // Going back one bar from the latest gives bar 3, whose high is 20 + 3 = 23. A bars_ago of 0.4
    // means the latest bar, but -0.6 is refused and not cut to 0. Noon on the second day snaps to
    // the start of that bar. A date before the first bar is kept as it is with a price given as a
    // number, but it has no bar to read "close" from.
    struct PointCase {
        json points;
        std::vector<Anchor> anchors;
        std::string refusal;
    } cases[] = {
        {json::array({{{"price", 1}}}), {{kFirst + 4 * kDay, 1}}, ""},
        {json::array({{{"bars_ago", 1}, {"price", "High"}}}), {{kFirst + 3 * kDay, 23}}, ""},
        {json::array({{{"bars_ago", 0.4}, {"price", " close "}}}), {{kFirst + 4 * kDay, 15}}, ""},
        {json::array({{{"time", "2023-11-16T12:00Z"}, {"price", "12.5"}}}), {{kFirst + kDay, 12.5}}, ""},
        {json::array({{{"time", "2020-01-01"}, {"price", 3}}}), {{1'577'836'800'000, 3}}, ""},
        {json::array({{{"bars_ago", -1}, {"price", 1}}}), {}, "bars_ago counts back from the latest bar: 0 or more."},
        {json::array({{{"bars_ago", -0.6}, {"price", 1}}}), {}, "bars_ago counts back from the latest bar: 0 or more."},
        {json::array({{{"bars_ago", 5}, {"price", 1}}}), {}, "bars_ago 5 is before the first loaded bar."},
        {json::array({{{"bars_ago", 1e300}, {"price", 1}}}),
         {},
         "bars_ago 9223372036854775807 is before the first loaded bar."},
        {json::array({{{"time", "soon"}, {"price", 1}}}),
         {},
         "A point's \"time\" must be a date, a UTC time or ms since 1970."},
        {json::array({{{"bars_ago", 0}}}), {}, "Each point needs a \"price\"."},
        {json::array({7}), {}, "Each point needs a \"price\"."},
        {json::array({{{"price", "top"}}}), {}, "\"top\" isn't a price."},
        {json::array({{{"time", "2020-01-01"}, {"price", "close"}}}),
         {},
         "A point's price must be a number, or open/high/low/close of its bar."},
        {json::array({{{"price", true}}}), {}, "A point's price must be a number, or open/high/low/close of its bar."},
    };
    // An empty refusal marks a case whose points have to be placed. Otherwise the exact words are
    // compared, since the agent reads them to correct its call.
    for (const auto& c : cases) {
        const auto placed = place_drawing_points(bars, c.points);
        if (c.refusal.empty()) {
            ASSERT_TRUE(placed) << c.points.dump() << ": " << placed.error();
            EXPECT_EQ(*placed, c.anchors) << c.points.dump();
        } else {
            ASSERT_FALSE(placed) << c.points.dump();
            EXPECT_EQ(placed.error(), c.refusal);
        }
    }
    // Even a point with a plain price needs a bar, because a point without a time is put on the
    // latest one.
    EXPECT_EQ(place_drawing_points({}, json::array({{{"price", 1}}})).error(), "The chart has no bars yet.");
}

TEST_F(AgentToolHandlers, EveryDrawingKindIsPlacedWithItsPointRulesAndARefusedOneAddsNone) {
    Chart& chart = app->active_slot.chart;
    // Gives n points on neighbouring bars, from 10 bars ago onwards, with prices 20, 21 and so on.
    // The bars differ, which a Gann fan needs. The subtraction is unsigned, so n must stay at 11
    // or less; the largest used is 7.
    const auto points = [](std::size_t n) {
        json p = json::array();
        for (std::size_t i = 0; i < n; ++i) p.push_back({{"bars_ago", 10 - i}, {"price", 20.0 + double(i)}});
        return p;
    };
    // The order is part of the test: entries 31, 32 and 33 (signpost, table and bars_pattern) are
    // checked by index further down. New kinds belong at the end. The last entry repeats
    // trend_line under a loose spelling.
    struct Kind {
        std::string tool;
        std::size_t points;
    } kinds[] = {{"trend_line", 2},
                 {"ray", 2},
                 {"extended_line", 2},
                 {"arrow", 2},
                 {"horizontal_line", 1},
                 {"horizontal_ray", 1},
                 {"vertical_line", 1},
                 {"cross_line", 1},
                 {"parallel_channel", 3},
                 {"fib_retracement", 2},
                 {"fib_extension", 3},
                 {"pitchfork", 3},
                 {"path", 4},
                 {"triangle", 3},
                 {"long_position", 3},
                 {"short_position", 3},
                 {"price_range", 2},
                 {"date_range", 2},
                 {"date_price_range", 2},
                 {"rectangle", 2},
                 {"ellipse", 2},
                 {"brush", 5},
                 {"text", 1},
                 {"arrow_up", 1},
                 {"arrow_down", 1},
                 {"anchored_vwap", 1},
                 {"fixed_range_volume_profile", 2},
                 {"anchored_volume_profile", 1},
                 {"head_and_shoulders", 7},
                 {"polyline", 2},
                 {"gann_fan", 2},
                 {"signpost", 2},
                 {"table", 2},
                 {"bars_pattern", 2},
                 {"Trend Line", 2}};
    // One call adds the whole list, so the drawings end up in the order of the table.
    json all = json::array();
    for (const auto& k : kinds)
        all.push_back({{"tool", k.tool}, {"points", points(k.points)}, {"color", "red"}, {"width", 3.7}});
    const auto added = json::parse(text_of(call("drawings", {{"action", "add"}, {"drawings", all}})));
    ASSERT_EQ(added["added"].size(), std::size(kinds)) << added.dump();
    ASSERT_EQ(chart.drawings.size(), std::size(kinds));
    // The named colour is stored fully opaque for the line. The fill takes the same red, green and
    // blue with alpha 0x33, which is 51 of 255 or a fifth.
    EXPECT_EQ(chart.drawings[0].style.color, 0xF23645FFu);
    EXPECT_EQ(chart.drawings[0].style.fill, 0xF2364533u);
    // A width of 3.7 is cut to 3, not rounded to 4.
    EXPECT_EQ(chart.drawings[0].style.width, 3);
    // The two points were sent on different bars, yet a signpost keeps both at one time. The
    // second takes the time of the first.
    const Drawing& signpost = chart.drawings[31];
    EXPECT_EQ(signpost.pts[1].t, signpost.pts[0].t);
    EXPECT_TRUE(chart.drawings[32].table.has_value());
    // Two points were sent, and a bars pattern keeps one of them as its place.
    EXPECT_EQ(chart.drawings[33].pts.size(), 1u);

    // The undo steps and the revision are watched along with the count, so a refused call that
    // adds and then takes away again would be noticed as well.
    const auto ids_before = chart.drawings.size();
    const auto undo_before = chart.undo.size();
    const auto revision = chart.drawings_revision;
    // The second case holds a good ray before a bad one, and the unchanged count shows that the
    // good one is not kept either. The polyline needs a third point only because it is closed.
    // Both points of the Gann fan lack a time, so they fall on the latest bar and give no slope.
    // None of "3", 3.5 and -1 is taken as an id.
    const Case refusals[] = {
        {{{"action", "add"}}, agent::tool_error_result("add needs \"drawings\": a list of {tool, points, …}.")},
        {{{"action", "add"},
          {"drawings",
           json::array({{{"tool", "ray"}, {"points", points(2)}}, {{"tool", "ray"}, {"points", points(1)}}})}},
         agent::tool_error_result("Drawing 2 wasn't added (nor any after it in this call): Ray takes 2 points.")},
        {{{"action", "add"}, {"drawings", json::array({{{"tool", "long_position"}, {"points", points(1)}}})}},
         agent::tool_error_result(
             "Drawing 1 wasn't added (nor any after it in this call): Long position takes 3 points: entry, "
             "then target and stop (both at the time the box ends).")},
        {{{"action", "add"},
          {"drawings", json::array({{{"tool", "polyline"}, {"closed", true}, {"points", points(2)}}})}},
         agent::tool_error_result(
             "Drawing 1 wasn't added (nor any after it in this call): Polyline takes 3 or more points.")},
        {{{"action", "add"},
          {"drawings",
           json::array({{{"tool", "gann_fan"}, {"points", json::array({{{"price", 1}}, {{"price", 2}}})}}})}},
         agent::tool_error_result("Drawing 1 wasn't added (nor any after it in this call): A Gann fan needs two "
                                  "different bars to set its slope.")},
        {{{"action", "add"},
          {"drawings", json::array({{{"tool", "text"}, {"points", json::array({{{"bars_ago", -2}, {"price", 1}}})}}})}},
         agent::tool_error_result("Drawing 1 wasn't added (nor any after it in this call): bars_ago counts back from "
                                  "the latest bar: 0 or more.")},
        {{{"action", "add"}, {"drawings", json::array({{{"tool", "text"}}})}},
         agent::tool_error_result(
             "Drawing 1 wasn't added (nor any after it in this call): Each drawing needs \"points\".")},
        {{{"action", "remove"}, {"ids", json::array({"3", 3.5, -1})}},
         agent::tool_error_result("remove needs \"ids\" (from list or add).")},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(call("drawings", c.args), c.result) << c.args.dump();
        EXPECT_EQ(chart.drawings.size(), ids_before);
        EXPECT_EQ(chart.undo.size(), undo_before);
        EXPECT_EQ(chart.drawings_revision, revision);
    }
    // A single drawing may be given beside the action, without a list around it. An unknown tool
    // is answered with the names there are, and only the start and end of that list are compared,
    // so a tool added in between does not break the test.
    const auto zoom = call("drawings", {{"action", "add"}, {"tool", "zoom"}, {"points", points(1)}});
    EXPECT_NE(text_of(zoom).find("No drawing tool \"zoom\". Use one of: trend_line, trend_angle,"), std::string::npos);
    EXPECT_NE(text_of(zoom).find(", icon, arrow_up, arrow_down."), std::string::npos);

    const std::uint64_t first = chart.drawings.front().id;
    // The id 999 belongs to no drawing. It is passed over without an error, and the answer counts
    // only what was really removed.
    EXPECT_EQ(call("drawings", {{"action", "remove"}, {"ids", json::array({first, 999})}}),
              agent::tool_text_result("Removed 1."));
    const auto listed = json::parse(text_of(call("drawings", {{"action", "list"}})));
    EXPECT_EQ(listed["drawings"].size(), ids_before - 1);
    // The trend line was the first drawing and is now gone, so the ray leads the list.
    EXPECT_EQ(listed["drawings"][0]["tool"], "ray");
    EXPECT_EQ(call("drawings", {{"action", "clear"}}),
              agent::tool_text_result("Removed all " + std::to_string(ids_before - 1) +
                                      " drawings on this symbol (Ctrl+Z brings them back)."));
    EXPECT_TRUE(chart.drawings.empty());
    // Clearing is one undo step: a single undo brings back the drawings it removed, without the
    // trend line that was removed before.
    undo_drawings(chart);
    EXPECT_EQ(chart.drawings.size(), ids_before - 1);
}

// Beside a drawing at or just below the largest id, two calls of `add` (one
// drawing each, and two in one call) give ids no other drawing has, and
// removing one id removes that drawing alone.
TEST_F(AgentToolHandlers, DrawingsAddedBesideTheLargestIdTakeFreeIds) {
    // The largest value the id type can hold. Adding one to it wraps round to 0, so "the largest
    // id plus one" cannot be the whole rule for a new id.
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    Chart& chart = app->active_slot.chart;
    const json one = {{"tool", "horizontal_line"}, {"points", json::array({{{"bars_ago", 1}, {"price", 11}}})}};
    // With top - 1 stored, the first new drawing still takes top and the following ones take the
    // lowest free ids 1, 2 and 3. With top, 1 and 2 stored, they start at 3.
    const struct {
        const char* what;
        std::vector<std::uint64_t> stored;
        std::vector<std::uint64_t> added;  // two single calls, then one call of two
    } cases[] = {
        {"one below the largest", {top - 1}, {top, 1, 2, 3}},
        {"the largest", {top}, {1, 2, 3, 4}},
        {"the largest and the lowest", {top, 1, 2}, {3, 4, 5, 6}},
        {"the two largest", {top - 1, top}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // Set back so that the new ids depend on this case's list and not on what the case before
        // handed out.
        chart.last_drawing_id = 0;
        std::vector<Drawing> list;
        for (const std::uint64_t id : c.stored) {
            Drawing d;
            d.id = id;
            d.tool = DrawTool::HorizontalLine;
            d.pts = {{chart.bars[5].time, 15.0}};
            list.push_back(d);
        }
        // Replaces the chart's drawings, including those the previous case added, so each case
        // starts from its stored ids alone.
        set_chart_drawings(chart, std::move(list));
        std::vector<std::uint64_t> added;
        // Three calls give four ids. The last call adds two drawings at once, which have to get
        // different ids from each other and not only from those already on the chart.
        for (const json& args : {json{{"action", "add"}, {"drawings", json::array({one})}},
                                 json{{"action", "add"}, {"drawings", json::array({one})}},
                                 json{{"action", "add"}, {"drawings", json::array({one, one})}}}) {
            const auto answer = json::parse(text_of(call("drawings", args)));
            for (const auto& id : answer["added"]) added.push_back(id.get<std::uint64_t>());
        }
        EXPECT_EQ(added, c.added) << c.what;
        // If two drawings shared the id, this would take both and the count would be short. For
        // the third case, three stored and four added less one makes 6.
        EXPECT_EQ(call("drawings", {{"action", "remove"}, {"ids", json::array({added.front()})}}),
                  agent::tool_text_result("Removed 1."))
            << c.what;
        EXPECT_EQ(chart.drawings.size(), c.stored.size() + added.size() - 1) << c.what;
    }
}

// The fault this guards: names and texts of any size (10 MB) were stored and
// then drawn and saved; the panels' fields take 4096 bytes.
TEST_F(AgentToolHandlers, NamesAndTextsLongerThanThePanelsTakeAreRefusedAndNothingIsStored) {
    // The flag is set by hand, since this test reads no stored alerts. The alert calls below are
    // then judged by their texts.
    app->alerts.loaded = true;
    const std::string huge(10'000'000, 'n');
    // Exactly as long as a field takes, so it has to be accepted at the end. The limit counts
    // bytes, and each "n" is one.
    const std::string at_limit(4096, 'n');
    const json point = json::array({{{"bars_ago", 1}, {"price", 11}}});
    // The counts are taken before the calls and compared after them, so the test does not depend
    // on what the application starts with.
    const auto indices_before = app->custom_indices.defs.size();
    const auto alerts_before = app->alerts.runtime.alerts.size();
    const auto accounts_before = app->paper.others.size();
    struct Refusal {
        std::string tool;
        json args;
        std::string text;
    };
    // One row for each field that stores a text from the agent. The message names the field that
    // is too long, so "name", "new name", "message" and a drawing's text are told apart.
    const Refusal refusals[] = {
        {"watchlist", {{"action", "create"}, {"name", huge}}, "The name is too long: at most 4096 bytes."},
        {"watchlist", {{"action", "add_section"}, {"name", huge}}, "The name is too long: at most 4096 bytes."},
        {"watchlist",
         {{"action", "rename"}, {"name", "Main"}, {"new_name", huge}},
         "The new name is too long: at most 4096 bytes."},
        {"custom_index",
         {{"action", "create"}, {"name", huge}, {"symbols", json::array({"NASDAQ:AAPL"})}},
         "The name is too long: at most 4096 bytes."},
        {"alerts", {{"action", "create"}, {"value", 12}, {"name", huge}}, "The name is too long: at most 4096 bytes."},
        {"alerts",
         {{"action", "create"}, {"value", 12}, {"message", huge}},
         "The message is too long: at most 4096 bytes."},
        {"paper_trading", {{"action", "create_account"}, {"name", huge}}, "The name is too long: at most 4096 bytes."},
        {"drawings",
         {{"action", "add"}, {"drawings", json::array({{{"tool", "text"}, {"points", point}, {"text", huge}}})}},
         "Drawing 1 wasn't added (nor any after it in this call): A drawing's text is too long: at most 4096 bytes."},
    };
    // A failure prints the number of arguments instead of the arguments themselves, which would
    // put ten million characters into the log.
    for (const auto& r : refusals)
        EXPECT_EQ(call(r.tool, r.args), agent::tool_error_result(r.text)) << r.tool << " " << r.args.size();
    EXPECT_EQ(list_names(), (std::vector<std::string>{"Main", "My List", "Crypto"}));
    EXPECT_EQ(app->custom_indices.defs.size(), indices_before);
    EXPECT_EQ(app->alerts.runtime.alerts.size(), alerts_before);
    EXPECT_EQ(app->paper.others.size(), accounts_before);
    EXPECT_TRUE(app->active_slot.chart.drawings.empty());
    // What a field takes is taken.
    EXPECT_EQ(call("watchlist", {{"action", "create"}, {"name", at_limit}}),
              agent::tool_text_result("Made the watchlist " + at_limit + "; it's open."));
}

TEST_F(AgentToolHandlers, AlertsAreStoredBeforeTheyAreAnsweredAndAMistypedSymbolIsRefused) {
    app->alerts.loaded = true;
    auto& alerts = app->alerts.runtime.alerts;
    const auto chart_symbol = app->active_slot.chart.symbol.id;
    // A text that is no number is treated like a missing value. "inf" below does read as a number
    // and is refused for another reason, so its answer differs.
    EXPECT_EQ(call("alerts", {{"action", "create"}, {"value", "abc"}}),
              agent::tool_error_result("A price alert needs \"value\"."));
    EXPECT_EQ(call("alerts", {{"action", "create"}, {"indicator", "Nothing"}}),
              agent::tool_error_result("\"Nothing\" isn't on the chart."));
    // Levels that are no finite number are refused as the dialog refuses them.
    EXPECT_EQ(call("alerts", {{"action", "create"}, {"value", "inf"}}), agent::tool_error_result("Enter a price."));
    {
        const series::BuiltinEntry* volume = series::find_builtin("volume");
        ASSERT_NE(volume, nullptr);
        // One volume study ("Vol" of two would name neither): the chart's own when it has one.
        auto& studies = app->active_slot.chart.studies;
        // Remembers whether the chart came with a volume study, so that the test removes only the
        // one it added.
        const bool had = std::ranges::any_of(
            studies, [](const StudyEntry& s) { return s.instance.entry && s.instance.entry->id == "volume"; });
        if (!had) {
            StudyEntry study;
            study.id = 4242;
            study.instance = series::create_study(*volume, series::default_inputs(volume->inputs));
            studies.push_back(std::move(study));
        }
        // For an indicator the refusal asks for a value, where a price alert asks for a price.
        // Here "lots" gets the same words as "inf" and "nan".
        for (const char* bad : {"inf", "nan", "lots"})
            EXPECT_EQ(call("alerts", {{"action", "create"}, {"indicator", "Vol"}, {"value", bad}}),
                      agent::tool_error_result("Enter a value."))
                << bad;
        if (!had) studies.pop_back();
    }
    // None of the refused calls may have stored an alert, not even an inactive one.
    EXPECT_TRUE(alerts.empty());
    // The value arrives as text and the frequency as the words a user would read, and both have to
    // be understood. Without a symbol the alert is for the chart's own, which needs no search, so
    // the call can answer at once.
    const auto made = call(
        "alerts", {{"action", "create"}, {"value", "12.5"}, {"op", "crossing_up"}, {"freq", "Once per bar close"}});
    EXPECT_EQ(made, agent::tool_text_result("Alert on " + chart_symbol + ": Price crossing up 12.5."));
    ASSERT_EQ(alerts.size(), 1u) << made.dump();
    const auto id = alerts[0].alert.id;
    EXPECT_EQ(alerts[0].alert.freq, engine::AlertFreq::OncePerBarClose);
    // An id has to match exactly: 0.9 too much is not cut off, a minus sign is not dropped, and
    // true does not count as 1. The same id written as text is accepted. The accepted call is
    // last, so it also shows that the earlier ones left the alert in place.
    const Case by_id[] = {
        {{{"action", "pause"}, {"id", double(id) + 0.9}}, agent::tool_error_result("No alert with that id.")},
        {{{"action", "pause"}, {"id", -double(id)}}, agent::tool_error_result("No alert with that id.")},
        {{{"action", "pause"}, {"id", true}}, agent::tool_error_result("No alert with that id.")},
        {{{"action", "pause"}, {"id", std::to_string(id)}}, agent::tool_text_result("Paused.")},
    };
    for (const auto& c : by_id) EXPECT_EQ(call("alerts", c.args), c.result) << c.args.dump();
    EXPECT_FALSE(alerts[0].alert.active);
    EXPECT_EQ(call("alerts", {{"action", "resume"}, {"id", id}}), agent::tool_text_result("Resumed."));
    EXPECT_TRUE(alerts[0].alert.active);
    // "Create" with a capital is not the action create. It falls through to the list, so nothing
    // is made and the one alert comes back.
    const auto listed = json::parse(text_of(call("alerts", {{"action", "Create"}})));
    ASSERT_EQ(listed.size(), 1u);
    // The alert has not fired yet, which is told as null and not as a time of 0.
    EXPECT_EQ(listed[0]["last_fired"], nullptr);

    // Another symbol is looked up first; one that isn't there is refused, and stores nothing.
    const auto base = kAgentSearchIdBase + app_agents(*app).search_counter;
    // Two letters are swapped in the ticker. The search finds BTCUSDT, but a near match must not
    // be taken, or the alert would watch a symbol the user did not name.
    EXPECT_EQ(dispatch("alerts", {{"action", "create"}, {"value", 5}, {"symbol", "BTCUSTD"}}), std::nullopt);
    ASSERT_EQ(pending().size(), 1u);
    app->hub_state.agent_search_results[base + 1] = {sym("BINANCE:BTCUSDT")};
    EXPECT_EQ(std::get<agent::DataWait>(pending()[0].kind).poll(store_write_for_tests(), false),
              agent::tool_error_result("There's no symbol \"BTCUSTD\"; search_symbols lists the ids."));
    EXPECT_EQ(alerts.size(), 1u);
    // Clears the answered call, so the next one is at index 0 again.
    pending().clear();
    EXPECT_EQ(dispatch("alerts", {{"action", "create"}, {"value", 5}, {"symbol", "btcusdt"}}), std::nullopt);
    // The first result has the ticker BTCUSDT.P, which is not the one asked for. The second
    // matches exactly apart from case and is chosen, although it comes later.
    app->hub_state.agent_search_results[base + 2] = {sym("BYBIT:BTCUSDT.P"), sym("BINANCE:BTCUSDT")};
    EXPECT_EQ(std::get<agent::DataWait>(pending()[0].kind).poll(store_write_for_tests(), false),
              agent::tool_text_result("Alert on BINANCE:BTCUSDT: Price crossing 5."));
    EXPECT_EQ(alerts.size(), 2u);
    // Deletes by the id noted earlier. Only that alert goes, and the one on the other symbol
    // stays.
    EXPECT_EQ(call("alerts", {{"action", "delete"}, {"id", id}}), agent::tool_text_result("Deleted."));
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(AgentToolHandlers, PaperTradingActsOnTheAccountInUseAndRefusesWholeIdsOnly) {
    auto& paper = app->paper;
    const auto symbol = app->active_slot.chart.symbol.id;
    const auto err = agent::tool_error_result;
    // Order ids are held to whole numbers here: 7.9 is not read as 7, nor -3 as 3. A symbol the
    // program does not know is refused with a hint on how to make it known.
    const Case refusals[] = {
        {{{"action", "order"}, {"qty", "two"}}, err("Enter a quantity above zero.")},
        {{{"action", "order"}, {"qty", 1}, {"type", "mkt"}}, err("No order type \"mkt\".")},
        {{{"action", "order"}, {"qty", 1}, {"symbol", "NOWHERE:XYZ"}},
         err("NOWHERE:XYZ isn't on a chart, in a watchlist or in the account; open it on the chart first, then "
             "order.")},
        {{{"action", "cancel"}, {"order_id", 7.9}}, err("No working order with that order_id.")},
        {{{"action", "cancel"}, {"order_id", -3}}, err("No working order with that order_id.")},
        {{{"action", "modify"}, {"price", 5}}, err("modify needs \"order_id\" and \"price\".")},
        {{{"action", "close"}, {"symbol", "NOWHERE:XYZ"}}, err("No open position in NOWHERE:XYZ.")},
        {{{"action", "delete_account"}}, err("That's the only account; make another first.")},
        {{{"action", "switch_account"}, {"name", "Other"}}, err("No account named \"Other\".")},
        {{{"action", "account_settings"}, {"capital", -5}}, err("Capital has to be above zero.")},
    };
    // A full copy, because the calls work on the active account in place.
    const engine::Account before = paper.active;
    for (const auto& c : refusals) {
        EXPECT_EQ(call("paper_trading", c.args), c.result) << c.args.dump();
        EXPECT_EQ(paper.active.orders, before.orders);
        EXPECT_EQ(paper.active.initial, before.initial);
        EXPECT_TRUE(paper.others.empty());
    }
    // The action has blanks around it and the side has dashes in it, and both are still
    // understood. A sell limit of 500 is far above the latest price of 11, so the order stays
    // working and can be changed and cancelled below.
    const auto placed = call(
        "paper_trading", {{"action", " order "}, {"qty", 2}, {"type", "limit"}, {"price", 500}, {"side", "s-e-l-l"}});
    ASSERT_EQ(paper.active.orders.size(), 1u) << placed.dump();
    const auto id = paper.active.orders[0].id;
    EXPECT_EQ(placed,
              agent::tool_text_result("Paper sell order " + std::to_string(id) + " for 2 " + symbol + " placed."));
    // The paper panel's status line gets the same sentence as the agent, so the user sees what was
    // done.
    EXPECT_EQ(paper.status, text_of(placed));
    // The id with 0.9 added must not cancel the real order.
    EXPECT_EQ(call("paper_trading", {{"action", "cancel"}, {"order_id", double(id) + 0.9}}),
              err("No working order with that order_id."));
    EXPECT_EQ(paper.active.orders.size(), 1u);
    EXPECT_EQ(call("paper_trading", {{"action", "modify"}, {"order_id", id}, {"price", 600.5}}),
              agent::tool_text_result("Order " + std::to_string(id) + " moved to 600.5."));
    // With a capital, "Order" is not the action order. It answers with the account's state and
    // places nothing, which is how the moved price is read back.
    const auto view = json::parse(text_of(call("paper_trading", {{"action", "Order"}})));
    EXPECT_EQ(view["orders"][0]["price"], 600.5);
    EXPECT_EQ(view["orders"][0]["side"], "sell");
    EXPECT_EQ(call("paper_trading", {{"action", "cancel"}, {"order_id", std::to_string(id)}}),
              agent::tool_text_result("Cancelled order " + std::to_string(id) + "."));
    EXPECT_TRUE(paper.active.orders.empty());

    // No name is given, so the new account is called after the first with a 2 added. The leverage
    // is brought down to its limit of 100, which the answer has to mention, and the currency is
    // stored in capitals.
    EXPECT_EQ(
        call("paper_trading", {{"action", "create_account"}, {"leverage", 1000}, {"currency", "eur"}}),
        agent::tool_text_result(
            "Made Paper account 2; it's the account in use now. Changed to fit their ranges: leverage 1000 to 100."));
    EXPECT_EQ(paper.active.leverage, 100.0);
    EXPECT_EQ(paper.active.currency, "EUR");
    EXPECT_EQ(call("paper_trading", {{"action", "create_account"}, {"name", "Paper account"}}),
              err("There's already an account named \"Paper account\"."));
    // The name is matched without regard to case, and the answer uses the stored spelling.
    EXPECT_EQ(call("paper_trading", {{"action", "switch_account"}, {"name", "paper ACCOUNT"}}),
              agent::tool_text_result("Using Paper account."));
    // This deletes the account in use, so another one has to take its place before the call
    // returns. With two accounts that leaves none in `others`.
    EXPECT_EQ(call("paper_trading", {{"action", "delete_account"}}),
              agent::tool_text_result("Deleted Paper account; using Paper account 2 now."));
    EXPECT_EQ(paper.active.name, "Paper account 2");
    EXPECT_TRUE(paper.others.empty());
}

TEST_F(AgentToolHandlers, TheScreenerSetupChangesWholeOrNotAtAllAndResultsListThePassingRows) {
    // Field, operator and value are given loosely, the value even as text. They have to be stored
    // as rsi, below and 30.
    const auto filters = json::array({{{"field", "RSI (14)"}, {"op", "less than"}, {"value", "30"}}});
    // An empty result means that only the error mark is checked, because those answers hold long
    // lists of names. The timeframe case comes with good filters, and they must not be kept when
    // the timeframe is refused. "inf" and "NaN" read as numbers, so they are turned down as not
    // finite.
    const Case refusals[] = {
        {{{"action", "set"}, {"universe", "india large caps"}}, json()},
        {{{"action", "set"}, {"filters", filters}, {"timeframe", "4x"}},
         agent::tool_error_result("\"4x\" isn't a timeframe.")},
        {{{"action", "set"}, {"filters", json::array({{{"field", "pe"}, {"value", 1}}})}}, json()},
        {{{"action", "set"}, {"filters", json::array({{{"field", "rsi"}, {"value", true}}})}},
         agent::tool_error_result("Each filter needs a numeric \"value\".")},
        {{{"action", "set"}, {"filters", json::array({{{"field", "rsi"}, {"value", "inf"}}})}},
         agent::tool_error_result("A filter's \"value\" must be a finite number, not inf.")},
        {{{"action", "set"}, {"filters", json::array({{{"field", "rsi"}, {"value", "-Infinity"}}})}},
         agent::tool_error_result("A filter's \"value\" must be a finite number, not -inf.")},
        {{{"action", "set"}, {"filters", json::array({{{"field", "rsi"}, {"value", "NaN"}}})}},
         agent::tool_error_result("A filter's \"value\" must be a finite number, not nan.")},
        {{{"action", "set"}, {"filters", filters}, {"script", {{"builtin", "no such"}}}},
         agent::tool_error_result("There's no built-in called \"no such\".")},
    };
    // Comes before the copy is taken, so whatever the first screener call sets up is not mistaken
    // for a change made by a refused one.
    call("screener", {{"action", "get"}});
    const ScreenSetup before = app->screener.setup;
    for (const auto& c : refusals) {
        const auto out = call("screener", c.args);
        EXPECT_TRUE(out.contains("isError")) << c.args.dump();
        if (!c.result.is_null()) {
            EXPECT_EQ(out, c.result);
        }
        EXPECT_EQ(app->screener.setup, before) << c.args.dump();
    }
    // The case of the universe matters: "india large caps" was refused above, while this spelling
    // is found and shown under its own title. The plot "1.9" becomes 1, cut and not rounded.
    const auto set = json::parse(text_of(call("screener", {{"action", "set"},
                                                           {"universe", "India large caps"},
                                                           {"timeframe", "240"},
                                                           {"filters", filters},
                                                           {"script", {{"builtin", "RSI"}, {"plot", "1.9"}}}})));
    EXPECT_EQ(set["universe"], "Indian large caps");
    EXPECT_EQ(set["filters"][0], json({{"field", "rsi"}, {"op", "below"}, {"value", 30.0}}));
    EXPECT_EQ(set["script"], json({{"builtin", "rsi"}, {"plot", 1}}));
    ASSERT_EQ(app->screener.setup.filters.size(), 1u);
    // A change that is accepted is also kept as the saved setup.
    EXPECT_EQ(app->screener.saved, app->screener.setup);

    // Only a change above 0 passes. A passes with 1.23456 and D with 5.0, C sits exactly on the
    // limit and fails, and B has an error in place of values.
    ScreenerState s;
    s.setup.filters = {Filter{ScreenField::Change, ScreenOp::Above, 0}};
    s.rows = {ScreenRow{sym("A"), std::nullopt, {{ScreenField::Change, 1.23456}}, true},
              ScreenRow{sym("B"), std::string("no data"), {}, true},
              ScreenRow{sym("C"), std::nullopt, {{ScreenField::Change, 0.0}}, true},
              ScreenRow{sym("D"), std::nullopt, {{ScreenField::Change, 5.0}, {ScreenField::Rsi, -0.00005}}, true}};
    // With a limit of one row, D is listed because its change is the largest. The count of passing
    // rows still says 2. The RSI of -0.00005 shows the rounding to four decimals.
    const auto out = screener_results_json(s, "Mine", 1);
    EXPECT_EQ(out["passing_filters"], 2);
    EXPECT_EQ(out["rows"], json::array({{{"change", 5.0}, {"rsi", -0.0001}, {"symbol", "D"}}}));
    // Rows with errors are listed apart and are not cut by the row limit.
    EXPECT_EQ(out["errors"], json::array({{{"error", "no data"}, {"symbol", "B"}}}));
    // A limit of 0 gives no rows at all. The market overview further down treats 0 differently and
    // still lists one.
    EXPECT_EQ(screener_results_json(s, "Mine", 0)["rows"], json::array());
}

// The agent's answer lists the largest change first; a row with no change
// value (missing, or NaN) comes after every row that has one, so it can never
// push a larger change out of the top rows.
TEST(ScreenerAnswer, RowsWithoutAChangeComeAfterEveryChangeAndTheLargestLeads) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Leaves the change out entirely for nullopt, while a NaN is stored as a value. Both have to
    // end up behind the rows with a real change.
    auto row = [](std::string id, std::optional<double> change) {
        ScreenRow r{sym(std::move(id)), std::nullopt, {{ScreenField::Last, 10.0}}, true};
        if (change) r.values[ScreenField::Change] = *change;
        return r;
    };
    // In the first case N stands second in the input, and with three rows asked for it must not
    // take a place from A. Rows without a change keep their order among themselves, as do rows
    // with equal changes: A stays before B, after C with 3.0. NaN compares false with every
    // number, so a plain "greater than" could not order these rows.
    struct Case {
        std::vector<ScreenRow> rows;
        std::uint64_t top;
        std::vector<std::string> order;
    } cases[] = {
        {{row("A", 0.05), row("N", std::nullopt), row("B", 0.10), row("D", 0.02), row("C", 0.20)}, 3, {"C", "B", "A"}},
        {{row("A", 0.05), row("N", std::nullopt), row("B", 0.10), row("D", 0.02), row("C", 0.20)},
         50,
         {"C", "B", "A", "D", "N"}},
        {{row("N1", nan), row("A", -1.0), row("N2", std::nullopt), row("B", 2.0)}, 50, {"B", "A", "N1", "N2"}},
        {{row("N1", std::nullopt), row("N2", nan)}, 50, {"N1", "N2"}},
        {{row("A", 1.0), row("B", 1.0), row("C", 3.0)}, 50, {"C", "A", "B"}},
    };
    for (const Case& c : cases) {
        ScreenerState s;
        s.rows = c.rows;
        std::vector<std::string> got;
        const json answer = screener_results_json(s, "Mine", c.top);
        for (const auto& r : answer["rows"]) got.push_back(r["symbol"].get<std::string>());
        EXPECT_EQ(got, c.order);
    }
}
TEST_F(AgentToolHandlers, TheLabSetupChangesWholeOrNotAtAllAndStrategySettingsNeedAStrategy) {
    // As in the screener test, the first call is made before the copy, so only changes by refused
    // calls are compared.
    call("strategy_lab", {{"action", "get"}});
    const LabSetup before = app->lab;
    // Each set call carries a good value, 7 trials, beside a bad one. If the values were stored
    // one after another, the trials would change before the refusal came. The run with an unknown
    // universe must not keep its mode either.
    const Case refusals[] = {
        {{{"action", "set"}, {"trials", 7}, {"mode", "bayesian"}},
         agent::tool_error_result("No lab mode \"bayesian\": optimize, walk_forward, monte_carlo or portfolio.")},
        {{{"action", "set"}, {"trials", 7}, {"method", "grid search"}},
         agent::tool_error_result("No method \"gridsearch\": grid, random or bayesian.")},
        {{{"action", "set"}, {"trials", 7}, {"objective", "luck"}}, agent::tool_error_result("No objective \"luck\".")},
        {{{"action", "run"}, {"mode", "walk forward"}, {"universe", "india large caps"}},
         agent::tool_error_result("No watchlist or preset called \"india large caps\".")},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(call("strategy_lab", c.args), c.result) << c.args.dump();
        EXPECT_EQ(app->lab, before) << c.args.dump();
    }
    // The numbers lie outside the form's ranges on purpose, and they are limited, not refused. The
    // unknown mc_method does not stop the call either, while an unknown mode, method or objective
    // does.
    const auto set = json::parse(text_of(call("strategy_lab", {{"action", "set"},
                                                               {"trials", 75000},
                                                               {"in_sample", 5},
                                                               {"bars", 50},
                                                               {"mc_runs", 5},
                                                               {"ruin_pct", 250},
                                                               {"mc_method", "x"},
                                                               {"mode", "Monte Carlo"},
                                                               {"objective", "smallest max drawdown"},
                                                               {"universe", "Crypto"}})));
    // Held to the lab form's bounds.
    EXPECT_EQ(app->lab.trials, 5000u);
    EXPECT_EQ(app->lab.in_sample, 20u);
    EXPECT_EQ(app->lab.port_bars, 100u);
    EXPECT_EQ(app->lab.mc.runs, 100u);
    EXPECT_EQ(app->lab.mc.ruin_pct, 100.0);
    EXPECT_EQ(app->lab.mode, LabMode::MonteCarlo);
    EXPECT_EQ(app->lab.objective, Objective::MaxDrawdown);
    // The universe is kept by the list's id. Crypto has id 3 and index 2, so this also shows that
    // the two are not mixed up.
    EXPECT_EQ(set["portfolio_universe"], "Watchlist(3)");
    // Stopping is answered the same way when nothing is running.
    EXPECT_EQ(call("strategy_lab", {{"action", "stop"}}), agent::tool_text_result("Stopped."));
    // There are no results to pick a rank from, so nothing can be applied to the chart.
    EXPECT_EQ(call("strategy_lab", {{"action", "apply"}, {"rank", 1}}),
              agent::tool_error_result("Run the optimizer first."));
    EXPECT_FALSE(text_of(call("strategy_lab", {{"action", "results"}})).empty());

    EXPECT_EQ(call("strategy_settings", {{"set", {{"initial_capital", 5}}}}),
              agent::tool_error_result("There's no strategy on the chart. Add a strategy script first."));
}

// The account dialog and the agent's paper tool go through one check: the
// same settings are refused in the same words and the same costs limited,
// and the agent is told what was changed to fit.
TEST_F(AgentToolHandlers, TheAccountDialogAndThePaperToolTakeTheSameSettings) {
    struct Row {
        std::string currency;
        double capital, commission, slippage, leverage;
        std::optional<std::string> refusal;
        std::string told;  // what the agent hears after "Saved <name>'s settings."
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Capital and currency are refused when they are out of range, and costs are moved to the
    // nearest end of theirs. A capital of 1e15 is the largest allowed and passes, 1e16 does not. A
    // leverage of 0.5 becomes 1, and the last row needs no change, so nothing is added to its
    // answer.
    const Row rows[] = {
        {"XYZ", 1000, 0, 0, 1,
         "\"XYZ\" isn't an account currency: USD, INR, EUR, GBP, JPY, AUD, CAD, CHF, SGD, HKD or none (each symbol's "
         "own).",
         ""},
        {"USD", 0, 0, 0, 1, "Capital has to be above zero.", ""},
        {"USD", -5, 0, 0, 1, "Capital has to be above zero.", ""},
        {"USD", inf, 0, 0, 1, "Capital has to be above zero.", ""},
        {"USD", 1e16, 0, 0, 1, "Capital has to be at most 1000000000000000.", ""},
        {"EUR", 5000, 250, -1, 1000, std::nullopt,
         " Changed to fit their ranges: commission 250 to 100, slippage -1 to 0, leverage 1000 to 100."},
        {"EUR", 0.5, 0.1, 0, 0.5, std::nullopt, " Changed to fit their ranges: leverage 0.5 to 1."},
        {"USD", 1e15, 1, 2, 3, std::nullopt, ""},
    };
    for (const Row& r : rows) {
        const engine::Account before = app->paper.active;
        // Compares the settings that the tool and the dialog can change, together with the name
        // and the balance, which must not move on a refusal.
        auto same_settings = [&] {
            const engine::Account& a = app->paper.active;
            return a.name == before.name && a.currency == before.currency && a.initial == before.initial &&
                   a.balance == before.balance && a.commission_pct == before.commission_pct &&
                   a.slippage_pct == before.slippage_pct && a.leverage == before.leverage;
        };
        // The expected value comes from the same bounds the application uses, so a changed range
        // does not need a second edit here. The sentences in the table name the limits in words
        // and would need one.
        auto held = [&](double x, PaperBounds b) { return std::clamp(x, b.min, b.max); };
        auto settings_taken = [&] {
            const engine::Account& a = app->paper.active;
            return a.currency == r.currency && a.initial == r.capital &&
                   a.commission_pct == held(r.commission, kPaperCommissionBounds) &&
                   a.slippage_pct == held(r.slippage, kPaperSlippageBounds) &&
                   a.leverage == held(r.leverage, kPaperLeverageBounds);
        };
        const auto tool = call("paper_trading", {{"action", "account_settings"},
                                                 {"currency", r.currency},
                                                 {"capital", r.capital},
                                                 {"commission", r.commission},
                                                 {"slippage", r.slippage},
                                                 {"leverage", r.leverage}});
        if (r.refusal) {
            EXPECT_EQ(tool, agent::tool_error_result(*r.refusal)) << r.capital;
            EXPECT_TRUE(same_settings()) << r.capital;
        } else {
            EXPECT_EQ(tool, agent::tool_text_result("Saved " + before.name + "'s settings." + r.told)) << tool.dump();
            EXPECT_TRUE(settings_taken()) << r.capital;
            // Put back so that the dialog below starts from the same account as the tool did.
            // Otherwise it would be handed settings that are already in place, and the check would
            // prove nothing.
            app->paper.active = before;
        }
        PaperAccountForm form = paper_account_form(app->paper, false);
        // The name is kept from the form, so only the settings differ from the account in use.
        form.account = {form.name, r.capital, r.currency, r.commission, r.slippage, r.leverage};
        const auto dialog = apply_paper_account_dialog(store_write_for_tests(), paper_context(*app), form);
        // The dialog has to accept exactly the rows without a refusal, and with the same words
        // when it refuses.
        EXPECT_EQ(dialog.has_value(), !r.refusal) << r.capital;
        if (r.refusal) {
            EXPECT_EQ(dialog.error(), *r.refusal);
            EXPECT_TRUE(same_settings());
        } else {
            EXPECT_TRUE(settings_taken()) << r.capital;
            app->paper.active = before;
        }
    }
}

// The order ticket and the agent's paper tool place through one check: the
// same quantity and prices are refused in the same words, and the tool's
// symbol must be one the program knows.
TEST_F(AgentToolHandlers, TheTicketAndThePaperToolRefuseTheSameOrders) {
    const std::string symbol = app->active_slot.chart.symbol.id;
    // The chart's symbol needs a known price before orders on it can be judged, so the test stops
    // here without one.
    ASSERT_TRUE(latest_price(*app, symbol));
    const double nan = std::nan("");
    // `kind` goes to the ticket and `tool_type` to the tool. They have to name the same order type
    // in each row, or the two ways would be given different orders.
    struct Row {
        double qty;
        engine::KindTag kind;
        double price;
        std::optional<double> take_profit;
        std::string tool_type;
        std::string refusal;  // empty: placed
    };
    // The orders are buys, so a take-profit of 4 lies on the wrong side of an entry at 5, while 6
    // is fine. The limit of 5 is below the latest price of 11, so the accepted order stays working
    // and can be counted.
    const Row rows[] = {
        {0, engine::KindTag::Market, 0, std::nullopt, "market", "Enter a quantity above zero."},
        {-2, engine::KindTag::Limit, 5, std::nullopt, "limit", "Enter a quantity above zero."},
        {nan, engine::KindTag::Limit, 5, std::nullopt, "limit", "Enter a quantity above zero."},
        {1, engine::KindTag::Limit, 0, std::nullopt, "limit", "Enter a price."},
        {1, engine::KindTag::Stop, nan, std::nullopt, "stop", "Enter a price."},
        {1, engine::KindTag::Limit, 5, nan, "limit", "Enter a take-profit and stop-loss that are prices."},
        {1, engine::KindTag::Limit, 5, 4, "limit", "The take-profit has to be above the entry price."},
        {1, engine::KindTag::Limit, 5, 6, "limit", ""},
    };
    for (const Row& r : rows) {
        auto& orders = app->paper.active.orders;
        PaperTicket& t = app->paper.ticket;
        // A fresh ticket for each row, so that a take-profit from the row before is not carried
        // over.
        t = PaperTicket{};
        t.symbol = symbol;
        t.qty = r.qty;
        t.kind = static_cast<std::uint8_t>(r.kind);
        t.price = r.price;
        t.take_profit_on = r.take_profit.has_value();
        t.take_profit = r.take_profit.value_or(0.0);
        const std::size_t before = orders.size();
        // The ticket reports a refusal through this line alone, so an old message has to go first.
        app->paper.status.clear();
        paper_place_ticket_order(store_write_for_tests(), paper_context(*app));
        // The values are passed on as JSON in memory and never written out as text, so NaN reaches
        // the tool as a number. As text it would have become null.
        json args = {{"action", "order"}, {"qty", r.qty}, {"type", r.tool_type}, {"price", r.price}};
        if (r.take_profit) args["take_profit"] = *r.take_profit;
        const auto tool = call("paper_trading", args);
        if (r.refusal.empty()) {
            // Two more than before: one from the ticket and one from the tool.
            EXPECT_EQ(orders.size(), before + 2);
            EXPECT_FALSE(tool.value("isError", false)) << tool.dump();
        } else {
            EXPECT_EQ(app->paper.status, r.refusal) << r.tool_type << " " << r.qty << " " << r.price;
            EXPECT_EQ(tool, agent::tool_error_result(r.refusal)) << args.dump();
            EXPECT_EQ(orders.size(), before);
        }
    }
    // A symbol nobody has open is looked up and refused before any order is made.
    engine::OrderRequest elsewhere{
        .symbol = "NOWHERE:XYZ", .currency = "USD", .kind = engine::Kind::limit_at(5), .qty = 1, .buy = true};
    const std::string unknown =
        "NOWHERE:XYZ isn't on a chart, in a watchlist or in the account; open it on the chart first, then order.";
    // The check itself is called directly first, to show that the refusal comes from there and
    // that the tool only passes its words on.
    EXPECT_EQ(place_paper_order_checked(paper_context(*app), elsewhere), std::unexpected(unknown));
    EXPECT_EQ(call("paper_trading",
                   {{"action", "order"}, {"qty", 1}, {"type", "limit"}, {"price", 5}, {"symbol", "NOWHERE:XYZ"}}),
              agent::tool_error_result(unknown));
    // NASDAQ:AAPL is not the chart's symbol, but it is in the Main watchlist, and that is enough
    // to make it known.
    const auto listed = call(
        "paper_trading", {{"action", "order"}, {"qty", 1}, {"type", "limit"}, {"price", 5}, {"symbol", "NASDAQ:AAPL"}});
    EXPECT_FALSE(listed.value("isError", false)) << listed.dump();
    EXPECT_EQ(app->paper.active.orders.back().symbol, "NASDAQ:AAPL");
}

// The lab's form and the agent's lab tool keep to the same bounds: a number
// past a field's range becomes the range's end for both (the form's fields and
// the stored setup hold it so), and a setup the form could not hold is not
// run.
TEST_F(AgentToolHandlers, TheLabFormAndTheLabToolHoldTheSameBounds) {
    call("strategy_lab", {{"action", "get"}});
    // `put` writes the raw number into a setup as a typed value would, and `get` reads the same
    // field back. Lambdas without captures turn into these plain function pointers. `held` is what
    // both ways have to end up with.
    struct Row {
        const char* key;
        double value;
        void (*put)(LabSetup&, double);
        std::uint64_t (*get)(const LabSetup&);
        std::uint64_t held;
    };
    // The rows go past the upper end (50000 trials become 5000), past the lower end (5 become 10),
    // and stay inside (200 stays 200). The last one shows that the limits leave a good value
    // alone.
    const Row rows[] = {
        {"trials", 50000, [](LabSetup& s, double v) { s.trials = std::uint64_t(v); },
         [](const LabSetup& s) { return s.trials; }, 5000},
        {"trials", 5, [](LabSetup& s, double v) { s.trials = std::uint64_t(v); },
         [](const LabSetup& s) { return s.trials; }, 10},
        {"in_sample", 5, [](LabSetup& s, double v) { s.in_sample = std::uint64_t(v); },
         [](const LabSetup& s) { return s.in_sample; }, 20},
        {"mc_runs", 200000, [](LabSetup& s, double v) { s.mc.runs = std::uint64_t(v); },
         [](const LabSetup& s) { return s.mc.runs; }, 100000},
        {"bars", 50, [](LabSetup& s, double v) { s.port_bars = std::uint64_t(v); },
         [](const LabSetup& s) { return s.port_bars; }, 100},
        {"trials", 200, [](LabSetup& s, double v) { s.trials = std::uint64_t(v); },
         [](const LabSetup& s) { return s.trials; }, 200},
    };
    // Each row checks three things in turn: the tool's stored value, the form's limits on the same
    // number, and a run started with the number left as it was.
    for (const Row& r : rows) {
        const LabSetup before = app->lab;
        const auto tool = call("strategy_lab", {{"action", "set"}, {r.key, r.value}});
        EXPECT_FALSE(tool.value("isError", false)) << tool.dump();
        EXPECT_EQ(r.get(app->lab), r.held) << r.key << " " << r.value;
        // The form holds a typed number to the same bounds.
        LabSetup typed = before;
        r.put(typed, r.value);
        EXPECT_EQ(r.get(engine::lab_setup_within_limits(typed)), r.held) << r.key << " " << r.value;
        // A setup past them (a damaged store the form never held) is not run.
        app->lab = typed;
        app->lab_state.status.clear();
        // The run does not quietly correct the setup. It has to say what is wrong and start
        // nothing.
        start_lab_run(store_write_for_tests(), lab_context(*app));
        const auto problem = engine::lab_setup_problem(typed);
        // A problem is expected exactly when the limits would have changed the number.
        EXPECT_EQ(problem.has_value(), r.held != std::uint64_t(r.value)) << r.key;
        if (problem) EXPECT_EQ(app->lab_state.status, *problem);
        else EXPECT_EQ(app->lab_state.status.find("has to be"), std::string::npos) << app->lab_state.status;
        // No row starts a job. The setup with 200 trials is within the bounds, so there the run
        // ends for another reason, and its status must not speak of a range.
        EXPECT_FALSE(app->lab_state.job);
        app->lab = before;
    }
    // The message names the field as the form labels it, "Runs", and not by its key, and it gives
    // both ends of the range.
    LabSetup far;
    far.trials = 50000;
    EXPECT_EQ(engine::lab_setup_problem(far),
              std::optional<std::string>("Runs has to be a whole number from 10 to 5000."));
}

// Placing on the chart and the agent's drawings tool keep no drawing with a
// price that isn't finite.
TEST_F(AgentToolHandlers, ThePaneAndTheDrawingsToolRefuseTheSamePrices) {
    const double inf = std::numeric_limits<double>::infinity();
    Chart& chart = app->active_slot.chart;
    const std::int64_t t = chart.bars.back().time;
    // Both infinities and NaN have to be refused, and 42 shows that an ordinary price passes in
    // the same way.
    for (const double price : {inf, -inf, std::nan(""), 42.0}) {
        const bool finite = std::isfinite(price);
        const std::vector<Anchor> points = {{t, price}};
        // This is the shared check. The pane and the tool are then tried separately, to show that
        // both really use it.
        EXPECT_EQ(drawing_points_problem(points),
                  finite ? std::nullopt : std::optional<std::string>(kDrawingPriceNotFinite));
        const std::size_t before = chart.drawings.size();
        // Sets up a drawing as it stands while the user is placing it. Committing it has to drop
        // it without a trace when its price is not finite.
        ChartUiState ui;
        Drawing placed;
        placed.id = 900;
        placed.tool = DrawTool::HorizontalLine;
        placed.pts = points;
        ui.drawing_in_progress = placed;
        commit_drawing(chart, ui);
        EXPECT_EQ(chart.drawings.size(), before + (finite ? 1 : 0)) << price;
        const auto tool =
            call("drawings",
                 {{"action", "add"}, {"tool", "horizontal_line"}, {"points", json::array({{{"price", price}}})}});
        if (finite) {
            // One drawing came from the pane and one from the tool.
            EXPECT_EQ(chart.drawings.size(), before + 2) << tool.dump();
        } else {
            EXPECT_EQ(tool,
                      agent::tool_error_result(std::string("Drawing 1 wasn't added (nor any after it in this call): ") +
                                               std::string(kDrawingPriceNotFinite)));
            EXPECT_EQ(chart.drawings.size(), before);
        }
    }
}

TEST_F(AgentToolHandlers, TheMarketOverviewOpensTheMapAndAnswersFromItsLoadedData) {
    // The overview is closed at the start and has to stay closed after each refusal, including the
    // two open calls in which only the market or the period is wrong.
    const Case refusals[] = {
        {{{"action", "open"}, {"market", "europe"}}, agent::tool_error_result("market is us, india or crypto.")},
        {{{"action", "open"}, {"period", "5D"}}, agent::tool_error_result("period is 1D, 1W, 1M, 3M, 6M, YTD or 1Y.")},
        {{{"action", "show"}}, agent::tool_error_result("action is open, close or get.")},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(call("market_overview", c.args), c.result) << c.args.dump();
        EXPECT_FALSE(app->arrangement.overview);
    }
    // The market and the period are taken in loose spelling. The sector is not checked when the
    // map is opened, since no data for India is loaded yet, so an unknown "Rockets" is accepted
    // here, while get below refuses one.
    EXPECT_EQ(call("market_overview",
                   {{"action", "OPEN"}, {"market", "Indian Stocks"}, {"period", "ytd"}, {"sector", "Rockets"}}),
              agent::tool_text_result("The overview shows Indian Markets (NIFTY 500), YTD, zoomed into Rockets."));
    EXPECT_TRUE(app->arrangement.overview);
    EXPECT_EQ(app->overview_refresh.market, data::MarketScope::India);
    EXPECT_EQ(call("market_overview", {{"action", "close"}}), agent::tool_text_result("The charts are showing again."));
    EXPECT_FALSE(app->arrangement.overview);

    auto d = std::make_shared<data::OverviewData>();
    d->currency = "USD";
    // Builds a member with its change in the first slot, the one read for the period 1D.
    auto item = [](std::string id, std::string sector, double cap, double change) {
        data::OverviewItem it;
        it.symbol = std::make_shared<const core::Symbol>(sym(id));
        it.name = id;
        it.sector = std::move(sector);
        it.size = cap;
        it.price = 10.005;
        it.returns[0] = change;
        return it;
    };
    // D has the largest gain but a size of 0, so it is no member: the count is 3 and A leads the
    // gainers. Technology has 300 + 100 of 500 in all, which gives the share of 80 percent.
    d->items = {item("A", "Technology", 300, 10), item("B", "Technology", 100, -5), item("C", "Energy", 100, 0),
                item("D", "Energy", 0, 50)};
    app->hub_state.overview_data[data::MarketScope::Us] = d;
    // A top of 0 is raised to 1, so the lists still name one symbol each.
    const auto out = json::parse(
        text_of(call("market_overview", {{"action", "get"}, {"market", "us"}, {"period", "1D"}, {"top", 0}})));
    EXPECT_EQ(out["members"], 3);
    EXPECT_EQ(out["largest"].size(), 1u);
    EXPECT_EQ(out["largest"][0]["symbol"], "A");
    EXPECT_EQ(out["gainers"][0]["symbol"], "A");
    EXPECT_EQ(out["losers"][0]["symbol"], "B");
    EXPECT_EQ(out["sectors"][0]["sector"], "Technology");
    EXPECT_EQ(out["sectors"][0]["share_pct"], 80.0);
    // Part of the name is enough to find a sector, and the answer then covers that one alone. The
    // full name is given back.
    const auto tech =
        json::parse(text_of(call("market_overview", {{"action", "get"}, {"market", "us"}, {"sector", "tech"}})));
    EXPECT_EQ(tech["sector"], "Technology");
    EXPECT_EQ(tech["sectors"].size(), 1u);
    // The refusal lists the sectors of the loaded data, so the agent can pick one that exists.
    EXPECT_EQ(call("market_overview", {{"action", "get"}, {"market", "us"}, {"sector", "Metals"}}),
              agent::tool_error_result("No sector called \"Metals\". Sectors: Technology, Energy."));
}

TEST_F(AgentToolHandlers, PanelTabsOpenByLooseNamesAndTwoSnapshotsShareOnePicture) {
    // "strategy" alone means the report and not the lab. "log" is refused although one tab has the
    // word in its title, and the answer then lists the tabs.
    const Case tabs[] = {
        {{{"tab", " none "}}, agent::tool_text_result("The bottom panel is closed.")},
        {{{"tab", "alerts"}}, agent::tool_text_result("Alerts log is open.")},
        {{{"tab", "strategy"}}, agent::tool_text_result("Strategy Report is open.")},
        {{{"tab", "lab"}}, agent::tool_text_result("Strategy Lab is open.")},
        {{{"tab", "script"}}, agent::tool_text_result("Script Editor is open.")},
        {{{"tab", "log"}},
         agent::tool_error_result(
             "No tab \"log\". Tabs: Screener, Seasonality, Indices, Script Editor, Strategy Report, Strategy "
             "Lab, Paper Trading, Alerts log.")},
    };
    for (const auto& c : tabs) EXPECT_EQ(call("open_panel", c.args), c.result) << c.args.dump();
    // The refused call came last, so the script editor opened before it has to be still showing.
    EXPECT_EQ(app->arrangement.tab, BottomTab::Editor);

    // With this set there is no window, so the call has to answer at once and not wait for a
    // picture that cannot come. It is unset again before the calls that should wait.
    const test::EnvScope headless("ORVANTIS_HEADLESS", "1");
    EXPECT_EQ(call("snapshot", json::object()), agent::tool_error_result("There's no window to take a picture of."));
    headless.set(std::nullopt);
    EXPECT_EQ(dispatch("snapshot", json::object()), std::nullopt);
    EXPECT_EQ(dispatch("snapshot", json::object()), std::nullopt);
    ASSERT_EQ(pending().size(), 2u);
    // Both calls wait, but only one request is set, so a single picture has to serve them both.
    EXPECT_EQ(app->snapshot.request, SnapshotTarget::Agent);
    for (auto& p : pending())
        EXPECT_EQ(std::get<agent::DataWait>(p.kind).poll(store_write_for_tests(), false), std::nullopt);
    // Plays the part of the window delivering the picture: the data is put in place first, then
    // the counter goes up, and the waiting calls answer after that.
    app->snapshot.for_agent = "iVBOR";
    ++app->snapshot.agent_pictures;
    for (auto& p : pending()) {
        const auto answer = std::get<agent::DataWait>(p.kind).poll(store_write_for_tests(), false);
        // Both calls get the same picture, so the first one to answer must not use it up.
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["content"][0], json({{"data", "iVBOR"}, {"mimeType", "image/png"}, {"type", "image"}}));
    }
    pending().clear();
    // Starts over without a request, so that the one checked at the end belongs to the call that
    // follows.
    app->snapshot.request.reset();
    EXPECT_EQ(dispatch("snapshot", json::object()), std::nullopt);
    EXPECT_EQ(std::get<agent::DataWait>(pending()[0].kind).poll(store_write_for_tests(), true),
              agent::tool_error_result("Couldn't take a picture of the chart (is the window minimised?)."));
    // A call that gives up takes its request back. If it stayed, a picture would be taken later
    // that nobody is waiting for.
    EXPECT_FALSE(app->snapshot.request.has_value());
}

// The same tools as above, now called by a running program: its calls go out as lines of output,
// the pump carries them to the tools, and the answers return through its input.
TEST_F(AgentToolHandlers, AFakeAgentsTurnMakesAWatchlistAndDrawsOnTheRealChart) {
    const auto& dir = harness.dir.path();
    // The calls are shell lines joined into one script, so they run one after the other and the
    // answers come back in the same order.
    std::string calls =
        testing_util::fake_agent_tool_call(dir, 1, "watchlist", "{\"action\":\"create\",\"name\":\"Agent picks\"}");
    // The point has a price and no time, so the line is placed on the latest bar.
    calls += testing_util::fake_agent_tool_call(
        dir, 2, "drawings",
        "{\"action\":\"add\",\"drawings\":[{\"tool\":\"horizontal_line\",\"points\":[{\"price\":42}]}]}");
    const auto answers = testing_util::run_fake_agent_turn(*app, dir, calls, 9, "Make a list and mark 42");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], agent::tool_text_result("Made the watchlist Agent picks; it's open."));
    EXPECT_EQ(app->watchlists.lists[app->watchlists.active].name, "Agent picks");
    const auto& drawings = app->active_slot.chart.drawings;
    ASSERT_EQ(drawings.size(), 1u);
    EXPECT_EQ(drawings[0].tool, DrawTool::HorizontalLine);
    EXPECT_EQ(drawings[0].pts[0].p, 42.0);
    // The id the program was told has to be the one on the chart, since the agent would use it to
    // remove the drawing later.
    EXPECT_EQ(json::parse(text_of(answers[1]))["added"], json::array({drawings[0].id}));
    // After its result the fake program waits for more input. Dropping the session here lets go of
    // it before the harness and its folder are taken down.
    app_agents(*app).state.sessions.clear();
}

}  // namespace
}  // namespace orv::app
