// When the shown market overview asks again for its data and its tiles' prices.
#include "app/overview/overview_refresh.hpp"
#include "data/overview/records.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::app {
namespace {

using data::MarketScope;
using namespace std::chrono_literals;

// 2024-06-10 (a Monday) 10:00 UTC = 06:00 in New York (pre-market); 2024-06-08 is a Saturday.
constexpr std::int64_t kMondayPreMarket = 1'718'013'600'000;
// In Unix milliseconds, 46 hours before the Monday above: 12:00 UTC, or 17:30 in India.
constexpr std::int64_t kSaturdayNoon = 1'717'848'000'000;

// A hub state that holds one market's overview and nothing asked for, failed or under way. By
// default one tile has a quote symbol and one has none, so price requests also show that the
// second is skipped.
HubEventsState with_data(MarketScope m, std::int64_t fetched_at, std::vector<std::string> quote_symbols = {"A", ""}) {
    HubEventsState s;
    auto d = std::make_shared<data::OverviewData>();
    d->fetched_at = fetched_at;
    for (auto& q : quote_symbols) {
        data::OverviewItem it;
        it.quote_symbol = std::move(q);
        d->items.push_back(std::move(it));
    }
    s.overview_data[m] = d;
    return s;
}

TEST(OverviewRefresh, TheTilesPricesAreAskedForByTheirQuoteSymbolsInOrder) {
    struct Case {
        std::vector<std::string> quote_symbols;
        std::vector<std::string> asked;
    } cases[] = {
        {{}, {}},
        {{"", ""}, {}},
        {{"NASDAQ:AAPL", "", "NYSE:IBM"}, {"NASDAQ:AAPL", "NYSE:IBM"}},
        {{"NYSE:IBM", "NYSE:IBM"}, {"NYSE:IBM", "NYSE:IBM"}},
    };
    // Tiles without a quote symbol are skipped, while order and repeats are kept: two tiles of one
    // symbol ask for it twice.
    for (const auto& c : cases) {
        std::vector<data::OverviewItem> rows(c.quote_symbols.size());
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].quote_symbol = c.quote_symbols[i];
        EXPECT_EQ(overview_row_symbols(rows), c.asked) << c.quote_symbols.size();
    }
}

