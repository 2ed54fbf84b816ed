// What the alerts list and the alert log tab show on a recording painter, and
// what their buttons do.
#include "app/alerts/alerts_panel.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/modal_state.hpp"
#include "app/panels.hpp"
#include "app/ui/icons.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/alerts/alerts_state.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using testing_util::texts;

// Draws the alerts list and the alert log on a recording painter, finds buttons by the text
// painted for them and clicks there. Each draw function passes what its panel reports to
// apply_alert_list_actions, so a click changes the app's state and the next draw shows the result.
// The delivery test uses no window and gives alert_delivery_text outcomes made by hand.
struct Sidebar {
    static void draw(App& app, PanelEnv& env) {
        apply_alert_list_actions(store_write_for_tests(), app,
                                 alerts_sidebar_panel(app.alerts.runtime, env, {{0, 0}, {320, 500}}));
    }
};
struct LogTab {
    static void draw(App& app, PanelEnv& env) {
        // The tab is drawn while the arguments are evaluated, and what it reports is applied
        // afterwards, by the same function that serves the sidebar.
        apply_alert_list_actions(
            store_write_for_tests(), app,
            alert_log_tab({app.alerts.runtime, app.workspace, app.notes}, env, {{0, 0}, {1200, 300}}));
    }
};

// Compares whole painted texts, so a part of a longer text does not count, nor does one that was
// cut to fit.
bool shows(const RecordingPainter& p, std::string_view text) {
    const auto all = texts(p);
    return std::ranges::find(all, text) != all.end();
}

struct AlertsListPanel : testing_util::PanelFrame<Sidebar> {
    // The level of 1e12 is one no price here reaches, and it also shows how a large number is
    // printed: in full, without an exponent. The returned id is that of the entry last added to
    // the runtime's list.
    std::int64_t add(std::string name, std::string symbol) {
        engine::Alert a;
        a.name = std::move(name);
        a.symbol = std::move(symbol);
        a.condition = engine::condition::Price{engine::AlertOp::GreaterThan, 1e12};
        EXPECT_TRUE(engine::alert_to_json(store_write_for_tests(), h.app->alerts.runtime, h.app->workspace, a));
        return h.app->alerts.runtime.alerts.back().alert.id;
    }
};

TEST_F(AlertsListPanel, RowsShowNameConditionAndStatusAndTheButtonsAct) {
    draw();
    EXPECT_TRUE(shows(painter, kNoAlerts));
    add("", "BINANCE:BTCUSDT");
    const std::int64_t second = add("Breakout", "NASDAQ:AAPL");
    draw();
    EXPECT_TRUE(shows(painter, "BTCUSDT")) << "an unnamed alert is titled with its ticker";
    EXPECT_TRUE(shows(painter, "Breakout"));
    EXPECT_TRUE(shows(painter, "Price greater than 1000000000000"));
    EXPECT_TRUE(shows(painter, "Active \u00b7 Only once \u00b7 fired 0\u00d7"));
    const auto name = testing_util::text_rect(painter, "Breakout");
    ASSERT_TRUE(name);
    // The buttons show on the hovered row only; Stop is the leftmost of the three.
    h.frames.pointer_at(name->center());
    draw();
    draw();
    // An active alert offers Stop in place of Start, so the play icon must be missing while the
    // pause icon is there.
    EXPECT_FALSE(shows(painter, icon::text(icon::kReplayPlay)));
    const auto stop = testing_util::text_rect(painter, icon::text(icon::kReplayPause));
    ASSERT_TRUE(stop) << "the hovered row shows its buttons";
    click_point(stop->center());
    // The hovered row is Breakout, the alert added second, hence the last in the list.
    EXPECT_FALSE(h.app->alerts.runtime.alerts.back().alert.active);
    draw();
    EXPECT_TRUE(shows(painter, "Stopped \u00b7 Only once \u00b7 fired 0\u00d7"));
    // The pointer goes back over the row, since the bin is painted only while the row is hovered.
    h.frames.pointer_at(name->center());
    draw();
    const auto bin = testing_util::text_rect(painter, icon::text(icon::kTrash));
    ASSERT_TRUE(bin);
    click_point(bin->center());
    ASSERT_EQ(h.app->alerts.runtime.alerts.size(), 1u);
    // One alert left is not enough: it has to be the other one, so that the bin is known to act on
    // its own row.
    EXPECT_NE(h.app->alerts.runtime.alerts[0].alert.id, second);
}

struct AlertLogPanel : testing_util::PanelFrame<LogTab> {};

