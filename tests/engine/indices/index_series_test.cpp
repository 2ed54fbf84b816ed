#include "engine/indices/index_series.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace orv::engine::indices::series_tests {
namespace {

using series::Bar;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t day = 86'400'000;

Bar flat(std::int64_t d, double close) { return Bar{d * day, close, close, close, close, 0.0}; }

std::int64_t utc(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return sys_days{year{y} / month{m} / std::chrono::day{d}}.time_since_epoch().count() * day;
}

core::Symbol member(const char* id) {
    core::Symbol s;
    s.id = id;
    return s;
}

IndexDef def_of(std::initializer_list<const char*> ids, Weighting w) {
    IndexDef d;
    d.ticker = "T";
    for (const char* id : ids) d.members.push_back(member(id));
    d.weighting = w;
    d.chain = 1;
    return d;
}

TEST(IndexUnits, WeightingRules) {
    struct Case {
        const char* name;
        std::vector<double> prices, shares;
        Weighting weighting;
        std::optional<std::vector<double>> units;
        bool fallback;
    };
    const Case cases[] = {
        {"free float by shares", {10, 20}, {300, 50}, Weighting::FreeFloat, std::vector<double>{75, 12.5}, false},
        {"market cap by shares", {10, 20}, {300, 50}, Weighting::MarketCap, std::vector<double>{75, 12.5}, false},
        {"equal value", {10, 20}, {300, 50}, Weighting::Equal, std::vector<double>{50, 25}, false},
        {"a missing share count", {10, 20}, {300, nan}, Weighting::FreeFloat, std::vector<double>{50, 25}, true},
        {"a zero share count", {10, 20}, {0, 50}, Weighting::MarketCap, std::vector<double>{50, 25}, true},
        {"a negative share count", {10, 20}, {-3, 50}, Weighting::FreeFloat, std::vector<double>{50, 25}, true},
        {"a zero price", {0, 20}, {300, 50}, Weighting::FreeFloat, std::nullopt, false},
        {"a price not a number", {nan, 20}, {300, 50}, Weighting::Equal, std::nullopt, false},
        {"no members", {}, {}, Weighting::Equal, std::nullopt, false},
        {"units too big to store", {1e-10, 20}, {1e308, 1}, Weighting::FreeFloat, std::nullopt, false},
    };
    for (const Case& c : cases) {
        auto got = units_for_level(c.prices, c.shares, c.weighting, 1000.0);
        ASSERT_EQ(got.has_value(), c.units.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->units, *c.units) << c.name;
        EXPECT_EQ(got->fallback, c.fallback) << c.name;
    }
}

TEST(IndexUnits, ShareCountByWeighting) {
    struct Case {
        Weighting weighting;
        std::optional<ShareCounts> counts;
        double expected;
    };
    const Case cases[] = {
        {Weighting::FreeFloat, ShareCounts{300, 200}, 200}, {Weighting::FreeFloat, ShareCounts{300, nan}, 300},
        {Weighting::MarketCap, ShareCounts{300, 200}, 300}, {Weighting::Equal, ShareCounts{300, 200}, nan},
        {Weighting::FreeFloat, std::nullopt, nan},
    };
    for (const Case& c : cases) {
        const double got = weighting_shares(c.weighting, c.counts);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got));
        else EXPECT_EQ(got, c.expected);
    }
}

TEST(IndexTimes, CloseAtAndCommonTimesOverGaps) {
    const std::vector<Bar> a{flat(1, 10), flat(2, 12), flat(3, 11)};
    const std::vector<Bar> b{flat(1, 20), flat(3, 22)};
    const MemberBars bars{{"A", a}, {"B", b}};
    EXPECT_TRUE(std::isnan(close_at(b, 0)));
    EXPECT_EQ(close_at(b, 2 * day), 20);  // the gap takes the last close
    EXPECT_EQ(close_at(b, 9 * day), 22);
    const std::vector<std::string> ab{"A", "B"}, ax{"A", "X"};
    EXPECT_EQ(common_bar_times(ab, bars), (std::vector<std::int64_t>{1 * day, 3 * day}));
    EXPECT_TRUE(common_bar_times(ax, bars).empty());
    EXPECT_TRUE(common_bar_times({}, bars).empty());
}

