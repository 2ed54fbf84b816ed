// The agent's custom_index tool over the application's custom indices: each
// call goes through the dispatch an agent's call takes, its answer is checked
// against the indices after the call, and a refused call changes nothing.
#include "agent/tool_result.hpp"
#include "agent/tools/dispatch.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/layout_ops.hpp"
#include "app/agent_tools/index_answers.hpp"
#include "app/app.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/indices/custom_indices_store.hpp"
#include "app/indices/index_store.hpp"
#include "app/startup.hpp"
#include "engine/indices/index_def.hpp"
#include "tests/app/agent_tool_call.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using engine::indices::IndexDef;
using engine::indices::IndexMetric;
using engine::indices::Weighting;
using nlohmann::json;

core::Symbol member(std::string id, std::string currency = "INR") {
    core::Symbol s;
    s.id = std::move(id);
    s.currency = std::move(currency);
    s.timezone = "Asia/Kolkata";
    return s;
}

IndexDef index_def(std::string ticker, std::string name, std::vector<core::Symbol> members) {
    IndexDef d;
    d.ticker = std::move(ticker);
    d.name = std::move(name);
    d.members = std::move(members);
    return d;
}

struct AgentCustomIndex : ::testing::Test {
    testing_util::AppHarness harness;
    std::unique_ptr<App>& app = harness.app;

    void SetUp() override {
        app->custom_indices.defs = {
            index_def("AUTO", "Nifty-Auto", {member("NSE:MARUTI"), member("NSE:M&M"), member("NSE:TATAMOTORS")}),
            index_def("BANKS", "Banks", {member("NSE:HDFCBANK"), member("NSE:ICICIBANK")}),
        };
        app->custom_indices.defs[0].off = {"NSE:TATAMOTORS"};
    }

    agent::ToolOutcome dispatch(const json& args) {
        return testing_util::dispatch_agent_tool(*app, "custom_index", args);
    }
    json call(const json& args) { return testing_util::call_agent_tool(*app, "custom_index", args); }
    std::vector<agent::PendingToolCall>& pending() { return app_agents(*app).state.pending; }
    // The pending call's answer when its wait runs out.
    json answer_at_limit() {
        EXPECT_EQ(pending().size(), 1u);
        if (pending().empty()) return json();
        auto out = std::get<agent::DataWait>(pending()[0].kind).poll(store_write_for_tests(), true);
        pending().clear();
        return out.value_or(json());
    }
    static std::string text_of(const json& result) { return result["content"][0]["text"].get<std::string>(); }

    // Everything a call may change.
    struct State {
        std::string defs;
        std::uint8_t style;
        bool compare_on;
        IndexMetric metric;
        std::optional<std::string> shown, open_when_ready;
        std::optional<BottomTab> tab;
        std::string chart_symbol;
        bool operator==(const State&) const = default;
    };
    State state() const {
        const auto& c = app->custom_indices;
        return {engine::indices::index_defs_to_json(c.defs),
                c.view.style,
                c.view.compare_on,
                c.view.metric,
                c.shown_index,
                c.open_when_ready,
                app->arrangement.tab,
                app->active_slot.chart.symbol.id};
    }
};

