// The watchlist's column headers stand still while the prices under them
// tick: a change or a price that takes a longer text than the others moves
// neither "Last" nor "Chg%", nor the numbers of the other rows.
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(WatchlistColumns, TheHeadersStayWhileThePricesTick) {
    struct Tick {
        const char* what;
        double last, prev_close;  // given to ETHUSDT
    };
    const Tick ticks[] = {
        {"a change of two digits", 2139.02, 2139.02 / 1.1234},
        {"a price of five digits", 12139.02, 12100.0},
        {"a small price", 0.5, 0.5},
        {"a loss of two digits", 2000.0, 2000.0 / 0.8766},
    };
    for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}}) {
        SCOPED_TRACE(fmt::format("{:.0f}x{:.0f}", size.x, size.y));
        AppHarness h;
        App& app = *h.app;
        h.frames.resize(size);
        app.arrangement.widget = Widget::Watchlist;
        h.frames.set_frame_seconds(0.25);
        std::optional<LiveQuote> forced;
        test::UiDriver ui(h.frames, [&] {
            if (forced) app.hub_state.live_quotes["BINANCE:ETHUSDT"] = *forced;
            h.frames.app_frame(app);
        });
        ASSERT_TRUE(test::wait_until([&] {
            ui.step();
            return ui.find("h-chg") && app.hub_state.live_quotes.contains("BINANCE:ETHUSDT");
        }));
        ui.step(4);
        const Rect last = ui.find("h-last")->rect, chg = ui.find("h-chg")->rect;
        for (const Tick& t : ticks) {
            forced = LiveQuote{t.last, t.prev_close};
            ui.step(3);
            const auto last_now = ui.find("h-last"), chg_now = ui.find("h-chg");
            ASSERT_TRUE(last_now && chg_now);
            EXPECT_NEAR(last_now->rect.min.x, last.min.x, 0.5f) << t.what << ": \"Last\" moved";
            EXPECT_NEAR(last_now->rect.max.x, last.max.x, 0.5f) << t.what << ": \"Last\" moved";
            EXPECT_NEAR(chg_now->rect.min.x, chg.min.x, 0.5f) << t.what << ": \"Chg%\" moved";
        }
    }
}

}  // namespace
}  // namespace orv::app