TEST(IndexTimes, HalfYearlyRebalanceDates) {
    struct Case {
        std::int64_t since, now;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {utc(2024, 3, 15), utc(2024, 4, 3), utc(2024, 4, 1)},
        {utc(2024, 4, 3), utc(2024, 9, 30), std::nullopt},
        {utc(2023, 10, 2), utc(2024, 10, 1), utc(2024, 10, 1)},
        {utc(2024, 4, 1), utc(2024, 4, 1), std::nullopt},
        {-5, 0, std::nullopt},
        // A `since` before 1970 counts as 1970 itself.
        {utc(1960, 1, 1), utc(1970, 2, 1), std::nullopt},
        {utc(1960, 1, 1), utc(1970, 4, 1), utc(1970, 4, 1)},
        {utc(2025, 1, 1), utc(2024, 1, 1), std::nullopt},
        // A moment beyond the calendar counts as 1970; the calendar's last
        // years still count as themselves.
        {0, std::numeric_limits<std::int64_t>::max(), utc(1970, 10, 1)},
        {utc(32086, 4, 1), 11'000'000 * day, utc(32086, 10, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(rebalance_instant(c.since, c.now), c.expected) << c.since;
}

// A and B trade from day 1 (B misses day 2), C starts on day 3.
struct ThreeMembers {
    std::vector<Bar> a{flat(1, 10), Bar{2 * day, 11, 14, 10, 12, 0}, flat(3, 11), flat(4, 13)};
    std::vector<Bar> b{flat(1, 20), flat(3, 22), flat(4, 24)};
    std::vector<Bar> c{flat(3, 5), flat(4, 6)};
    MemberBars bars() const { return {{"A", a}, {"B", b}, {"C", c}}; }
};

TEST(IndexBuild, YoungerMemberJoinsChainLinked) {
    const ThreeMembers m;
    IndexDef d = def_of({"A", "B", "C"}, Weighting::Equal);
    ASSERT_TRUE(build_index(d, m.bars(), {}, {}, 77));
    ASSERT_EQ(d.segments.size(), 2u);
    const Segment& s0 = d.segments[0];
    EXPECT_EQ(s0.from, from_the_start);
    EXPECT_EQ(s0.members, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(s0.units, (std::vector<double>{50, 25}));  // 500 of each at day 1
    EXPECT_EQ(s0.anchor_time, 1 * day);
    EXPECT_EQ(s0.anchors, (std::vector<double>{10, 20}));
    const Segment& s1 = d.segments[1];
    EXPECT_EQ(s1.from, 4 * day);  // the first common bar after C's first bar
    EXPECT_EQ(s1.anchor_time, 3 * day);
    EXPECT_EQ(s1.anchors, (std::vector<double>{11, 22, 5}));
    // Level 1100 at day 3, a third of it in each member.
    ASSERT_EQ(s1.units.size(), 3u);
    EXPECT_DOUBLE_EQ(s1.units[0], 1100.0 / 3 / 11);
    EXPECT_DOUBLE_EQ(s1.units[1], 1100.0 / 3 / 22);
    EXPECT_DOUBLE_EQ(s1.units[2], 1100.0 / 3 / 5);
    EXPECT_EQ(s1.made, 77);
    EXPECT_FALSE(d.equal_fallback);
    EXPECT_FALSE(d.pending);
    EXPECT_FALSE(build_index(d, m.bars(), {}, {}, 78));  // nothing new
}

TEST(IndexBuild, BarsOfTheIndex) {
    const ThreeMembers m;
    const MemberBars bars = m.bars();
    IndexDef d = def_of({"A", "B", "C"}, Weighting::Equal);
    ASSERT_TRUE(build_index(d, bars, {}, {}, 77));
    const auto got = index_bar_series(d.segments, bars, {}, from_the_start);
    ASSERT_EQ(got.size(), 4u);
    struct Row {
        double open, high, low, close;
    };
    const Row expected[] = {
        {1000, 1000, 1000, 1000},
        {1050, 1200, 1000, 1100},  // B's gap counts at its last close, 20
        {1100, 1100, 1100, 1100},
        {3820.0 / 3, 3820.0 / 3, 3820.0 / 3, 3820.0 / 3},
    };
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, std::int64_t(i + 1) * day);
        EXPECT_DOUBLE_EQ(got[i].open, expected[i].open) << i;
        EXPECT_DOUBLE_EQ(got[i].high, expected[i].high) << i;
        EXPECT_DOUBLE_EQ(got[i].low, expected[i].low) << i;
        EXPECT_DOUBLE_EQ(got[i].close, expected[i].close) << i;
        EXPECT_EQ(got[i].volume, 0.0);
    }
    // Extending a cached series gives the same bars as the full rebuild.
    for (std::int64_t since : {1 * day, 2 * day, 3 * day, 4 * day, 5 * day}) {
        std::vector<Bar> cached = got;
        cached.back().close = -1;  // the bars from `since` on are recomputed
        auto ext = index_bar_series(d.segments, bars, cached, since);
        if (since <= 4 * day) {
            ASSERT_EQ(ext.size(), got.size()) << since;
            for (std::size_t i = 0; i < ext.size(); ++i) EXPECT_EQ(ext[i].close, got[i].close) << since;
        }
    }
}

// A member's bars are the span it is given, though the buffer behind it holds
// more: past its end the member counts at its last close.
TEST(IndexBuild, AMemberIsReadWithinItsSpanOnly) {
    const std::vector<Bar> a_all{flat(1, 10), flat(2, 11), flat(3, 99)};
    const std::vector<Bar> b{flat(1, 20), flat(2, 21), flat(3, 22)};
    const MemberBars bars{{"A", std::span<const Bar>(a_all).first(2)}, {"B", b}};
    const std::vector<Segment> segments{Segment{from_the_start, {"A", "B"}, {1.0, 1.0}, 0, {}, 0}};
    const auto got = index_bar_series(segments, bars, {}, from_the_start);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].close, 30);
    EXPECT_EQ(got[1].close, 32);
    EXPECT_EQ(got[2].time, 3 * day);
    EXPECT_EQ(got[2].open, 33);
    EXPECT_EQ(got[2].close, 33);
}

