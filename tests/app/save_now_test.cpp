/*
 * Checks that saving now and changing symbol both carry chart drawings into the workspace, and
 * that the recent equities list stays bounded and ordered. Writes finish later than the call that
 * starts them, so the drawing tests wait for them before looking at app.workspace.
 */
#include "app/active_symbol.hpp"
#include "app/save_now.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/active_symbol_state.hpp"
#include "app/chart_slot.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

ChartSlot slot_for(std::string id) {
    ChartSlot s;
    s.chart = new_chart(0, core::Symbol{.id = std::move(id)}, 1, core::TimeUnit::Hour);
    return s;
}

TEST(SaveNow, WritesEveryChangedChartsDrawingsAndKeepsTheSlots) {
    AppHarness h;
    App& app = *h.app;
    app.chart_slots.clear();
    // The new slots start empty. Slot 1 stays so although it is the active index, because the
    // active chart is held in app.active_slot.
    app.chart_slots.resize(3);
    app.active_chart_index = 1;
    app.chart_slots[0] = slot_for("X:CHANGED");
    app.chart_slots[0]->chart.drawings.push_back(Drawing{});
    // The raised revision marks slot 0 as changed; after the save, drawings_saved_revision must
    // have caught up to 4. Slot 2 keeps its initial revision and must not be written.
    app.chart_slots[0]->chart.drawings_revision = 4;
    app.chart_slots[2] = slot_for("X:SAME");
    ASSERT_TRUE(save_workspace_now(store_write_for_tests(), app).wait(test::kHangDeadline));
    // Takes in the finished write before the workspace and slots are checked.
    take_workspace_writes(app);
    EXPECT_TRUE(app.workspace.drawings.contains("X:CHANGED"));
    EXPECT_FALSE(app.workspace.drawings.contains("X:SAME"));
    ASSERT_TRUE(app.chart_slots[0] && app.chart_slots[2]);
    EXPECT_EQ(app.chart_slots[0]->chart.symbol.id, "X:CHANGED");
    EXPECT_EQ(app.chart_slots[0]->drawings_saved_revision, 4u);
    EXPECT_FALSE(app.chart_slots[1]);
    EXPECT_EQ(app.active_slot.chart.symbol.id, "BINANCE:BTCUSDT");
}

TEST(SaveNow, ASymbolChangeSavesTheDrawingsLeftAndLoadsTheNewOnes) {
    AppHarness h;
    App& app = *h.app;
    app.active_slot.chart.drawings.push_back(Drawing{});
    ++app.active_slot.chart.drawings_revision;
    set_chart_symbol(store_write_for_tests(), app, core::Symbol{.id = "NASDAQ:AAPL", .kind = core::AssetClass::Stock});
    ASSERT_TRUE(finish_workspace_writes(app));
    EXPECT_TRUE(app.workspace.drawings.contains("BINANCE:BTCUSDT"));
    EXPECT_TRUE(app.active_slot.chart.drawings.empty());
    ASSERT_EQ(app.symbols.recent_equities.size(), 1u);
    // Kept to show that returning to the first symbol gives the chart a new request id while its
    // saved drawing comes back.
    const auto session = app.active_slot.chart.request_id;
    set_chart_symbol(store_write_for_tests(), app,
                     core::Symbol{.id = "BINANCE:BTCUSDT", .kind = core::AssetClass::Crypto});
    EXPECT_EQ(app.active_slot.chart.drawings.size(), 1u);
    EXPECT_NE(app.active_slot.chart.request_id, session);  // a fresh session
    EXPECT_EQ(app.symbols.recent_equities.size(), 1u);     // crypto leaves the list alone
}

TEST(SaveNow, RecentEquitiesKeepTheNewestEight) {
    AppHarness h;
    // Nine stocks, S0 to S8, overflow the list by one, so S0 drops out and S1 is the oldest.
    for (int i = 0; i < 9; ++i)
        set_chart_symbol(store_write_for_tests(), *h.app,
                         core::Symbol{.id = "NASDAQ:S" + std::to_string(i), .kind = core::AssetClass::Stock});
    // Choosing S3 again moves it to the back without a duplicate: S1, S2, S4 to S8, S3.
    set_chart_symbol(store_write_for_tests(), *h.app, core::Symbol{.id = "NASDAQ:S3", .kind = core::AssetClass::Stock});
    const auto& recent = h.app->symbols.recent_equities;
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent.front().id, "NASDAQ:S1");
    EXPECT_EQ(recent.back().id, "NASDAQ:S3");
}

}  // namespace
}  // namespace orv::app
