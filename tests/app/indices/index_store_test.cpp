// The members' data of the custom indices: what is asked for and when, how
// answers build the index, and the summaries computed off the frame.
#include "app/indices/index_store.hpp"
#include "app/layout_ops.hpp"
#include "tests/engine/indices/member_symbols.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "data/hub_messages.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/index_rows.hpp"
#include "app/indices/index_symbols.hpp"
#include "app/request_ids.hpp"
#include "data/expr_source.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::app::index_store_tests {
namespace {

using engine::indices::Weighting;
using testing_util::AppHarness;

// Runs the custom-index operations in order on an application without a hub. upsert_custom_index
// defines an index and asks for its members' data, on_index_history hands over answers that the
// tests build by hand, compute_custom_indices starts a pass on the pool, and
// wait_for_custom_indices must finish it before custom_index_series is read. These steps share the
// definitions and the store in custom_indices, so each test makes its own harness. The quote-watch
// and row tests need no application: they pass hand-made definitions and rows to the functions
// under test.
constexpr auto symbols = engine::indices::testing::member_symbols;
// One day in milliseconds. The 64-bit type matters, since day 19000 comes to about 1.6e12, far
// beyond 32 bits.
constexpr std::int64_t day = 86'400'000;

// Builds n flat daily bars whose price rises by 1 a day: start 10 and n 5 give closes 10 to 14.
// Every history begins on day 19000, so two of equal length cover exactly the same days.
data::ev::History history(std::string id, double start, int n) {
    data::ev::History h;
    h.symbol_id = std::move(id);
    h.request_id = kIndexHistoryIdBase + 1;
    for (int i = 0; i < n; ++i) {
        const double c = start + i;
        h.bars.push_back({(19000 + i) * day, c, c, c, c, 0});
    }
    return h;
}

// The application without a data hub: what would be sent is counted by the store.
struct Quiet : AppHarness {
    // The base class is constructed first, so app already exists when its hub is dropped.
    Quiet() { app->hub.reset(); }
};

TEST(IndexMemberData, RequestsGoOutOncePerMemberUntilDue) {
    Quiet h;
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Three",
                                    symbols({"X:A", "X:B", "X:C"}), Weighting::Equal));
    IndexStore& s = h.app->custom_indices.store;
    // Three members raise the counter by 3, not 6, although each is marked below as asked for both
    // history and fundamentals.
    EXPECT_EQ(s.request_counter, 3u);
    for (const char* id : {"X:A", "X:B", "X:C"}) {
        EXPECT_TRUE(s.members.at(id).history_requested) << id;
        EXPECT_TRUE(s.members.at(id).fundamentals_requested) << id;
    }
    request_index_member_history(indices_context(*h.app));
    // The three histories are still unanswered and not yet due again, so a repeated call adds
    // nothing.
    EXPECT_EQ(s.request_counter, 3u);
    // A member of two indices is asked once.
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Two",
                                    symbols({"X:A", "X:D"}), Weighting::Equal));
    // X:A was already asked for by the first index, so only X:D adds a request: 3 + 1 = 4.
    EXPECT_EQ(s.request_counter, 4u);
    // A failed history is asked again 15 minutes after its request, not before.
    on_index_history(store_write_for_tests(), indices_context(*h.app), [] {
        data::ev::History e;
        e.symbol_id = "X:B";
        e.error = "down";
        return e;
    }());
    request_index_member_history(indices_context(*h.app));
    EXPECT_EQ(s.request_counter, 4u);
    // Moving the stored request time back 900,000 ms stands for a wait of 15 minutes. Only X:B is
    // moved, so the next call adds exactly one request. The time must be set before it is
    // dereferenced, which the first upsert has done.
    s.members.at("X:B").history_requested->ms -= 900'000;
    request_index_member_history(indices_context(*h.app));
    EXPECT_EQ(s.request_counter, 5u);
}

TEST(IndexMemberData, AnErrorNeverReplacesLoadedBars) {
    Quiet h;
    // No index is defined in this test: the answer alone creates the entry for X:A that members.at
    // reads below.
    on_index_history(store_write_for_tests(), indices_context(*h.app), history("X:A", 10, 5));
    data::ev::History e;
    e.symbol_id = "X:A";
    e.error = "timed out";
    on_index_history(store_write_for_tests(), indices_context(*h.app), e);
    const auto& d = h.app->custom_indices.store.members.at("X:A").data;
    // The later error leaves both the Loaded state and the five bars of the first answer in place.
    EXPECT_EQ(d.prices, engine::indices::PriceState::Loaded);
    EXPECT_EQ(d.bars->size(), 5u);
}