TEST(IndexBuild, MembersWithoutDataOrShareCounts) {
    const ThreeMembers m;
    MemberBars bars = m.bars();
    // A member whose history came back empty is left out, the others are built.
    IndexDef d = def_of({"A", "B", "D"}, Weighting::Equal);
    const std::vector<std::string> left_out{"D"};
    ASSERT_TRUE(build_index(d, bars, {}, left_out, 1));
    EXPECT_EQ(d.segments.back().members, (std::vector<std::string>{"A", "B"}));
    // One whose history hasn't arrived yet holds the index back.
    IndexDef waiting = def_of({"A", "B", "D"}, Weighting::Equal);
    EXPECT_FALSE(build_index(waiting, bars, {}, {}, 1));
    EXPECT_TRUE(waiting.segments.empty());
    // Share-weighted indices wait for every answer, then fall back to equal
    // value when a count is missing.
    IndexDef ff = def_of({"A", "B"}, Weighting::FreeFloat);
    MemberShares shares{{"A", ShareCounts{100, 40}}};
    EXPECT_FALSE(build_index(ff, bars, shares, {}, 1));
    shares["B"] = std::nullopt;
    ASSERT_TRUE(build_index(ff, bars, shares, {}, 1));
    EXPECT_EQ(ff.segments[0].units, (std::vector<double>{50, 25}));
    EXPECT_TRUE(ff.equal_fallback);
    // With both counts, free float decides: 40 x 10 and 10 x 20 make 600.
    IndexDef by_ff = def_of({"A", "B"}, Weighting::FreeFloat);
    shares["B"] = ShareCounts{nan, 10};
    shares["B"]->shares = 99;
    ASSERT_TRUE(build_index(by_ff, bars, shares, {}, 1));
    EXPECT_DOUBLE_EQ(by_ff.segments[0].units[0], 40 * 1000.0 / 600);
    EXPECT_DOUBLE_EQ(by_ff.segments[0].units[1], 10 * 1000.0 / 600);
    EXPECT_FALSE(by_ff.equal_fallback);
    // Every member left out: nothing to build.
    IndexDef none = def_of({"A"}, Weighting::Equal);
    none.off = {"A"};
    EXPECT_FALSE(build_index(none, bars, {}, {}, 1));
}

TEST(IndexBuild, RebalanceKeepsTheLevelAndFailsWhole) {
    ThreeMembers m;
    IndexDef d = def_of({"A", "B", "C"}, Weighting::Equal);
    ASSERT_TRUE(build_index(d, m.bars(), {}, {}, 77));
    const std::vector<Segment> before = d.segments;
    // A bad close where the new segment would link: nothing changes, the
    // segment it would replace included.
    ThreeMembers bad = m;
    bad.c[0].close = 0;
    d.pending = true;
    EXPECT_FALSE(build_index(d, bad.bars(), {}, {}, 78));
    ASSERT_EQ(d.segments.size(), before.size());
    EXPECT_EQ(d.segments[1].units, before[1].units);
    EXPECT_TRUE(d.pending);
    // With good prices the asked-for rebalance replaces the last segment at the same level.
    ASSERT_TRUE(build_index(d, m.bars(), {}, {}, 79));
    ASSERT_EQ(d.segments.size(), 2u);
    EXPECT_EQ(d.segments[1].from, 4 * day);
    EXPECT_EQ(d.segments[1].made, 79);
    EXPECT_FALSE(d.pending);
}