TEST_F(AgentCustomIndex, RefusedCallsChangeNothing) {
    const auto err = agent::tool_error_result;
    app->arrangement.tab = BottomTab::Screener;
    const std::string labels =
        "1M return, 3M return, 6M return, 1Y return, P/E, EV/EBITDA, Revenue growth, Gross margin, EBITDA margin, "
        "EBIT margin, PAT margin, RSI (14), vs 50 SMA, vs 200 SMA";
    const struct {
        json args;
        json result;
    } cases[] = {
        {{{"action", "wipe"}}, err("action is list, get, compare, create, edit, rebalance, delete or open.")},
        {{{"action", 5}}, err("action is list, get, compare, create, edit, rebalance, delete or open.")},
        {{{"action", "get"}, {"name", "custom:auto"}},
         err("No index called \"custom:auto\". Indices: Nifty-Auto, Banks.")},
        {{{"action", "create"}, {"name", "  "}, {"symbols", "NSE:A"}}, err("create needs a \"name\".")},
        {{{"action", "create"}, {"name", "CUSTOM:"}, {"symbols", "NSE:A"}}, err("create needs a \"name\".")},
        {{{"action", "create"}, {"name", "Nifty Auto"}, {"symbols", "NSE:A"}},
         err("There's already an index called \"Nifty Auto\". Use action edit to change it.")},
        {{{"action", "create"}, {"name", "Metals"}, {"symbols", json::array()}},
         err("create needs \"symbols\", e.g. [\"NSE:MARUTI\", \"NSE:M&M\"].")},
        {{{"action", "create"}, {"name", "Metals"}, {"symbols", "NSE:A"}, {"weighting", " "}},
         err("weighting is free_float, market_cap or equal.")},
        {{{"action", "edit"}, {"name", "banks"}, {"weighting", "by volume"}, {"new_name", "X"}},
         err("weighting is free_float, market_cap or equal.")},
        {{{"action", "edit"}, {"name", "banks"}, {"remove", json::array({"hdfcbank", "NSE:ICICIBANK"})}},
         err("An index needs at least one member.")},
        {{{"action", "exclude"}, {"name", "AUTO"}, {"symbols", "maruti, nse-m&m"}},
         err("At least one member has to stay in the index.")},
        // The member that could be ticked back stays left out: nothing is toggled.
        {{{"action", "include"}, {"name", "AUTO"}, {"symbols", json::array({"TATAMOTORS", "NOPE"})}},
         err("Not a member: NOPE.")},
        {{{"action", "open"}, {"name", "Banks"}, {"view", "map"}, {"metric", "growth"}},
         err("No metric \"growth\". Metrics: " + labels + ".")},
        {{{"action", "show"}, {"name", "Metals"}, {"view", "map"}, {"metric", "pe"}},
         err("No index called \"Metals\". Indices: Nifty-Auto, Banks.")},
        {{{"action", "delete"}, {"name", ""}}, err("No index called \"\". Indices: Nifty-Auto, Banks.")},
    };
    for (const auto& c : cases) {
        const State before = state();
        EXPECT_EQ(call(c.args), c.result) << c.args.dump();
        EXPECT_EQ(state(), before) << c.args.dump();
    }
    EXPECT_TRUE(pending().empty());

    app->custom_indices.defs.pop_back();
    const State one = state();
    EXPECT_EQ(call({{"action", "open"}, {"name", "compare"}, {"view", "map"}}),
              err("Compare needs two indices or more."));
    EXPECT_EQ(state(), one);
    app->custom_indices.defs.clear();
    EXPECT_EQ(call({{"action", "list"}}), agent::tool_text_result("There are no custom indices yet."));
    EXPECT_EQ(call({{"action", "compare"}}), agent::tool_text_result("There are no custom indices yet."));
    EXPECT_EQ(call({{"action", "get"}, {"name", "auto"}}),
              err("There are no custom indices yet. Make one with action create."));
}

TEST_F(AgentCustomIndex, OpenShowsTheIndexOrTheComparisonOnTheIndicesTab) {
    const auto ok = agent::tool_text_result;
    EXPECT_EQ(call({{"action", "Show"}, {"name", "CUSTOM:AUTO"}, {"view", "map"}, {"metric", "ebit"}}),
              ok("Nifty-Auto is on the board and the chart (CUSTOM:AUTO)."));
    const auto& c = app->custom_indices;
    EXPECT_EQ(c.view.style, 1);
    EXPECT_EQ(c.view.metric, IndexMetric::EbitdaMargin);
    EXPECT_FALSE(c.view.compare_on);
    EXPECT_EQ(c.shown_index, std::optional<std::string>("AUTO"));
    // No weighting period yet: it is charted once it has one.
    EXPECT_EQ(c.open_when_ready, std::optional<std::string>("AUTO"));
    EXPECT_EQ(app->arrangement.tab, std::optional<BottomTab>(BottomTab::Indices));

    EXPECT_EQ(call({{"action", "open"}, {"view", "Map"}, {"metric", "--"}}),
              ok("The Indices tab shows every index side by side."));
    EXPECT_EQ(c.view.style, 0);
    EXPECT_EQ(c.view.metric, IndexMetric::EbitdaMargin);
    EXPECT_TRUE(c.view.compare_on);

    // An index with a weighting period opens on the chart at once.
    app->custom_indices.defs[1].segments.emplace_back();
    EXPECT_EQ(call({{"action", "open"}, {"name", "banks"}, {"metric", "vs"}}),
              ok("Banks is on the board and the chart (CUSTOM:BANKS)."));
    EXPECT_EQ(app->active_slot.chart.symbol.id, "CUSTOM:BANKS");
    EXPECT_EQ(c.view.metric, IndexMetric::VsSma50);
    EXPECT_FALSE(c.view.compare_on);
}

