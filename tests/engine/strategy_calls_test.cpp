/*
 * Checks how close, close-all and exit requests turn into broker orders, and how direction texts
 * are read. The tests place requests between broker_process_bar and broker_fill_on_close, the
 * order run_orders keeps, then look at the pending orders or closed trades.
 */
#include "engine/strategy_calls.hpp"

#include "tests/engine/scenario.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::engine::test {
namespace {

// The buy is placed after bar 0 has been processed, so the second flat bar is needed to fill it.
Broker long_in(std::string id) {
    Broker b = run_orders(plain_props(), {flat(0, 100), flat(1, 100)}, {{0, buy(std::move(id)).qty(4)}});
    EXPECT_EQ(b.entries.size(), 1u);
    return b;
}

TEST(StrategyCalls, CloseOnlyWhileTheEntryIsOpen) {
    struct Case {
        const char* name;
        std::string id;
        double percent;
        bool placed;
        double stored_percent;
    };
    const Case cases[] = {
        {"open entry", "L", 50, true, 50},
        {"percent above 100 clamped", "L", 250, true, 100},
        {"negative percent clamped", "L", -5, true, 0},
        {"NaN percent counts as 100", "L", std::nan(""), true, 100},
        {"no such entry", "M", 50, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh broker for each case keeps one case's pending close out of the next count.
        Broker b = long_in("L");
        EXPECT_EQ(place_close(b, c.id, c.percent, std::nullopt, "bye", false), c.placed);
        ASSERT_EQ(b.pending.size(), c.placed ? 1u : 0u);
        if (c.placed) {
            EXPECT_EQ(b.pending[0].kind, OrderKind::Close);
            EXPECT_EQ(b.pending[0].qty_percent, c.stored_percent);
            EXPECT_TRUE(b.pending[0].long_);
        }
    }
    Broker empty = new_broker(plain_props());
    EXPECT_FALSE(place_close_all(empty, "", false));
    Broker b = long_in("L");
    EXPECT_TRUE(place_close_all(b, "", true));
    // With the flag true, the close fills here, without another broker_process_bar call.
    broker_fill_on_close(b, flat(1, 101));
    EXPECT_TRUE(b.entries.empty());
    EXPECT_EQ(b.closed_trades.back().exit_id, "Close entry(s) order all");
}

// Entry at 100 with a tick of 1 arms the trail at 110, which bar 2 reaches. Bar 3's high of 120
// lifts the stop to 115, and bar 4 falls through it to 114. A peak restarted from bar 4's high of
// 118 would put the stop at 113, below that low.
TEST(StrategyCalls, ExitKeepsTrailingStateAcrossReissues) {
    StrategyProps p = plain_props();
    p.mintick = 1;
    Broker b = new_broker(p);
    const std::vector<Bar> bars = {flat(0, 100), flat(1, 100), bar(2, 100, 110, 99, 109), bar(3, 112, 120, 111, 119),
                                   bar(4, 118, 118, 114, 116)};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        broker_process_bar(b, i, bars[i]);
        if (i == 0) resolve_order_qty(b, buy("L").qty(1));
        if (i >= 1) place_exit(b, exit_order("T").trail(10, 5));  // re-issued on every bar
        broker_fill_on_close(b, bars[i]);
    }
    ASSERT_EQ(b.closed_trades.size(), 1u);
    EXPECT_EQ(b.closed_trades[0].exit_price, 115);
}

TEST(StrategyCalls, AllowedDirectionTexts) {
    EXPECT_EQ(allowed_direction_from_text("strategy.direction.long"), AllowedDirection::Long);
    EXPECT_EQ(allowed_direction_from_text("strategy.direction.short"), AllowedDirection::Short);
    EXPECT_EQ(allowed_direction_from_text("strategy.direction.all"), AllowedDirection::All);
    // The bare word is not matched and falls back to All.
    EXPECT_EQ(allowed_direction_from_text("long"), AllowedDirection::All);
}

}  // namespace
}  // namespace orv::engine::test
