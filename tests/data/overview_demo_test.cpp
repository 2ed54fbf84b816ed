// Demo mode of the overview, movers and news: the same answer twice, whole
// universes, and the hub answering every request without a network.
#include "base/clock.hpp"
#include "data/constituents.hpp"
#include "data/demo.hpp"
#include "data/hub.hpp"
#include "data/overview/demo_overview.hpp"
#include "data/overview/movers.hpp"
#include "data/overview/news.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

namespace orv::data {
namespace {

using namespace std::chrono_literals;

// 2024-06-10 14:00 UTC (10:00 in New York: the regular session) and 09:00 UTC (05:00: pre-market).
constexpr std::int64_t kDemoRegular = 1'718'028'000'000;
constexpr std::int64_t kDemoPreMarket = 1'718'010'000'000;

bool same_item(const OverviewItem& a, const OverviewItem& b) {
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    for (std::size_t k = 0; k < a.returns.size(); ++k)
        if (!same(a.returns[k], b.returns[k])) return false;
    return *a.symbol == *b.symbol && a.name == b.name && a.sector == b.sector && a.sparkline == b.sparkline &&
           same(a.size, b.size) && same(a.price, b.price) && a.ext_phase == b.ext_phase;
}

TEST(DemoOverview, IsTheSameTwice) {
    for (OverviewMarket m : {OverviewMarket::Us, OverviewMarket::India, OverviewMarket::Crypto}) {
        const OverviewData a = demo_overview(m, kDemoRegular);
        const OverviewData b = demo_overview(m, kDemoRegular);
        ASSERT_EQ(a.items.size(), b.items.size());
        for (std::size_t i = 0; i < a.items.size(); ++i) EXPECT_TRUE(same_item(a.items[i], b.items[i])) << i;
        EXPECT_EQ(a.source, "Demo");
        EXPECT_EQ(a.size_basis, SizeBasis::MarketCap);
    }
}

// Sizes keep from day to day; a price is the symbol's one price at the
// instant, with the day's change from the price as the day began.
TEST(DemoOverview, SizesKeepFromDayToDayAndPricesAreTheSymbolsOwn) {
    const OverviewData today = demo_overview(OverviewMarket::Us, kDemoRegular);
    const OverviewData later = demo_overview(OverviewMarket::Us, kDemoRegular + 3 * 86'400'000);
    ASSERT_EQ(today.items.size(), later.items.size());
    for (std::size_t i = 0; i < today.items.size(); ++i) {
        EXPECT_EQ(today.items[i].size, later.items[i].size);
        EXPECT_EQ(today.items[i].price, demo_live_price(*today.items[i].symbol, kDemoRegular));
        EXPECT_EQ(later.items[i].price, demo_live_price(*later.items[i].symbol, kDemoRegular + 3 * 86'400'000));
        const auto [last, opened] = demo_quote(*today.items[i].symbol, kDemoRegular);
        EXPECT_NEAR(today.items[i].returns[0], (last / opened - 1.0) * 100.0, 1e-9) << today.items[i].symbol->id;
    }
}

// Every tile has each period the map offers, 1Y and YTD too (more than a
// year and a day of daily closes), and its history is the one its demo chart
// shows: the map's returns and sparkline are the chart's, whose moves are
// those of a market, not -98% over six months.
TEST(DemoOverview, EveryPeriodIsToldFromTheSymbolsOneHistory) {
    for (OverviewMarket m : {OverviewMarket::Us, OverviewMarket::India, OverviewMarket::Crypto}) {
        const OverviewData data = demo_overview(m, kDemoRegular);
        ASSERT_FALSE(data.items.empty());
        for (const OverviewItem& it : data.items) {
            for (std::size_t k = 0; k < it.returns.size(); ++k)
                EXPECT_TRUE(std::isfinite(it.returns[k])) << it.symbol->id << " period " << k;
            EXPECT_GT(it.returns[4], -60.0) << it.symbol->id << " over six months";
            EXPECT_LT(std::fabs(it.returns[2]), 40.0) << it.symbol->id << " over a month";
        }
    }
    const OverviewData us = demo_overview(OverviewMarket::Us, kDemoRegular);
    for (const OverviewItem& it : us.items) {
        if (it.symbol->id != "NASDAQ:NVDA") continue;
        std::vector<double> closes;
        for (const Bar& b : demo_series(*it.symbol, {1, core::TimeUnit::Day}, 400, kDemoRegular))
            closes.push_back(b.close);
        ASSERT_GE(closes.size(), 367u);
        EXPECT_EQ(it.sparkline, sparkline_points(closes));
        return;
    }
    ADD_FAILURE() << "NVDA is in the demo's U.S. map";
}

TEST(DemoOverview, UniversesAndKnownSizes) {
    const OverviewData us = demo_overview(OverviewMarket::Us, kDemoRegular);
    EXPECT_EQ(us.items.size(), sp500_constituents(builtin_sp500_csv()).size());
    EXPECT_EQ(us.currency, "USD");
    for (const OverviewItem& it : us.items) {
        if (it.name == "Nvidia") {
            EXPECT_EQ(it.size, 4.5e12);
        }
        EXPECT_GE(it.size, 0.12 * 30e9 - 1);
        EXPECT_EQ(it.ext_phase, core::ExtendedPhase::Outside);  // the regular session
        for (float c : it.sparkline) EXPECT_GE(c, 0.01f);
        EXPECT_EQ(it.sparkline.size(), 66u);
    }
    const OverviewData india = demo_overview(OverviewMarket::India, kDemoRegular);
    EXPECT_EQ(india.items.size(), nifty500_constituents(builtin_nifty500_csv()).size());
    EXPECT_EQ(india.currency, "INR");
    for (const OverviewItem& it : india.items) EXPECT_EQ(it.ext_phase, core::ExtendedPhase::Outside);
}

TEST(DemoOverview, CryptoHasOneTilePerCoin) {
    const OverviewData c = demo_overview(OverviewMarket::Crypto, kDemoRegular);
    ASSERT_EQ(c.items.size(), 150u);
    EXPECT_EQ(c.items[0].symbol->id, "BINANCE:BTCUSDT");
    EXPECT_EQ(c.items[0].sector, "Bitcoin and payments");
    EXPECT_EQ(c.items[0].size, 1.5e12);
    EXPECT_EQ(c.currency, "USD");
    std::set<std::string> ids;
    for (const OverviewItem& it : c.items) EXPECT_TRUE(ids.insert(it.symbol->id).second) << it.symbol->id;
}

TEST(DemoOverview, PreMarketMarksEveryUsTile) {
    const OverviewData us = demo_overview(OverviewMarket::Us, kDemoPreMarket);
    for (const OverviewItem& it : us.items) {
        ASSERT_EQ(it.ext_phase, core::ExtendedPhase::PreMarket);
        EXPECT_LE(std::fabs(it.ext_price / it.price - 1.0), 0.025);
    }
}

// Each row shows its symbol's one price and day change; the lists order them.
TEST(DemoMovers, ListsOrderTheTenRows) {
    const base::ManualClock clock{kDemoRegular};
    OverviewConfig config;
    config.clock = &clock;
    for (MoverList list : {MoverList::Gainers, MoverList::Losers, MoverList::MostActive}) {
        for (MoverMarket m : {MoverMarket::Crypto, MoverMarket::Us, MoverMarket::India}) {
            auto rows = load_movers(m, list, true, config);
            ASSERT_TRUE(rows);
            ASSERT_EQ(rows->rows.size(), 10u);
            for (std::size_t i = 0; i < rows->rows.size(); ++i) {
                const MoverRow& r = rows->rows[i];
                const auto [last, opened] = demo_quote(r.symbol, kDemoRegular);
                EXPECT_EQ(r.price, last) << r.symbol.id;
                EXPECT_NEAR(r.change_pct, (last / opened - 1.0) * 100.0, 1e-9) << r.symbol.id;
                if (i == 0) continue;
                const MoverRow& before = rows->rows[i - 1];
                const bool ordered = list == MoverList::Gainers  ? before.change_pct >= r.change_pct
                                     : list == MoverList::Losers ? before.change_pct <= r.change_pct
                                                                 : before.price * before.volume >= r.price * r.volume;
                EXPECT_TRUE(ordered) << r.symbol.id;
            }
        }
    }
}

TEST(DemoNews, SixSampleHeadlines) {
    core::Symbol s;
    s.id = "NASDAQ:AAPL";
    const auto items = demo_news(s, kDemoRegular);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].title, "Sample headline 1 about AAPL");
    EXPECT_EQ(items[5].published_ms, kDemoRegular - 5 * 3'600'000);
    EXPECT_EQ(items[2].source, "Demo");
}