TEST_F(AgentCustomIndex, OpenSymbolChartsACustomIndexByItsSymbol) {
    const auto ok = agent::tool_text_result;
    app->custom_indices.defs[1].segments.emplace_back();
    struct Case {
        std::string symbol;
        json result;
        std::optional<std::string> when_ready;
        std::string chart;
    };
    const Case cases[] = {
        // Just made, no weighting period yet: charted as soon as it has one.
        {"CUSTOM:AUTO", ok("The chart shows CUSTOM:AUTO (Nifty-Auto) now."), "AUTO", ""},
        {" custom:banks ", ok("The chart shows CUSTOM:BANKS (Banks) now."), std::nullopt, "CUSTOM:BANKS"},
    };
    for (const auto& c : cases) {
        app->custom_indices.open_when_ready.reset();
        app->active_slot.chart.symbol.id.clear();
        EXPECT_EQ(testing_util::call_agent_tool(*app, "open_symbol", {{"symbol", c.symbol}}), c.result) << c.symbol;
        EXPECT_EQ(app->custom_indices.open_when_ready, c.when_ready) << c.symbol;
        EXPECT_EQ(app->active_slot.chart.symbol.id, c.chart) << c.symbol;
        EXPECT_TRUE(pending().empty()) << c.symbol;
    }
    // Not one of the user's indices: the symbol search is asked.
    EXPECT_FALSE(testing_util::dispatch_agent_tool(*app, "open_symbol", {{"symbol", "CUSTOM:NOPE"}}));
    EXPECT_EQ(pending().size(), 1u);
}

TEST_F(AgentCustomIndex, GetAndRebalanceWaitForTheIndexDataAndAnswerWithTheBoardAtTheLimit) {
    EXPECT_EQ(dispatch({{"action", "get"}, {"name", "Banks"}}), std::nullopt);
    compute_custom_indices(indices_context(*app));
    wait_for_custom_indices(indices_context(*app));
    const json board = json::parse(text_of(answer_at_limit()));
    EXPECT_EQ(board["name"], "Banks");
    EXPECT_EQ(board["symbol"], "CUSTOM:BANKS");
    ASSERT_EQ(board["members"].size(), 2u);
    EXPECT_EQ(board["members"][0]["symbol"], "NSE:HDFCBANK");
    EXPECT_EQ(board["members"][0]["metrics"].size(), 14u);
    EXPECT_FALSE(board["members"][0].contains("left_out"));
    EXPECT_TRUE(board["still_loading"].get<std::string>().ends_with(
        " of 2 members' data is still coming in; weights and numbers may change."));
    EXPECT_TRUE(board["method"].get<std::string>().starts_with("Free-float market cap, base 1000")) << board["method"];

    EXPECT_EQ(dispatch({{"action", "REBALANCE"}, {"name", "banks"}}), std::nullopt);
    EXPECT_TRUE(app->custom_indices.defs[1].pending);
    // The index goes while the call waits: the wait answers that it was deleted.
    app->custom_indices.defs.pop_back();
    EXPECT_EQ(std::get<agent::DataWait>(pending()[0].kind).poll(store_write_for_tests(), false),
              agent::tool_error_result("That index was deleted."));
}

