// The map of every index: its model over fixed indices and member data, and
// the view as a user clicks it.
#include "app/dialog_openers.hpp"
#include "app/indices/every_index_map.hpp"
#include "app/layout_ops.hpp"
#include "tests/engine/indices/member_symbols.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "data/hub_messages.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/index_store.hpp"
#include "app/indices/indices_panel.hpp"
#include "app/request_ids.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orv::app::every_index_map_tests {
namespace {

using engine::indices::IndexDef;
using engine::indices::IndexResult;
using engine::indices::MemberSummary;
using engine::indices::Weighting;
using testing_util::PanelFrame;
using testing_util::text_rect;
using testing_util::texts;

// One day in milliseconds, the unit of the bars' times here.
constexpr std::int64_t kIndexDay = 86'400'000;
constexpr std::int64_t kNow = 20'804 * kIndexDay + 15 * 3'600'000;  // 17 Dec 2026, 15:00 UTC

// Makes flat bars, one a day, the last of them one day before kNow. A count of 3 from 10 in steps
// of 1 gives closes of 10, 11 and 12 at three, two and one days back.
std::vector<series::Bar> daily(int count, double start, double step) {
    std::vector<series::Bar> bars;
    for (int i = 0; i < count; ++i) {
        const double c = start + step * i;
        bars.push_back({kNow - std::int64_t(count - i) * kIndexDay, c, c, c, c, 0});
    }
    return bars;
}

// A small world of indices: definitions, their computed results and the members' bars.
struct World {
    // Results are found by index ticker and member records by symbol id, so an id used in two
    // indices has one record, and adding it again replaces its bars.
    std::vector<IndexDef> defs;
    engine::indices::IndexCache cache;
    std::unordered_map<std::string, MemberRecord> members;

