// The alert dialog opened with no price known (offline, before the first bar).
#include <gtest/gtest.h>

#include <cmath>

#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/app.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart_slot.hpp"
#include "app/dialog_openers.hpp"
#include "app/frame.hpp"
#include "app/hub_events_state.hpp"
#include "app/modal_state.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"

namespace orv::app {
namespace {

// Drives the alert dialog through real frames after the bars and live quotes are emptied, so it
// opens with no price to start from. The form must then hold a non-finite value, and Create must
// leave the dialog open and the list empty. Once 101.5 is typed, the same button stores a price
// alert and closes the dialog.
TEST(AlertDialogOffline, NoPriceLeavesTheValueEmptyNotZero) {
    testing_util::AppHarness h;
    App& app = *h.app;
    app.frame_body = &app_frame_update;
    app.hub.reset();  // nothing more arrives
    app.active_slot.chart.bars.clear();
    app.hub_state.live_quotes.clear();
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    open_alert_dialog(app);
    ui.step(3);
    ASSERT_TRUE(app.modal);
    const auto* frame = dialog_state<AlertDialogFrame>(*app.modal);
    ASSERT_TRUE(frame && frame->form);
    EXPECT_FALSE(std::isfinite(frame->form->value)) << "a level of " << frame->form->value << " nobody chose";
    // An unset text reads as "?" here, so the text must be present as well as empty.
    EXPECT_EQ(frame->form->value_text.value_or("?"), "");
    ASSERT_TRUE(ui.click("Create"));
    EXPECT_TRUE(app.modal) << "no level, no alert";
    EXPECT_TRUE(app.alerts.runtime.alerts.empty());

    ASSERT_TRUE(ui.click("alert-value"));
    ui.type("101.5", 2);
    ASSERT_TRUE(ui.click("Create"));
    EXPECT_FALSE(app.modal);
    // Stops the test before the next check indexes an empty list.
    ASSERT_EQ(app.alerts.runtime.alerts.size(), 1u);
    EXPECT_EQ(app.alerts.runtime.alerts[0].alert.condition,
              engine::Condition(engine::condition::Price{engine::AlertOp::Crossing, 101.5}));
}

}  // namespace
}  // namespace orv::app
