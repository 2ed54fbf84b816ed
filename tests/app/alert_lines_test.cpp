// Price alerts on the chart: which alerts get a line, in which colour, and a
// price alert made in the dialog showing its line in the window.
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alert_lines.hpp"
#include "app/alerts/alerts_panel.hpp"
#include "app/app.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/chart_slot.hpp"
#include "app/modal_state.hpp"
#include "app/theme.hpp"
#include "app/dialog_openers.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>

namespace orv::app {
namespace {

using engine::Alert;
using engine::AlertEntry;
using engine::AlertFreq;
using engine::AlertOp;
namespace condition = engine::condition;

AlertEntry entry(std::int64_t id, std::string symbol, engine::Condition c, bool active, std::uint64_t fired = 0) {
    AlertEntry e;
    e.alert.id = id;
    e.alert.symbol = std::move(symbol);
    e.alert.tf = id % 2 ? "1h" : "1D";  // the interval does not matter for a level
    e.alert.condition = std::move(c);
    e.alert.active = active;
    e.alert.fired = fired;
    e.alert.freq = AlertFreq::Once;
    return e;
}

TEST(AlertMarks, PriceAlertsOfTheChartsSymbolInTheirStatusColours) {
    const std::string btc = "BINANCE:BTCUSDT";
    const std::vector<AlertEntry> alerts = {
        entry(1, btc, condition::Price{AlertOp::Crossing, 56000.0}, true),
        entry(2, btc, condition::Price{AlertOp::GreaterThan, 57000.0}, false),
        entry(3, btc, condition::Price{AlertOp::LessThan, 50000.0}, false, 1),
        entry(4, "NASDAQ:AAPL", condition::Price{AlertOp::Crossing, 190.0}, true),
        entry(5, btc, condition::Line{AlertOp::Crossing, 0, 1.0, 1, 2.0, false, std::nullopt}, true),
        entry(6, "BINANCE:BTCUSDT.P", condition::Price{AlertOp::Crossing, 56000.0}, true),
        entry(7, btc, condition::Price{AlertOp::Crossing, std::nan("")}, true),
    };
    struct Want {
        std::uint64_t id;
        double price;
        int colour;
        PriceLineStroke stroke;
        bool badge;
    } want[] = {
        {1, 56000.0, kUp, PriceLineStroke::Dashed, true},         // active
        {2, 57000.0, kFaintText, PriceLineStroke::Dotted, true},  // stopped
        {3, 50000.0, kWarning, PriceLineStroke::Dotted, false},   // a once alert that fired
    };
    const std::vector<PriceLine> marks = alert_lines_for(alerts, btc, 0);
    ASSERT_EQ(marks.size(), std::size(want));
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].id, want[i].id);
        EXPECT_EQ(marks[i].price, want[i].price);
        EXPECT_EQ(marks[i].colour, want[i].colour) << want[i].id;
        EXPECT_EQ(marks[i].stroke, want[i].stroke) << want[i].id;
        // A bare line with its level on the price axis (but for a level that fired
        // and watches no more), shown on a percent scale too.
        EXPECT_TRUE(marks[i].label.empty()) << want[i].id;
        EXPECT_FALSE(marks[i].drop) << want[i].id;
        EXPECT_EQ(marks[i].axis_badge, want[i].badge) << want[i].id;
        EXPECT_TRUE(marks[i].on_percent_scale) << want[i].id;
    }
    // Past its expiry an active alert reads as expired, as in the list.
    std::vector<AlertEntry> expiring = {entry(8, btc, condition::Price{AlertOp::Crossing, 1.0}, true)};
    expiring[0].alert.expires = 1000;
    const auto expired = alert_lines_for(expiring, btc, 2000);
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0].colour, kFaintText);
    EXPECT_EQ(expired[0].stroke, PriceLineStroke::Dotted);
}

// Vertices of one colour in the last frame's draw data, by the pixel row they lie on.
std::map<int, int> rows_of_colour(ImU32 colour, float left, float right) {
    std::map<int, int> rows;
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return rows;
    for (const ImDrawList* list : data->CmdLists)
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == colour && v.pos.x >= left && v.pos.x <= right) ++rows[int(std::lround(v.pos.y))];
    return rows;
}

ImU32 imgui_colour(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

TEST(AlertLinesInTheWindow, APriceAlertCreatedInTheDialogShowsItsLineOnTheChart) {
    testing_util::AppHarness h;
    App& app = *h.app;
    app.modal.reset();
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    h.frames.set_frame_seconds(0.25);
    ASSERT_TRUE(test::wait_until([&] {
        ui.step();
        return app.active_slot.chart.bars.size() > 100;
    })) << "the chart never got its bars";
    ui.step(4);
    const auto& m = app.active_slot.ui.main_pane_rect;
    ASSERT_GT(m[3], m[1]);

    // A level inside the visible prices: the middle of the last bars' range.
    const auto& bars = app.active_slot.chart.bars;
    double lo = bars.back().low, hi = bars.back().high;
    for (std::size_t i = bars.size() - 20; i < bars.size(); ++i) {
        lo = std::min(lo, bars[i].low);
        hi = std::max(hi, bars[i].high);
    }
    const double level = (lo + hi) * 0.5;
    const std::map<int, int> before_up = rows_of_colour(imgui_colour(app.theme.theme[kUp]), m[0], m[2]);
    const std::map<int, int> before_warning = rows_of_colour(imgui_colour(app.theme.theme[kWarning]), m[0], m[2]);

    open_price_alert_dialog(app, level);
    ui.step(3);
    ASSERT_TRUE(ui.click("Create"));
    ASSERT_FALSE(app.modal) << "the alert was stored";
    ASSERT_EQ(app.alerts.runtime.alerts.size(), 1u);
    ui.step(2);

    // The demo's prices move: the alert may have fired meanwhile and then shows as triggered.
    const Alert& stored = app.alerts.runtime.alerts[0].alert;
    const bool fired = !stored.active;
    const Rgba colour = app.theme.theme[fired ? kWarning : kUp];
    const std::map<int, int>& before = fired ? before_warning : before_up;
    const std::map<int, int> after = rows_of_colour(imgui_colour(colour), m[0], m[2]);
    int best_row = 0, best_gain = 0;
    for (const auto& [row, count] : after) {
        const auto old = before.find(row);
        const int gain = count - (old == before.end() ? 0 : old->second);
        if (gain > best_gain) {
            best_gain = gain;
            best_row = row;
        }
    }
    // One row of the pane gained a line's worth of marks in the alert's colour.
    EXPECT_GT(best_gain, 40) << "no line in the alert's colour";
    EXPECT_GT(float(best_row), m[1]);
    EXPECT_LT(float(best_row), m[3]);
}

}  // namespace
}  // namespace orv::app