    // An index with one segment, its series, and members of equal weight and `bars` bars each.
    IndexDef& add(std::string ticker, std::string name, std::vector<std::string> ids, double cap, int bars = 40) {
        IndexDef d;
        d.ticker = ticker;
        d.name = std::move(name);
        d.segments.emplace_back();
        auto result = std::make_shared<IndexResult>();
        result->ticker = ticker;
        result->series = daily(300, 1000, 1);
        result->summary.total_market_cap = cap;
        for (const std::string& id : ids) {
            core::Symbol s;
            s.id = id;
            s.description = id + " Inc";
            d.members.push_back(s);
            MemberSummary m;
            m.symbol = s;
            // Weights are in percent and equal: two members get 50 each, five get 20 each.
            m.weight = 100.0 / double(ids.size());
            m.last = 10.0;
            result->summary.rows.push_back(m);
            MemberRecord& r = members[id];
            r.data.prices = engine::indices::PriceState::Loaded;
            r.data.bars = std::make_shared<const std::vector<series::Bar>>(daily(bars, 10, 0.1));
        }
        cache.results[ticker] = result;
        defs.push_back(std::move(d));
        // The reference points into a vector, so the next add may leave it dangling.
        return defs.back();
    }
    // The model is worked out anew on each call, so a test can change the definitions, results or
    // members and build again.
    IndexMapModel build() const { return build_index_map_model(defs, cache, members, {}, kNow); }
};

// Lists the group names in tile order, folding neighbours of the same name. It relies on the tiles
// of one index standing together: a group split in two would be listed twice.
std::vector<std::string> groups_of(const IndexMapModel& m) {
    std::vector<std::string> out;
    for (const auto& item : m.map.items)
        if (out.empty() || out.back() != item.sector) out.push_back(item.sector);
    return out;
}

// The first index keeps the plain name and the later ones add their ticker. The returns are stored
// under the same labels, so without distinct names three indices would share one entry.
TEST(IndexMapModel, SameNamesTakeTheirTickers) {
    World w;
    w.add("A", "Tech", {"X:A1"}, 5);
    w.add("B", "Tech", {"X:B1"}, 5);
    w.add("C", "Tech", {"X:C1"}, 5);
    const IndexMapModel m = w.build();
    EXPECT_EQ(groups_of(m), (std::vector<std::string>{"Tech", "Tech (B)", "Tech (C)"}));
    EXPECT_EQ(m.index_returns.size(), 3u);
    EXPECT_TRUE(m.index_returns.contains("Tech (C)"));
}

TEST(IndexMapModel, SizesFollowTheIndexCapsUnlessOneHasNone) {
    struct Case {
        double cap_a, cap_b;
        double size_a, size_b;
    } cases[] = {
        {200, 600, 100, 300},  // two members of 50 % each: cap x 50 / 100
        {200, 0, 0.5, 0.5},    // one cap missing: every index counts 1
    };
    for (const Case& c : cases) {
        World w;
        w.add("A", "One", {"X:A1", "X:A2"}, c.cap_a);
        w.add("B", "Two", {"X:B1", "X:B2"}, c.cap_b);
        const IndexMapModel m = w.build();
        // Tiles follow the order of the definitions and their members: 0 and 1 belong to A, 2 and
        // 3 to B.
        ASSERT_EQ(m.map.items.size(), 4u);
        EXPECT_DOUBLE_EQ(m.map.items[0].size, c.size_a) << c.cap_b;
        EXPECT_DOUBLE_EQ(m.map.items[2].size, c.size_b) << c.cap_b;
        // The weights stay the members' percentages in both cases; the caps change the sizes
        // alone.
        EXPECT_EQ(m.weights, (std::vector<double>{50, 50, 50, 50}));
    }
}

// Five members are added and four are spoiled in different ways: not counted, no weight, no bars,
// failed prices. The one left shows that each of these is enough to lose the tile.
TEST(IndexMapModel, OnlyCountedLoadedWeightedMembersAreTiles) {
    World w;
    w.add("A", "One", {"X:IN", "X:OUT", "X:NOWEIGHT", "X:NOBARS", "X:FAILED"}, 10);
    // The cache holds its results as const. Casting that away is allowed because add created the
    // object as non-const. Rows stand in the order of the ids, so row 1 is X:OUT and row 2 is
    // X:NOWEIGHT.
    auto& rows = std::const_pointer_cast<IndexResult>(w.cache.results["A"])->summary.rows;
    rows[1].counts = false;
    rows[2].weight = std::nan("");
    // This is an empty list of bars, not a null pointer, while the price state still says loaded.
    w.members["X:NOBARS"].data.bars = std::make_shared<const std::vector<series::Bar>>();
    w.members["X:FAILED"].data.prices = engine::indices::PriceState::Failed;
    const IndexMapModel m = w.build();
    ASSERT_EQ(m.map.items.size(), 1u);
    EXPECT_EQ(m.map.items[0].symbol->id, "X:IN");
    EXPECT_EQ(m.map.items[0].name, "X:IN Inc");
    EXPECT_EQ(m.map.items[0].sector, "One");
}

// More than half of the tiles must be Indian: 5 of 10 stays with USD and 6 of 10 gives INR. A
// model without tiles has no majority and stays with USD.
TEST(IndexMapModel, IndianCurrencyWhenMostTilesAreIndian) {
    struct Case {
        int indian, others;
        const char* currency;
    } cases[] = {
        {5, 5, "USD"},
        {6, 4, "INR"},
        {0, 0, "USD"},
        {1, 0, "INR"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        // Even numbers go to NSE and odd ones to BSE, so the majority of 6 is reached only if both
        // exchanges count as Indian.
        for (int i = 0; i < c.indian; ++i) ids.push_back(fmt::format("{}:IN{}", i % 2 ? "BSE" : "NSE", i));
        for (int i = 0; i < c.others; ++i) ids.push_back(fmt::format("NYSE:US{}", i));
        World w;
        if (!ids.empty()) w.add("A", "Mixed", ids, 10);
        const IndexMapModel m = w.build();
        EXPECT_EQ(m.map.currency, c.currency) << c.indian << " of " << c.indian + c.others;
        EXPECT_EQ(m.indian_numbers, std::string_view(c.currency) == "INR");
    }
}

// A member with 40 bars gives 40 points and one with 500 is cut to 66. The last point shows that
// the newest closes are kept: for 500 bars it is 10 + 0.1 x 499 = 59.9.
TEST(IndexMapModel, SparklinesHoldTheLastSixtySixCloses) {
    for (const auto& [bars, points] : {std::pair{40, 40u}, std::pair{500, 66u}}) {
        World w;
        w.add("A", "One", {"X:A1"}, 10, bars);
        const IndexMapModel m = w.build();
        ASSERT_EQ(m.map.items.size(), 1u);
        EXPECT_EQ(m.map.items[0].sparkline.size(), points);
        EXPECT_FLOAT_EQ(m.map.items[0].sparkline.back(), float(10 + 0.1 * (bars - 1)));
    }
}

// Two things mark the model as pending: the flag on a definition, and a result whose summary still
// counts members as loading.
TEST(IndexMapModel, PendingIndicesMarkTheModel) {
    World w;
    w.add("A", "One", {"X:A1"}, 10);
    EXPECT_FALSE(w.build().any_pending);
    w.defs[0].pending = true;
    EXPECT_TRUE(w.build().any_pending);
    // The flag is cleared first, so the loading count alone must raise the mark again.
    w.defs[0].pending = false;
    std::const_pointer_cast<IndexResult>(w.cache.results["A"])->summary.loading = 1;
    EXPECT_TRUE(w.build().any_pending);
}

TEST(IndexPeriodReturns, FourHundredDaysAndOneBarBefore) {
    // Daily closes of 200 for the last 300 days; before them, with a gap,
    // closes of 100 (500 days ago) and 150 (420 days ago). The year's return
    // reaches back through the gap only by the one bar before the window.
    auto series = [](bool older) {
        std::vector<series::Bar> bars;
        if (older)
            for (const auto& [d, close] : {std::pair{500, 100.0}, std::pair{420, 150.0}})
                bars.push_back({kNow - std::int64_t(d) * kIndexDay, close, close, close, close, 0});
        for (int d = 300; d >= 1; --d) bars.push_back({kNow - std::int64_t(d) * kIndexDay, 200, 200, 200, 200, 0});
        return bars;
    };
    const auto with_older = index_period_returns(kNow, series(true), false, 0.0);
    // The year is measured from the close of 150, one bar before the 400 days: 200 / 150 - 1 is
    // 33.3 %. Starting from the close of 100 would give 100 %. Six months begin and end among the
    // closes of 200, hence 0.
    EXPECT_NEAR(with_older[std::size_t(data::PerfPeriod::Y1)], (200.0 / 150.0 - 1.0) * 100.0, 1e-9);
    EXPECT_NEAR(with_older[std::size_t(data::PerfPeriod::M6)], 0.0, 1e-9);
    const auto recent_only = index_period_returns(kNow, series(false), false, 0.0);
    // 300 days of closes don't reach back a year, and the result is NaN, not a return over the
    // shorter time.
    EXPECT_TRUE(std::isnan(recent_only[std::size_t(data::PerfPeriod::Y1)]));
    const auto live = index_period_returns(kNow, daily(30, 10, 1), true, 1.25);
    // With the live flag set, the day's return is the change passed in. The last two closes, 38
    // and 39, would have given about 2.63 %.
    EXPECT_DOUBLE_EQ(live[std::size_t(data::PerfPeriod::D1)], 1.25);
    EXPECT_TRUE(std::isnan(index_period_returns(kNow, {}, false, 0.0)[std::size_t(data::PerfPeriod::M1)]));
}

// The whole tab with the map of every index on.
struct Tab {
    // The tab doesn't open the editor itself: it returns the request, and this caller turns it
    // into a dialog. The context is built for each draw, so it carries the current state of the
    // modal.
    static void draw(App& app, PanelEnv& env) {
        const IndicesPanelContext cx{indices_context(app), app.logos, app.modal.has_value()};
        if (auto asked = indices_tab(store_write_for_tests(), cx, env, {{0, 0}, {1200, 500}}); asked.open_editor)
            open_dialog(app, modal_dialog(std::move(*asked.open_editor)));
    }
};
using EveryIndexMap = PanelFrame<Tab>;

// Hands a member's history straight to its handler: 40 daily closes rising by 1 from the start
// value. The request id lies just above the base for index histories, and the member is told by
// its symbol id.
void feed(App& app, const char* id, double start) {
    data::ev::History h;
    h.symbol_id = id;
    h.request_id = kIndexHistoryIdBase + 1;
    for (int i = 0; i < 40; ++i)
        h.bars.push_back({(20'700 + i) * kIndexDay, start + i, start + i, start + i, start + i, 0});
    on_index_history(store_write_for_tests(), indices_context(app), std::move(h));
}

// Goes through the map as a user would, in one running state. Each step leaves the view unfocused
// for the next, and the last click needs that because it looks for a member among all the groups.
TEST_F(EveryIndexMap, PeriodsGroupsAndFocus) {
    // With the hub gone, the members' bars come from the feed calls below.
    h.app->hub.reset();
    constexpr auto symbols = engine::indices::testing::member_symbols;
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Chips",
                                    symbols({"X:AAA", "X:BBB"}), Weighting::Equal));
    ASSERT_TRUE(upsert_custom_index(store_write_for_tests(), indices_context(*h.app), std::nullopt, "Banks",
                                    symbols({"X:CCC", "X:DDD"}), Weighting::Equal));
    for (const char* id : {"X:AAA", "X:BBB", "X:CCC", "X:DDD"}) feed(*h.app, id, 10);
    draw();
    // The results must be ready before the map is switched on, as its groups and tiles are built
    // from them.
    wait_for_custom_indices(indices_context(*h.app));
    h.app->custom_indices.view.every_index_map_on = true;
    draw();
    // The iterators found below point into this copy of the painted texts, so they are no longer
    // valid once it is filled again after the zoom.
    auto all = texts(painter);
    for (std::string_view t : {"1D", "1W", "1M", "3M", "6M", "YTD", "1Y"})
        EXPECT_TRUE(std::count(all.begin(), all.end(), t)) << t;
    // Each index is a group with its own header, its members inside.
    const auto chips =
        std::find_if(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("Chips ›"); });
    const auto banks =
        std::find_if(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("Banks ›"); });
    ASSERT_NE(chips, all.end());
    ASSERT_NE(banks, all.end());
    EXPECT_TRUE(text_rect(painter, "AAA") && text_rect(painter, "DDD"));

    click("YTD");
    EXPECT_EQ(h.app->custom_indices.view.index_map_period, data::PerfPeriod::Ytd);

    // A group's header zooms into that index; the header's button and Escape go back.
    click(*banks);
    // The focus is kept as the group's label, "Banks", not as the ticker.
    ASSERT_EQ(h.app->custom_indices.view.focused_map_index, std::optional<std::string>("Banks"));
    // The click changed the view's state; another frame has to be drawn before the painter shows
    // the zoomed map.
    draw();
    // AAA belongs to Chips and must be gone, while CCC from Banks stays.
    EXPECT_FALSE(text_rect(painter, "AAA"));
    EXPECT_TRUE(text_rect(painter, "CCC"));
    all = texts(painter);
    const auto back =
        std::find_if(all.begin(), all.end(), [](const std::string& t) { return t.ends_with("Every index (Esc)"); });
    ASSERT_NE(back, all.end());
    click(*back);
    EXPECT_FALSE(h.app->custom_indices.view.focused_map_index);
    // The focus is set directly here, so Escape is tested apart from the header click. The key
    // takes effect in the draw that follows it.
    h.app->custom_indices.view.focused_map_index = "Banks";
    h.frames.key_press(ImGuiKey_Escape);
    draw();
    EXPECT_FALSE(h.app->custom_indices.view.focused_map_index);

    // A focus on an index that went away is dropped.
    h.app->custom_indices.view.focused_map_index = "Gone";
    draw();
    // Drawing clears the stale name, so the map doesn't stay zoomed into a group that has no
    // tiles.
    EXPECT_FALSE(h.app->custom_indices.view.focused_map_index);

    // A click on a member opens it on the chart.
    click("DDD");
    // The tile shows the short "DDD", but the chart receives the full id with its exchange.
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "X:DDD");
}

// The tickers are joined with commas in the order given, and "symbol" turns plural from two on;
// the rest of the sentence is the same for both.
TEST(MissingMembers, TheHeaderTipNamesThem) {
    struct Case {
        std::vector<std::string> tickers;
        std::string tip;
    } cases[] = {
        {{"AAA"},
         "Yahoo no longer has AAA (symbol renamed or delisted?). They count at their last price. "
         "Replace them with Edit."},
        {{"AAA", "BBB"},
         "Yahoo no longer has AAA, BBB (symbols renamed or delisted?). They count at their last "
         "price. Replace them with Edit."},
    };
    for (const Case& c : cases) EXPECT_EQ(missing_members_tip(c.tickers), c.tip);
}

}  // namespace
}  // namespace orv::app::every_index_map_tests
