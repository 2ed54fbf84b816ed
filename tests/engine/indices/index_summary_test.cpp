#include "engine/indices/index_summary.hpp"
#include "tests/engine/indices/member_symbols.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "data/providers/fundamentals.hpp"
#include "engine/indices/index_series.hpp"

namespace orv::engine::indices::summary_tests {
namespace {

constexpr std::int64_t day = 86'400'000;
constexpr auto symbols = testing::member_symbols;

std::shared_ptr<const std::vector<series::Bar>> bars_from(double start, int n, double step) {
    auto v = std::make_shared<std::vector<series::Bar>>();
    for (int i = 0; i < n; ++i) {
        const double c = start + step * i;
        v->push_back({(1000 + i) * day, c, c + 1, c - 1, c, 0});
    }
    return v;
}

MemberData loaded(std::shared_ptr<const std::vector<series::Bar>> bars, std::uint64_t stamp) {
    MemberData m;
    m.prices = PriceState::Loaded;
    m.bars = std::move(bars);
    m.fundamentals = FundamentalsState::NoData;
    m.replaced_stamp = m.touched_stamp = stamp;
    return m;
}

// Three members, equally weighted and built: A at 10, B at 20, C at 40.
struct Three {
    IndexDef def;
    MemberTable members;
    Three() {
        def.ticker = "T";
        def.members = symbols({"X:A", "X:B", "X:C"});
        def.weighting = Weighting::Equal;
        def.chain = 1;
        members["X:A"] = loaded(bars_from(10, 300, 0.01), 1);
        members["X:B"] = loaded(bars_from(20, 300, 0.02), 2);
        members["X:C"] = loaded(bars_from(40, 300, -0.01), 3);
        MemberBars bars;
        for (auto& [id, m] : members) bars.emplace(id, *m.bars);
        EXPECT_TRUE(build_index(def, bars, {}, {}, 0));
    }
};

TEST(IndexSummary, WeightsAreEachMembersShareOfTheLevelToday) {
    Three t;
    const IndexSummary s = summarise_index(t.def, t.members, {}, {});
    ASSERT_EQ(s.rows.size(), 3u);
    const Segment& seg = t.def.segments.back();
    double level = 0;
    for (std::size_t i = 0; i < 3; ++i) level += seg.units[i] * t.members[seg.members[i]].bars->back().close;
    double sum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const double want = seg.units[i] * t.members[seg.members[i]].bars->back().close / level * 100.0;
        EXPECT_NEAR(s.rows[i].weight, want, 1e-9);
        sum += s.rows[i].weight;
    }
    EXPECT_NEAR(sum, 100.0, 1e-9);
    EXPECT_EQ(s.loading, 0u);
}

TEST(IndexSummary, MembersWithoutPricesCarryTheirNote) {
    Three t;
    t.members["X:A"].prices = PriceState::Failed;
    t.members["X:A"].price_error = "Yahoo answered (404).";
    t.members["X:B"].prices = PriceState::Failed;
    t.members["X:B"].price_error = "The connection dropped.";
    t.members["X:C"].bars = std::make_shared<const std::vector<series::Bar>>();
    t.def.members.push_back(symbols({"X:D"})[0]);
    const IndexSummary s = summarise_index(t.def, t.members, {}, {});
    EXPECT_EQ(s.rows[0].note, "No prices: the ticker may have been renamed or delisted. Left out of the index.");
    EXPECT_EQ(s.rows[1].note, "The connection dropped. Left out of the index.");
    EXPECT_EQ(s.rows[2].note, "No prices came back.");
    EXPECT_FALSE(s.rows[3].note);
    EXPECT_EQ(s.loading, 1u);  // D has not come yet
}

TEST(IndexSummary, ChangeUsesThePreviousCloseElseTheBarBefore) {
    Three t;
    const PrevCloses prev{{"X:A", 10.0}, {"X:B", 0.0}};
    const IndexSummary s = summarise_index(t.def, t.members, {}, prev);
    const double a = t.members["X:A"].bars->back().close;
    EXPECT_DOUBLE_EQ(s.rows[0].change, (a / 10.0 - 1.0) * 100.0);
    const auto& b = *t.members["X:B"].bars;
    EXPECT_DOUBLE_EQ(s.rows[1].change, (b.back().close / b[b.size() - 2].close - 1.0) * 100.0);
}

TEST(IndexCache, ExtendedResultsEqualAFullRebuildAndNothingChangedComputesNothing) {
    Three t;
    IndexCache cache;
    const std::vector<IndexDef> defs{t.def};
    EXPECT_TRUE(compute_index_cache(cache, defs, t.members, {}));
    EXPECT_FALSE(compute_index_cache(cache, defs, t.members, {}));
    // Each member gains a bar; the index series is extended, not rebuilt.
    for (auto& [id, m] : t.members) {
        auto grown = std::make_shared<std::vector<series::Bar>>(*m.bars);
        series::Bar b = grown->back();
        b.time += day;
        b.close *= 1.01;
        grown->push_back(b);
        m.bars = grown;
        m.touched_stamp += 10;
    }
    EXPECT_TRUE(compute_index_cache(cache, defs, t.members, {}));
    IndexCache fresh;
    ASSERT_TRUE(compute_index_cache(fresh, defs, t.members, {}));
    const auto& a = *cache.results.at("T");
    const auto& b = *fresh.results.at("T");
    ASSERT_EQ(a.series.size(), 301u);
    ASSERT_EQ(a.series.size(), b.series.size());
    for (std::size_t i = 0; i < a.series.size(); ++i) EXPECT_DOUBLE_EQ(a.series[i].close, b.series[i].close) << i;
    for (std::size_t i = 0; i < kIndexMetricCount; ++i) {
        if (std::isnan(b.summary.metrics.v[i])) EXPECT_TRUE(std::isnan(a.summary.metrics.v[i])) << i;
        else EXPECT_DOUBLE_EQ(a.summary.metrics.v[i], b.summary.metrics.v[i]) << i;
    }
    EXPECT_DOUBLE_EQ(a.summary.value, a.series.back().close);
}

TEST(IndexCache, RenamingKeepsTheResultAndChangingMembersRecomputesIt) {
    Three t;
    IndexCache cache;
    std::vector<IndexDef> defs{t.def};
    compute_index_cache(cache, defs, t.members, {});
    const auto first = cache.results.at("T");
    defs[0].name = "Renamed";
    EXPECT_FALSE(compute_index_cache(cache, defs, t.members, {}));
    EXPECT_EQ(cache.results.at("T"), first);
    defs[0].off = {"X:C"};
    EXPECT_TRUE(compute_index_cache(cache, defs, t.members, {}));
    EXPECT_NE(cache.results.at("T"), first);
    EXPECT_FALSE(cache.results.at("T")->summary.rows[2].counts);
}

TEST(IndexSummary, FundamentalsAggregateOverTheMembersOfTheLastPeriod) {
    Three t;
    for (auto& [id, m] : t.members) {
        auto f = std::make_shared<data::CompanyFundamentals>();
        *f = data::CompanyFundamentals{"USD", 1000.0, 100.0, 80.0, 20.0, 10.0, 1200.0, 120.0,
                                       500.0, 0.1,    0.4,   0.2,  0.15, 0.1,  50.0};
        m.fundamentals = FundamentalsState::Present;
        m.figures = f;
        m.reference_price = m.bars->back().close;
    }
    const IndexSummary s = summarise_index(t.def, t.members, {}, {});
    EXPECT_NEAR(s.total_market_cap, 3000.0, 1e-9);
    EXPECT_NEAR(s.metrics[IndexMetric::PE], 20.0, 1e-9);
    EXPECT_NEAR(s.metrics[IndexMetric::GrossMargin], 40.0, 1e-9);
    EXPECT_NEAR(s.metrics[IndexMetric::RevenueGrowth], 10.0, 1e-9);
    EXPECT_NEAR(s.rows[0].metrics[IndexMetric::EvEbitda], 10.0, 1e-9);
}

}  // namespace
}  // namespace orv::engine::indices::summary_tests
