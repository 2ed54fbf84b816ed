#include "data/expr_source.hpp"

#include "data/builder.hpp"

#include "tests/data/fake_source.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/standing_clock.hpp"

#include <atomic>
#include <future>
#include <stop_token>

#include <gtest/gtest.h>

namespace orv::data {
namespace {

using test::bar;
using test::FakeSource;

std::shared_ptr<ExpressionSource> make(std::vector<IndexSegment> segs, std::vector<std::shared_ptr<FakeSource>> fakes) {
    auto src = build_expression_source(segs, true);
    std::vector<ExpressionSegment> segments;
    for (auto& s : src->segments()) segments.push_back({s.used, s.tree.clone(), s.start});
    std::vector<ExpressionComponent> comps;
    for (std::size_t i = 0; i < src->components().size(); ++i) comps.push_back({src->components()[i].symbol, fakes[i]});
    return std::make_shared<ExpressionSource>(std::move(segments), std::move(comps), true, data_source_for);
}

TEST(ExpressionSource, AlignsBarsAndCarriesCloses) {
    auto a = std::make_shared<FakeSource>();
    auto b = std::make_shared<FakeSource>();
    a->bars = {bar(1, 10), bar(2, 20), bar(3, 30)};
    b->bars = {bar(2, 2), bar(3, 3), bar(4, 5)};
    auto src = make({{std::numeric_limits<std::int64_t>::min(), "A/B"}}, {a, b});
    auto r = src->since({}, {1, core::TimeUnit::Minute}, 0);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].time, 2);
    EXPECT_EQ((*r)[0].close, 10.0);
    EXPECT_EQ((*r)[2].time, 4);
    EXPECT_EQ((*r)[2].close, 6.0);  // A's close at 3 stands in as a flat bar
    EXPECT_EQ((*r)[2].volume, 0.0);
}

TEST(ExpressionSource, DemoComponentsRefuseAZeroCountTimeframe) {
    auto src = build_expression_source({{std::numeric_limits<std::int64_t>::min(), "NASDAQ:AAPL/NASDAQ:MSFT"}}, true);
    ASSERT_TRUE(src);
    const core::Timeframe tf{0, core::TimeUnit::Minute};
    auto latest = src->latest({}, tf, 10);
    ASSERT_FALSE(latest);
    EXPECT_EQ(latest.error().kind, FetchError::Kind::Failed);
    EXPECT_FALSE(src->since({}, tf, 0));
    EXPECT_FALSE(src->before({}, tf, 0, 10));
    EXPECT_FALSE(src->stream({}, tf, [](StreamItem&) { return false; }));
}

TEST(ExpressionSource, SegmentsSwitchAtTheirStart) {
    std::vector<ExpressionSegment> segs;
    auto p1 = parse_expression("A");
    auto p2 = parse_expression("2*B");
    std::vector<std::size_t> m2{1};
    remap_expression_symbols(p2->root, m2);
    segs.push_back({{0}, std::move(p1->root), 10});
    segs.push_back({{1}, std::move(p2->root), 20});
    std::vector<std::vector<Bar>> lists{{bar(5, 1), bar(10, 2), bar(19, 3), bar(20, 4)}, {bar(15, 7), bar(20, 8)}};
    auto out = assemble_expression_bars(segs, lists);
    std::vector<std::pair<std::int64_t, double>> got;
    for (auto& b : out) got.push_back({b.time, b.close});
    // Before the first start the first segment applies; at 15 only B (unused then) has a bar.
    EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, double>>{{5, 1}, {10, 2}, {19, 3}, {20, 16}}));
}

TEST(ExpressionSource, DivisionByZeroDropsTheBarAndHighLowSpanAllFour) {
    std::vector<ExpressionSegment> segs;
    auto p = parse_expression("A/B");
    segs.push_back({{0, 1}, std::move(p->root), 0});
    std::vector<std::vector<Bar>> lists{{Bar{1, 10, 12, 8, 11, 0}, Bar{2, 1, 1, 1, 1, 0}, Bar{3, 9, 9, 9, 9, 0}},
                                        {Bar{1, 1, 4, 1, 1, 0}, Bar{2, 0, 0, 0, 0, 0}, Bar{3, 3, 3, 3, 3, 0}}};
    auto out = assemble_expression_bars(segs, lists);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].open, 10.0);
    EXPECT_EQ(out[0].high, 11.0);  // the evaluated high (12/4) is the smallest value; the close is the largest
    EXPECT_EQ(out[0].low, 3.0);
    EXPECT_EQ(out[1].time, 3);
}

TEST(ExpressionSource, FirstFailingComponentDecides) {
    auto a = std::make_shared<FakeSource>();
    auto b = std::make_shared<FakeSource>();
    auto c = std::make_shared<FakeSource>();
    b->fail = FetchError::failed("Kraken: unexpected reply");
    c->fail = FetchError::unreachable();
    auto src = make({{0, "X + Y + Z"}}, {a, b, c});
    auto r = src->before({}, {1, core::TimeUnit::Minute}, 100, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FetchError::failed("Y: Kraken: unexpected reply"));
    auto src2 = make({{0, "Z + Y"}}, {c, b});
    EXPECT_EQ(src2->since({}, {1, core::TimeUnit::Minute}, 0).error(), FetchError::unreachable());
}