TEST(IndexMemberData, AnswersBuildTheIndexWhichOpensOnTheChartAndIsPriced) {
    Quiet h;
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Pair",
                                    symbols({"X:A", "X:B"}), Weighting::Equal));
    // Defining the index creates no segment yet; that takes the members' bars.
    EXPECT_TRUE(h.app->custom_indices.defs[0].segments.empty());
    on_index_history(store_write_for_tests(), indices_context(*h.app), history("X:A", 10, 30));
    on_index_history(store_write_for_tests(), indices_context(*h.app), history("X:B", 50, 30));
    const auto& def = h.app->custom_indices.defs[0];
    ASSERT_EQ(def.segments.size(), 1u);
    // The name "Pair" became the ticker PAIR, and the chart knows the index as CUSTOM: plus that
    // ticker. It opened by itself once the second history was in, which also cleared
    // open_when_ready.
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "CUSTOM:PAIR");
    EXPECT_FALSE(h.app->custom_indices.open_when_ready);
    EXPECT_TRUE(data::lookup_index_formulas("CUSTOM:PAIR"));
    // The summaries come from the pool; the frame never waits for them.
    compute_custom_indices(indices_context(*h.app));
    wait_for_custom_indices(indices_context(*h.app));
    const auto r = custom_index_series(indices_context(*h.app), "PAIR");
    ASSERT_TRUE(r);
    // Both members have the same 30 days, so the index has one bar for each of them.
    EXPECT_EQ(r->series.size(), 30u);
    // The index starts at 1000 whatever its members cost, here 10 and 50.
    EXPECT_NEAR(r->series.front().close, 1000.0, 1e-9);
    EXPECT_EQ(r->summary.rows.size(), 2u);
    const auto q = symbol_quote_change(indices_context(*h.app), def);
    ASSERT_TRUE(q);
    // The quote's price is the last close of the computed series, so the two must match exactly.
    EXPECT_DOUBLE_EQ(q->first, r->series.back().close);
}

TEST(IndexMemberData, NothingChangedStartsNoPass) {
    Quiet h;
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Pair",
                                    symbols({"X:A", "X:B"}), Weighting::Equal));
    compute_custom_indices(indices_context(*h.app));
    wait_for_custom_indices(indices_context(*h.app));
    compute_custom_indices(indices_context(*h.app));
    // The first pass was waited for and nothing has changed since, so the second call leaves no
    // job behind.
    EXPECT_FALSE(h.app->custom_indices.store.job);
    // A new history makes the summaries stale, so the next call has to start a job.
    on_index_history(store_write_for_tests(), indices_context(*h.app), history("X:A", 10, 3));
    compute_custom_indices(indices_context(*h.app));
    EXPECT_TRUE(h.app->custom_indices.store.job);
    // The job runs on the pool, so it is finished here before the harness is destroyed.
    wait_for_custom_indices(indices_context(*h.app));
}

TEST(IndexMemberData, WithoutAnIndexNoPassStartsUntilOneIsMade) {
    Quiet h;
    compute_custom_indices(indices_context(*h.app));
    EXPECT_FALSE(h.app->custom_indices.store.job);
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Pair",
                                    symbols({"X:A", "X:B"}), Weighting::Equal));
    on_index_history(store_write_for_tests(), indices_context(*h.app), history("X:A", 10, 30));
    on_index_history(store_write_for_tests(), indices_context(*h.app), history("X:B", 50, 30));
    // The earlier call, made when there was no index, must not count as having dealt with this
    // one.
    compute_custom_indices(indices_context(*h.app));
    EXPECT_TRUE(h.app->custom_indices.store.job);
    wait_for_custom_indices(indices_context(*h.app));
    EXPECT_TRUE(custom_index_series(indices_context(*h.app), "PAIR"));
}

TEST(IndexMemberData, ARebalanceIsUnderWayUntilFreshAnswersAndTheNewPeriod) {
    Quiet h;
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Pair",
                                    symbols({"X:A", "X:B"}), Weighting::Equal));
    const auto& def = h.app->custom_indices.defs[0];
    // No rebalance has been started yet, so the result is false; it turns true below once one is
    // under way.
    EXPECT_FALSE(shown_index_data_ready(indices_context(*h.app), def));
    rebalance_custom_index(indices_context(*h.app), "PAIR");
    EXPECT_TRUE(h.app->custom_indices.defs[0].pending);
    EXPECT_TRUE(shown_index_data_ready(indices_context(*h.app), h.app->custom_indices.defs[0]));
    // Moves the start back 31 seconds instead of waiting. The next query then returns false
    // although no answer has come, and that same query clears rebalance_started.
    h.app->custom_indices.rebalance_started->second -= 31'000;
    EXPECT_FALSE(shown_index_data_ready(indices_context(*h.app), h.app->custom_indices.defs[0]));
    EXPECT_FALSE(h.app->custom_indices.rebalance_started);
}

