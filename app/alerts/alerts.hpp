// The window's side of alerts: loading them at start, the per-frame pass that
// feeds them from the active chart or from bar series of their own, and the
// toasts and notices of the ones that fire.
#pragma once

#include "base/error.hpp"
#include "engine/alerts/alert.hpp"
#include "engine/alerts/alert_series.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace orv::app {

struct WindowFrame;

class App;
struct Chart;
struct Drawing;

// The line a drawing gives a line alert; none for tools that are no straight line.
std::optional<engine::condition::Line> drawing_line(const Drawing& d, engine::AlertOp op);

void load_alerts(App& app);
// Ends the alert delivery as the window goes: what is queued gets a few
// seconds to go out, then what is left is cancelled and logged.
void finish_alert_delivery(App& app);
bool any_active_alert(const App& app);
// Brings the alert's symbol record (and a plot or script alert's study id and
// inputs) up to date from the open charts, then the watchlists.
void refresh_alert_spec(App& app, engine::Alert& alert);
// Refreshes every alert's symbol record from the charts and watchlists and
// saves those that changed.
void sync_alert_specs(App& app);

// Deletes the alert; when the workspace refuses, the alert stays (so it never
// comes back to fire at the next start) and the user is told.
bool remove_alert(App& app, std::int64_t id);

// Stores the line alerts drawn from the chart's drawings with the points the
// drawings now have, so that the background process and the next start watch
// the line the user sees.
void follow_drawing_alerts(App& app, const Chart& chart);

// Pauses or resumes the alert: stored first, the live list follows. A resumed
// alert whose expiry has passed loses it, as in the alerts list.
base::Result<void> set_alert_active(App& app, std::int64_t id, bool active);

// Whether the active chart gives the alert its values: price and line alerts
// on the chart's symbol, plot alerts whose study is on it at the alert's interval.
bool served_by_chart(const engine::Alert& a, const Chart& chart);
// The watched pair the chart gives such an alert at the wall clock `now_ms`.
std::optional<engine::WatchedPair> chart_alert_values(const engine::Alert& a, const Chart& chart, std::int64_t now_ms);

// The bucket start an alert's interval gives `now` on a chart of another interval.
std::int64_t alert_bucket_start(std::string_view tf, std::int64_t now_ms);

// The frame step: the alerts checked against the charts and the hub's prices.
void alerts_step(App& app, WindowFrame& frame);

}  // namespace orv::app