TEST(OverviewRefresh, CryptoAgesOutAfterThreeMinutesAndAFailureCoolsDown) {
    // Two clocks are in play: the age of the data is counted in wall-clock milliseconds, failures
    // and requests on the steady clock.
    const Instant now = std::chrono::steady_clock::now();
    const std::int64_t t = kMondayPreMarket;
    EXPECT_FALSE(plan_overview_refresh(with_data(MarketScope::Crypto, t - 179'000), MarketScope::Crypto, t, now)
                     .request_overview);
    // The limit itself counts as old: 179 s is still fresh, 180 s is not.
    EXPECT_TRUE(plan_overview_refresh(with_data(MarketScope::Crypto, t - 180'000), MarketScope::Crypto, t, now)
                    .request_overview);
    HubEventsState failed;
    failed.overview_failed_at[MarketScope::Crypto] = now - 10s;
    const auto plan = plan_overview_refresh(failed, MarketScope::Crypto, t, now);
    EXPECT_FALSE(plan.request_overview);
    // A failure blocks the next request for 30 s. Ten have passed, so the window wakes in 20 to
    // try again.
    EXPECT_NEAR(plan.repaint_after_s, 20.0, 0.01);
    failed.overview_failed_at[MarketScope::Crypto] = now - 31s;
    EXPECT_TRUE(plan_overview_refresh(failed, MarketScope::Crypto, t, now).request_overview);
    HubEventsState empty;
    // A request under way holds back another one even though there is no data yet.
    empty.overview_in_flight[MarketScope::Crypto] = 4;
    EXPECT_FALSE(plan_overview_refresh(empty, MarketScope::Crypto, t, now).request_overview);
    // Its answer wakes the window: no frame is asked for meanwhile.
    EXPECT_EQ(plan_overview_refresh(empty, MarketScope::Crypto, t, now).repaint_after_s,
              std::numeric_limits<double>::infinity());
}

TEST(OverviewRefresh, TilePricesEveryThirtySecondsWhileTrading) {
    const Instant now = std::chrono::steady_clock::now();
    HubEventsState s = with_data(MarketScope::Us, kMondayPreMarket - 10'000);
    auto plan = plan_overview_refresh(s, MarketScope::Us, kMondayPreMarket, now);
    ASSERT_TRUE(plan.day_prices);
    EXPECT_EQ(*plan.day_prices, std::vector<std::string>{"A"});
    // With prices due now, the next look comes after one second.
    EXPECT_EQ(plan.repaint_after_s, 1.0);
    s.overview_prices_asked_at[MarketScope::Us] = now - 10s;
    plan = plan_overview_refresh(s, MarketScope::Us, kMondayPreMarket, now);
    EXPECT_FALSE(plan.day_prices);
    // 20 s remain of the prices' 30. The overview itself is due in 170, and the sooner of the two
    // sets the wake-up.
    EXPECT_NEAR(plan.repaint_after_s, 20.0, 0.01);
    // Without the time of asking, only the request under way can hold the prices back.
    s.overview_prices_asked_at.clear();
    s.overview_prices_in_flight[MarketScope::Us] = 9;
    plan = plan_overview_refresh(s, MarketScope::Us, kMondayPreMarket, now);
    EXPECT_FALSE(plan.day_prices);
    EXPECT_EQ(plan.repaint_after_s, 180.0 - 10.0);  // the overview's own refresh; the prices' answer wakes the window
}

TEST(OverviewRefresh, AClosedMarketWakesOnceAMinute) {
    const Instant now = std::chrono::steady_clock::now();
    // The data is an hour old, far beyond the three minutes of an open market, yet it is kept
    // because nothing trades on a Saturday.
    const auto plan = plan_overview_refresh(with_data(MarketScope::India, kSaturdayNoon - 3'600'000),
                                            MarketScope::India, kSaturdayNoon, now);
    EXPECT_FALSE(plan.request_overview);
    EXPECT_FALSE(plan.day_prices);
    EXPECT_EQ(plan.repaint_after_s, 60.0);
    // With no data at all the overview is asked for even while the market is closed, or the map
    // would stay empty until it opens.
    EXPECT_TRUE(plan_overview_refresh(HubEventsState{}, MarketScope::India, kSaturdayNoon, now).request_overview);
}

TEST(OverviewRefresh, OverviewRequestsAreSpacedNinetySeconds) {
    // The handles get the sending end for requests and the receiving end for events; the test
    // keeps the other ends and counts what arrives on rx.
    auto [tx, rx] = base::make_channel<data::HubRequest>();
    auto [etx, erx] = base::make_channel<data::HubEvent>();
    std::optional<data::HubHandles> handles = data::HubHandles{std::move(tx), std::move(erx)};
    OverviewRefreshState state;
    HubEventsState hub;
    const Instant now = std::chrono::steady_clock::now();
    request_market_overview(state, hub, handles, MarketScope::India, now);
    // Dropped, and it must not restart the interval: the next call is 90 s after the first but
    // only 1 s after this one.
    request_market_overview(state, hub, handles, MarketScope::India, now + 89s);
    request_market_overview(state, hub, handles, MarketScope::India, now + 90s);
    int sent = 0;
    while (auto r = rx.try_recv()) sent += std::holds_alternative<data::req::LoadMarketOverview>(*r);
    EXPECT_EQ(sent, 2);
    // The number of the latest request. The dropped call used none up, and the unanswered first
    // request did not stop the second.
    EXPECT_EQ(hub.overview_in_flight.at(MarketScope::India), 2u);
}

}  // namespace
}  // namespace orv::app