TEST_F(AgentCustomIndex, ListEditToggleAndDeleteAnswerWithTheListAsItIsAfterwards) {
    const auto ok = agent::tool_text_result;
    const json listed = json::parse(text_of(call({{"action", " list"}})));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["symbol"], "CUSTOM:AUTO");
    EXPECT_EQ(listed[0]["weighting"], "Free-float market cap");
    EXPECT_EQ(listed[0]["members"], json({"NSE:MARUTI", "NSE:M&M", "NSE:TATAMOTORS"}));
    EXPECT_EQ(listed[0]["left_out"], json({"NSE:TATAMOTORS"}));
    EXPECT_EQ(listed[0]["value"], json());

    EXPECT_EQ(call({{"action", "edit"},
                    {"name", "nifty auto"},
                    {"new_name", "  "},
                    {"remove", json::array({"maruti", "xyz"})},
                    {"weighting", "Equal weight"}}),
              ok("Nifty-Auto is saved; the weights update once the data is in. Not a member: xyz."));
    const IndexDef& autos = app->custom_indices.defs[0];
    EXPECT_EQ(autos.name, "Nifty-Auto");
    EXPECT_EQ(autos.weighting, Weighting::Equal);
    ASSERT_EQ(autos.members.size(), 2u);
    EXPECT_EQ(autos.members[0].id, "NSE:M&M");
    const std::string stored = read_setting(app->workspace, "custom_indices").value_or("");
    EXPECT_NE(stored.find("Nifty-Auto"), std::string::npos);

    // Ticking a left-out member back toggles it and answers with the board.
    const auto toggled = dispatch({{"action", "include"}, {"name", "auto"}, {"symbols", "tatamotors"}});
    EXPECT_TRUE(app->custom_indices.defs[0].off.empty());
    compute_custom_indices(indices_context(*app));
    wait_for_custom_indices(indices_context(*app));
    const json board = toggled ? *toggled : answer_at_limit();
    EXPECT_FALSE(board.value("isError", false)) << board.dump();

    EXPECT_EQ(call({{"action", "delete"}, {"name", "BANKS"}}), ok("Deleted Banks."));
    ASSERT_EQ(app->custom_indices.defs.size(), 1u);
    EXPECT_EQ(call({{"action", "delete"}, {"name", "BANKS"}}),
              agent::tool_error_result("No index called \"BANKS\". Indices: Nifty-Auto."));

    // A change the store can't keep is answered as an error that says so.
    app->custom_indices.held = true;
    const json unsaved = call({{"action", "delete"}, {"name", "auto"}});
    EXPECT_TRUE(unsaved.value("isError", false));
    EXPECT_TRUE(text_of(unsaved).starts_with("Deleted Nifty-Auto. It holds for this session only")) << text_of(unsaved);
    EXPECT_TRUE(custom_indices_save_failing(app->notes));
}

TEST_F(AgentCustomIndex, EditAndExcludeFindMembersWithOrWithoutTheirExchangeInAnyCase) {
    const struct {
        std::string_view name;
        std::vector<std::string> kept;
    } cases[] = {
        {"mm", {"NSE:MARUTI", "NSE:TATAMOTORS"}},
        {"M&M", {"NSE:MARUTI", "NSE:TATAMOTORS"}},
        {"nse:m&m", {"NSE:MARUTI", "NSE:TATAMOTORS"}},
        {"Maruti", {"NSE:M&M", "NSE:TATAMOTORS"}},
        {"NYSE:MARUTI", {"NSE:MARUTI", "NSE:M&M", "NSE:TATAMOTORS"}},
        {"nse", {"NSE:MARUTI", "NSE:M&M", "NSE:TATAMOTORS"}},
    };
    for (const auto& c : cases) {
        SetUp();
        (void)call({{"action", "edit"}, {"name", "AUTO"}, {"remove", json::array({std::string(c.name)})}});
        std::vector<std::string> ids;
        for (const auto& m : app->custom_indices.defs[0].members) ids.push_back(m.id);
        EXPECT_EQ(ids, c.kept) << c.name;
    }
    SetUp();
    (void)dispatch({{"action", "exclude"}, {"name", "AUTO"}, {"symbols", "nse:maruti"}});
    auto off = app->custom_indices.defs[0].off;
    std::ranges::sort(off);
    EXPECT_EQ(off, (std::vector<std::string>{"NSE:MARUTI", "NSE:TATAMOTORS"}));
    pending().clear();
}

