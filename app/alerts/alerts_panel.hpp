// The alerts' own pieces of the window: the sidebar's list of alerts with
// their status and buttons, the bottom panel's log of firings with its
// "Clear log" button, and the create-alert button of both.
#pragma once

#include "app/ui/painter.hpp"
#include "engine/alerts/alert.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}
namespace orv::engine {
struct AlertEntry;
struct AlertRuntime;
}  // namespace orv::engine

namespace orv::app {

struct Chart;
struct NotesState;
struct PanelEnv;

// The sidebar widget's title.
inline constexpr std::string_view kAlertsTitle = "Alerts";
inline constexpr std::string_view kNothingFired = "Nothing has fired yet";
inline constexpr std::string_view kClearLog = "Clear log";
inline constexpr std::string_view kClearLogFailed = "Couldn't clear the alert log";
inline constexpr std::string_view kNoAlerts = "No alerts yet";

// "Active", "Expired", "Triggered" or "Stopped", by the rules in that order.
std::string_view alert_status(const engine::Alert& a, std::int64_t now_ms);
// The palette slot a status is shown in, in the list and on the chart.
int alert_status_colour(std::string_view status);
// "Active · Once per bar · fired 3×".
std::string alert_status_line(const engine::Alert& a, std::int64_t now_ms);
// The name, or the ticker when it has none.
std::string alert_display_name(const engine::Alert& a);

// What the list's and the log's buttons asked for in one frame; the caller
// applies it after they are drawn: the create button, then the rows' buttons.
struct AlertListActions {
    bool create = false;
    bool clear_log = false;  // the log tab's "Clear log"
    std::optional<std::int64_t> toggle;
    std::optional<std::int64_t> edit;
    std::optional<std::int64_t> remove;
};
// Only the rows in view are painted: a long list costs a frame what a short one does.
AlertListActions alerts_list(PanelEnv& env, Rect area, std::span<const engine::AlertEntry> alerts,
                             const std::function<std::string(const engine::Alert&)>& failure, std::int64_t now_ms);

// The sidebar widget: heading, create button and the list.
AlertListActions alerts_sidebar_panel(const engine::AlertRuntime& alerts, PanelEnv& env, Rect area);

struct AlertLogColumn {
    std::string_view title;
    float width;
};
inline constexpr AlertLogColumn kAlertLogColumns[] = {
    {"Time", 150}, {"Alert", 160}, {"Symbol", 120}, {"Message", 480}, {"Delivery", 320}};
inline constexpr float kAlertLogRow = 24.0f;

// How a firing went out, as its row tells it: the first way that failed
// ("Webhook to hooks.example refused: the server answered with status 500"),
// else "Sending…" while one is under way, else "Delivered"; and every way on
// a line of its own, for the hover. Nothing for a firing of no delivery.
inline constexpr std::string_view kDeliverySending = "Sending\u2026";
inline constexpr std::string_view kDelivered = "Delivered";
struct DeliveryText {
    std::string text;
    bool failed = false;
    std::string lines;
};
DeliveryText alert_delivery_text(const engine::Fired& f);

// Paints log rows [first, end) from the top of `area`, one 24-point row each;
// a firing's time reads as every event time does (`event_time_text`).
void alert_log_table(PanelEnv& env, Rect area, std::size_t first, std::size_t end,
                     const std::deque<engine::Fired>& rows);
// The log and where it is kept, and the notices a refused clearing is told in.
struct AlertLogContext {
    engine::AlertRuntime& alerts;
    core::Workspace& workspace;
    NotesState& notes;
};
// Empties the log table and the window's log; a refused statement keeps both and tells the user.
bool clear_alert_log(core::StoreWrite can_write, const AlertLogContext& cx);

// The bottom panel's Alerts tab; its create button is the one action it hands back.
AlertListActions alert_log_tab(const AlertLogContext& cx, PanelEnv& env, Rect region);

// A still picture's alerts: one that fires at once on the chart's symbol and
// one that waits. The caller opens the sidebar list and the log tab.
void stage_alerts_still(core::StoreWrite can_write, engine::AlertRuntime& alerts, core::Workspace& workspace,
                        const Chart& chart);

}  // namespace orv::app
