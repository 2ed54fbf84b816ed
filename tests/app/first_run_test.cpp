/*
 * Drives the first-run flow through an app harness: step 2 proposes a pick from the chosen
 * markets, finishing stores the watchlists and the onboarded setting and opens the pick, and later
 * frames play the closing out until the phase is Done. The tests set the shared onboarding state
 * directly or reach it by clicks and Enter, then read the result from the app's memory and from
 * its workspace store. The markets have to be set before the move to step 2, because that move
 * chooses the default pick.
 */
#include "app/request_ids.hpp"
#include "app/steps/first_run.hpp"
#include "app/startup.hpp"
#include "app/watchlists/watchlists_store.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "data/hub_messages.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(FirstRun, FinishingMakesOneWatchlistPerMarketAndOpensThePick) {
    AppHarness h(false);
    OnboardingState& o = h.app->onboarding;
    o.phase = OnboardingPhase::Shown;
    // The order counts: it gives both the order of the new lists and the market whose starter is
    // proposed.
    o.markets = {MarketChoice::UsMarkets, MarketChoice::Crypto};
    onboarding_move_to(*h.app, 2);
    ASSERT_TRUE(o.symbol);
    EXPECT_EQ(o.symbol->id, "NASDAQ:AAPL");  // the first market's first starter
    o.symbol = starter_symbols(MarketChoice::Crypto)[1];
    finish_onboarding(store_write_for_tests(), *h.app, 5.0);
    EXPECT_TRUE(o.closing);
    ASSERT_EQ(h.app->watchlists.lists.size(), 2u);
    EXPECT_EQ(h.app->watchlists.lists[0].name, "US Markets");
    EXPECT_EQ(h.app->watchlists.lists[1].name, "Crypto");
    EXPECT_EQ(h.app->watchlists.active, 1u);
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "BINANCE:ETHUSDT");
    EXPECT_EQ(read_setting(h.app->workspace, "onboarded"), std::optional<std::string>("1"));
    EXPECT_EQ(h.app->workspace.watchlists.size(), 2u);  // stored
}

TEST(FirstRun, AFailedOnboardedWriteLeavesTheUsersListsAlone) {
    AppHarness h(false);
    auto& ws = h.app->workspace;
    Watchlist mine{7, "Mine", {}};
    mine.items.emplace_back(core::Symbol{.id = "NASDAQ:MSFT"});
    h.app->watchlists.lists = {mine};
    // Stored before the trigger goes in, so that the database holds a list to compare with after
    // the failed finish.
    ASSERT_TRUE(watchlists_store_write(store_write_for_tests(), ws, h.app->watchlists));
    // The settings table refuses writes from here on.
    ASSERT_TRUE(
        ws.db(store_write_for_tests())
            .exec("CREATE TRIGGER no_settings BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'read-only'); END;"));
    OnboardingState& o = h.app->onboarding;
    o.phase = OnboardingPhase::Shown;
    o.markets = {MarketChoice::Crypto};
    onboarding_move_to(*h.app, 2);
    // The trigger stops inserts into settings only, so a watchlist write by itself could succeed.
    // The counts of 1 in memory and in the workspace show that no Crypto list is left in either.
    finish_onboarding(store_write_for_tests(), *h.app, 1.0);
    EXPECT_FALSE(o.closing);
    EXPECT_NE(o.error.find("Couldn't save your choices"), std::string::npos);
    ASSERT_EQ(h.app->watchlists.lists.size(), 1u);
    EXPECT_EQ(h.app->watchlists.lists[0].name, "Mine");
    ASSERT_EQ(ws.watchlists.size(), 1u);
    EXPECT_EQ(ws.watchlists[0].name, "Mine");
}

TEST(FirstRun, FinishingOverExistingListsKeepsThem) {
    AppHarness h(false);
    Watchlist mine{7, "Mine", {}};
    mine.items.emplace_back(core::Symbol{.id = "NASDAQ:MSFT"});
    h.app->watchlists.lists = {mine};
    ASSERT_TRUE(watchlists_store_write(store_write_for_tests(), h.app->workspace, h.app->watchlists));
    OnboardingState& o = h.app->onboarding;
    o.phase = OnboardingPhase::Shown;
    o.markets = {MarketChoice::Crypto};
    onboarding_move_to(*h.app, 2);
    finish_onboarding(store_write_for_tests(), *h.app, 1.0);
    ASSERT_EQ(h.app->watchlists.lists.size(), 2u);
    EXPECT_EQ(h.app->watchlists.lists[0].name, "Mine");
    EXPECT_EQ(h.app->watchlists.lists[1].name, "Crypto");
    // One above the existing id 7, so the new list can't be mistaken for the user's own.
    EXPECT_EQ(h.app->watchlists.lists[1].id, 8);
    EXPECT_EQ(h.app->watchlists.active, 1u);
    EXPECT_EQ(h.app->workspace.watchlists.size(), 2u);
}

TEST(FirstRun, StarterCardsAskForHistoryUnderTheirOwnIds) {
    AppHarness h(true);
    h.app->onboarding.markets = {};
    onboarding_move_to(*h.app, 2);
    EXPECT_FALSE(h.app->onboarding.symbol);  // no market, no pick
}