TEST_F(AgentCustomIndex, CreateLooksTheMembersUpSavesThemAndAnswersWithTheBoard) {
    const auto base = kAgentSearchIdBase + app_agents(*app).search_counter;
    EXPECT_EQ(dispatch({{"action", "create"}, {"name", " Metals "}, {"symbols", "NSE:TATASTEEL, hindalco, NOPEX,,"}}),
              std::nullopt);
    ASSERT_EQ(pending().size(), 1u);
    auto& wait = std::get<agent::DataWait>(pending()[0].kind);
    auto& results = app->hub_state.agent_search_results;
    results[base + 1] = {member("NSE:TATASTEEL")};
    EXPECT_EQ(wait.poll(store_write_for_tests(), false), std::nullopt);
    EXPECT_EQ(app->custom_indices.defs.size(), 2u);  // nothing saved before the last answer
    results[base + 2] = {member("BSE:HINDALCO"), member("NSE:HINDALCO")};
    results[base + 3] = {};
    const auto first = wait.poll(store_write_for_tests(), false);
    ASSERT_EQ(app->custom_indices.defs.size(), 3u);
    const IndexDef& metals = app->custom_indices.defs[2];
    EXPECT_EQ(metals.name, "Metals");
    EXPECT_EQ(metals.weighting, Weighting::FreeFloat);
    ASSERT_EQ(metals.members.size(), 2u);
    EXPECT_EQ(metals.members[1].id, "BSE:HINDALCO");  // the first whose ticker is the text
    // The board waits for the members' data; at the limit it answers with what there is.
    const json answer = first ? *first : *wait.poll(store_write_for_tests(), true);
    EXPECT_TRUE(text_of(answer).starts_with("Saved. No match for: NOPEX.\n")) << text_of(answer);

    const core::Symbol symbol = custom_index_symbol(metals);
    EXPECT_EQ(symbol.id, "CUSTOM:" + metals.ticker);
    EXPECT_EQ(symbol.currency, "INR");
    EXPECT_EQ(symbol.timezone, "Asia/Kolkata");
    EXPECT_EQ(custom_index_symbol(index_def("E", "Empty", {})).timezone, "UTC");
}

TEST_F(AgentCustomIndex, AnImportThatFindsNothingSavesNothing) {
    const auto base = kAgentSearchIdBase + app_agents(*app).search_counter;
    EXPECT_EQ(dispatch({{"action", "create"}, {"name", "Ghosts"}, {"symbols", json::array({"GHOST", "  "})}}),
              std::nullopt);
    app->hub_state.agent_search_results[base + 1] = {};
    EXPECT_EQ(answer_at_limit(),
              agent::tool_error_result("No members found, so nothing was saved. No match for: GHOST."));
    EXPECT_EQ(app->custom_indices.defs.size(), 2u);
}

TEST(IndexWeightingText, ReadsTheThreeWeightingsLoosely) {
    const struct {
        std::string_view text;
        std::optional<Weighting> weighting;
    } cases[] = {
        {"free_float", Weighting::FreeFloat},
        {"Free-float market cap", Weighting::FreeFloat},
        {"float", Weighting::FreeFloat},
        {"market_cap", Weighting::MarketCap},
        {"Full market cap", Weighting::MarketCap},
        {"cap", Weighting::MarketCap},
        {"equal", Weighting::Equal},
        {"Equal weight", Weighting::Equal},
        {"", std::nullopt},
        {"--", std::nullopt},
        {"volume", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_index_weighting(c.text), c.weighting) << c.text;
}

TEST(IndexMetricsJson, WritesEveryLabelWithNullForMissingValues) {
    engine::indices::MetricMap values;
    values[IndexMetric::Return1M] = 0.0;
    values[IndexMetric::Rsi14] = 23.44;
    const json out = index_metrics_json(values);
    EXPECT_EQ(out.size(), 14u);
    EXPECT_EQ(out["1M return"], "0.00%");
    EXPECT_EQ(out["RSI (14)"], "23.4");
    EXPECT_EQ(out["P/E"], json());
}

}  // namespace
}  // namespace orv::app