// The hub in demo mode answers every request kind of this family.
TEST(DemoHub, EveryRequestGetsData) {
    test::TempDir dir;
    auto [rtx, rrx] = base::make_channel<HubRequest>();
    auto [etx, erx] = base::make_channel<HubEvent>();
    HubEventSink sink{std::move(etx), std::make_shared<std::function<void()>>([] {}), nullptr};
    std::thread hub([folder = dir.path() / "cache", rx = std::move(rrx), sink = std::move(sink)]() mutable {
        run_hub_loop(folder, true, std::move(rx), std::move(sink), std::nullopt);
    });
    core::Symbol aapl;
    aapl.id = "NASDAQ:AAPL";
    send_hub_request(rtx, req::LoadMovers{1, 0, 0});
    send_hub_request(rtx, req::LoadNews{aapl, 2});
    send_hub_request(rtx, req::LoadMarketOverview{3, MarketScope::Crypto});
    bool movers = false, news = false, overview = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!(movers && news && overview) && std::chrono::steady_clock::now() < deadline) {
        std::optional<HubEvent> e;
        if (erx.recv_for(20ms, e) != base::RecvStatus::Value) continue;
        if (auto* m = std::get_if<ev::Movers>(&*e)) movers = m->rows && m->rows->rows.size() == 10 && !m->error;
        if (auto* n = std::get_if<ev::News>(&*e)) news = n->rows && n->rows->items.size() == 6;
        if (auto* o = std::get_if<ev::MarketOverview>(&*e)) overview = o->data && o->data->items.size() == 150;
    }
    rtx = {};
    hub.join();
    EXPECT_TRUE(movers);
    EXPECT_TRUE(news);
    EXPECT_TRUE(overview);
}

}  // namespace
}  // namespace orv::data