// At the half-yearly date the index links a new segment at the first common
// bar from that date on; before any bar reaches the date it waits.
TEST(IndexBuild, TheHalfYearlyDateLinksANewSegment) {
    const std::int64_t d0 = utc(2024, 3, 18) / day;
    std::vector<Bar> a, b;
    for (std::int64_t d = d0; d < d0 + 19; ++d) {
        a.push_back(flat(d, 10.0 + double(d - d0)));
        b.push_back(flat(d, 20));
    }
    const MemberBars all{{"A", a}, {"B", b}};
    const MemberBars before_date{{"A", std::span<const Bar>(a).first(10)}, {"B", std::span<const Bar>(b).first(10)}};
    for (const bool reached : {true, false}) {
        SCOPED_TRACE(reached ? "bars past the date" : "no bar on or after the date");
        IndexDef d = def_of({"A", "B"}, Weighting::Equal);
        ASSERT_TRUE(build_index(d, all, {}, {}, utc(2024, 3, 20)));
        ASSERT_EQ(d.segments.size(), 1u);
        const bool built = build_index(d, reached ? all : before_date, {}, {}, utc(2024, 4, 5));
        EXPECT_EQ(built, reached);
        ASSERT_EQ(d.segments.size(), reached ? 2u : 1u);
        if (reached) {
            EXPECT_EQ(d.segments[1].from, utc(2024, 4, 1));
            EXPECT_EQ(d.segments[1].made, utc(2024, 4, 5));
        }
    }
}

// A rebalance links after the bar before its start: with common bars a
// millisecond apart, the new segment still starts at the start itself.
TEST(IndexBuild, ARebalanceStartsAtItsStartThoughABarLiesAMillisecondBefore) {
    const std::vector<Bar> a{flat(1, 10), Bar{2 * day - 1, 11, 11, 11, 11, 0}, flat(2, 12)};
    const std::vector<Bar> b{flat(1, 20), Bar{2 * day - 1, 21, 21, 21, 21, 0}, flat(2, 22)};
    const MemberBars bars{{"A", a}, {"B", b}};
    IndexDef d = def_of({"A", "B"}, Weighting::Equal);
    ASSERT_TRUE(build_index(d, bars, {}, {}, 5));
    d.pending = true;
    ASSERT_TRUE(build_index(d, bars, {}, {}, 6));
    ASSERT_EQ(d.segments.size(), 2u);
    EXPECT_EQ(d.segments[1].from, 2 * day);
    EXPECT_EQ(d.segments[1].anchor_time, 2 * day - 1);
    EXPECT_EQ(d.segments[1].anchors, (std::vector<double>{11, 21}));
}

// A segment with a member that has no bars yields none, and the next
// segment's bars begin at its own `from`, even when the first covers a
// single day.
TEST(IndexBuild, ASegmentWithoutItsMembersBarsYieldsNoneAndTheNextBeginsAtItsFrom) {
    const std::vector<Bar> a{flat(1, 10), flat(2, 11), flat(3, 12)};
    const MemberBars bars{{"A", a}};
    const std::vector<Segment> segments{Segment{from_the_start, {"X", "A"}, {1.0, 1.0}, 0, {}, 0},
                                        Segment{2 * day, {"A"}, {2.0}, day, {10}, 0}};
    const auto got = index_bar_series(segments, bars, {}, from_the_start);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].time, 2 * day);
    EXPECT_EQ(got[0].close, 22);
    EXPECT_EQ(got[1].time, 3 * day);
    EXPECT_EQ(got[1].close, 24);
}

TEST(IndexBuild, RestatedHistoryRescalesUnits) {
    ThreeMembers m;
    IndexDef d = def_of({"A", "B"}, Weighting::Equal);
    ASSERT_TRUE(build_index(d, m.bars(), {}, {}, 1));
    ThreeMembers split = m;
    for (Bar& b : split.a) b.close /= 2;  // 10 becomes 5 at the link time
    ASSERT_TRUE(build_index(d, split.bars(), {}, {}, 2));
    EXPECT_EQ(d.segments[0].units[0], 100);
    EXPECT_EQ(d.segments[0].anchors[0], 5);
    ThreeMembers small = split;
    small.a[0].close = 4.95;  // within 2 %: left alone
    EXPECT_FALSE(build_index(d, small.bars(), {}, {}, 3));
    EXPECT_EQ(d.segments[0].units[0], 100);
}

}  // namespace
}  // namespace orv::engine::indices::series_tests