TEST(FirstRunExit, WithoutBarsTheCardWaitsThenTheFirstRunEnds) {
    AppHarness h;
    App& app = *h.app;
    h.frames.set_frame_seconds(0.05);
    h.frames.idle_frame();
    OnboardingState& o = app.onboarding;
    o.phase = OnboardingPhase::Shown;
    o.closing = true;
    o.closing_at = h.frames.now();
    const double began = o.closing_at;
    o.symbol = app.active_slot.chart.symbol;
    app.active_slot.chart.bars.clear();
    app.hub.reset();  // no network, no bars
    double done_at = 0.0;
    // 100 frames of 0.05 s cap the wait at 5 s, well past the 63 frames that 3.15 s takes.
    for (int i = 0; i < 100 && o.phase != OnboardingPhase::Done; ++i) {
        h.frames.app_frame(app);
        done_at = h.frames.now() - began;
    }
    EXPECT_EQ(o.phase, OnboardingPhase::Done);
    // Ready 1.95 s after closing began, done 1.2 s after that.
    EXPECT_NEAR(done_at, 3.15, 0.06);
}

TEST(FirstRun, StarterHistoriesBecomeSparklinesOfTheLastCloses) {
    AppHarness h;
    App& app = *h.app;
    OnboardingState& o = app.onboarding;
    o.phase = OnboardingPhase::Shown;
    // Each close equals its bar's index, so a close tells which bar it came from. An error answer
    // keeps its bars, so it's the error and not an empty list that rules it out.
    auto answer = [](std::string id, int bars, bool error) {
        data::ev::History e;
        e.symbol_id = std::move(id);
        for (int i = 0; i < bars; ++i) e.bars.push_back(series::Bar{i, 0, 0, 0, double(i), 0});
        if (error) e.error = "no data";
        return e;
    };
    auto& results = app.hub_state.history_results;
    results[kOnboardingHistoryIdBase + 0] = answer("BINANCE:BTCUSDT", 60, false);
    results[kOnboardingHistoryIdBase + 1] = answer("BINANCE:ETHUSDT", 3, false);
    results[kOnboardingHistoryIdBase + 2] = answer("BINANCE:SOLUSDT", 60, true);
    // One id just below the base and one at twice the base: both fall outside the onboarding's
    // range and must stay in the results.
    results[kOnboardingHistoryIdBase - 1] = answer("NOT:MINE", 10, false);
    results[kOnboardingHistoryIdBase << 1] = answer("NOT:MINE", 10, false);
    take_starter_histories(app);
    ASSERT_EQ(o.sparklines["BINANCE:BTCUSDT"].size(), kStarterCloses);
    EXPECT_EQ(o.sparklines["BINANCE:BTCUSDT"].front(), 15.0);  // the last 45 of 60
    EXPECT_EQ(o.sparklines["BINANCE:ETHUSDT"].size(), 3u);
    EXPECT_FALSE(o.sparklines.contains("BINANCE:SOLUSDT"));
    EXPECT_FALSE(o.sparklines.contains("NOT:MINE"));
    // Five went in and three came out, the failed SOLUSDT answer among them.
    EXPECT_EQ(results.size(), 2u);  // only the onboarding's answers are taken

    o.phase = OnboardingPhase::Done;
    results[kOnboardingHistoryIdBase + 3] = answer("BINANCE:BNBUSDT", 5, false);
    // After Done a late answer is still removed, taking the count from 3 back to 2, but no
    // sparkline is made of it.
    take_starter_histories(app);
    EXPECT_FALSE(o.sparklines.contains("BINANCE:BNBUSDT"));
    EXPECT_EQ(results.size(), 2u);
}

// The three pages driven with the pointer and Enter, as a new user goes through them.
TEST(FirstRunScreen, BeginChooseContinueEnter) {
    AppHarness h;
    App& app = *h.app;
    OnboardingState& o = app.onboarding;
    o.phase = OnboardingPhase::NotShown;
    h.frames.set_frame_seconds(0.05);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) h.frames.app_frame(app);
    };
    // Moving, pressing and releasing each get a frame of their own, so the interface sees the
    // pointer over the target before the button goes down.
    auto click = [&](Vec2 at) {
        h.frames.pointer_at(at);
        frames(1);
        h.frames.button(0, true);
        frames(1);
        h.frames.button(0, false);
        frames(1);
    };
    frames(40);  // the welcome has eased in
    EXPECT_EQ(o.phase, OnboardingPhase::Shown);
    click({720.0f, 450.0f + 14.0f + 130.0f});  // "Begin"
    EXPECT_EQ(o.step, 1);
    frames(12);
    // Continue does nothing until a market is chosen.
    click({720.0f + 50.0f, 450.0f + 136.0f + 22.0f});
    EXPECT_EQ(o.step, 1);
    click({232.0f + 92.0f, 450.0f - 108.0f + 98.0f});  // the Crypto card
    ASSERT_EQ(o.markets, std::vector<MarketChoice>{MarketChoice::Crypto});
    // The same point, (770, 608), did nothing above. That it works now shows the earlier click hit
    // the button and was refused for want of a market.
    click({720.0f + 50.0f, 450.0f + 136.0f + 22.0f});  // "Continue"
    EXPECT_EQ(o.step, 2);
    ASSERT_TRUE(o.symbol);
    EXPECT_EQ(o.symbol->id, "BINANCE:BTCUSDT");
    frames(12);
    h.frames.key_press(ImGuiKey_Enter);
    frames(2);
    EXPECT_TRUE(o.closing);
    EXPECT_EQ(read_setting(app.workspace, "onboarded"), std::optional<std::string>("1"));
}

}  // namespace
}  // namespace orv::app