TEST(IndexQuoteWatch, IndicesWithAPeriodAndEveryMemberStillPricedAreWatched) {
    engine::indices::IndexDef built, fresh;
    built.ticker = "BUILT";
    built.members = symbols({"X:A", "X:B"});
    // X:GONE is in the period but no longer among the members, while X:A is in both.
    built.segments.push_back({engine::indices::from_the_start, {"X:A", "X:GONE"}, {1, 1}, 0, {}, 0});
    fresh.ticker = "FRESH";
    fresh.members = symbols({"X:C"});
    const std::vector<engine::indices::IndexDef> defs{built, fresh};
    std::vector<std::string> ids;
    for (const auto& s : custom_index_quote_symbols(defs)) ids.push_back(s.id);
    // BUILT has a period, so its own symbol comes first, then its members, then X:GONE, which the
    // period still needs. X:A appears once. FRESH has no period, so only its member is listed.
    EXPECT_EQ(ids, (std::vector<std::string>{"CUSTOM:BUILT", "X:A", "X:B", "X:GONE", "X:C"}));
}

TEST(IndexRows, RowsCompareByNameWeightOrMetricWithNonFiniteFirst) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto row = [](const char* name, double weight, double m1) {
        IndexRow x;
        x.name = name;
        x.weight = weight;
        x.metrics[engine::indices::IndexMetric::Return1M] = m1;
        return x;
    };
    // Keys are metric numbers, apart from 255, which means the name or, with by_number set, the
    // weight.
    const std::uint8_t m1 = std::uint8_t(engine::indices::IndexMetric::Return1M);
    struct Case {
        IndexRow a, b;
        std::uint8_t key;
        // less says whether a sorts before b. NaN and infinity come before every finite number and
        // tie with each other: NaN against -1 is true, NaN against infinity is false.
        bool by_number, less;
    } cases[] = {
        {row("B", 1, 0), row("A", 2, 0), 255, false, true},  // names Z to A
        {row("A", 1, 0), row("B", 2, 0), 255, false, false},
        {row("A", 1, 0), row("AB", 2, 0), 255, false, false},  // a prefix after the longer name
        {row("A", 1, 0), row("A", 2, 0), 255, false, false},
        {row("A", 1, 0), row("B", 2, 0), 255, true, true},  // by weight, ascending
        {row("A", 3, 0), row("B", 2, 0), 255, true, false},
        {row("A", nan, 0), row("B", -1, 0), 255, true, true},
        {row("A", 0, 1), row("B", 0, 2), m1, false, true},
        {row("A", 0, inf), row("B", 0, -2), m1, true, true},
        {row("A", 0, nan), row("B", 0, inf), m1, false, false},
        {row("A", 0, 2), row("B", 0, nan), m1, false, false},
        {row("A", 1, 1), row("B", 2, 2), 200, false, false},  // a key with no number: all tie
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmp_index_rows(c.a, c.b, c.key, c.by_number), c.less)
            << c.a.name << " " << c.b.name << " " << int(c.key) << " " << c.by_number;
}

TEST(IndexRows, TheTableSortsByFigureWeightOrName) {
    struct Row {
        const char* name;
        double weight;
        double m1;
    };
    // B and D are equal in both figures to test ties. A lacks the metric and C lacks the weight,
    // so each NaN shows up in a different sort.
    const Row data[] = {{"B", 30, 1.0}, {"A", 50, std::nan("")}, {"C", std::nan(""), -2.0}, {"D", 30, 1.0}};
    std::vector<IndexRow> rows;
    for (const Row& r : data) {
        IndexRow x;
        x.name = r.name;
        x.weight = r.weight;
        x.metrics[engine::indices::IndexMetric::Return1M] = r.m1;
        rows.push_back(x);
    }
    struct Case {
        std::uint8_t key, dir;
        bool members;
        const char* order;
    };
    // dir 1 puts large numbers first but names A to Z, because the comparison itself runs names
    // from Z to A. By weight that gives A 50, B 30, D 30 and C without a number last; dir 0 puts C
    // first, yet B still precedes D.
    const Case cases[] = {
        // B and D tie: they keep their order in both directions.
        {255, 1, true, "ABDC"}, {255, 0, true, "CBDA"},  {0, 1, true, "BDCA"},
        {0, 0, true, "ACBD"},   {255, 0, false, "DCBA"}, {255, 1, false, "ABCD"},
    };
    for (const Case& c : cases) {
        std::string got;
        for (const IndexRow& r : sorted_rows(rows, c.key, c.dir, c.members)) got += r.name;
        EXPECT_EQ(got, c.order) << int(c.key) << " " << int(c.dir) << " " << c.members;
    }
    std::uint8_t key = 255, dir = 1;
    // click_sort changes key and dir in place. A new column starts at dir 1, and a second click on
    // the same column turns it to 0.
    click_sort(key, dir, 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(dir, 1);
    click_sort(key, dir, 0);
    EXPECT_EQ(dir, 0);
    // Another column goes back to dir 1 and does not inherit the 0 left by the previous click.
    click_sort(key, dir, 1);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(dir, 1);
}

}  // namespace
}  // namespace orv::app::index_store_tests