// How a firing's row tells its delivery: nothing without one, the first way
// that failed in its words, else under way, else delivered; the hover names
// every way.
TEST(AlertLogDelivery, TheRowTellsTheFirstWayThatFailedAndTheHoverEveryWay) {
    using engine::DeliveryState;
    const engine::DeliveryOutcome hook_refused{"webhook to hooks.example", DeliveryState::Refused,
                                               "the server answered with status 500"};
    const engine::DeliveryOutcome mail_not_made{"email to smtp.example", DeliveryState::NotMade,
                                                "no password in the keychain"};
    const engine::DeliveryOutcome shown{"desktop notification", DeliveryState::Delivered, ""};
    const engine::DeliveryOutcome sending{"telegram", DeliveryState::Sending, ""};
    // In the last case two of three ways failed. The text gives the first failure in full and
    // "(and 1 more)" counts the email alone, not the telegram still sending. The hover's lines
    // keep the order of the ways and capitalise each place.
    const struct {
        std::vector<engine::DeliveryOutcome> ways;
        std::string text;
        bool failed;
        std::string lines;
    } cases[] = {
        {{}, "", false, ""},
        {{shown}, "Delivered", false, "Desktop notification: delivered"},
        {{shown, sending}, "Sending\u2026", false, "Desktop notification: delivered\nTelegram: sending\u2026"},
        {{shown, hook_refused},
         "Webhook to hooks.example refused: the server answered with status 500",
         true,
         "Desktop notification: delivered\nWebhook to hooks.example refused: the server answered with status 500"},
        {{hook_refused, sending, mail_not_made},
         "Webhook to hooks.example refused: the server answered with status 500 (and 1 more)",
         true,
         "Webhook to hooks.example refused: the server answered with status 500\nTelegram: sending\u2026\n"
         "Email to smtp.example not made: no password in the keychain"},
    };
    for (const auto& c : cases) {
        engine::Fired f{1, "A", "X:Y", 5, "m"};
        f.deliveries = c.ways;
        const DeliveryText t = alert_delivery_text(f);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.failed, c.failed) << c.text;
        EXPECT_EQ(t.lines, c.lines);
    }
}

TEST_F(AlertLogPanel, EmptyStateThenRowsWithTickersAndClearLog) {
    draw();
    EXPECT_TRUE(shows(painter, kNothingFired));
    EXPECT_FALSE(shows(painter, kClearLog)) << "no Clear log while nothing fired";
    // Rows are put straight into the runtime's log, so no alert has to fire, and at the front,
    // where the newest belongs.
    auto& log = h.app->alerts.runtime.log;
    log.push_front({1, "Alpha", "BINANCE:BTCUSDT", 1'700'000'000'000, "first"});
    draw();
    EXPECT_TRUE(shows(painter, "1 alert fired"));
    log.push_front({2, "Beta", "AAPL", 1'700'000'060'000, "second"});
    // A symbol loses only what stands before its first colon, so "A:B:C" shows as "B:C", while
    // "AAPL", with no colon, stays whole. The message of 400 characters must not keep the other
    // rows from showing.
    log.push_front({3, "Gamma", "A:B:C", 1'700'000'120'000, std::string(400, 'x')});
    draw();
    EXPECT_TRUE(shows(painter, "3 alerts fired"));
    // The time column names the zone its times are in, the computer's.
    const std::string time_title = title_in_zone("Time", zone_place_name(computer_zone()));
    const std::string_view shown[] = {time_title, "Alert", "Symbol", "Message", "BTCUSDT",
                                      "AAPL",     "B:C",   "Alpha",  "second"};
    for (std::string_view t : shown) EXPECT_TRUE(shows(painter, t)) << t;
    // Newest first.
    EXPECT_LT(testing_util::text_rect(painter, "Gamma")->min.y, testing_util::text_rect(painter, "Alpha")->min.y);
    click(kClearLog);
    // The reference still names the runtime's own log, so this sees what the click did to it.
    EXPECT_TRUE(log.empty());
    draw();
    EXPECT_TRUE(shows(painter, kNothingFired));
}

TEST_F(AlertLogPanel, TheCreateButtonOpensTheDialog) {
    draw();
    const auto plus = testing_util::text_rect(painter, icon::text(icon::kPlus));
    ASSERT_TRUE(plus);
    click_point(plus->center());
    // The modal is empty until a dialog is asked for, so its presence is asserted before its kind
    // is read.
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::AlertEditor);
}

}  // namespace
}  // namespace orv::app