TEST(ExpressionSource, TimeframesAreTheCommonOnesAndNoWeeksForIndices) {
    auto a = std::make_shared<FakeSource>();
    auto b = std::make_shared<FakeSource>();
    using TU = core::TimeUnit;
    a->served = {{1, TU::Minute}, {5, TU::Minute}, {1, TU::Hour}, {1, TU::Day}, {1, TU::Week}};
    b->served = {{1, TU::Hour}, {1, TU::Day}, {1, TU::Week}, {1, TU::Minute}};
    auto one = make({{0, "A/B"}}, {a, b});
    EXPECT_EQ(one->timeframes(),
              (std::vector<core::Timeframe>{{1, TU::Minute}, {1, TU::Hour}, {1, TU::Day}, {1, TU::Week}}));
    auto two = make({{0, "A/B"}, {5, "A*B"}}, {a, b});
    EXPECT_EQ(two->timeframes(), (std::vector<core::Timeframe>{{1, TU::Minute}, {1, TU::Hour}, {1, TU::Day}}));
}

TEST(ExpressionSource, LiveStreamWaitsForEveryComponent) {
    auto a = std::make_shared<FakeSource>();
    auto b = std::make_shared<FakeSource>();
    // A fails after its bar and retries later; B stays connected, so the stream goes on.
    a->streams.push_back({{bar(60, 10)}, FetchError::failed("gone"), {}, false});
    b->streams.push_back({{bar(120, 5)}, std::nullopt, {}, true});
    auto src = make({{0, "A/B"}}, {a, b});
    std::vector<Bar> updates;
    int idles = 0;
    auto r = src->stream({}, {1, core::TimeUnit::Minute}, [&](StreamItem& item) {
        if (item.kind == StreamItem::Kind::Update) updates.push_back(item.bar);
        else if (item.kind == StreamItem::Kind::Idle) ++idles;
        return idles < 1;  // stop at the first quiet 250 ms
    });
    EXPECT_TRUE(r);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().time, 120);
    EXPECT_EQ(updates.back().close, 2.0);
}

// The expression's stream ends its components' streams when it ends, even
// one in the middle of a pause: the pause's clock never moves, and a sleep
// not ended by the stop outlasts the test.
TEST(ExpressionSource, EndingTheStreamEndsAComponentsPause) {
    const orv::test::StandingClock standing;
    auto a = std::make_shared<test::PausingSource>(standing);
    auto b = std::make_shared<FakeSource>();
    b->streams.push_back({{bar(120, 5)}, std::nullopt, {}, true});
    auto src = make({{0, "A/B"}}, {a, b});
    auto streaming = std::async(std::launch::async, [&] {
        return src->stream({}, {1, core::TimeUnit::Minute}, [&](StreamItem& item) {
            return item.kind != StreamItem::Kind::Idle || standing.sleeps() < 1;
        });
    });
    ASSERT_EQ(streaming.wait_for(orv::test::kHangDeadline), std::future_status::ready);
    EXPECT_TRUE(streaming.get());
    EXPECT_EQ(a->stream_calls, 1);
}

// A sink that keeps a stop ends the stream by that stop alone: this sink
// never answers an item with "stop", and the components only ever pause on a
// clock that never moves, so a stream that did not wait on the stop itself
// would run until the test gives up on it.
TEST(ExpressionSource, TheSinksStopEndsTheStream) {
    struct Case {
        const char* name;
        bool stopped_first;  // else stopped while both components pause
    };
    const Case cases[] = {{"stopped before streaming", true}, {"stopped while waiting", false}};
    for (const Case& c : cases) {
        const orv::test::StandingClock standing;
        auto a = std::make_shared<test::PausingSource>(standing);
        auto b = std::make_shared<test::PausingSource>(standing);
        auto src = make({{0, "A/B"}}, {a, b});
        std::stop_source sink_stop;
        if (c.stopped_first) sink_stop.request_stop();
        std::atomic<bool> give_up{false};
        std::atomic<int> asks{0};
        auto streaming = std::async(std::launch::async, [&] {
            return src->stream({}, {1, core::TimeUnit::Minute}, [&](StreamItem& item) {
                if (item.kind != StreamItem::Kind::AskStop) return !give_up.load();
                ++asks;
                return answer_ask_stop(item, sink_stop.get_token());
            });
        });
        if (!c.stopped_first) {
            ASSERT_TRUE(orv::test::wait_until([&] { return standing.sleeps() >= 2; })) << c.name;
            sink_stop.request_stop();
        }
        const bool ended = streaming.wait_for(orv::test::kHangDeadline) == std::future_status::ready;
        give_up = true;  // lets a stream that missed the stop end at its next quiet look
        EXPECT_TRUE(ended) << c.name;
        EXPECT_TRUE(streaming.get()) << c.name;
        EXPECT_EQ(asks.load(), 1) << c.name;
        const int started = c.stopped_first ? 0 : 1;
        EXPECT_EQ(a->stream_calls.load(), started) << c.name;
        EXPECT_EQ(b->stream_calls.load(), started) << c.name;
    }
}

}  // namespace
}  // namespace orv::data
